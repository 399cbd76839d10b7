#include "sheets/DeclarationFill.h"

#include "appcore/ErrorTrap.h"
#include "cell/CellBook.h"
#include "db/AmountSum.h"
#include "db/DBTable.h"
#include "db/Dialect.h"
#include "db/ReadAhead.h"
#include "db/RowAmount.h"
#include "db/SqlText.h"
#include "db/StoredField.h"
#include "platform/AmountReading.h"
#include "platform/ProgressText.h"
#include "platform/RuntimeError.h"
#include "sheets/DeclarationColumns.h"
#include "sheets/DeclarationSave.h"
#include "sheets/ItemCodes.h"
#include "sheets/SheetLayout.h"
#include "sheets/SheetRows.h"
#include "units/CheckFlags.h"
#include "units/UnitTree.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <optional>

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

const QString kListingUnits = QStringLiteral("获取下级填报单位列表...");
const QString kComputing = QStringLiteral("数据计算...");

QString OneUnitCondition(const QString& unitId, const QString& qualifier)
{
    return qualifier + QStringLiteral("unitid=") + SqlQuote(unitId) + QStringLiteral(" and ");
}

// The reporting units under a unit (the unit itself when it is one); a unit with none under it
// lists nothing. None when the look-up could not read them (it has told why): a sheet of no units
// would pass for one of units without figures.
std::optional<QString> ReportingUnitsCondition(const QString& unitId, const QString& qualifier)
{
    SubUnitArray units;
    if (!GetSubUnit(units, unitId, 99, QStringLiteral("0"))) return std::nullopt;
    if (units.empty()) return QStringLiteral("1=0 and ");
    // Each step over a province's tens of thousands of units (the walk, letting its tree go, the
    // list) takes a good part of the longest wait between the window's events: the windows
    // repaint between them.
    RepaintDuringWork();
    QStringList codes;
    codes.reserve(static_cast<qsizetype>(units.size()));
    for (const auto& u : units) codes << u[0];
    units = {};
    RepaintDuringWork();
    return SqlInCondition(qualifier + QStringLiteral("unitid"), codes) + QStringLiteral(" and ");
}

// The unit's row into `unit`, nullptr when the unit table has none; false when the read failed
// (the gateway has told why), which is no unit of another kind.
bool FindUnit(const QString& unitId, CNewUnitDao::Ptr& unit)
{
    CNewUnit example;
    example.SetUnitID(unitId);
    CNewUnitDao::List rows;
    if (!CNewUnitDao().Selects(example, rows)) return false;
    unit = rows.empty() ? nullptr : rows.front();
    return true;
}

bool IsTopUnit(const CNewUnit& unit) { return unit.FatherID().toString().trimmed().isEmpty(); }

bool IsSummaryUnit(const CNewUnit& unit) { return unit.UnitType().toString().trimmed() == QLatin1String("1"); }

// The condition, followed by " and ", that keeps the units summed (qualified as unitid is);
// empty when every unit held is.
QString SummedUnitsCondition(SummedUnits summed, qint16 kind, const QString& qualifier)
{
    if (summed != SummedUnits::CollectedAndAudited) return QString();
    return qualifier + QStringLiteral("unitid in (select unitid from tblunit where unitflag=1 and ") +
           CheckFlagColumns(kind).constFirst() + QStringLiteral("=1) and ");
}

// The unit line of a summary unit's sheet says which units it sums.
void NoteSummedUnits(CellBook& cell, int col, int row, SummedUnits summed)
{
    const QString note = SummedUnitsNote(summed);
    if (!note.isEmpty()) cell.SetCellString(col, row, 0, cell.GetCellString(col, row, 0) + note);
}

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

// A text column of a line into its cell; NULL leaves the cell as it is. `text` is the caller's,
// kept from line to line, so that a value repeated down the sheet is one string its cells share.
void SetColumnText(CellBook& b, int col, int row, int sheet, const DBCursor& rs, int column, QString& text)
{
    if (rs.ValueText(column, text)) b.SetCellString(col, row, sheet, text);
}

