#include "sheets/DeclarationSave.h"

#include "appcore/ErrorTrap.h"
#include "appcore/Messages.h"
#include "db/DBRowSet.h"
#include "db/DBTable.h"
#include "db/SqlText.h"
#include "db/UnitWorkLock.h"
#include "cell/CellBook.h"
#include "cell/CellFormula.h"
#include "platform/DecimalRounding.h"
#include "sheets/DeclarationColumns.h"
#include "sheets/ItemCodes.h"
#include "sheets/SheetLayout.h"
#include "units/CheckFlags.h"

#include <cmath>
#include <functional>
#include <optional>

namespace {

// Refuses a value its column cannot hold, naming the cell: `where` ("明细第3行的") and the
// column's caption. Before the first statement for the unit code, else before its row's insert,
// whose transaction then rolls back.
void RequireColumn(const ColumnRule& rule, const QVariant& value, const std::function<QString()>& where = {})
{
    const QString fault = ColumnFault(rule, value);
    if (fault.isEmpty()) return;
    throw RuntimeError(kErrInvalidCall, CellRefusal(where ? where() : QString(), rule, fault) + QStringLiteral("。"));
}

void RequireUnitId(const QString& unitId)
{
    const TableRules& rules = DetailTableRules();
    RequireColumn(rules.columns[rules.Column(QStringLiteral("UNITID"))], unitId.trimmed());
}

// A sheet of another layout would have its cells stored as the wrong items or lines.
void RequireShape(const QStringList& differences)
{
    if (differences.isEmpty()) return;
    throw RuntimeError(kErrInvalidCall,
                       ListDifferences(QStringLiteral("表格与程序的表样不符，没有保存：\r\n"), differences));
}

// On a server another clerk's work on the unit ends before the save's first statement: the
// second of two saves then finds the first one's rows, never a mix of both. The refusal is the
// clerk's words; where he stopped the wait, the window tells the stop once, as the save's.
void LockUnit(const QString& unitId)
{
    const QString why = LockUnitWork({unitId});
    if (why.isEmpty()) return;
    const RuntimeError refused(kErrUnspecified, why, why);
    if (gDBTable.LastUpdateStopped()) throw refused.AlreadyTold();
    throw refused;
}

// Runs the statements of one save in order; the first one the database refuses is logged under
// the tag and ends the run.
class Statements {
public:
    // Every row is checked against the table's columns before its insert; `where` names a row's
    // place in a refusal.
    Statements(QString tag, const TableRules& rules) : tag_(std::move(tag)), rules_(rules) {}
    bool Run(const QString& sql) { return ExecLogged(tag_, sql); }
    // Where the database takes a sheet's rows as one set (DBRowSet), they are stored straight
    // over the table's rows of the unit and kind, all in one statement at Finish: no work table is
    // made or shared, only rows that changed are written, and a crowd of clerks saving at once
    // meets only in the rows of the table.
    static bool RowsAsOneSet() { return DBRowSet::Taken(); }
    // The rows of the save go into `table`'s columns in the table's order: through `insert`,
    // prepared once, or into the set, whose rows the unit, the kind and `line` (the item or line
    // column) key.
    bool Into(const QString& table, const QString& insert, const QString& line)
    {
        if (RowsAsOneSet()) {
            table_ = table;
            line_ = line;
            lineColumn_ = rules_.Column(line);
            lines_.clear();
            set_.emplace(table, rules_.Names());
            return true;
        }
        if (insert_.Prepare(insert)) return true;
        LogErr(tag_ + insert_.LastError() + QStringLiteral("\r\n") + insert);
        return false;
    }
    // One row, its values in the order of the table's columns.
    bool Insert(std::initializer_list<QVariant> values, const std::function<QString()>& where)
    {
        int i = 0;
        for (const QVariant& v : values) RequireColumn(rules_.columns[i++], v, where);
        if (set_) {
            const QVariant line = values.begin()[lineColumn_];
            lines_ << (line.typeId() == QMetaType::QString ? SqlQuote(line.toString()) : line.toString());
            set_->Add(values);
            return true;
        }
        i = 0;
        for (const QVariant& v : values) insert_.Bind(i++, v);
        if (insert_.Exec()) return true;
        QStringList shown;
        for (const QVariant& v : values) shown << (v.isNull() ? QStringLiteral("NULL") : v.toString());
        LogErr(tag_ + insert_.LastError() + QStringLiteral("\r\n") + insert_.Sql() + QStringLiteral("\r\n") +
               shown.join(QLatin1Char(',')));
        return false;
    }
    // Where the rows went into the set, the unit's and kind's rows (`where`) that the sheet no
    // longer has are deleted and the set stored over the others; true where they went one by one.
    bool Finish(const QString& where)
    {
        if (!set_) return true;
        const QString gone = lines_.isEmpty() ? QString()
                                              : QStringLiteral(" and ") + line_ + QStringLiteral(" not in (") +
                                                    lines_.join(QLatin1Char(',')) + QLatin1Char(')');
        if (!Run(QStringLiteral("delete from ") + table_ + where + gone)) return false;
        if (set_->Store({QStringLiteral("UNITID"), QStringLiteral("RPTTYPE"), line_})) return true;
        LogErr(tag_ + set_->LastError() + QStringLiteral("\r\n") + set_->Sql());
        return false;
    }

private:
    QString tag_;
    const TableRules& rules_;
    DBStatement insert_;
    std::optional<DBRowSet> set_;
    QString table_, line_;
    int lineColumn_ = -1;  // line_'s place among the table's columns
    QStringList lines_;    // the set's values of line_, as the delete names them
};

const QVariant kNullText{QMetaType::fromType<QString>()};
const QVariant kNullInt{QMetaType::fromType<int>()};

// A stored text without the blanks around it; an empty one is NULL, as a package brings it back
// and as the inventory system and Oracle keep it, so that a saved row and its restored copy are
// one row whichever road wrote it.
QVariant Text(const QString& text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? kNullText : QVariant(t);
}

QVariant CellText(const CellBook& cell, int col, int row) { return Text(cell.GetCellString(col, row, 0)); }

// Whether a cell shows more than blanks; a number always does, and is not formatted to tell.
bool ShowsText(const CellBook& cell, int col, int row)
{
    double number = 0;
    return cell.GetCellNumber(col, row, 0, number) || !cell.GetCellString(col, row, 0).trimmed().isEmpty();
}

QString UnitAndKind(const QString& unitId, int kind)
{
    return QStringLiteral(" where UNITID=") + SqlQuote(unitId) + QStringLiteral(" and RPTTYPE=") + QString::number(kind);
}

// The statements of one declaration save; false at the first one the database refuses. The rows
// go straight to TBLASDE (as one set, stored over the unit's and kind's rows); the work table,
// where the save has one, then gets the same rows of the unit and kind.
bool WriteDeclaration(const QString& tag, const QString& unitId, const CellBook& cell, int kind)
{
    const QString id = unitId.trimmed();
    const QString where = UnitAndKind(id, kind);
    Statements run(tag, DeclarationTableRules());
    LockUnit(id);
    const bool set = Statements::RowsAsOneSet();
    if ((!set && !run.Run(QStringLiteral("delete from TBLASDE") + where)) ||
        !run.Into(QStringLiteral("TBLASDE"), QStringLiteral("INSERT INTO TBLASDE VALUES(?,?,?,?,?,?,?,?,?,?,?,?)"),
                  QStringLiteral("PJPOS")))
        return false;
    for (int r = SBFixSheet::kFirstItemRow; r <= SBFixSheet::LastItemRow(kind); ++r) {
        for (const bool right : {false, true}) {
            QVariant amounts[SBFixSheet::kAmountCount];
            bool any = false;
            for (int a = 1; a <= SBFixSheet::kAmountCount; ++a) {
                const int c = SBFixSheet::AmountCol(right, a);
                any = any || !cell.GetCellAmount(c, r, 0).IsEmpty();
                amounts[a - 1] = AmountValue(cell, c, r);
            }
            if (!any) continue;
            const int item = right ? SBFixSheet::RightItem(kind, r) : SBFixSheet::LeftItem(r);
            static_assert(SBFixSheet::kAmountCount == 9);
            if (!run.Insert({id, kind, QString::number(item), amounts[0], amounts[1], amounts[2], amounts[3],
                             amounts[4], amounts[5], amounts[6], amounts[7], amounts[8]},
                            [&] { return PlaceOfItem(item); }))
                return false;
        }
    }
    if (!run.Finish(where)) return false;
    return set || (run.Run(QStringLiteral("delete from TMPTBLASDE") + where) &&
                   run.Run(QStringLiteral("INSERT INTO TMPTBLASDE select * from TBLASDE") + where));
}

bool SaveDeclaration(const QString& tag, const QString& unitId, const CellBook& cell, int kind, QString& refusal)
{
    return ModelTrap(tag, false, &refusal, [&] {
        RequireUnitId(unitId);
        RequireShape(SBFixSheet::ShapeDifferences(cell, kind));
        return RunInTransaction([&] { return WriteDeclaration(tag, unitId, cell, kind); });
    });
}

// The statements of one detail save; false at the first one refused or at a line that cannot be
// stored. Where the rows go as one set, the set is stored over the unit's and kind's lines of
// TBLDETAIL (Statements::Finish). Elsewhere the lines go to the emptied work table, which has no key to keep
// up, and from there in one statement to TBLDETAIL: cheaper than the other way round, and the
// work table then holds exactly them. Only the unit's and kind's lines are moved: the work table
// is shared by every client of the database. Saves of one unit take turns (LockUnit); saves of two
// units may both have lines there, the other's committed ones after this delete ran.
bool WriteDetail(const QString& tag, const QString& unitId, const CellBook& cell, qint16 kind)
{
    using S = SBFloatSheet;
    const QString id = unitId.trimmed();
    Statements run(tag, DetailTableRules());
    LockUnit(id);
    const bool set = Statements::RowsAsOneSet();
    const QString where = UnitAndKind(id, kind);
    // Only the saves' own kinds: rows a collection's loader brought wait there for their move.
    if ((!set && !run.Run(QStringLiteral("delete  from TMPTBLDETAIL where RPTTYPE in (0, 1)"))) ||
        !run.Into(QStringLiteral("TBLDETAIL"),
                  QStringLiteral("INSERT INTO TMPTBLDETAIL (PJID, UNITID, RPTTYPE, PJNAME, DPMONEY, PALTYPE, ASSETSTYPE, "
                                 "ASSETSTYPENAME, EVIDENCEID, EVIDENCECNT, PMEMO, DPLTYPE) VALUES(?,?,?,?,?,?,?,?,?,?,?,?)"),
                  QStringLiteral("PJID")))
        return false;
    const int last = cell.GetRows(0) - 1;
    for (int r = S::kFirstLineRow; r <= last; ++r) {
        bool stored = false;
        for (const int c : {S::kNameCol, S::kAmountCol, S::kPalTypeCol, S::kAssetTypeCol, S::kEvidenceIdCol,
                            S::kEvidenceCntCol, S::kMemoCol})
            stored = stored || ShowsText(cell, c, r);
        if (!stored) continue;
        const QString palName = cell.GetCellString(S::kPalTypeCol, r, 0).trimmed();
        const QString dplName = cell.GetCellString(S::kDplTypeCol, r, 0).trimmed();
        const QString dplCode = TranDplType(dplName, false);
        // A handling name that is none of the three has no code: the line cannot be stored.
        if (!dplName.isEmpty() && dplCode.isEmpty()) return false;
        if (!run.Insert({S::LineOfRow(r), id, int(kind), CellText(cell, S::kNameCol, r),
                         AmountValue(cell, S::kAmountCol, r), Text(TranPalType(palName, false)),
                         Text(cell.GetCellNote(S::kAssetTypeCol, r, 0)), CellText(cell, S::kAssetTypeCol, r),
                         CellText(cell, S::kEvidenceIdCol, r), CellText(cell, S::kEvidenceCntCol, r),
                         CellText(cell, S::kMemoCol, r), dplName.isEmpty() ? kNullInt : QVariant(dplCode.toInt())},
                        [&] { return PlaceOfDetailLine(S::LineOfRow(r)); }))
            return false;
    }
    if (!run.Finish(where)) return false;
    return set || (run.Run(QStringLiteral("delete from TBLDETAIL") + where) &&
                   run.Run(QStringLiteral("insert into TBLDETAIL select * from TMPTBLDETAIL") + where));
}

}  // namespace

