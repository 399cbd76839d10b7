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
    const int lastRow = std::min(lastLayoutRow, layout.GetRows(0) - 1);
    for (int r = 1; r <= lastRow; ++r)
        for (int c = 1; c < layout.GetCols(0); ++c) {
            if (layout.GetCellInput(c, r, 0) != kCellInputDisplay) continue;
            const QString expected = layout.GetCellString(c, r, 0).simplified();
            if (expected.isEmpty() || expected == unitLine) continue;
            const bool inside = c < workbook.GetCols(0) && r < workbook.GetRows(0);
            const QString found = inside ? workbook.GetCellString(c, r, 0).simplified() : QString();
            if (found == expected) continue;
            differences << CellName(c, r) + QStringLiteral("应为“") + expected + QStringLiteral("”，文件中") +
                               (found.isEmpty() ? QStringLiteral("为空")
                                                : QStringLiteral("为“") + found + QStringLiteral("”"));
        }
    return differences;
}

void CopyDeclarationValues(const CellBook& from, CellBook& to, qint16 kind)
{
    using S = SBFixSheet;
    for (int r = S::kFirstItemRow; r <= S::LastItemRow(kind); ++r)
        for (const bool right : {false, true})
            for (int k = 1; k <= S::kAmountCount; ++k) {
                const int c = S::AmountCol(right, k);
                if (to.IsFormulaCell(c, r, 0) >= 1 || to.GetCellInput(c, r, 0) == kCellInputDisplay) continue;
                if (from.GetCellString(c, r, 0).isEmpty())
                    to.ClearArea(c, r, c, r, 0, kCellClearContents);
                else
                    to.SetCellDouble(c, r, 0, from.GetCellDouble(c, r, 0));
            }
}

void CopyDetailLines(const CellBook& from, CellBook& to)
{
    using S = SBFloatSheet;
    const int textCols[] = {S::kPalTypeCol, S::kAssetTypeCol, S::kEvidenceIdCol, S::kEvidenceCntCol, S::kMemoCol, S::kDplTypeCol};
    int n = 0;
    for (int src = S::kFirstLineRow; src < from.GetRows(0); ++src) {
        bool blank = from.GetCellString(S::kNameCol, src, 0).isEmpty() && from.GetCellString(S::kAmountCol, src, 0).isEmpty();
        for (const int c : textCols) blank = blank && from.GetCellString(c, src, 0).isEmpty();
        if (blank) continue;
        if (++n > 1) AppendRowsLikeLast(to, 0, 1);
        const int r = to.GetRows(0) - 1;
        SetDetailDropLists(to, r, 0);
        to.SetCellString(S::kNameCol, r, 0, from.GetCellString(S::kNameCol, src, 0));
        to.SetCellDouble(S::kLineCol, r, 0, n);
        if (!from.GetCellString(S::kAmountCol, src, 0).isEmpty())
            to.SetCellDouble(S::kAmountCol, r, 0, from.GetCellDouble(S::kAmountCol, src, 0));
        for (const int c : textCols) to.SetCellString(c, r, 0, from.GetCellString(c, src, 0));
    }
    if (n == 0) SetDetailDropLists(to, S::kFirstLineRow, 0);
}
