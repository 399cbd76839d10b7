/*
 * Brings the contents of a workbook into a declaration or detail sheet and tells beforehand what
 * would be refused. LayoutDifferences compares the fixed texts, WorkbookAmountRefusals tests the
 * amounts against the column rules, and CopyDeclarationValues or CopyDetailLines does the writing.
 * Checking and copying choose their cells through the same two helpers, ForEachTakenAmount and
 * ForEachLine, so that both cover the same cells; a change to the choice belongs there. For the
 * declaration sheet the totals are tested on a trial copy, before the target is touched.
 */
#include "sheets/SheetTransfer.h"

#include "platform/AmountReading.h"
#include "cell/CellBook.h"
#include "cell/CellFormula.h"
#include "platform/DecimalRounding.h"
#include "sheets/DeclarationColumns.h"
#include "sheets/SheetLayout.h"
#include "sheets/SheetRows.h"

#include <algorithm>
#include <functional>

QStringList LayoutDifferences(const CellBook& workbook, const CellBook& layout, int lastLayoutRow)
{
    // The layout's bare unit line is passed over below, because in a workbook a unit's name
    // follows it.
    const QString unitLine = UnitLineText(QString());
    QStringList differences;
    // Kept within the layout's own rows, so a caller may pass a larger number.
    const int lastRow = std::min(lastLayoutRow, layout.GetRows(0) - 1);
    for (int r = 1; r <= lastRow; ++r)
        for (int c = 1; c < layout.GetCols(0); ++c) {
            // Only the layout's display cells are fixed texts; the others are for entry and may
            // differ freely.
            if (layout.GetCellInput(c, r, 0) != kCellInputDisplay) continue;
            const QString expected = layout.GetCellString(c, r, 0).simplified();
            if (expected.isEmpty() || expected == unitLine) continue;
            // A cell the workbook doesn't reach counts as empty and is reported, since only
            // non-empty texts get this far.
            const bool inside = c < workbook.GetCols(0) && r < workbook.GetRows(0);
            const QString found = inside ? workbook.GetCellString(c, r, 0).simplified() : QString();
            if (found == expected) continue;
            differences << CellName(c, r) + QStringLiteral("应为“") + expected + QStringLiteral("”，文件中") +
                               (found.isEmpty() ? QStringLiteral("为空")
                                                : QStringLiteral("为“") + found + QStringLiteral("”"));
        }
    return differences;
}