QString RoundToCentsText(double value) { return RoundedDecimalText(value, 2); }

QVariant AmountValue(const CellBook& cell, int col, int row)
{
    const AmountReading amount = cell.GetCellAmount(col, row, 0);
    if (amount.IsEmpty()) return QStringLiteral("0");
    // As it stands: the column's check refuses it, naming the cell, and nothing of the save remains.
    if (amount.IsNoFigure()) return amount.Held();
    // Such a number's shortest text has at most two decimals: rounding leaves it as it is, and the
    // database reads that text back as the same number (a whole one as an integer, as it stores a
    // whole REAL in a NUMERIC column). Beyond 1e12 the text's way decides.
    double value = 0;
    if (cell.GetCellNumber(col, row, 0, value) && std::abs(value) < 1e12) {
        const double cents = std::round(value * 100);
        if (cents / 100 == value) return cents == 0 ? QVariant(0) : QVariant(value);
    }
    return amount.Rounded(2);
}

bool SaveXZSBFix2(const QString& unitId, const CellBook& cell, QString& refusal)
{
    return SaveDeclaration(QStringLiteral("[SaveXZSBFix2]:"), unitId, cell, 0, refusal);
}

bool SaveSYSBFix2(const QString& unitId, const CellBook& cell, QString& refusal)
{
    return SaveDeclaration(QStringLiteral("[SaveSYSBFix2]:"), unitId, cell, 1, refusal);
}

