#include "sheets/DeclarationFill.h"

#include "appcore/ErrorTrap.h"
#include "appcore/Globals.h"
#include "db/DBTable.h"
#include "db/SqlText.h"
#include "platform/AmountReading.h"
#include "cell/CellBook.h"
#include "sheets/DeclarationColumns.h"
#include "sheets/DeclarationSave.h"
#include "sheets/ItemCodes.h"
#include "sheets/SheetLayout.h"
#include "sheets/SheetRows.h"
#include "units/UnitTree.h"

#include <QRegularExpression>

namespace {

const QString kListingUnits = QStringLiteral("获取下级填报单位列表...");
const QString kComputing = QStringLiteral("数据计算...");

QString OneUnitCondition(const QString& unitId, const QString& qualifier)
{
    return qualifier + QStringLiteral("unitid=") + SqlQuote(unitId) + QStringLiteral(" and ");
}

// The reporting units under a unit (the unit itself when it is one). A unit with none under it,
// or one the look-up could not read (it has reported that), lists nothing.
QString ReportingUnitsCondition(const QString& unitId, const QString& qualifier)
{
    SubUnitArray units;
    GetSubUnit(units, unitId, 99, QStringLiteral("0"));
    if (units.empty()) return QStringLiteral("1=0 and ");
    QStringList codes;
    codes.reserve(static_cast<qsizetype>(units.size()));
    for (const auto& u : units) codes << u[0];
    return SqlInCondition(qualifier + QStringLiteral("unitid"), codes) + QStringLiteral(" and ");
}

CNewUnitDao::Ptr FindUnit(const QString& unitId)
{
    auto unit = std::make_shared<CNewUnit>();
    unit->SetUnitID(unitId);
    return CNewUnitDao().SelectByPK2(*unit, unit) ? unit : nullptr;
}

bool IsTopUnit(const CNewUnit& unit) { return unit.FatherID().toString().trimmed().isEmpty(); }

// A type code compared with a bare number, as the number column expects; anything else only as a
// text, so it can never change the statement.
QString CodeSql(const QString& code)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(code).hasMatch() ? code : SqlQuote(code);
}

// The filters of the detail queries, each followed by " and ". PALTYPE is a text column, compared
// with a text: PostgreSQL compares a text with no number.
QString DetailFilters(const QString& qualifier, const QString& palType, const QString& dplType, const QString& prefix)
{
    QString sql;
    if (!palType.isEmpty()) sql += qualifier + QStringLiteral("paltype=") + SqlQuote(palType) + QStringLiteral(" and ");
    if (!dplType.isEmpty()) sql += qualifier + QStringLiteral("dpltype=") + CodeSql(dplType) + QStringLiteral(" and ");
    if (!prefix.isEmpty()) sql += AssetTypePrefixCond(prefix, qualifier) + QStringLiteral(" and ");
    return sql;
}

void SetText(CellBook& b, int col, int row, int sheet, const Field& f)
{
    if (!f.IsNull()) b.SetCellString(col, row, sheet, f.Text());
}

// A stored amount as the clerk must see it (CellBook::SetCellAmount): a value that is no figure
// ("1,5", "　12", an infinite number) as it is stored, not as the number its start or nothing
// reads as; the checks name it, so the very value a package would be refused for is the one mended.
void SetAmount(CellBook& b, int col, int row, int sheet, const QVariant& stored)
{
    b.SetCellAmount(col, row, sheet, ReadStoredAmount(stored));
}

// Per amount column, what its rows of an item amount to, asked of the database in one grouped
// query: the sum of the values that are not empty, and one value that is no figure as the reading
// reads it, which shows instead. The local database may hold any value in a column (a text, a
// blob, an infinite number), which its sum() would read as another number or none; a server's
// DECIMAL columns hold figures only.
QString ItemAmountsSql(const QString& column)
{
    switch (gDBType) {
    case 0: break;
    // PostgreSQL's DECIMAL columns hold figures only, as SQL Server's and Oracle's do.
    case kDBTypePostgreSql:
    default: return QStringLiteral("sum(%1) as %1,null,").arg(column);
    }
    return QStringLiteral("sum(case when %2 then null else %1 end) as %1,max(case when %3 then %1 end),")
        .arg(column, SqliteEmptyAmount(column), SqliteNoFigure(column));
}

// SQL Server has SUBSTRING, Oracle, PostgreSQL and the local database SUBSTR; all count characters.
QString SubstringFunction()
{
    switch (gDBType) {
    case 1: return QStringLiteral(" SUBSTRING(");
    case 2:
    case kDBTypePostgreSql:
    default: return QStringLiteral(" SUBSTR(");
    }
}

