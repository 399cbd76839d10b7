#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

// How new rows of the declaration tables (TBLASDE, TBLDETAIL) come in over the old rows of their
// units: one road a way, which the dialect gives (Dialect::takeInRoad). The caller reads and checks
// the rows; the road decides what happens before the transaction, which old rows go and how,
// and by which way the rows reach the table.

// A table's lines, which the caller reads and checks, as a road puts them into the table. Each
// way keeps its own result for the caller.
class TableLines {
public:
    virtual ~TableLines() = default;
    // A prepared statement a line; over a row of the key (its columns), when given, in place.
    virtual void ByStatements(const QStringList& replacing) = 0;
    // COPY from the client.
    virtual void ByCopy() = 0;
};

// The units whose rows a take-in replaces, and the kinds of their rows.
struct TakeInUnits {
    QStringList codes;      // as the caller lists them
    QStringList lists;      // the codes as quoted lists (SqlQuotedLists)
    QList<int> kinds;       // 0, 1 or both
    QString kindCondition;  // " and rpttype=<kind>", or empty for both kinds
};

// One member of new rows for a declaration table. Each step gives false with the reason in error;
// the member itself knows whose fault it is.
class TakeInMember {
public:
    virtual ~TakeInMember() = default;
    // The table, as "TBLASDE".
    virtual QString Table() const = 0;
    // Names the member's step on the progress as its rows begin to come in.
    virtual void Announce() = 0;
    // Waits until the member can be read.
    virtual bool Ready(QString& error) = 0;
    // The member's lines (0 when it cannot be read).
    virtual qint64 Lines() const = 0;
    // Reads, checks and puts the rows into the table inside the caller's transaction (through
    // TakeInRoad::Put); over a row of the key replacing (its columns), when given, in place.
    virtual bool Take(const QStringList& replacing, QString& error) = 0;
    // The bulk loader's way: the rows read and checked into the loader's data file; the loader
    // run on it, outside any transaction; inside the transaction the loaded rows of the units
    // moved from the work table into the table.
    virtual bool PrepareLoad(QString& error) = 0;
    virtual bool Load(QString& error) = 0;
    virtual bool MoveLoaded(const TakeInUnits& units, QString& error) = 0;
    // After Take: whether a row it took has the unit, kind (0 or 1) and line; the rows it took of
    // a unit and kind.
    virtual bool Holds(const QString& unit, int kind, qint64 line) const = 0;
    virtual qint64 Rows(const QString& unit, int kind) const = 0;
};

class TakeInRoad {
public:
    virtual ~TakeInRoad() = default;
    // Before the transaction, the members in order.
    virtual bool Prepare(const std::vector<TakeInMember*>& members, QString& error) const = 0;
    // Inside the transaction: deletes the old rows of the units and kinds that the new rows do
    // not take over where they are.
    virtual bool ClearOldRows(const TakeInUnits& units, QString& error) const = 0;
    // Inside the transaction: the members' rows into their tables, in order.
    virtual bool TakeRows(const std::vector<TakeInMember*>& members, const TakeInUnits& units,
                          QString& error) const = 0;
    // Puts a table's lines by this road's way on the connection; replacing as TableLines::ByStatements,
    // kept only where rows are taken over in place.
    virtual void Put(TableLines& lines, const QStringList& replacing) const = 0;
};

// The roads. Statements: one a line, after the old rows are deleted. In place: statements, over a
// unit's old detail lines where they are (one client at a time). Copy: COPY from the client, after
// the old rows are deleted. Loader: the bulk loader fills work tables before the transaction,
// which moves their rows.
const TakeInRoad& StatementsRoad();
const TakeInRoad& InPlaceRoad();
const TakeInRoad& CopyRoad();
const TakeInRoad& LoaderRoad();

// The statement head + " in (" + list + ")" + tail run once for each quoted list of units; false,
// with the reason, at the first refused.
bool UpdateUnits(const QString& head, const QStringList& lists, const QString& tail, QString& error);
