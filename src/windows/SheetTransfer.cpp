/*
 * Moves figures and text from an exchange workbook into the program's own sheets.
 * LayoutDifferences compares the fixed texts of a workbook with those of a layout and describes
 * each mismatch. The two copy functions match cells by position, so they rely on a source with the
 * same layout as the target. Amounts in both go through CopyAmount.
 */
#include "windows/SheetTransfer.h"

#include "platform/CellBook.h"
#include "platform/CellFormula.h"
#include "sheets/SheetLayout.h"
#include "sheets/SheetRows.h"

#include <algorithm>

QStringList LayoutDifferences(const CellBook& workbook, const CellBook& layout, int lastLayoutRow)
{
    const QString unitLine = UnitLineText(QString());
    QStringList differences;
    // Rows count from 0, so a layout of 40 rows ends at 39: a lastLayoutRow of 50 becomes 39,
    // while 10 stays 10.
    const int lastRow = std::min(lastLayoutRow, layout.GetRows(0) - 1);
    for (int r = 1; r <= lastRow; ++r)
        for (int c = 1; c < layout.GetCols(0); ++c) {
            // Only display cells carry fixed text; cells open to input may differ freely.
            if (layout.GetCellInput(c, r, 0) != kCellInputDisplay) continue;
            const QString expected = layout.GetCellString(c, r, 0).simplified();
            if (expected.isEmpty() || expected == unitLine) continue;
            // A workbook smaller than the layout is not read past its edge; the cell counts as
            // empty and is reported as such.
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

// A workbook's amount cell into the sheet: a figure as a number, any other text as it stands, so
// that the check before the save names it rather than a part of it being read as the figure.
void CopyAmount(const CellBook& from, int fromRow, CellBook& to, int col, int row)
{
    double value = 0;
    // Both callers handle an empty source cell themselves, so text that reaches this point is not
    // empty.
    if (!from.GetCellNumber(col, fromRow, 0, value)) {
        const QString text = from.GetCellString(col, fromRow, 0);
        if (!IsNumericText(text)) {
            to.SetCellString(col, row, 0, text);
            return;
        }
        value = CellTextNumber(text);
    }
    to.SetCellDouble(col, row, 0, value);
}

}  // namespace

void CopyDeclarationValues(const CellBook& from, CellBook& to, qint16 kind)
{
    using S = SBFixSheet;
    for (int r = S::kFirstItemRow; r <= S::LastItemRow(kind); ++r)
        for (const bool right : {false, true})
            for (int k = 1; k <= S::kAmountCount; ++k) {
                const int c = S::AmountCol(right, k);
                // Formula and display cells belong to the target sheet; overwriting them would
                // replace its calculations or captions with the workbook's values.
                if (to.IsFormulaCell(c, r, 0) >= 1 || to.GetCellInput(c, r, 0) == kCellInputDisplay) continue;
                if (from.GetCellString(c, r, 0).isEmpty())
                    to.ClearArea(c, r, c, r, 0, kCellClearContents);
                else
                    CopyAmount(from, r, to, c, r);
            }
}

// Expects the target to end in one empty line row: the first line copied goes into that last row,
// and each further one gets a row appended.
void CopyDetailLines(const CellBook& from, CellBook& to)
{
    using S = SBFloatSheet;
    const int textCols[] = {S::kPalTypeCol, S::kAssetTypeCol, S::kEvidenceIdCol, S::kEvidenceCntCol, S::kMemoCol, S::kDplTypeCol};
    int n = 0;
    for (int src = S::kFirstLineRow; src < from.GetRows(0); ++src) {
        // The line number is not part of this test, so a row holding nothing but its number is
        // skipped.
        bool blank = from.GetCellString(S::kNameCol, src, 0).isEmpty() && from.GetCellString(S::kAmountCol, src, 0).isEmpty();
        for (const int c : textCols) blank = blank && from.GetCellString(c, src, 0).isEmpty();
        if (blank) continue;
        if (++n > 1) AppendRowsLikeLast(to, 0, 1);
        const int r = to.GetRows(0) - 1;
        SetDetailDropLists(to, r, 0);
        to.SetCellString(S::kNameCol, r, 0, from.GetCellString(S::kNameCol, src, 0));
        to.SetCellDouble(S::kLineCol, r, 0, n);
        if (!from.GetCellString(S::kAmountCol, src, 0).isEmpty())
            CopyAmount(from, src, to, S::kAmountCol, r);
        for (const int c : textCols) to.SetCellString(c, r, 0, from.GetCellString(c, src, 0));
    }
    // With no lines copied, the target's first line row still gets its drop-down lists, ready for
    // typing.
    if (n == 0) SetDetailDropLists(to, S::kFirstLineRow, 0);
}