// The value that is no figure when the database found one, else the sum.
AmountReading SummedAmount(const QVariant& sum, const QVariant& noFigure)
{
    const AmountReading held = ReadStoredAmount(noFigure);
    return held.IsNoFigure() ? held : ReadStoredAmount(sum);
}

// A code column shown as its name; a NULL or empty code writes nothing.
void SetName(CellBook& b, int col, int row, int sheet, const Field& f, QString (*translate)(const QString&, bool))
{
    if (!f.IsNull() && !f.Text().isEmpty()) b.SetCellString(col, row, sheet, translate(f.Text(), true));
}

}  // namespace

QString AssetTypePrefixCond(const QString& code, const QString& qualifier)
{
    if (code.isEmpty()) return QString();
    return SubstringFunction() + qualifier + QStringLiteral("ASSETSTYPE,1,") + QString::number(code.size()) + QStringLiteral(")=") +
           SqlQuote(code) + QLatin1Char(' ');
}

namespace {

// A stored amount of a cell the fill leaves to the sheet's formula; a text that is no figure as it
// is stored.
struct StoredTotal {
    int col, row, item, amount;
    double stored;
    QString noFigure;
};

// The stored amounts the formulas show otherwise, to the cent, in words.
QStringList DifferingTotals(const CellBook& cell, qint16 kind, const std::vector<StoredTotal>& totals)
{
    QStringList differing;
    for (const StoredTotal& t : totals) {
        if (t.noFigure.isNull() && RoundToCentsText(t.stored) == RoundToCentsText(cell.GetCellDouble(t.col, t.row, 0)))
            continue;
        const QString shown = cell.GetCellString(t.col, t.row, 0);
        differing << SBFixSheet::ItemTitle(kind, t.item) + QStringLiteral("的“") +
                         SBFixSheet::AmountCaptions()[t.amount - 1] + QStringLiteral("”所存为") +
                         (t.noFigure.isNull() ? FormatCellNumber(t.stored, *cell.Cell(t.col, t.row, 0))
                                              : QStringLiteral("“") + t.noFigure + QStringLiteral("”")) +
                         (shown.isEmpty() ? QStringLiteral("，各项均未填写") : QStringLiteral("，各项之和为") + shown);
    }
    return differing;
}

}  // namespace

bool gdxzOut(CellBook& cell, qint16 kind, const QString& unitId, const ProgressText& progress, const QString& unitName,
             const SheetUnit& current, QStringList* differing)
{
    return NoticeTrap(QStringLiteral("gdxzOut"), false, [&] {
        cell.SetCellString(SBFixSheet::kUnitLineCol, SBFixSheet::kUnitLineRow, 0, UnitLineText(UnitNameOrCurrent(unitName, current.name)));
        QString units;
        if (unitId.isEmpty()) {
            units = OneUnitCondition(current.id, QString());
        } else {
            ShowProgress(progress, kListingUnits);
            const CNewUnitDao::Ptr unit = FindUnit(unitId);
            // A top summary unit sums every unit's rows, those of other top units included.
            if (!unit || unit->UnitType().toString().trimmed() != QLatin1String("1"))
                units = OneUnitCondition(unitId, QString());
            else if (!IsTopUnit(*unit))
                units = ReportingUnitsCondition(unitId, QString());
        }
        QString sql = QStringLiteral("select ");
        for (const QString& column : SBFixSheet::AmountColumns()) sql += ItemAmountsSql(column);
        sql += QStringLiteral("pjpos from tblasde where ") + units + QStringLiteral("rpttype=") + QString::number(kind) +
               QStringLiteral(" group by pjpos order by pjpos asc");
        ShowProgress(progress, kComputing);
        RecordsetPtr rs;
        if (!gDBTable.ExecQuery(sql, rs, 3)) return true;
        ShowProgress(progress, kProgressShowing);
        std::vector<StoredTotal> totals;
        for (; !rs->Eof(); rs->MoveNext()) {
            bool whole = false;
            const int item = rs->Fields(QStringLiteral("pjpos")).Text().trimmed().toInt(&whole);
            int row = 0, first = 0;
            // An item number outside the sheet has no cells to go to.
            if (!whole || !SBFixSheet::ItemPlace(kind, item, row, first)) continue;
            for (int k = 1; k <= SBFixSheet::kAmountCount; ++k) {
                const int c = first + k - 1;
                const AmountReading shown = SummedAmount(rs->Fields(2 * k - 2).Value(), rs->Fields(2 * k - 1).Value());
                if (!shown.IsEmpty() && cell.IsFormulaCell(c, row, 0) >= 1)
                    totals.push_back({c, row, item, k, shown.Number(), shown.IsNoFigure() ? shown.Held() : QString()});
                if (cell.GetCellInput(c, row, 0) == kCellInputDisplay || cell.IsFormulaCell(c, row, 0) >= 1 ||
                    shown.IsEmpty())
                    continue;
                cell.SetCellAmount(c, row, 0, shown);
            }
        }
        if (differing) *differing = DifferingTotals(cell, kind, totals);
        return true;
    });
}

