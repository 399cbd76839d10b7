/*
 * Tests for one unit whether the asset-side total less the other items equals the net-asset total,
 * for four choices of amount. The constructor hands the sums of a kind to the UnitFigures and
 * keeps the handles it gets back; Run reads their values by unit row and passes the two sides to
 * CompareSides, which writes the finding. The check index ties the amount, the handles and the
 * message together, so these lists must keep one order.
 */
#include "audit/BalanceChecks.h"

#include "appcore/ErrorTrap.h"
#include "audit/CheckRule.h"
#include "audit/UnitFigures.h"
#include "platform/RuntimeError.h"
#include "sheets/CheckCell.h"
#include "sheets/SheetLayout.h"

#include <vector>

namespace {

// The item rows of a kind: the operands subtracted from the asset-side total, and the net-asset
// total on the right.
struct BalanceItems {
    std::vector<int> left;  // asset-side total first
    int right;
};

// Both lists are static, so the reference stays valid after the call. A kind other than 0 or 1
// throws here, which keeps a BalanceChecks of such a kind from being built.
const BalanceItems& Items(qint16 kind)
{
    static const BalanceItems administrative{{15, 16, 28}, 24};
    static const BalanceItems institution{{28, 29, 53, 55}, 43};
    if (kind == 0) return administrative;
    if (kind == 1) return institution;
    throw StandardError(kErrSubscript);
}

// The amount each check sums.
const QStringList kAmounts = {"unitarddpl+deptarddpl+reqdpl", "UNITARDDPL", "DEPTARDDPL", "REQDPL"};

// The side of one item row's sum of the amount; a missing row counts as 0.
QString ItemSide(const QString& amount, int item)
{
    return QStringLiteral("sum(") + amount + QStringLiteral(") as vu@pjpos=") + QString::number(item);
}

}  // namespace

// The figures are held by reference and must outlive this object, whose handles mean something
// only to them.
BalanceChecks::BalanceChecks(qint16 kind, UnitFigures& figures) : kind_(kind), figures_(figures)
{
    const BalanceItems& items = Items(kind);
    const QString table = QStringLiteral("tblasde");
    for (int check = 0; check < kBalanceCheckCount; ++check) {
        Check& c = checks_[size_t(check)];
        for (const int item : items.left) c.left.push_back(figures_.Add(table, ItemSide(kAmounts[check], item)));
        c.right = figures_.Add(table, ItemSide(kAmounts[check], items.right));
    }
}

bool BalanceChecks::Run(CellBook& result, size_t unit, const QString& unitName) const
{
    bool passed = true;
    for (int check = 0; check < kBalanceCheckCount; ++check) {
        const Check& c = checks_[size_t(check)];
        // The asset-side total less the other items, in that order.
        double left = 0, right = 0;
        bool leftRan = true;
        for (size_t i = 0; i < c.left.size(); ++i) {
            double v = 0;
            // One unread sum makes the whole left side unread; CompareSides then ignores the
            // partial difference.
            if (!figures_.Value(c.left[i], unit, v)) leftRan = false;
            // The first sum opens the difference and the others reduce it: 100, 60 and 10 give 100
            // - 60 - 10 = 30, which the right side must match.
            left = i == 0 ? v : left - v;
        }
        const bool rightRan = figures_.Value(c.right, unit, right);
        // Every check runs, also after a failed one.
        if (!CompareSides(result, leftRan, left, rightRan, right,
                          {unitName, SBFixSheet::Title(kind_), QString(), QString(), BalanceMessages(kind_).at(check),
                           CheckCell::kInTable}))
            passed = false;
    }
    return passed;
}

const QStringList& BalanceMessages(qint16 kind)
{
    static const QStringList administrative = {
        "资产部类“单位已处理”加“部门已处理”加“申报处理”减去负债合计的“单位已处理”减“部门已处理”减“申报处理”减预收下年经费的“单位已处理”减“部门已处理”减“申报处理”应等于净资产合计的“单位已处理”加“部门已处理”加“申报处理”",
        "单位已处理数的资产部类合计减去单位已处理数的负债合计减去单位已处理数的预收下年经费应等于单位已处理数的净资产合计",
        "部门已处理数的资产部类合计减去部门已处理数的负债合计减去部门已处理数的预收下年经费应等于部门已处理数的净资产合计",
        "申报处理数的资产部类合计减去申报处理数的负债合计减去申报处理数的预收下年经费应等于申报处理数的净资产合计",
    };
    static const QStringList institution = {
        "资产部类“单位已处理”加“部门已处理”加“申报处理”减去负债合计的“单位已处理”减“部门已处理”减“申报处理”减预收下年补助和地勘工作拨款的“单位已处理”减“部门已处理”减“申报处理”应等于净资产合计的“单位已处理”加“部门已处理”加“申报处理”",
        "单位已处理数的资产部类合计减去单位已处理数的负债合计减去单位已处理数的预收下年补助减去单位已处理数的地勘工作拨款应等于单位已处理数的净资产合计",
        "部门已处理数的资产部类合计减去部门已处理数的负债合计减去部门已处理数的预收下年补助减去部门已处理数的地勘工作拨款应等于部门已处理数的净资产合计",
        "申报处理数的资产部类合计减去申报处理数的负债合计减去申报处理数的预收下年补助减去申报处理数的地勘工作拨款应等于申报处理数的净资产合计",
    };
    // Does not throw as Items does: every kind but 0 gets the institution texts. Run asks only
    // with a kind the constructor has accepted.
    return kind == 0 ? administrative : institution;
}

// When checks are given, kind and figures are not used, so the checks must have been built for the
// same kind and for the unit list that `unit` counts in.
bool chkValue2(CellBook& result, qint16 kind, UnitFigures& figures, size_t unit, const QString& unitName,
               const BalanceChecks* checks)
{
    return NoticeTrap(QStringLiteral("chkValue2"), false, [&] {
        if (checks) return checks->Run(result, unit, unitName);
        return BalanceChecks(kind, figures).Run(result, unit, unitName);
    });
}