namespace {

// The detail columns a workbook's lines bring as texts.
constexpr int kDetailTextCols[] = {SBFloatSheet::kPalTypeCol,    SBFloatSheet::kAssetTypeCol,
                                   SBFloatSheet::kEvidenceIdCol, SBFloatSheet::kEvidenceCntCol,
                                   SBFloatSheet::kMemoCol,       SBFloatSheet::kDplTypeCol};

// The amount column of a cell of the sheet, with the cell's place as a save's refusal names it
// ("第4项的"); null for any other cell.
const ColumnRule* AmountColumnAt(EntrySheet sheet, qint16 kind, int col, int row, QString& where)
{
    if (sheet == EntrySheet::Detail) {
        using S = SBFloatSheet;
        if (col != S::kAmountCol || row < S::kFirstLineRow) return nullptr;
        const TableRules& rules = DetailTableRules();
        where = PlaceOfDetailLine(S::LineOfRow(row));
        return &rules.columns[size_t(rules.Column(QStringLiteral("DPMONEY")))];
    }
    using S = SBFixSheet;
    // The query book has no amount cells to enter, and rows outside the items belong to no amount
    // column.
    if (sheet != EntrySheet::Declaration || row < S::kFirstItemRow || row > S::LastItemRow(kind)) return nullptr;
    for (const bool right : {false, true})
        for (int a = 1; a <= S::kAmountCount; ++a) {
            // Finds the half and the amount number by trying each column. Column 14 in row 9 of an
            // administrative sheet is amount 1 of the right half, so the rule is that of BOOKVALUE
            // and the place is item 9 - 8 + 15 = 16.
            if (S::AmountCol(right, a) != col) continue;
            where = PlaceOfItem(right ? S::RightItem(kind, row) : S::LeftItem(row));
            const TableRules& rules = DeclarationTableRules();
            return &rules.columns[size_t(rules.Column(S::AmountColumns()[a - 1]))];
        }
    return nullptr;
}

// The declaration sheet's cells that take a workbook's amounts: both halves of every item row,
// but for the sheet's formulas and shown texts.
void ForEachTakenAmount(const CellBook& to, qint16 kind, const std::function<void(int col, int row)>& take)
{
    using S = SBFixSheet;
    for (int r = S::kFirstItemRow; r <= S::LastItemRow(kind); ++r)
        for (const bool right : {false, true})
            for (int k = 1; k <= S::kAmountCount; ++k) {
                const int c = S::AmountCol(right, k);
                // The target sheet decides, not the workbook: its formulas must survive the
                // copying so that the totals go on following the amounts.
                if (to.IsFormulaCell(c, r, 0) >= 1 || to.GetCellInput(c, r, 0) == kCellInputDisplay) continue;
                take(c, r);
            }
}

// The rows of a workbook's detail sheet that are lines, each with the number it is given; how
// many there are.
int ForEachLine(const CellBook& from, const std::function<void(int row, int line)>& take)
{
    using S = SBFloatSheet;
    int n = 0;
    for (int src = S::kFirstLineRow; src < from.GetRows(0); ++src) {
        // The line number is not looked at, so a row that holds nothing but its number is blank.
        bool blank =
            from.GetCellString(S::kNameCol, src, 0).isEmpty() && from.GetCellString(S::kAmountCol, src, 0).isEmpty();
        for (const int c : kDetailTextCols) blank = blank && from.GetCellString(c, src, 0).isEmpty();
        if (!blank) take(src, ++n);
    }
    return n;
}

// A workbook's amount cell into the sheet: a figure as the sheet shows it, any other text as it
// stands.
void CopyAmount(const CellBook& from, int fromRow, CellBook& to, int col, int row)
{
    double value = 0;
    if (from.GetCellNumber(col, fromRow, 0, value)) {
        to.SetCellFigure(col, row, 0, value);
        return;
    }
    const QString text = from.GetCellString(col, fromRow, 0);
    // Text that cannot be taken as a figure is kept as it stands, so the user still sees what the
    // workbook held.
    if (!to.SetCellFigure(col, row, 0, text)) to.SetCellString(col, row, 0, text);
}

}  // namespace

QString AmountRefusal(EntrySheet sheet, qint16 kind, int col, int row, const QString& text,
                      std::optional<double> number)
{
    QString where;
    const ColumnRule* rule = AmountColumnAt(sheet, kind, col, row, where);
    // A cell that is no amount cell has no rule, and the empty text means that nothing is refused.
    if (!rule) return QString();
    const QString fault = FigureFault(*rule, text, number);
    return fault.isEmpty() ? fault : CellRefusal(where, *rule, fault);
}

// Builds a book of its own from the first sheet and the palette; the sheet passed in must have at
// least one page. WorkbookAmountRefusals fills it to see the totals that a copy would produce.
std::unique_ptr<CellBook> SheetTrial(const CellBook& sheet)
{
    auto trial = std::make_unique<CellBook>();
    trial->ReplaceContent({sheet.Sheets().front()}, sheet.Palette());
    return trial;
}

namespace {

// A total cell's amount to the cent when it lies beyond its column's range; empty within it.
QString BeyondRange(const CellBook& book, const ColumnRule& rule, int col, int row)
{
    const AmountReading total = book.GetCellAmount(col, row, 0);
    // A cell without a figure also gives the empty text, so a total that can't be read as an
    // amount is not reported as too large.
    if (!total.IsFigure() || ShownAmountFault(rule, total.Decimal(), QString()).isEmpty()) return QString();
    return total.Rounded(2);
}

}  // namespace

