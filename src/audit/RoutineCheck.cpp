#include "audit/RoutineCheck.h"

#include "appcore/ErrorTrap.h"
#include "cell/CellBook.h"
#include "sheets/SheetLayout.h"

namespace {

constexpr int kColumnLabelRow = 8;

// A cell the user fills in that holds something that is no figure.
bool HoldsNoFigure(const CellBook& b, int col, int row)
{
    return b.IsFormulaCell(col, row, 0) < 1 && b.GetCellInput(col, row, 0) != kCellInputDisplay &&
           b.GetCellAmount(col, row, 0).IsNoFigure();
}

}  // namespace

std::vector<CheckFinding> RoutineCheckFindings(const CellBook& b, qint16 kind, const QString& unitName)
{
    using S = SBFixSheet;
    std::vector<CheckFinding> findings;
    for (int r = S::kFirstItemRow; r <= S::LastItemRow(kind); ++r) {
        for (const bool right : {false, true}) {
            const int labelCol = right ? S::kRightNumberCol : S::kLeftNumberCol;
            for (int a = 1; a <= S::kAmountCount; ++a) {
                const int c = S::AmountCol(right, a);
                if (!HoldsNoFigure(b, c, r)) continue;
                findings.push_back({unitName, S::Title(kind), b.GetCellString(labelCol, r, 0),
                                    b.GetCellString(c, kColumnLabelRow, 0), kRoutineCheckMessage, CheckCell::kRoutine});
            }
        }
    }
    return findings;
}

bool chkGdValue(const CellBook& sheet, CellBook& result, qint16 kind, const QString& unitName, QString* laidOut)
{
    return NoticeTrap(QStringLiteral("chkGdValue"), false, [&] {
        InitCheckCell(result, false, false, false, false, false, laidOut);
        const std::vector<CheckFinding> findings = RoutineCheckFindings(sheet, kind, unitName);
        for (const CheckFinding& f : findings) CheckCell::AddRow(result, f);
        return findings.empty();
    });
}