// The database's substring function, which counts characters on every kind.
QString SubstringFunction()
{
    return QLatin1Char(' ') + CurrentDialect().substringFunction.toUpper() + QLatin1Char('(');
}

// The value that is no figure when the database found one, else the sum (AmountSums::Figure's
// three columns from `first`). The local database may hold any value in a column (a text, a blob,
// an infinite number), which its sum() would read as another number or none.
AmountReading SummedAmount(const RecordsetPtr& rs, int first)
{
    const AmountReading held = ReadStoredAmount(rs->Fields(first + 2).Value());
    return held.IsNoFigure() ? held : SummedFigure(rs->Fields(first).Value(), rs->Fields(first + 1).Value());
}

// A code column shown as its name; a NULL or empty code writes nothing. The lines of a long sheet
// hold a handful of codes: each is translated once, and its cells share the one name. A whole
// number the local database holds is told by its value, without a text per line.
class CodeNames {
public:
    explicit CodeNames(QString (*translate)(const QString&, bool)) : translate_(translate) {}
    void Set(CellBook& b, int col, int row, int sheet, const DBCursor& rs, int column)
    {
        const QString* name = nullptr;
        if (rs.Typed() && rs.Stored(column).kind == StoredField::Kind::Integer) {
            const qint64 code = rs.Stored(column).integer;
            auto it = wholeNames_.constFind(code);
            if (it == wholeNames_.cend()) it = wholeNames_.insert(code, translate_(QString::number(code), true));
            name = &*it;
        } else {
            if (!rs.ValueText(column, code_) || code_.isEmpty()) return;
            const QString& code = code_;
            auto it = names_.constFind(code);
            if (it == names_.cend()) it = names_.insert(code, translate_(code, true));
            name = &*it;
        }
        b.SetCellString(col, row, sheet, *name);
    }

private:
    QString (*translate_)(const QString&, bool);
    QString code_;
    QHash<QString, QString> names_;
    QHash<qint64, QString> wholeNames_;
};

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

// The units whose lines the listing at a unit holds: a top unit every unit's, another unit the
// reporting units' under it, a code the unit table does not hold none; the unit in *found. None
// when the units could not be read (told).
std::optional<QString> ListedUnitsCondition(const QString& topUnitId, const QString& qualifier,
                                            CNewUnitDao::Ptr* found = nullptr)
{
    CNewUnitDao::Ptr unit;
    if (!FindUnit(topUnitId, unit)) return std::nullopt;
    if (found) *found = unit;
    if (!unit) return QStringLiteral("1=0 and ");
    if (IsTopUnit(*unit)) return QString();
    return ReportingUnitsCondition(topUnitId, qualifier);
}

// Which lines of TBLDETAIL the detail sheet of a unit and kind lists (topUnitId empty: those of
// `current`; else those of the reporting units under it), narrowed by the filters given. None
// when the units could not be read (told).
std::optional<QString> DetailLinesWhere(qint16 kind, const QString& topUnitId, const QString& palType,
                                        const QString& dplType, const QString& assetPrefix, const ProgressText& progress,
                                        const SheetUnit& current)
{
    std::optional<QString> units;
    if (topUnitId.isEmpty()) {
        units = OneUnitCondition(current.id, QString());
    } else {
        ShowProgress(progress, kListingUnits);
        units = ReportingUnitsCondition(topUnitId, QString());
    }
    if (!units) return std::nullopt;
    return *units + DetailFilters(QString(), palType, dplType, assetPrefix) + QStringLiteral("rpttype=") +
           QString::number(kind);
}

// The columns the sheet shows, no others: each column the database hands over costs it a step
// per line.
const QString kDetailLinesSelect = QStringLiteral(
    "select unitid,pjname,dpmoney,paltype,assetstypename,assetstype,evidenceid,evidencecnt,pmemo,dpltype "
    "from tbldetail where ");
const QString kDetailLinesOrder = QStringLiteral(" order by unitid,pjid");

}  // namespace

QString SummedUnitsCaption(SummedUnits summed)
{
    return summed == SummedUnits::CollectedAndAudited ? QStringLiteral("已收集且审核通过的单位")
                                                       : QStringLiteral("各单位当前数据");
}

