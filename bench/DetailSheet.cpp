/*
 * Makes the detail lines the benches work on and types them into a sheet cell by cell. Each line
 * is computed from its number alone, so separate processes can write, save and check the same data
 * without passing it between them.
 */
#include "DetailSheet.h"

#include "BenchSupport.h"
#include "cell/CellBook.h"
#include "cell/io/CellTemplate.h"
#include "sheets/ItemCodes.h"
#include "sheets/SheetLayout.h"

DetailLine MakeDetailLine(int i)
{
    static const QString codes[] = {QStringLiteral("1001"), QStringLiteral("0201"), QStringLiteral("0401")};
    static const QString names[] = {QStringLiteral("家具"), QStringLiteral("计算机设备"), QStringLiteral("载客汽车")};
    const qint64 cents = (qint64(i) * 7919) % 20000000 - 10000000;
    return {i,
            QStringLiteral("资产项目%1").arg(i),
            QString::number(double(cents) / 100, 'f', 2),
            i % 3,
            codes[i % 3],
            names[i % 3],
            QStringLiteral("P-%1").arg(i, 6, 10, QLatin1Char('0')),
            QString::number(i % 9 + 1),
            QStringLiteral("清查备注%1").arg(i),
            (i / 3) % 3};
}

// Returns false only when the template cannot be loaded.
bool TypeDetailSheet(CellBook& b, int kind, int rows)
{
    using S = SBFloatSheet;
    if (!LoadCellTemplate(b, kBenchSource + QStringLiteral("/programdir/") + S::TemplatePath(kind))) return false;
    // One row fewer than `rows`, as the template's own line row takes the first line.
    b.InsertRow(b.GetRows(0), rows - 1, 0);
    for (int i = 1; i <= rows; ++i) {
        const DetailLine l = MakeDetailLine(i);
        const int r = S::RowOfLine(i);
        b.SetCellString(S::kNameCol, r, 0, l.name);
        b.SetCellDouble(S::kLineCol, r, 0, i);
        b.SetCellDouble(S::kAmountCol, r, 0, l.money.toDouble());
        b.SetCellString(S::kPalTypeCol, r, 0, PalTypeNames()[l.pal]);
        b.SetCellString(S::kAssetTypeCol, r, 0, l.assetName);
        // The cell shows the asset's name, and its code travels as the note.
        b.SetCellNote(S::kAssetTypeCol, r, 0, l.assetCode);
        b.SetCellString(S::kEvidenceIdCol, r, 0, l.evidenceId);
        b.SetCellString(S::kEvidenceCntCol, r, 0, l.evidenceCnt);
        b.SetCellString(S::kMemoCol, r, 0, l.memo);
        b.SetCellString(S::kDplTypeCol, r, 0, DplTypeNames()[l.dpl]);
    }
    return true;
}
