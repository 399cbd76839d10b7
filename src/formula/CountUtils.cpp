/*
 * Finds an aggregate function by the head of a formula, runs it, and keeps the one-unit lists of
 * fixed records and floating rows that the engine works on. CalFormula takes a formula through
 * HeadOf and FindFunction to a member pointer, calls that member with the whole text and passes
 * the result through the number mask. InitUnitData has to succeed, or the owner has to hand in
 * lists, before there are figures to work on. The other methods fill single records and rows or
 * find cell definitions. Errors caught on the way gather in failures_, which const methods write
 * to as well.
 */
#include "formula/CountUtils.h"

#include "appcore/ErrorTrap.h"
#include "framework/FrameworkGlobals.h"
#include "formula/CellRefs.h"
#include "cell/CellFormula.h"

#include <QDate>
#include <QRegularExpression>
#include <algorithm>
#include <array>

// Letter case is kept, so callers compare without regard to case: "Usum (B1:B3)" gives "Usum". A
// text that opens with "(" gives an empty head, which matches no function name.
QString HeadOf(const QString& text)
{
    const QString t = text.trimmed();
    const qsizetype open = t.indexOf(QLatin1Char('('));
    return open < 0 ? t : t.left(open).trimmed();
}

namespace {

// A date text in the usual year-month-day forms; invalid when it is none.
QDate ReadDate(const QString& text)
{
    // The two separators need not be alike and the closing 日 is optional, so "2024年3月5日",
    // "2024-3-5" and "2024/3.5" all match.
    static const QRegularExpression ymd(QStringLiteral("^(\\d{4})[-/.年](\\d{1,2})[-/.月](\\d{1,2})日?$"));
    static const QRegularExpression digits(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    const QString t = text.trimmed();
    for (const QRegularExpression* re : {&ymd, &digits}) {
        const auto m = re->match(t);
        // A text of the right shape can still be no date: "2024-13-40" matches and gives an
        // invalid QDate, so callers test isValid().
        if (m.hasMatch()) return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    }
    return {};
}

}  // namespace

CCountUtils::CCountUtils() : unitFixData_(std::make_shared<FixList>()), unitFloatData_(std::make_shared<FloatList>()) {}

// The result points into a static table, so it stays valid for the whole run and must not be
// deleted.
const CCountUtils::FunctionName* CCountUtils::FindFunction(const QString& token)
{
    // Names stand in upper case because the head is upper-cased before the comparison; an entry in
    // mixed case would not be found. The array size has to grow with a new entry. Several names
    // may share one member, as USUM and SUM do.
    static const std::array<FunctionName, 26> names{{
        {"USUMIF", &CCountUtils::SumIF},
        {"UCOUNTIF", &CCountUtils::CountIF},
        {"USUMAVGIF", &CCountUtils::SumAvgIF},
        {"USUMAVG2IF", &CCountUtils::SumAvg2IF},
        {"USUMGROUPIF", &CCountUtils::SumGroupIF},
        {"UCOUNTGROUPIF", &CCountUtils::CountGroupIF},
        {"USUMGROUPAVGIF", &CCountUtils::SumGroupAvgIF},
        {"USUMGROUPAVG2IF", &CCountUtils::SumGroupAvg2IF},
        {"USUMGROUPSCALIF", &CCountUtils::SumGroupScaleIF},
        {"UIF", &CCountUtils::UIF},
        {"USUM", &CCountUtils::Sum},
        {"SUM", &CCountUtils::Sum},
        {"USUMAVG", &CCountUtils::SumAvg},
        {"SUMAVG", &CCountUtils::SumAvg},
        {"USUMAVG2", &CCountUtils::SumAvg2},
        {"SUMAVG2", &CCountUtils::SumAvg2},
        {"GETCELLVALUE", &CCountUtils::GetCellValueFormCollect},
        {"CSUM", &CCountUtils::CSum},
        {"CSUMAVG", &CCountUtils::CSumAvg},
        {"CSUMAVG2", &CCountUtils::CSumAvg2},
        {"CSUMSCAL", &CCountUtils::CSumScal},
        {"UCOUNTIFCOLLECT", nullptr},
        {"GETEXPRE", nullptr},
        {"GETVAL", nullptr},
        {"GETF", nullptr},
        {"GETCOUNTIF", nullptr},
    }};
    // Whole heads are compared, not beginnings, so USUMIF cannot be taken for USUM and the order
    // of the table does not matter.
    const QString head = HeadOf(token).toUpper();
    for (const FunctionName& f : names)
        if (head == QLatin1String(f.name)) return &f;
    return nullptr;
}

bool CCountUtils::IsFunctionName(const QString& token) const { return FindFunction(token) != nullptr; }

// Nothing is trimmed or upper-cased here: " USUM(B1:B3)" and "usum(B1:B3)" both give false, though
// FindFunction knows both.
bool CCountUtils::IsUFormula(const QString& formula) const { return formula.startsWith(QLatin1Char('U')); }

bool CCountUtils::IsExpFormula(const QString& formula) const
{
    return HeadOf(formula).compare(QLatin1String("GetCellValue"), Qt::CaseInsensitive) == 0;
}

double CCountUtils::CalFormula(const QString& formula, const QString& numberFormat, bool& success)
{
    if (formula.trimmed().isEmpty()) {
        success = false;
        return 0;
    }
    // success turns true only after the value has been written by the mask. An error in the member
    // therefore gives 0 with success as the caller left it, and a caller who wants to tell that
    // from a real 0 sets it to false first.
    return failures_.Trap(QStringLiteral("[CalFormula]:"), 0.0, [&]() -> double {
        const FunctionName* f = FindFunction(formula);
        if (!f || !f->member) return 0;
        // The member gets the formula with head and brackets and takes its arguments out itself.
        const double value = (this->*(f->member))(formula);
        // The number goes to text and back, so the caller gets the value as the mask writes it,
        // not the full precision of the calculation.
        const double written = FormatNumByMask(value, numberFormat).toDouble();
        success = true;
        return written;
    });
}

// The leading :: picks the free function; without it this member would call itself without end.
bool CCountUtils::IsOperator(const QString& text) const { return ::IsOperator(text); }
qint32 CCountUtils::GetSheetId(const QString& reference) const { return ::GetSheetId(reference, sheetid_); }
QString CCountUtils::GetCellLabel(const QString& reference) const { return ::GetCellLabel(reference); }

// ---- the store ----

bool CCountUtils::InitUnitData(const QString& unitId, const QString& deptId, qint32 sheetId)
{
    // A failed load must not leave the previous unit's figures behind for this unit.
    unitFixData_ = std::make_shared<FixList>();
    // New list objects instead of cleared ones: whoever still shares the old lists through
    // UnitFixData or UnitFloatData keeps them unchanged.
    unitFloatData_ = std::make_shared<FloatList>();
    loadedUnit_.clear();
    // The result is not looked at, so a failed refresh leaves its words in the failure list and
    // the load goes on.
    failures_.Keep([&](QString* why) { return RefreshUnitInfo(unitId, why); });
    return failures_.Trap(QStringLiteral("[InitUnitData]:"), false, [&] {
        const qint32 rsid = gCurReportSet->rsid();
        const auto failed = [&] {
            return RuntimeError(kErrUnspecified, QStringLiteral("单位%1的报表数据不能读取").arg(unitId),
                                QStringLiteral("单位%1的报表数据读取失败，未计算。").arg(unitId));
        };
        CFixReportData fixFilter;
        fixFilter.SetUnitID(unitId);
        fixFilter.SetRsid(rsid);
        if (!deptId.isEmpty()) fixFilter.SetDeptid(deptId);
        if (sheetId != 100) fixFilter.SetSheetid(sheetId);
        CFixReportDataDAO::List fixed;
        // Throwing, not returning false, is what puts the message into the failure list through
        // the trap around it.
        if (!CFixReportDataDAO().Selects(fixFilter, fixed, QStringLiteral("Sheetid,rowpos,colpos"))) throw failed();

        // Each sheet's rows are read with that sheet's column count.
        std::vector<qint32> sheets;
        if (sheetId != 100) {
            sheets.push_back(sheetId);
        } else {
            for (const auto& s : CurrentSheets())
                if (s && s->rsid() == rsid) sheets.push_back(s->sheetid());
            // unique drops only neighbours that are equal, hence the sort before it: 3, 1, 3
            // becomes 1, 3, 3 and then 1, 3. A sheet left in twice would bring its floating rows
            // in twice, and sums would count them double.
            std::sort(sheets.begin(), sheets.end());
            sheets.erase(std::unique(sheets.begin(), sheets.end()), sheets.end());
        }
        // Rows gather in a local list and reach the store after the last sheet is read, so a
        // failure on a later sheet leaves no partial unit behind.
        FloatList floating;
        for (qint32 sheet : sheets) {
            CFloatReportData floatFilter;
            floatFilter.SetUnitID(unitId);
            floatFilter.SetRsid(rsid);
            floatFilter.SetSheetid(sheet);
            if (!deptId.isEmpty()) floatFilter.SetDeptid(deptId);
            CFloatReportDataDAO::List rows;
            if (!CFloatReportDataDAO().Selects(floatFilter, rows, QStringLiteral("Sheetid,rowpos"))) throw failed();
            floating.insert(floating.end(), rows.begin(), rows.end());
        }
        *unitFixData_ = std::move(fixed);
        *unitFloatData_ = std::move(floating);
        // Set last, so LoadedUnit names a unit only when both lists hold its data.
        loadedUnit_ = unitId;
        return true;
    });
}

void CCountUtils::AddFloatColl(FloatList& list, std::shared_ptr<CFloatReportData> row) const
{
    failures_.Keep([&](QString* why) { return ::AddFloatColl(list, std::move(row), why); });
}

void CCountUtils::SetFixDataValue(CFixReportData& record, const CCell& cell, const QString& unitId,
                                  const QString& deptId, bool valueSet, double value, bool textSet,
                                  const QString& text) const
{
    record.SetRowPos(cell.RowPos());
    record.SetColPos(cell.ColPos());
    record.SetCell(cell.cell());
    record.SetRsid(cell.rsid());
    record.SetSheetid(cell.sheetid());
    record.SetUnitID(unitId);
    record.SetDeptid(deptId);
    // The 0 goes in first, so a record with neither value nor text, a text cell, or a date that
    // cannot be read holds 0 and not an unset number.
    record.SetDatavalue(0);
    if (valueSet) {
        record.SetDatavalue(value);
        return;
    }
    if (!textSet) return;
    const QString type = cell.CellType().toString();
    if (!CellTypeIsNum2(type)) {
        record.SetTextValue(text);
        return;
    }
    // The text 2024-3-5 is stored as the number 20240305 in a "D" cell and as 202403 in an "M"
    // cell.
    if (type == QLatin1String("D") || type == QLatin1String("M")) {
        const QDate date = text.isEmpty() ? QDate() : ReadDate(text);
        if (date.isValid())
            record.SetDatavalue(date.toString(type == QLatin1String("D") ? QStringLiteral("yyyyMMdd") : QStringLiteral("yyyyMM")).toDouble());
        return;
    }
    // Not trapped here: the type mismatch reaches the caller, with the record's position and unit
    // already filled in.
    if (!IsNumericText(text)) throw StandardError(kErrTypeMismatch);
    record.SetDatavalue(CellTextNumber(text));
}

void CCountUtils::SetFloatDataValue(CFloatReportData& row, qint32 rowPos, const CCell& cell, const QString& unitId,
                                    const QString& deptId, bool valueSet, double value, bool textSet,
                                    const QString& text) const
{
    // The row's own place and its group's template row differ: for rowPos 12 and a cell in row 8,
    // RowPos and IndexRowPos are 12, BaseRowPos and InitBaseRowPos 8.
    row.SetRowPos(rowPos);
    row.SetIndexRowPos(rowPos);
    row.SetBaseRowPos(cell.RowPos());
    row.SetInitBaseRowPos(cell.RowPos());
    row.SetRsid(cell.rsid());
    row.SetSheetid(cell.sheetid());
    row.SetUnitID(unitId);
    row.SetDeptid(deptId);
    const qint32 column = cell.ColPos();
    if (valueSet) {
        failures_.Keep([&](QString* why) { return SetFloatRowSubValue(row.DouColValue(), column, NumberText(value), why); });
        return;
    }
    if (!textSet) return;
    const QString type = cell.CellType().toString();
    if (!CellTypeIsNum2(type)) {
        failures_.Keep([&](QString* why) { return SetFloatRowSubValue(row.StrColValue(), column, text, why); });
        return;
    }
    if (type == QLatin1String("D") || type == QLatin1String("M")) {
        const QDate date = text.isEmpty() ? QDate() : ReadDate(text);
        // An empty or unreadable date leaves the column as it was, whereas SetFixDataValue leaves
        // 0.
        if (date.isValid()) failures_.Keep([&](QString* why) { return SetFloatRowSubValue(row.DouColValue(), column, date.toString(QStringLiteral("yyyyMMdd")), why); });
        return;
    }
    failures_.Keep([&](QString* why) { return SetFloatRowSubValue(row.DouColValue(), column, text, why); });
}

void CCountUtils::InitInsertFloatSD(CFloatReportData& row, const CSheet& sheet) const
{
    failures_.TrapVoid(QStringLiteral("[InitInsertFloatSD]:"), [&] {
        auto numbers = std::make_shared<EntityCollection>();
        auto texts = std::make_shared<EntityCollection>();
        // The lists are attached before they are filled, so after the overflow error below the row
        // holds two empty lists.
        row.SetDouColValue(numbers);
        row.SetStrColValue(texts);
        // An unset column count is a sheet that was never read, not a sheet of no columns.
        if (sheet.ColNumber() == kUnsetInt32) throw StandardError(kErrOverflow);
        for (qint32 i = 1; i <= sheet.ColNumber(); ++i) {
            numbers->append(QString());
            texts->append(QString());
        }
    });
}

std::shared_ptr<CCell> CCountUtils::GetCellCollect(const CellIndexArray& index, const QString& reference) const
{
    using Ptr = std::shared_ptr<CCell>;
    return failures_.Trap(QStringLiteral("[GetCellCollect]:"), Ptr(), [&]() -> Ptr {
        const qint32 sheet = GetSheetId(reference);
        const QString label = GetCellLabel(reference);
        // A reference without a sheet prefix is looked up on the current sheet, so SetSheetid has
        // to come before this call.
        const QString element = index.At(sheet, LabelColumn(label), LabelRow(label));
        if (element.isEmpty()) return failures_.Keep([&](QString* why) { return GetCell(sheet, label, why); });
        bool ok = false;
        // The index holds the position of the cell as text; a text that is no whole number ends in
        // the trap and gives null.
        const qint64 n = element.toLongLong(&ok);
        if (!ok) throw StandardError(kErrTypeMismatch);
        return CellAt(n);
    });
}