QString SummedUnitsNote(SummedUnits summed)
{
    if (summed == SummedUnits::AllHeld) return QString();
    return QStringLiteral("（汇总范围：") + SummedUnitsCaption(summed) + QStringLiteral("）");
}

bool gdxzOut(CellBook& cell, qint16 kind, const QString& unitId, const ProgressText& progress, const QString& unitName,
             const SheetUnit& current, QStringList* differing, SummedUnits summed)
{
    return NoticeTrap(QStringLiteral("gdxzOut"), false, [&] {
        cell.SetCellString(SBFixSheet::kUnitLineCol, SBFixSheet::kUnitLineRow, 0, UnitLineText(UnitNameOrCurrent(unitName, current.name)));
        QString units;
        if (unitId.isEmpty()) {
            units = OneUnitCondition(current.id, QString());
        } else {
            ShowProgress(progress, kListingUnits);
            CNewUnitDao::Ptr unit;
            if (!FindUnit(unitId, unit)) return false;
            // A top summary unit sums every unit's rows, those of other top units included.
            if (!unit || !IsSummaryUnit(*unit)) {
                units = OneUnitCondition(unitId, QString());
            } else {
                if (!IsTopUnit(*unit)) {
                    const std::optional<QString> under = ReportingUnitsCondition(unitId, QString());
                    if (!under) return false;
                    units = *under;
                }
                units += SummedUnitsCondition(summed, kind, QString());
                NoteSummedUnits(cell, SBFixSheet::kUnitLineCol, SBFixSheet::kUnitLineRow, summed);
            }
        }
        // Each amount read once per row: the long reading written once a column is what SQLite
        // spends most of the opening of a unit's sheet on, preparing the statement.
        AmountSums sums;
        QString sql = QStringLiteral("select ");
        for (const QString& column : SBFixSheet::AmountColumns()) sql += sums.Figure(column) + QLatin1Char(',');
        sql += QStringLiteral("pjpos") + sums.From(QStringLiteral("tblasde"), units + QStringLiteral("rpttype=") + QString::number(kind)) +
               QStringLiteral(" group by pjpos order by pjpos asc");
        ShowProgress(progress, kComputing);
        RecordsetPtr rs;
        if (!gDBTable.ExecLongQuery(sql, rs)) return false;
        ShowProgress(progress, kProgressShowing);
        std::vector<StoredTotal> totals;
        for (; !rs->Eof(); rs->MoveNext()) {
            const int item = SheetItemOfCode(kind, rs->Fields(QStringLiteral("pjpos")).Text());
            int row = 0, first = 0;
            // A code that is no item of the sheet ("2 ", "31") has no cells to go to; the audit names it.
            if (!SBFixSheet::ItemPlace(kind, item, row, first)) continue;
            for (int k = 1; k <= SBFixSheet::kAmountCount; ++k) {
                const int c = first + k - 1;
                const AmountReading shown = SummedAmount(rs, 3 * (k - 1));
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
        const std::optional<QString> where = DetailLinesWhere(kind, topUnitId, palType, dplType, assetPrefix, progress, current);
        if (!where) return false;
        const QString sql = kDetailLinesSelect + *where + kDetailLinesOrder;
        ShowProgress(progress, kComputing);
        DBCursor rs;
        if (!gDBTable.ExecQueryRowsInBlocks(sql, rs)) return false;
        rs.PackTexts();
        ShowProgress(progress, kProgressShowing);
        const int unit = rs.Column(QStringLiteral("UnitID")), name = rs.Column(QStringLiteral("pjname")),
                  money = rs.Column(QStringLiteral("dpmoney")), pal = rs.Column(QStringLiteral("paltype")),
                  className = rs.Column(QStringLiteral("ASSETSTYPENAME")), code = rs.Column(QStringLiteral("assetstype")),
                  evidence = rs.Column(QStringLiteral("EVIDENCEID")), count = rs.Column(QStringLiteral("EVIDENCECNT")),
                  memo = rs.Column(QStringLiteral("PMEMO")), dpl = rs.Column(QStringLiteral("dpltype"));
        LineRows rows(cell, s);
        CodeNames palNames(TranPalType), dplNames(TranDplType);
        QString text;
        for (int n = 1; rs.Next(); ++n) {
            RepaintWhenDue();  // a unit's lines may be hundreds of thousands
            const int r = rows.Next();
            const auto setText = [&](int col, int column) { SetColumnText(cell, col, r, s, rs, column, text); };
            if (!sheetNo.isEmpty()) cell.SetRowHeight(1, 25, r, s);
            cell.SetCellString(S::kUnitCol, r, s, rs.ValueText(unit, text) ? text : QString());
            setText(S::kNameCol, name);
            cell.SetCellDouble(S::kLineCol, r, s, n);
            cell.SetCellAmount(S::kAmountCol, r, s, ReadRowAmount(rs, money));
            if (editable) SetDetailDropLists(cell, r, s);
            palNames.Set(cell, S::kPalTypeCol, r, s, rs, pal);
            setText(S::kAssetTypeCol, className);
            if (rs.ValueText(code, text)) cell.SetCellNote(S::kAssetTypeCol, r, s, text);
            setText(S::kEvidenceIdCol, evidence);
            setText(S::kEvidenceCntCol, count);
            cell.SetCellString(S::kMemoCol, r, s, rs.ValueText(memo, text) ? text : QString());
            dplNames.Set(cell, S::kDplTypeCol, r, s, rs, dpl);
        }
        if (rows.Finish() == 0 && editable) SetEntryLine(cell, S::kFirstLineRow, s);
        return true;
    });
}

bool DetailLineStream::Open(qint16 kind, const QString& topUnitId, const ProgressText& progress, const SheetUnit& current)
{
    const std::optional<QString> where = DetailLinesWhere(kind, topUnitId, QString(), QString(), QString(), progress, current);
    if (!where) return false;
    ShowProgress(progress, kComputing);
    RecordsetPtr counted;
    if (!gDBTable.ExecQuery(QStringLiteral("select count(*) from tbldetail where ") + *where, counted, 3) || counted->Eof())
        return false;
    count_ = counted->Fields(0).Value().toLongLong();
    if (!gDBTable.ExecQueryRowsInBlocks(kDetailLinesSelect + *where + kDetailLinesOrder, rs_))
        return false;
    ShowProgress(progress, kProgressShowing);
    name_ = rs_.Column(QStringLiteral("pjname"));
    money_ = rs_.Column(QStringLiteral("dpmoney"));
    pal_ = rs_.Column(QStringLiteral("paltype"));
    className_ = rs_.Column(QStringLiteral("ASSETSTYPENAME"));
    evidence_ = rs_.Column(QStringLiteral("EVIDENCEID"));
    evidenceCount_ = rs_.Column(QStringLiteral("EVIDENCECNT"));
    memo_ = rs_.Column(QStringLiteral("PMEMO"));
    dpl_ = rs_.Column(QStringLiteral("dpltype"));
    return true;
}

namespace {

// Bytes into `to`, keeping its buffer from line to line.
void CopyBytes(QByteArray& to, QByteArrayView bytes)
{
    to.resize(bytes.size());
    if (!bytes.isEmpty()) std::memcpy(to.data(), bytes.data(), size_t(bytes.size()));
}

// A column's text as Field::Text gives it, into `to`; false for NULL. A row of the local database
// is asked once, for the column as it holds it.
bool ColumnBytes(QByteArray& to, const DBCursor& rs, int column)
{
    if (rs.Typed()) {
        const StoredField f = rs.Stored(column);
        switch (f.kind) {
        case StoredField::Kind::Null: return false;
        case StoredField::Kind::Integer: {
            char digits[24];
            const char* end = std::to_chars(digits, digits + sizeof digits, f.integer).ptr;
            CopyBytes(to, QByteArrayView(digits, end - digits));
            return true;
        }
        case StoredField::Kind::Real: to = rs.Fields(column).Text().toUtf8(); return true;
        default: CopyBytes(to, f.bytes); return true;
        }
    }
    switch (rs.Kind(column)) {
    case DBCursor::Holds::Null: return false;
    case DBCursor::Holds::Number: to = rs.Fields(column).Text().toUtf8(); return true;
    case DBCursor::Holds::Text: CopyBytes(to, rs.Utf8(column)); return true;
    }
    return false;
}

// A column as fdOut writes it: NULL and the empty text leave the cell empty.
void LineText(XlsxLineCell& cell, const DBCursor& rs, int column)
{
    cell.kind = ColumnBytes(cell.text, rs, column) && !cell.text.isEmpty() ? XlsxLineCell::Text : XlsxLineCell::Empty;
}

// A code column as its name (SetName); a handful of codes, each translated once and looked up
// by its bytes as the row holds them.
void LineName(XlsxLineCell& cell, const DBCursor& rs, int column, std::vector<std::pair<QByteArray, QByteArray>>& names,
              QString (*translate)(const QString&, bool))
{
    cell.kind = XlsxLineCell::Empty;
    thread_local QByteArray code;
    if (!ColumnBytes(code, rs, column) || code.isEmpty()) return;
    auto it = std::find_if(names.begin(), names.end(), [](const auto& name) { return name.first == code; });
    if (it == names.end()) it = names.insert(names.end(), {code, translate(QString::fromUtf8(code), true).toUtf8()});
    if (cell.text.constData() != it->second.constData()) cell.text = it->second;
    cell.kind = cell.text.isEmpty() ? XlsxLineCell::Empty : XlsxLineCell::Text;
}

}  // namespace

int ListingLineLimit() { return kCellMaxRows - SBFloatSheet::kListingTotalRow - 1; }

namespace {

// The listing's total row: the total of every matching line, and how many of them are listed
// when that is fewer, so that a printout or a workbook of the sheet says so too.
void WriteListingTotal(CellBook& cell, const AmountReading& sum, const ListingSize& size)
{
    using S = SBFloatSheet;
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
            if (sum.IsFigure())
                cell.SetCellAmount(c, total, 0, sum);
            else
                cell.SetCellFigure(c, total, 0, 0.0);
            cell.SetCellInput(c, total, 0, kCellInputDisplay);
            cell.SetCellAlign(c, total, 0, kCellAlignRight | kCellAlignVCenter);
            cell.SetCellBackColor(c, total, 0, cell.FindColorIndex(CellRGB(0, 225, 128)));
        } else if (c == S::kListingUnitNameCol + 1 && size.Cut()) {
            cell.SetCellString(c, total, 0, ListingCutNote(size));
        } else {
            cell.SetCellString(c, total, 0, QStringLiteral("--"));
        }
    }
}

}  // namespace

