#include "db/TakeInRoad.h"

#include "db/DBTable.h"
#include "db/Dialect.h"
#include "db/SqlText.h"
#include "platform/ProgressText.h"
#include "platform/RuntimeError.h"

#include <QHash>
#include <utility>

namespace {

bool Update(const QString& sql, QString& error, bool oneLongStep = false)
{
    if (oneLongStep ? gDBTable.ExecLongUpdate(sql) : gDBTable.ExecUpdate(sql)) return true;
    error = gDBTable.LastUpdateReason();
    if (error.isEmpty()) error = QStringLiteral("数据库拒绝了更新");
    return false;
}

// Lines of a unit's detail that one statement deletes at most.
constexpr qint64 kDeleteStep = 20000;

// Deletes the unit's rows of TBLDETAIL (of the kinds) in steps of some thousands of lines, by
// ranges of their line numbers within each kind, and lets the windows repaint between the steps:
// a unit of hundreds of thousands of lines is otherwise one statement of a second, during which
// no window repaints. What is left of the unit's rows goes with one last statement. Inside the
// caller's transaction; between two statements nothing of the connection is under way, so
// whatever the repaint runs finds it free.
bool DeleteUnitDetails(const QString& code, const QList<int>& kinds, const QString& kindCondition, QString& error)
{
    const QString unit = QStringLiteral(" where unitid=") + SqlQuote(code);
    for (const int kind : kinds) {
        const QString where = unit + QStringLiteral(" and rpttype=") + QString::number(kind);
        QList<qint64> bounds;
        try {
            DBCursor lines;
            if (!gDBTable.ExecQueryRows(QStringLiteral("select pjid from TBLDETAIL") + where + QStringLiteral(" order by pjid"),
                                        lines)) {
                error = QStringLiteral("无法查询单位") + code + QStringLiteral("的明细：") + gDBTable.LastQueryReason();
                return false;
            }
            for (qint64 n = 1; lines.Next(); ++n) {
                RepaintWhenDue();
                if (n % kDeleteStep == 0) bounds << lines.Integer(0);
            }
        } catch (const RuntimeError& e) {
            error = QStringLiteral("无法查询单位") + code + QStringLiteral("的明细：") + e.Description();
            return false;
        }
        for (const qint64 bound : bounds) {
            if (!Update(QStringLiteral("delete from TBLDETAIL") + where + QStringLiteral(" and pjid<=") + QString::number(bound),
                        error))
                return false;
            RepaintDuringWork();
        }
    }
    return Update(QStringLiteral("delete from TBLDETAIL") + unit + kindCondition, error);
}

// Deletes the rows of TBLDETAIL (of the kinds) of the units of the quoted lists, each statement
// taking at most some thousands of lines, so that the windows repaint between them. The lines are
// counted per unit with one grouped query per list; units whose lines together stay within the
// step go with one statement, a unit of more by steps of its own (DeleteUnitDetails). A statement
// and a query per unit had made a province's collection tens of thousands of round trips to the
// server.
bool DeleteDetails(const QStringList& lists, const QList<int>& kinds, const QString& kindCondition, QString& error)
{
    for (const QString& list : lists) {
        std::vector<std::pair<QString, qint64>> held;  // unit as stored, its lines
        try {
            DBCursor counts;
            if (!gDBTable.ExecQueryRows(QStringLiteral("select unitid, count(*) from TBLDETAIL where unitid in (") + list +
                                            QLatin1Char(')') + kindCondition + QStringLiteral(" group by unitid"),
                                        counts)) {
                error = QStringLiteral("无法查询单位的明细：") + gDBTable.LastQueryReason();
                return false;
            }
            while (counts.Next()) held.emplace_back(counts.Text(0), counts.Integer(1));
        } catch (const RuntimeError& e) {
            error = QStringLiteral("无法查询单位的明细：") + e.Description();
            return false;
        }
        QStringList group;
        qint64 lines = 0;
        const auto deleteGroup = [&] {
            if (group.isEmpty()) return true;
            const bool deleted = Update(QStringLiteral("delete from TBLDETAIL where ") +
                                            SqlInCondition(QStringLiteral("unitid"), group) + kindCondition,
                                        error);
            group.clear();
            lines = 0;
            RepaintDuringWork();
            return deleted;
        };
        for (const auto& [code, count] : held) {
            if (count > kDeleteStep) {
                if (!DeleteUnitDetails(code, kinds, kindCondition, error)) return false;
                continue;
            }
            if (lines + count > kDeleteStep && !deleteGroup()) return false;
            group << code;
            lines += count;
        }
        if (!deleteGroup()) return false;
    }
    return true;
}


QString KindList(const QList<int>& kinds)
{
    QStringList texts;
    for (const int kind : kinds) texts << QString::number(kind);
    return texts.join(QLatin1Char(','));
}

// How all of a table's rows go inside a transaction by the page rather than by the row, as when a
// province restores its own backup over its rows: the statement ("%1" the table), and a query of 1
// where this connection may run it on the table ("%1"), none where it always may. A role kept to
// its units' rows must not: it would take rows it does not see. An empty statement where the
// database has none that a rollback undoes: the rows then go by units.
struct ClearTable {
    QString statement, allowed;
};

// The rows of the kinds a declaration table holds of the units (quoted lists of SqlQuotedLists),
// and whether they are all its rows and this connection may clear the table at once (clear); never
// where they are none. The key's index counts them without reading a row, and the table's rows
// are counted up to one more than theirs: a large table costs no more than the units' rows.
bool HeldRows(const ClearTable& clear, const QString& table, const QStringList& lists, const QList<int>& kinds,
              qint64& held, bool& all, QString& error)
{
    // Read as many rows are, so that the window repaints while the server counts.
    const auto value = [&](const QString& sql, qint64& rows) {
        try {
            DBCursor read;
            if (!gDBTable.ExecQueryRows(sql, read)) {
                error = QStringLiteral("无法查询单位的数据：") + gDBTable.LastQueryReason();
                return false;
            }
            rows = read.Next() ? read.Integer(0) : 0;
        } catch (const RuntimeError& e) {
            error = QStringLiteral("无法查询单位的数据：") + e.Description();
            return false;
        }
        RepaintDuringWork();  // a count on a thousand units takes tens of milliseconds
        return true;
    };
    // The table's rows, counted up to `most`.
    const auto tableRows = [&](qint64 most, qint64& rows) {
        return value(QStringLiteral("select count(*) from (select 1 from ") + table + QStringLiteral(" limit ") +
                         QString::number(most) + QStringLiteral(") t"),
                     rows);
    };
    held = 0;
    all = false;
    // An empty table, as a fresh database's, holds none of them: no list is counted.
    qint64 any = 0;
    if (!tableRows(1, any)) return false;
    if (any == 0) return true;
    for (const QString& list : lists) {
        qint64 rows = 0;
        if (!value(QStringLiteral("select count(*) from ") + table + QStringLiteral(" where unitid in (") + list +
                       QStringLiteral(") and rpttype in (") + KindList(kinds) + QLatin1Char(')'),
                   rows))
            return false;
        held += rows;
    }
    if (held == 0 || clear.statement.isEmpty()) return true;
    qint64 allowed = 1;
    if (!clear.allowed.isEmpty() && !value(clear.allowed.arg(table), allowed)) return false;
    if (allowed != 1) return true;
    qint64 total = 0;
    if (!tableRows(held + 1, total)) return false;
    all = held == total;
    return true;
}

// Where the lines come in over a unit's old ones (taken replacing them in place), which costs a
// third of deleting them all first and inserting anew, what is left of the old are the lines of
// the units and kinds that the member does not hold. Only a unit and kind that now holds more lines
// than the member brought has such lines: they are counted for all the units with a statement per
// list, and only those units' rows are read, then deleted one by one: few, mostly none.
bool DeleteLinesNotHeld(const TakeInMember& member, const TakeInUnits& units, QString& error)
{
    QHash<QString, QString> listed;  // the unit's code as the member keys it: as the caller lists it
    for (const QString& code : units.codes) listed.insert(CodeKey(code), code);
    std::vector<std::pair<QString, int>> over;  // units and kinds that hold lines the member does not
    try {
        for (const QString& list : units.lists) {
            DBCursor counts;
            if (!gDBTable.ExecQueryRows(
                    QStringLiteral("select unitid, rpttype, count(*) from TBLDETAIL where unitid in (") + list +
                        QStringLiteral(") and rpttype in (") + KindList(units.kinds) +
                        QStringLiteral(") group by unitid, rpttype"),
                    counts)) {
                error = QStringLiteral("无法查询单位的明细：") + gDBTable.LastQueryReason();
                return false;
            }
            while (counts.Next()) {
                const QString code = listed.value(CodeKey(counts.Text(0)));
                const int kind = int(counts.Integer(1));
                if (!code.isEmpty() && counts.Integer(2) > member.Rows(code, kind)) over.emplace_back(code, kind);
            }
            RepaintWhenDue();
        }
    } catch (const RuntimeError& e) {
        error = QStringLiteral("无法查询单位的明细：") + e.Description();
        return false;
    }
    DBStatement remove;
    if (!remove.Prepare(QStringLiteral("delete from TBLDETAIL where rowid=?"))) {
        error = remove.LastError();
        return false;
    }
    std::vector<qint64> stale;
    for (const auto& [code, kind] : over) {
        try {
            DBCursor lines;
            // A line number the column holds as no whole number is no line of the member.
            if (!gDBTable.ExecQueryRows(QStringLiteral("select rowid, case when typeof(pjid)='integer' then pjid end "
                                                       "from TBLDETAIL where unitid=") +
                                            SqlQuote(code) + QStringLiteral(" and rpttype=") + QString::number(kind),
                                        lines)) {
                error = QStringLiteral("无法查询单位") + code + QStringLiteral("的明细：") + gDBTable.LastQueryReason();
                return false;
            }
            while (lines.Next()) {
                RepaintWhenDue();
                if (lines.Kind(1) == DBCursor::Holds::Null || !member.Holds(code, kind, lines.Integer(1)))
                    stale.push_back(lines.Integer(0));
            }
        } catch (const RuntimeError& e) {
            error = QStringLiteral("无法查询单位") + code + QStringLiteral("的明细：") + e.Description();
            return false;
        }
    }
    for (const qint64 row : stale) {
        RepaintWhenDue();
        remove.Bind(0, row);
        if (!remove.Exec()) {
            error = remove.Reason();
            return false;
        }
    }
    return true;
}


const QString kDeclaration = QStringLiteral("TBLASDE"), kDetail = QStringLiteral("TBLDETAIL");

bool IsDetail(const TakeInMember& member) { return member.Table().compare(kDetail, Qt::CaseInsensitive) == 0; }

// The road of statements, after the old rows are deleted; the others state where they differ.
class Statements : public TakeInRoad {
public:
    explicit Statements(ClearTable clear = {}) : clear_(std::move(clear)) {}
    bool Prepare(const std::vector<TakeInMember*>&, QString&) const override { return true; }
    bool ClearOldRows(const TakeInUnits& units, QString& error) const override
    {
        return ClearOld(kDeclaration, units, error) && ClearOld(kDetail, units, error);
    }
    bool TakeRows(const std::vector<TakeInMember*>& members, const TakeInUnits& units, QString& error) const override
    {
        for (TakeInMember* member : members) {
            member->Announce();
            if (!member->Ready(error) || !TakeMember(*member, units, error)) return false;
        }
        return true;
    }
    void Put(TableLines& lines, const QStringList&) const override { lines.ByStatements({}); }

protected:
    virtual bool TakeMember(TakeInMember& member, const TakeInUnits&, QString& error) const
    {
        return member.Take({}, error);
    }
    // Deletes the units' old rows of the table. Where the road clears a table at once, the rows
    // are counted first: none is nothing to delete, all of the table's are cleared with it.
    bool ClearOld(const QString& table, const TakeInUnits& units, QString& error) const
    {
        const bool counted = !clear_.statement.isEmpty();
        bool all = false;
        qint64 held = 0;
        if (counted && !Held(table, units, held, all, error)) return false;
        if (counted && held == 0) return true;
        if (!all && table == kDetail) return DeleteDetails(units.lists, units.kinds, units.kindCondition, error);
        return DeleteHeld(table, units, all, error);
    }
    // Deletes the units' rows of the kinds from the table; where they are all its rows (Held), the
    // table is cleared at once.
    bool DeleteHeld(const QString& table, const TakeInUnits& units, bool all, QString& error) const
    {
        if (all) return Update(clear_.statement.arg(table), error, true);
        return UpdateUnits(QStringLiteral("delete from ") + table + QStringLiteral(" where unitid"), units.lists,
                           units.kindCondition, error);
    }
    bool Held(const QString& table, const TakeInUnits& units, qint64& held, bool& all, QString& error) const
    {
        return HeldRows(clear_, table, units.lists, units.kinds, held, all, error);
    }
    const ClearTable clear_;
};

class Copy : public Statements {
public:
    using Statements::Statements;
    void Put(TableLines& lines, const QStringList&) const override { lines.ByCopy(); }
};

class InPlace : public Statements {
public:
    using Statements::Statements;
    // The detail lines come in over the old ones where they are (TakeMember).
    bool ClearOldRows(const TakeInUnits& units, QString& error) const override
    {
        return ClearOld(kDeclaration, units, error);
    }
    void Put(TableLines& lines, const QStringList& replacing) const override { lines.ByStatements(replacing); }

protected:
    // Over old lines, the new ones take their rows in place; where there are none, a plain insert
    // costs less than one that looks for a row to replace. A member of clearly fewer lines than the
    // units hold (an upload of some handling types) would leave many old lines to find and delete
    // one by one: the old lines then go first, a list of units at a time, which costs a third of
    // that a line. Where they are all the table's lines, they go first at once.
    bool TakeMember(TakeInMember& member, const TakeInUnits& units, QString& error) const override
    {
        if (!IsDetail(member)) return member.Take({}, error);
        qint64 held = 0;
        bool all = false;
        if (!Held(kDetail, units, held, all, error)) return false;
        const bool replacing = held > 0 && !all && member.Lines() * 10 >= held * 9;
        if (held > 0 && !replacing && !DeleteHeld(kDetail, units, all, error)) return false;
        if (!replacing) return member.Take({}, error);
        return member.Take({QStringLiteral("UNITID"), QStringLiteral("RPTTYPE"), QStringLiteral("PJID")}, error) &&
               DeleteLinesNotHeld(member, units, error);
    }
};

// The bulk loader, a session of its own, fills the work tables before the transaction, which then
// only moves their rows.
class Loader : public Statements {
public:
    // Every line of both members is checked before the loader runs for either: a refused package
    // never reaches a work table.
    bool Prepare(const std::vector<TakeInMember*>& members, QString& error) const override
    {
        for (TakeInMember* member : members)
            if (!member->Ready(error) || !member->PrepareLoad(error)) return false;
        for (TakeInMember* member : members) {
            member->Announce();
            if (!member->Load(error)) return false;
        }
        return true;
    }
    bool TakeRows(const std::vector<TakeInMember*>& members, const TakeInUnits& units, QString& error) const override
    {
        for (TakeInMember* member : members)
            if (!member->MoveLoaded(units, error)) return false;
        return true;
    }
};

}  // namespace

