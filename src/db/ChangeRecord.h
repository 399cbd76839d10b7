#pragma once
#include <QString>
#include <QStringList>
#include <vector>

// The server's record of changes (the owner's view quorvel_changes, Script/Rpt/ServerRights.sql)
// as the owner reads it in 修改记录: a changed row a line, newest first, a page at a time.

// Which lines: each part empty takes every line. Times are "YYYY-MM-DD HH:MM[:SS]".
struct ChangeFilter {
    QString unitCode;
    bool withUnitsBelow = false;
    QString clerk, table, from, to;
};

// A line of the record: who changed which table's row of which unit, when and from where, with the
// row before (empty for an insert) and after (empty for a delete) as the server's row literals.
struct ChangeLine {
    QString changedAt, changedBy, address, table, operation, unitCode, oldRow, newRow;
    QString changeId;
};

// Why the filter cannot be read: a time that is no time. Empty when it can.
QString ChangeFilterProblem(const ChangeFilter& filter);
// The next page of at most `size` lines after `after` (the last line of the page before; none for
// the first page); false with why in *why.
bool ReadChangePage(const ChangeFilter& filter, const ChangeLine* after, int size, std::vector<ChangeLine>& lines,
                    QString* why);
// How many lines the filter takes; -1 with why in *why when they cannot be counted.
qint64 CountChangeLines(const ChangeFilter& filter, QString* why);

// A column of a changed row with its value before and after (empty where the side has none).
struct ChangedValue {
    QString column, before, after;
    bool changed = false;
};
// The line's row before and after side by side, a column a value, in the table's order of columns.
bool ReadChangedValues(const ChangeLine& line, std::vector<ChangedValue>& values, QString* why);

// The tables whose changes are recorded, by name.
bool ReadRecordedTables(QStringList& tables, QString* why);