QStringList TotalRefusals(const CellBook& before, const CellBook& after, qint16 kind, bool cellNames)
{
    using S = SBFixSheet;
    const TableRules& rules = DeclarationTableRules();
    QStringList refusals;
    for (int r = S::kFirstItemRow; r <= S::LastItemRow(kind); ++r)
        for (const bool right : {false, true})
            for (int k = 1; k <= S::kAmountCount; ++k) {
                const int c = S::AmountCol(right, k);
                // Typed amounts are left to AmountRefusal; here only cells with a formula count.
                if (after.IsFormulaCell(c, r, 0) < 1) continue;
                const ColumnRule& rule = rules.columns[size_t(rules.Column(S::AmountColumns()[k - 1]))];
                const QString total = BeyondRange(after, rule, c, r);
                // Only a total that leaves its range through this change is refused. One that was
                // already beyond it before would otherwise block every further entry, even one
                // that makes it smaller.
                if (total.isEmpty() || !BeyondRange(before, rule, c, r).isEmpty()) continue;
                refusals << (cellNames ? CellName(c, r) + QStringLiteral("：") : QString()) +
                                S::ItemTitle(kind, right ? S::RightItem(kind, r) : S::LeftItem(r)) +
                                QStringLiteral("的“") + rule.caption + QStringLiteral("”将为“") + total +
                                QStringLiteral("”，") + AmountBeyondRange(rule);
            }
    return refusals;
}

QStringList WorkbookAmountRefusals(const CellBook& from, const CellBook& to, EntrySheet sheet, qint16 kind)
{
    QStringList refusals;
    const auto check = [&](int col, int fromRow, int toRow) {
        // A figure is named to the cent, as the save would store it: a workbook's own format is
        // not read, and a double's shortest text may show a wider figure than the cell holds.
        double value = 0;
        const bool figure = from.GetCellNumber(col, fromRow, 0, value);
        const QString refusal = figure ? AmountRefusal(sheet, kind, col, toRow, RoundedDecimalText(value, 2), value)
                                       : AmountRefusal(sheet, kind, col, toRow, from.GetCellString(col, fromRow, 0));
        if (!refusal.isEmpty()) refusals << CellName(col, fromRow) + QStringLiteral("：") + refusal;
    };
    using S = SBFloatSheet;
    if (sheet == EntrySheet::Declaration) {
        ForEachTakenAmount(to, kind, [&](int col, int row) { check(col, row, row); });
        const std::unique_ptr<CellBook> trial = SheetTrial(to);
        // The amounts have to be copied before the totals are compared, since the formulas then
        // work with the new values.
        CopyDeclarationValues(from, *trial, kind);
        refusals << TotalRefusals(to, *trial, kind, true);
    } else if (sheet == EntrySheet::Detail)
        ForEachLine(from, [&](int row, int line) { check(S::kAmountCol, row, S::kFirstLineRow + line - 1); });
    return refusals;
}

void CopyDeclarationValues(const CellBook& from, CellBook& to, qint16 kind)
{
    ForEachTakenAmount(to, kind, [&](int c, int r) {
        // An empty workbook cell empties the target cell, so no earlier amount stays behind and
        // enters the totals.
        if (from.GetCellString(c, r, 0).isEmpty())
            to.ClearArea(c, r, c, r, 0, kCellClearContents);
        else
            CopyAmount(from, r, to, c, r);
    });
}

void CopyDetailLines(const CellBook& from, CellBook& to)
{
    using S = SBFloatSheet;
    const int lines = ForEachLine(from, [&](int src, int n) {
        if (n > 1) AppendRowsLikeLast(to, 0, 1);
        const int r = to.GetRows(0) - 1;
        SetDetailDropLists(to, r, 0);
        to.SetCellString(S::kNameCol, r, 0, from.GetCellString(S::kNameCol, src, 0));
        // The line gets its new running number; the one in the workbook is ignored.
        to.SetCellDouble(S::kLineCol, r, 0, n);
        if (!from.GetCellString(S::kAmountCol, src, 0).isEmpty()) CopyAmount(from, src, to, S::kAmountCol, r);
        // Only the shown texts are copied, so the asset class arrives without the code in its
        // note. CheckValidFloat looks the code up for rows that lack it.
        for (const int c : kDetailTextCols) to.SetCellString(c, r, 0, from.GetCellString(c, src, 0));
    });
    // A workbook without lines still leaves row 10 ready for entry, with its lists and line number
    // 1.
    if (lines == 0) SetEntryLine(to, S::kFirstLineRow, 0);
}