bool UpdateUnits(const QString& head, const QStringList& lists, const QString& tail, QString& error)
{
    for (const QString& list : lists) {
        if (!Update(head + QStringLiteral(" in (") + list + QLatin1Char(')') + tail, error)) return false;
        RepaintDuringWork();  // a statement on a thousand units takes a tenth of a second
    }
    return true;
}

const TakeInRoad& StatementsRoad()
{
    static const Statements road;
    return road;
}

const TakeInRoad& InPlaceRoad()
{
    // SQLite deletes a table's pages without reading a row when the delete has no condition.
    static const InPlace road({QStringLiteral("delete from %1"), QString()});
    return road;
}

const TakeInRoad& CopyRoad()
{
    // A truncate inside a transaction is undone by its rollback; the table is then locked to
    // everyone until the end, as all its units already are by this work.
    // A table with triggers of its own (the record of changes) keeps the rows' delete, so
    // that they see the rows that go.
    static const Copy road({QStringLiteral("truncate %1"),
                            QStringLiteral("select case when row_security_active('%1') or "
                                           "not has_table_privilege('%1', 'TRUNCATE') or exists (select 1 from "
                                           "pg_trigger where tgrelid = '%1'::regclass and not tgisinternal) then 0 "
                                           "else 1 end")});
    return road;
}

const TakeInRoad& LoaderRoad()
{
    static const Loader road;
    return road;
}
