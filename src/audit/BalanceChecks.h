#pragma once
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

class CellBook;
class UnitFigures;

// The balance of the handled amounts of one unit's declaration in TBLASDE: the asset-side total
// less the liability total and the items received in advance equals the net-asset total, once
// for the three handled amounts together and once for each alone.

constexpr int kBalanceCheckCount = 4;

// The four checks of a declaration kind, their sums asked through the figures of the units.
// RuntimeError for any other declaration kind.
class BalanceChecks {
public:
    BalanceChecks(qint16 kind, UnitFigures& figures);
    // Runs all four checks for the unit in row `unit` of the figures' list, each also after a
    // failed one; every failed check appends one finding (fill-or-add, audit type in-table). True
    // when all four hold.
    bool Run(CellBook& result, size_t unit, const QString& unitName) const;

private:
    struct Check {
        std::vector<int> left;  // the asset-side total, then the items it is reduced by
        int right;              // the net-asset total
    };
    qint16 kind_;
    UnitFigures& figures_;
    std::array<Check, kBalanceCheckCount> checks_;
};

// The findings' messages of the declaration kind, in check order.
const QStringList& BalanceMessages(qint16 kind);

// The balance checks of one unit (BalanceChecks::Run), those given or those of the kind. An error
// is shown as "chkValue2错误：<description>" and gives false.
bool chkValue2(CellBook& result, qint16 kind, UnitFigures& figures, size_t unit, const QString& unitName,
               const BalanceChecks* checks = nullptr);
