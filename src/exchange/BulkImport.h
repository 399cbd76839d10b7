#pragma once
#include "db/BulkLoader.h"
#include "platform/ProgressMeter.h"
#include "sheets/DeclarationColumns.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>
#include <vector>

// Loads the two declaration members of a package into their tables, for collection and restore.

// What one import did.
struct ImportResult {
    int rows = 0;          // lines that became rows (WorkTableLoad: that were written or loaded)
    QStringList refused;   // the line the database refused, which ended the import: "<file>第n行：" and the reason
    QString error;         // why the import did not run or failed as a whole; empty otherwise
    bool badLine = false;  // error names a line of the member: unreadable, or refused by the caller's check
    bool Complete() const { return error.isEmpty() && refused.isEmpty(); }
};

// Loads a member file (TBLASDE.txt, TBLDETAIL.txt) into table. Each line is one run of a prepared
// INSERT that names the table's columns, with the line's values bound: "|", LF and CR restored, a
// field that is exactly "null" a NULL; the first line the database refuses ends the import, named
// with its cause (on this machine: in words, DBTable::LastUpdateProblem). Inside a caller's
// RunInTransaction the lines join that transaction, so a caller can delete the old rows and import
// the new ones as one. The database's road (db/TakeInRoad) chooses the way: on PostgreSQL the
// lines go in by COPY instead of one insert each (DBCopy),
// checked alike; a line the server refuses is named when the copy ends, and nothing of it stays.
// On Oracle the collection goes through WorkTableLoad instead.
// Nothing is shown: the caller reports the result.
// check, when given, sees each row (with the number of its line) before it is inserted, so a
// member is read once: a reason from it ends the import as an error naming the line.
// On the local database, replacing names a key of the table (its columns): a line whose key a row
// of the table already holds gives that row its values in place, where an insert would be refused.
// Elsewhere it is ignored: the caller deletes the rows first.
// surely, when given, is asked first on the statements' way in (not by COPY) with a line's fields
// as views (ReadMemberFields): true takes the line as they stand, without check; false, or a line
// it cannot see, leaves the line to check.
// progress: the part of the bar the member fills as its lines are taken, by their bytes.
using RowCheck = std::function<QString(int number, const QVariantList& row)>;
using FieldsCheck = std::function<bool(const std::vector<QStringView>& fields)>;
ImportResult ImportDataFromTxt(const QString& textFile, const QString& table, const RowCheck& check = {},
                               const QStringList& replacing = {}, const FieldsCheck& surely = {},
                               const MeterSpan& progress = {});

// A member's way into its table on Oracle, through the bulk loader and its work table
// (db/BulkLoader): the member's rows, each seen by check, are what the loader loads.
class WorkTableLoad {
public:
    explicit WorkTableLoad(const TableRules& rules, const BulkLoader& loader = SqlLoader());

    // Reads the member, each row seen by check before it is written, into the loader's data file
    // (WorkRowsLoad::Prepare). rows of the result counts the rows written; progress is filled as
    // the member's lines are read, by their bytes.
    ImportResult Prepare(const QString& textFile, const RowCheck& check = {}, const MeterSpan& progress = {});
    // WorkRowsLoad::Load and Move.
    ImportResult Load();
    bool Move(const QStringList& units, const QList<int>& kinds, QString& error) { return load_.Move(units, kinds, error); }
    int Mark() const { return load_.Mark(); }

private:
    WorkRowsLoad load_;
};