bool fdOut(CellBook& cell, qint16 kind, const QString& topUnitId, const QString& palType, const QString& dplType,
           const ProgressText& progress, const QString& unitName, const QString& assetPrefix, bool editable,
           const QString& sheetNo, const SheetUnit& current)
{
    using S = SBFloatSheet;
    return NoticeTrap(QStringLiteral("fdOut"), false, [&] {
        int s = 0;
        if (!sheetNo.isEmpty()) {
            bool ok = false;
            s = sheetNo.toInt(&ok);
            if (!ok) throw StandardError(kErrTypeMismatch);
            if (s < 0 || s >= cell.GetTotalSheets()) throw StandardError(kErrSubscript);
        }
        WriteDetailUnitLine(cell, s, unitName, current.name);
        QString units;
        if (topUnitId.isEmpty()) {
            units = OneUnitCondition(current.id, QString());
        } else {
            ShowProgress(progress, kListingUnits);
            units = ReportingUnitsCondition(topUnitId, QString());
        }
        const QString sql = QStringLiteral("select * from tbldetail where ") + units +
                            DetailFilters(QString(), palType, dplType, assetPrefix) + QStringLiteral("rpttype=") +
                            QString::number(kind) + QStringLiteral(" order by unitid,pjid");
        ShowProgress(progress, kComputing);
        DBCursor rs;
        if (!gDBTable.ExecQueryRows(sql, rs)) return true;
        ShowProgress(progress, kProgressShowing);
        const int unit = rs.Column(QStringLiteral("UnitID")), name = rs.Column(QStringLiteral("pjname")),
                  money = rs.Column(QStringLiteral("dpmoney")), pal = rs.Column(QStringLiteral("paltype")),
                  className = rs.Column(QStringLiteral("ASSETSTYPENAME")), code = rs.Column(QStringLiteral("assetstype")),
                  evidence = rs.Column(QStringLiteral("EVIDENCEID")), count = rs.Column(QStringLiteral("EVIDENCECNT")),
                  memo = rs.Column(QStringLiteral("PMEMO")), dpl = rs.Column(QStringLiteral("dpltype"));
        LineRows rows(cell, s);
        for (int n = 1; rs.Next(); ++n) {
            RepaintWhenDue();  // a unit's lines may be hundreds of thousands
            const int r = rows.Next();
            if (!sheetNo.isEmpty()) cell.SetRowHeight(1, 25, r, s);
            cell.SetCellString(S::kUnitCol, r, s, rs.Fields(unit).Text());
            SetText(cell, S::kNameCol, r, s, rs.Fields(name));
            cell.SetCellDouble(S::kLineCol, r, s, n);
            SetAmount(cell, S::kAmountCol, r, s, rs.Fields(money).Value());
            if (editable) SetDetailDropLists(cell, r, s);
            SetName(cell, S::kPalTypeCol, r, s, rs.Fields(pal), TranPalType);
            SetText(cell, S::kAssetTypeCol, r, s, rs.Fields(className));
            const Field assetCode = rs.Fields(code);
            if (!assetCode.IsNull()) cell.SetCellNote(S::kAssetTypeCol, r, s, assetCode.Text());
            SetText(cell, S::kEvidenceIdCol, r, s, rs.Fields(evidence));
            SetText(cell, S::kEvidenceCntCol, r, s, rs.Fields(count));
            cell.SetCellString(S::kMemoCol, r, s, rs.Fields(memo).Text());
            SetName(cell, S::kDplTypeCol, r, s, rs.Fields(dpl), TranDplType);
        }
        if (rows.Finish() == 0 && editable) SetEntryLine(cell, S::kFirstLineRow, s);
        return true;
    });
}

