#include "audit/InTableAudit.h"

#include "audit/BalanceChecks.h"
#include "audit/CheckRule.h"
#include "audit/InTableRules.h"
#include "appcore/ErrorTrap.h"
#include "db/SqlText.h"
#include "platform/CellFormula.h"
#include "sheets/CheckCell.h"
#include "sheets/SheetLayout.h"

#include <cmath>

namespace {

constexpr int kNetValueItem = 17, kCostItem = 15, kDepreciationItem = 16;

// The nine sums of one item row of the unit, vu1 to vu9; false when the query failed.
bool ItemSums(const QString& unitId, qint16 kind, int item, std::vector<double>& sums)
{
    QStringList select, fields;
    const QStringList& columns = SBFixSheet::AmountColumns();
    for (int c = 0; c < columns.size(); ++c) {
        fields << QStringLiteral("vu%1").arg(c + 1);
        select << QStringLiteral("sum(%1) as %2").arg(columns[c], fields.back());
    }
    const QString sql = QStringLiteral("select ") + select.join(QLatin1Char(',')) + QStringLiteral(" from tblasde where unitid=") +
                        SqlQuote(unitId) + QStringLiteral(" and rpttype=") + QString::number(kind) +
                        QStringLiteral(" and pjpos='") + QString::number(item) + QStringLiteral("'");
    return QueryNumbers(sql, fields, sums);
}

// Rounded to cents, halves to even as the figures were always rounded.
double Cents(double v) { return std::nearbyint(v * 100.0) / 100.0; }

}  // namespace

bool CheckNetValueRow(CellBook& result, qint16 kind, const QString& unitId, const QString& unitName)
{
    std::vector<double> net, cost, depreciation;
    const bool ran = ItemSums(unitId, kind, kNetValueItem, net) && ItemSums(unitId, kind, kCostItem, cost) &&
                     ItemSums(unitId, kind, kDepreciationItem, depreciation);
    const QString title = SBFixSheet::Title(kind);
    const QString row = QString::number(kNetValueItem);
    if (!ran) {
        CheckCell::FillOrAdd(result, {unitName, title, row, QString(),
                                      QueryFailedMessage(title + QStringLiteral("固定资产净值应等于固定资产原值-累计折旧")),
                                      CheckCell::kInTable});
        return false;
    }
    bool passed = true;
    for (int c = 0; c < 9; ++c) {
        const double n = net[size_t(c)], k = cost[size_t(c)], d = depreciation[size_t(c)];
        if (Cents(n) == Cents(k - d)) continue;
        passed = false;
        const QString label = SBFixSheet::AmountCaptions().at(c);
        const QString message = title + QStringLiteral("固定资产净值") + label + "(" + PlainNumberText(n) +
                                QStringLiteral(")应等于固定资产原值") + label + "(" + PlainNumberText(k) +
                                QStringLiteral(")-累计折旧") + label + "(" + PlainNumberText(d) + ")";
        CheckCell::FillOrAdd(result, {unitName, title, row, QString::number(c + 1), message, CheckCell::kInTable});
    }
    return passed;
}

bool InTableAudit::Run(CellBook& result, qint16 kind, const SubUnitArray& units, ProgressMeter& progress)
{
    return NoticeTrap(QStringLiteral("chkValue"), false, [&] {
        const RulePass pass{QStringLiteral("tblasde"), QStringLiteral("tblasde"), SBFixSheet::Title(kind), CheckCell::kInTable};
        std::vector<CheckRule> rules;
        return CheckEachUnit(result, kind, units, progress, [&](const std::array<QString, 2>& unit) {
            bool passed = chkValue2(result, kind, unit[0], unit[1]);
            // Built after the first balance check, so a kind without rules still has that run before it stops.
            if (rules.empty()) rules = InTableRules(kind);
            if (kind == 1 && !CheckNetValueRow(result, kind, unit[0], unit[1])) passed = false;
            for (const CheckRule& rule : rules)
                if (!EvaluateRule(result, rule, pass, unit[0], unit[1], kind)) passed = false;
            return passed;
        });
    });
}
