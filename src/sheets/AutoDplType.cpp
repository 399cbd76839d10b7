/*
 * Decides the handling type of the detail lines in two passes. Institution lines and
 * administrative fixed assets are judged on their own amount in the first; the other
 * administrative lines are only summed by account group there, because their shared verdict needs
 * the whole sum. The second pass then writes that verdict to the lines remembered for the group.
 */
#include "sheets/AutoDplType.h"

#include "cell/CellBook.h"
#include "sheets/HandlingRules.h"
#include "sheets/ItemCodes.h"
#include "sheets/SheetLayout.h"

#include <cmath>

namespace {

using S = SBFloatSheet;

// 部门处理 from the limit on, 单位处理 below it; nothing when there is no limit.
QString ByLimit(double amount, double limit)
{
    if (limit < 0) return QString();
    return DplTypeNames()[amount >= limit ? 1 : 0];
}

}  // namespace

void AutoSetDplType(qint16 kind, CellBook& b, const ClfsTable& table)
{
    const int s = b.GetCurSheet();
    auto set = [&](int row, const QString& name) {
        if (!name.isEmpty()) b.SetCellString(S::kDplTypeCol, row, s, name);
    };
    const auto& groups = AdministrativeAccountGroups();
    struct Group {
        double total = 0;
        std::vector<int> rows;
    };
    // Runs parallel to groups: the index from AccountGroupOf must fit both.
    std::vector<Group> sums(groups.size());
    for (int r = S::kFirstLineRow; r < b.GetRows(s); ++r) {
        // The sign is dropped, so -300 and 200 in one group add up to 500.
        const double a = std::abs(b.GetCellAmount(S::kAmountCol, r, s).Number());
        const QString code = b.GetCellNote(S::kAssetTypeCol, r, s);
        if (kind != 0) {
            if (a >= kInstitutionMinistryAmount)
                set(r, kDplTypeMinistry);
            else if (!code.isEmpty())
                set(r, ByLimit(a, ClfsLimit(table, 1, InstitutionCategory(code))));
        } else if (IsFixedAssetCode(code)) {
            set(r, a >= kFixedAssetMinistryAmount ? kDplTypeMinistry : ByLimit(a, ClfsLimit(table, 0, kCatFixed)));
        } else if (const int g = AccountGroupOf(code); g >= 0) {
            sums[g].total += a;
            sums[g].rows.push_back(r);
        }
    }
    for (size_t g = 0; g < sums.size(); ++g) {
        if (sums[g].rows.empty()) continue;
        const double total = sums[g].total;
        const double limit = ClfsLimit(table, 0, groups[g].category);
        QString verdict;
        if (total >= kAccountGroupMinistrySum)
            verdict = kDplTypeMinistry;
        else if (total > 0)
            verdict = DplTypeNames()[total >= limit ? 1 : 0];
        else if (limit >= 0)
            verdict = DplTypeNames()[0];
        // With a limit of 100, below the ministry sum, three lines of 40 total 120: all three get
        // DplTypeNames()[1], though none reaches the limit alone.
        for (const int r : sums[g].rows) set(r, verdict);
    }
    b.EndEdit();
}