bool DetailLineStream::Next(std::vector<XlsxLineCell>& cells, QString& why)
{
    using S = SBFloatSheet;
    try {
        if (!rs_.Next()) return false;
    } catch (const RuntimeError& e) {
        failure_ = why = e.UserText().isEmpty() ? e.Description() : e.UserText();
        return false;
    }
    cells.resize(S::kColCount - 1);
    const auto at = [&](int col) -> XlsxLineCell& { return cells[size_t(col - 1)]; };
    LineText(at(S::kNameCol), rs_, name_);
    at(S::kLineCol).kind = XlsxLineCell::Number;
    at(S::kLineCol).number = double(++line_);
    // An amount as SetCellAmount shows it: a figure as a number, anything else as it is stored. A
    // finite number is the figure of its own digits and needs no reading.
    XlsxLineCell& money = at(S::kAmountCol);
    const double number = rs_.Kind(money_) == DBCursor::Holds::Number ? rs_.Number(money_) : qQNaN();
    if (std::isfinite(number)) {
        money.kind = XlsxLineCell::Number;
        money.number = number;
    } else {
        const AmountReading amount = ReadStoredAmount(rs_.Value(money_));
        money.kind = amount.IsFigure()     ? XlsxLineCell::Number
                     : amount.IsNoFigure() ? XlsxLineCell::Text
                                           : XlsxLineCell::Empty;
        money.number = amount.Number();
        money.text = amount.IsNoFigure() ? amount.Held().toUtf8() : QByteArray();
    }
    LineName(at(S::kPalTypeCol), rs_, pal_, palNames_, TranPalType);
    LineText(at(S::kAssetTypeCol), rs_, className_);
    LineText(at(S::kEvidenceIdCol), rs_, evidence_);
    LineText(at(S::kEvidenceCntCol), rs_, evidenceCount_);
    LineText(at(S::kMemoCol), rs_, memo_);
    LineName(at(S::kDplTypeCol), rs_, dpl_, dplNames_, TranDplType);
    return true;
}

