/*
 * Assigns declared items to handling categories by account code, and lays out and reads the limits
 * set per category. AccountGroupOf and InstitutionCategory both test for a fixed-asset code before
 * they look at account codes. LimitRows drives LayOutLimitsWorkbook, which builds one sheet for
 * each kind from it. The category names join the parts: the layout writes them beside the limits,
 * and ClfsLimit finds an entry only by exactly the same text.
 */
#include "sheets/HandlingRules.h"

#include "cell/CellBook.h"
#include "sheets/ItemCodes.h"

const std::vector<AccountGroup>& AdministrativeAccountGroups()
{
    // The order matters, since a group's position is the number AccountGroupOf returns: xzkm101
    // and xzkm102 both give 0, xzkm103 gives 1 and xzkm4 gives 13.
    static const std::vector<AccountGroup> groups = {
        {{"xzkm101", "xzkm102"}, kCatCurrent}, {{"xzkm103"}, kCatCurrent},   {{"xzkm104"}, kCatCurrent},
        {{"xzkm105"}, kCatCurrent},            {{"xzkm107"}, kCatCurrent},   {{"xzkm108"}, kCatOther},
        {{"xzkm2"}, kCatCurrent},              {{"xzkm301"}, kCatLiability}, {{"xzkm302"}, kCatLiability},
        {{"xzkm303"}, kCatLiability},          {{"xzkm304"}, kCatLiability}, {{"xzkm305"}, kCatLiability},
        {{"xzkm306"}, kCatLiability},          {{"xzkm4"}, kCatLiability},
    };
    return groups;
}

// Codes match whole, never by prefix: xzkm2 gives 6, but a longer code beginning with xzkm2 gives
// -1. A caller must test for -1 before using the result as an index.
int AccountGroupOf(const QString& code)
{
    if (IsFixedAssetCode(code)) return -1;
    const auto& groups = AdministrativeAccountGroups();
    for (size_t g = 0; g < groups.size(); ++g)
        if (groups[g].codes.contains(code)) return int(g);
    return -1;
}

QString InstitutionCategory(const QString& code)
{
    if (IsFixedAssetCode(code)) return kCatFixed;
    // The three single codes must come before the family test: sykm117 would otherwise be cut to
    // sykm1 and count as current assets.
    if (code == QLatin1String("sykm117")) return kCatInvestment;
    if (code == QLatin1String("sykm124")) return kCatIntangible;
    if (code == QLatin1String("sykm128")) return kCatOther;
    const QString family = code.left(5);
    if (family == QLatin1String("sykm1") || family == QLatin1String("sykm2") || family == QLatin1String("sykm3"))
        return kCatCurrent;
    // Whatever is left ends here, so sykm401 (family sykm4) is a liability, and so is a code of no
    // known family.
    return kCatLiability;
}

// Row numbers must run without gaps from kFirstLimitRow, because the layout sizes a sheet by the
// number of entries: four administrative ones fill rows 2 to 5, six institution ones rows 2 to 7.
const std::vector<LimitRow>& LimitRows(int kind)
{
    static const std::vector<LimitRow> administrative = {
        {2, kCatCurrent, 500000, QStringLiteral("行政流动资产限额不能>=50万"), false},
        {3, kCatFixed, 2000000, QStringLiteral("行政固定资产限额不能>=200万"), true},
        {4, kCatOther, 500000, QStringLiteral("行政其他资产限额不能>=50万"), false},
        {5, kCatLiability, 500000, QStringLiteral("行政负债资产限额不能>=50万"), false},
    };
    static const std::vector<LimitRow> institution = {
        {2, kCatCurrent, 8000000, QStringLiteral("事业流动资产限额不能>=800万"), true},
        {3, kCatFixed, 8000000, QStringLiteral("事业固定资产限额不能>=800万"), true},
        {4, kCatOther, 8000000, QStringLiteral("事业其他资产限额不能>=800万"), true},
        {5, kCatInvestment, 8000000, QStringLiteral("事业对外投资资产限额不能>=800万"), true},
        {6, kCatIntangible, 8000000, QStringLiteral("事业无形资产限额不能>=800万"), true},
        {7, kCatLiability, 8000000, QStringLiteral("事业负债类资产限额不能>=800万"), true},
    };
    return kind == 0 ? administrative : institution;
}