bool SaveSBFloat2(const QString& unitId, const CellBook& cell, qint16 kind, QString& refusal)
{
    const QString tag = QStringLiteral("[SaveSBFloat2]:");
    return ModelTrap(
        tag, false, &refusal,
        [&] {
            RequireUnitId(unitId);
            RequireShape(SBFloatSheet::ShapeDifferences(cell));
            return RunInTransaction([&] { return WriteDetail(tag, unitId, cell, kind); });
        },
        TrapWhen::Always);
}

bool SaveResetsFlags(const QStringList& units, std::optional<qint16> kind, QString& refusal)
{
    const QString tag = QStringLiteral("[ModiCheckFlag]:");
    return ModelTrap(tag, false, &refusal, [&] {
        QString error;
        if (ResetCheckFlags(units, kind, error)) return true;
        LogErr(tag + error);
        return false;
    });
}

bool SaveSheetForAudit(const QString& unitId, const QStringList& units, bool declaration, qint16 kind,
                       const CellBook& cell, QString& refusal, QString* why)
{
    refusal.clear();
    return RunInTransaction(
        [&] {
            const bool rows = !declaration ? SaveSBFloat2(unitId, cell, kind, refusal)
                              : kind == 0  ? SaveXZSBFix2(unitId, cell, refusal)
                                           : SaveSYSBFix2(unitId, cell, refusal);
            return rows && SaveResetsFlags(units, kind, refusal);
        },
        why);
}