bool SheetHasRows(qint16 kind, bool detail, const QString& unitId, bool& has)
{
    RecordsetPtr rs;
    if (!gDBTable.ExecQuery(QStringLiteral("select count(*) from ") +
                                (detail ? QStringLiteral("tbldetail") : QStringLiteral("tblasde")) +
                                QStringLiteral(" where unitid=") + SqlQuote(unitId) + QStringLiteral(" and rpttype=") +
                                QString::number(kind),
                            rs, 3) ||
        rs->Eof())
        return false;
    has = rs->Fields(0).Value().toLongLong() > 0;
    return true;
}

QString ListingCutNote(const ListingSize& size)
{
    return QStringLiteral("共%1行，列出前%2行").arg(size.matched).arg(size.listed);
}

bool fdOutSelect(CellBook& cell, qint16 kind, const QString& topUnitId, const QString& palType, const QString& dplType,
                 const ProgressText& progress, const QString& unitName, const QString& assetPrefix,
                 const SheetUnit& current, int maxLines, ListingSize* size, SummedUnits summed)
{
    using S = SBFloatSheet;
    const QString a = QStringLiteral("a.");
    ListingSize counted;
    if (size) *size = counted;
    return NoticeTrap(QStringLiteral("fdOutSelect"), false, [&] {
        WriteDetailUnitLine(cell, 0, unitName, current.name);
        QString units;
        if (topUnitId.isEmpty()) {
            units = OneUnitCondition(current.id, a);
        } else {
            ShowProgress(progress, kListingUnits);
            CNewUnitDao::Ptr unit;
            const std::optional<QString> under = ListedUnitsCondition(topUnitId, a, &unit);
            if (!under) return false;
            units = *under;
            if (unit && IsSummaryUnit(*unit)) {
                units += SummedUnitsCondition(summed, kind, a);
                NoteSummedUnits(cell, SBFloatSheet::kUnitLineCol, SBFloatSheet::kUnitLineRow, summed);
            }
        }
        const QString from = QStringLiteral(" from tbldetail a ,tblunit b where ") + units +
                             DetailFilters(a, palType, dplType, assetPrefix) + QStringLiteral("a.rpttype=") +
                             QString::number(kind) + QStringLiteral(" and a.unitID=b.unitid ");
        ShowProgress(progress, kComputing);
        // The count and the total of every matching line, whatever the sheet can hold of them: a
        // grouped query that does all its work before its one row, so it is asked on a connection
        // of its own while the lines are listed, and read after them.
        const QString sums = QStringLiteral("select count(*),") + AmountSumSql(QStringLiteral("a.dpmoney")) + from;
        const std::unique_ptr<ReadAhead> ahead = gDBTable.InTransaction() ? nullptr : ReadAhead::Open(1);
        if (ahead) ahead->Ask(sums);
        DBCursor rs;
        const QString lines = QStringLiteral("select a.*,b.unitname") + from + QStringLiteral(" order by a.unitid,a.pjid");
        if (!gDBTable.ExecQueryRowsInBlocks(lines, rs)) return false;
        rs.PackTexts();
        ShowProgress(progress, kProgressShowing);
        const int unit = rs.Column(QStringLiteral("UnitID")), unitName = rs.Column(QStringLiteral("UnitName")),
                  name = rs.Column(QStringLiteral("pjname")), money = rs.Column(QStringLiteral("dpmoney")),
                  pal = rs.Column(QStringLiteral("paltype")), className = rs.Column(QStringLiteral("ASSETSTYPENAME")),
                  evidence = rs.Column(QStringLiteral("EVIDENCEID")), count = rs.Column(QStringLiteral("EVIDENCECNT")),
                  memo = rs.Column(QStringLiteral("PMEMO")), dpl = rs.Column(QStringLiteral("dpltype"));
        LineRows rows(cell, 0);
        CodeNames palNames(TranPalType), dplNames(TranDplType);
        QString text;
        const int most = std::min(maxLines, ListingLineLimit());
        for (int n = 1; n <= most && rs.Next(); ++n) {
            RepaintWhenDue();
            const int r = rows.Next();
            for (int side = kCellSideLeft; side <= kCellSideBottom; ++side) cell.SetCellBorder(1, r, 0, side, 2);
            cell.SetCellBorder(2, r, 0, kCellSideLeft, 2);
            cell.SetCellFloat(1, r, 0, cell.GetCellFloat(2, r, 0));
            const auto setText = [&](int col, int column) { SetColumnText(cell, col, r, 0, rs, column, text); };
            setText(0, unit);
            setText(1, unitName);
            setText(2, name);
            cell.SetCellDouble(3, r, 0, n);
            cell.SetCellAmount(4, r, 0, ReadRowAmount(rs, money));
            palNames.Set(cell, 5, r, 0, rs, pal);
            setText(6, className);
            setText(7, evidence);
            setText(8, count);
            setText(9, memo);
            dplNames.Set(cell, 10, r, 0, rs, dpl);
        }
        counted.listed = rows.Finish();
        rs = DBCursor();  // the lines not listed are not read
        DBCursor totals;
        AmountReading sum;
        // A read that failed or was stopped (told) leaves no total: "合计 0.00" would pass for the answer.
        if (!gDBTable.ExecQueryRowsAsked(sums, totals, ahead.get(), false)) return false;
        if (totals.Next()) {
            counted.matched = totals.Value(0).toLongLong();
            sum = SummedFigure(totals.Value(1), totals.Value(2));
        }
        // Lines another clerk saved between the two queries.
        counted.matched = std::max(counted.matched, counted.listed);
        if (size) *size = counted;
        WriteListingTotal(cell, sum, counted);
        cell.FreezePanes(S::kListingFreezeCol, S::kListingFreezeRow, 0);
        cell.CalculateSheet(0);
        return true;
    });
}