bool fdOutSelect(CellBook& cell, qint16 kind, const QString& topUnitId, const QString& palType, const QString& dplType,
                 const ProgressText& progress, const QString& unitName, const QString& assetPrefix,
                 const SheetUnit& current)
{
    using S = SBFloatSheet;
    const QString a = QStringLiteral("a.");
    return NoticeTrap(QStringLiteral("fdOutSelect"), false, [&] {
        WriteDetailUnitLine(cell, 0, unitName, current.name);
        QString units;
        if (topUnitId.isEmpty()) {
            units = OneUnitCondition(current.id, a);
        } else {
            ShowProgress(progress, kListingUnits);
            // A top unit lists every unit's lines; a code the unit table does not hold lists none.
            const CNewUnitDao::Ptr unit = FindUnit(topUnitId);
            if (!unit)
                units = QStringLiteral("1=0 and ");
            else if (!IsTopUnit(*unit))
                units = ReportingUnitsCondition(topUnitId, a);
        }
        const QString sql = QStringLiteral("select a.*,b.unitname from tbldetail a ,tblunit b where ") + units +
                            DetailFilters(a, palType, dplType, assetPrefix) + QStringLiteral("a.rpttype=") +
                            QString::number(kind) + QStringLiteral(" and a.unitID=b.unitid  order by a.unitid,a.pjid");
        ShowProgress(progress, kComputing);
        DBCursor rs;
        if (gDBTable.ExecQueryRows(sql, rs)) {
            ShowProgress(progress, kProgressShowing);
            const int unit = rs.Column(QStringLiteral("UnitID")), unitName = rs.Column(QStringLiteral("UnitName")),
                      name = rs.Column(QStringLiteral("pjname")), money = rs.Column(QStringLiteral("dpmoney")),
                      pal = rs.Column(QStringLiteral("paltype")), className = rs.Column(QStringLiteral("ASSETSTYPENAME")),
                      evidence = rs.Column(QStringLiteral("EVIDENCEID")), count = rs.Column(QStringLiteral("EVIDENCECNT")),
                      memo = rs.Column(QStringLiteral("PMEMO")), dpl = rs.Column(QStringLiteral("dpltype"));
            LineRows rows(cell, 0);
            for (int n = 1; rs.Next(); ++n) {
                RepaintWhenDue();
                const int r = rows.Next();
                for (int side = kCellSideLeft; side <= kCellSideBottom; ++side) cell.SetCellBorder(1, r, 0, side, 2);
                cell.SetCellBorder(2, r, 0, kCellSideLeft, 2);
                cell.SetCellFloat(1, r, 0, cell.GetCellFloat(2, r, 0));
                SetText(cell, 0, r, 0, rs.Fields(unit));
                SetText(cell, 1, r, 0, rs.Fields(unitName));
                SetText(cell, 2, r, 0, rs.Fields(name));
                cell.SetCellDouble(3, r, 0, n);
                SetAmount(cell, 4, r, 0, rs.Fields(money).Value());
                SetName(cell, 5, r, 0, rs.Fields(pal), TranPalType);
                SetText(cell, 6, r, 0, rs.Fields(className));
                SetText(cell, 7, r, 0, rs.Fields(evidence));
                SetText(cell, 8, r, 0, rs.Fields(count));
                SetText(cell, 9, r, 0, rs.Fields(memo));
                SetName(cell, 10, r, 0, rs.Fields(dpl), TranDplType);
            }
            rows.Finish();
        }
        const int total = S::kListingTotalRow;
        cell.InsertRow(total, 1, 0);
        cell.CopyRowFormat(total + 1, total, 1, 0);
        for (int c = 1; c < cell.GetCols(0); ++c) {
            if (c == S::kListingUnitNameCol) {
                cell.SetCellString(c, total, 0, QStringLiteral("合计"));
            } else if (c == S::kListingAmountCol) {
                cell.SetCellInput(c, total, 0, kCellInputNormal);
                cell.SetCellNumType(c, total, 0, 1);
                cell.SetCellDigital(c, total, 0, 2);
                cell.SetCellSeparator(c, total, 0, 1);
                cell.SetFormula(c, total, 0, QStringLiteral("SUM(D11:D") + QString::number(cell.GetRows(0) - 1) + QLatin1Char(')'));
                cell.SetCellInput(c, total, 0, kCellInputDisplay);
                cell.SetCellAlign(c, total, 0, kCellAlignRight | kCellAlignVCenter);
                cell.SetCellBackColor(c, total, 0, cell.FindColorIndex(CellRGB(0, 225, 128)));
            } else {
                cell.SetCellString(c, total, 0, QStringLiteral("--"));
            }
        }
        cell.FreezePanes(S::kListingFreezeCol, S::kListingFreezeRow, 0);
        cell.CalculateSheet(0);
        return true;
    });
}