void LayOutLimitsWorkbook(CellBook& b)
{
    b.ResetContent();
    b.SetTotalSheets(2);
    const int caption = b.FindColorIndex(CellRGB(235, 235, 225));
    const int border = b.FindColorIndex(CellRGB(128, 128, 128));
    for (int kind = 0; kind <= 1; ++kind) {
        const int s = LimitSheet(kind);
        const auto& rows = LimitRows(kind);
        b.SetSheetLabel(s, kind == 0 ? QStringLiteral("行政单位") : QStringLiteral("事业单位"));
        b.SetCols(3, s);
        // Row 0 counts too: four limits give 2 + 4 = 6 rows, numbered 0 to 5.
        b.SetRows(kFirstLimitRow + int(rows.size()), s);
        b.SetColWidth(1, 160, kLimitNameCol, s);
        b.SetColWidth(1, 180, kLimitCol, s);
        b.SetRowHeight(1, 28, kLimitCaptionRow, s);
        b.SetCellString(kLimitNameCol, kLimitCaptionRow, s, QStringLiteral("资产类别"));
        b.SetCellString(kLimitCol, kLimitCaptionRow, s, QStringLiteral("单位处理限额"));
        for (int c = kLimitNameCol; c <= kLimitCol; ++c) {
            b.SetCellInput(c, kLimitCaptionRow, s, kCellInputDisplay);
            b.SetCellAlign(c, kLimitCaptionRow, s, kCellAlignCenter | kCellAlignVCenter);
            b.SetCellBackColor(c, kLimitCaptionRow, s, caption);
        }
        // Only the name cell is set to display; the limit cell beside it keeps its input type, so
        // that a limit can be typed there.
        for (const LimitRow& r : rows) {
            b.SetRowHeight(1, 26, r.row, s);
            b.SetCellString(kLimitNameCol, r.row, s, r.category);
            b.SetCellInput(kLimitNameCol, r.row, s, kCellInputDisplay);
            b.SetCellAlign(kLimitNameCol, r.row, s, kCellAlignLeft | kCellAlignVCenter);
            b.SetCellNumType(kLimitCol, r.row, s, 1);
            b.SetCellDigital(kLimitCol, r.row, s, 2);
            b.SetCellSeparator(kLimitCol, r.row, s, 1);
            b.SetCellAlign(kLimitCol, r.row, s, kCellAlignRight | kCellAlignVCenter);
        }
        for (int r = 1; r < b.GetRows(s); ++r)
            for (int c = kLimitNameCol; c <= kLimitCol; ++c)
                for (int side = kCellSideLeft; side <= kCellSideBottom; ++side) {
                    b.SetCellBorder(c, r, s, side, 1);
                    b.SetCellBorderClr(c, r, s, side, border);
                }
        // The two calls that hide row 0 and column 0 are given no sheet number, unlike those
        // above, so the sheet has to be the current one first.
        b.SetCurSheet(s);
        b.SetRowHidden(0, 0);
        b.SetColHidden(0, 0);
        b.MoveToCell(kLimitCol, kFirstLimitRow, s);
    }
    b.SetCurSheet(0);
}

double ClfsLimit(const ClfsTable& table, int kind, const QString& categoryName)
{
    // The first entry with the name decides. A stored "-1" comes back as -1, so a caller must take
    // it as "no limit" before comparing amounts.
    for (const ClfsEntry& e : kind == 0 ? table.administrative : table.institution)
        if (e.name == categoryName) return ReadAmountText(e.limit).Number();
    return 0;
}