bool SumDetailLines(qint16 kind, const QString& topUnitId, int prefix, DetailSums& sums)
{
    sums = DetailSums{};
    return NoticeTrap(QStringLiteral("SumDetailLines"), false, [&] {
        const QString a = QStringLiteral("a.");
        const std::optional<QString> units = ListedUnitsCondition(topUnitId, a);
        if (!units) return false;
        // The listing's own from-clause, so that its total and these agree to the cent.
        const QString from = QStringLiteral(" from tbldetail a ,tblunit b where ") + *units + QStringLiteral("a.rpttype=") +
                             QString::number(kind) + QStringLiteral(" and a.unitID=b.unitid ");
        const QString group = SubstringFunction() + QStringLiteral("a.assetstype,1,") + QString::number(prefix) + QLatin1Char(')');
        DBCursor rs;
        if (!gDBTable.ExecQueryRows(QStringLiteral("select count(*),") + AmountSumSql(QStringLiteral("a.dpmoney")) + from, rs))
            return false;
        if (rs.Next()) {
            sums.lines = rs.Value(0).toLongLong();
            sums.total = SummedFigure(rs.Value(1), rs.Value(2));
        }
        DBCursor grouped;
        if (!gDBTable.ExecQueryRows(QStringLiteral("select ") + group + QStringLiteral(" cls,") +
                                        AmountSumSql(QStringLiteral("a.dpmoney")) + from + QStringLiteral(" group by ") + group,
                                    grouped))
            return false;
        while (grouped.Next()) sums.byPrefix[grouped.Value(0).toString()] = SummedFigure(grouped.Value(1), grouped.Value(2));
        return true;
    });
}
