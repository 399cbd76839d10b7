#include "audit/InTableAudit.h"

#include "audit/BalanceChecks.h"
#include "audit/CheckRule.h"
#include "audit/InTableRules.h"
#include "appcore/ErrorTrap.h"
#include "audit/DeclarationRows.h"
#include "audit/UnitFigures.h"
#include "cell/CellFormula.h"
#include "sheets/CheckCell.h"
#include "sheets/DeclarationColumns.h"
#include "sheets/SheetLayout.h"

#include <cmath>
#include <optional>

namespace {

constexpr int kNetValueItem = 17, kCostItem = 15, kDepreciationItem = 16;

// The sides of the nine sums of an item row.
std::vector<int> ItemSides(UnitFigures& figures, int item)
{
    const QString condition = QStringLiteral(") as vu@pjpos='") + QString::number(item) + QLatin1Char('\'');
    std::vector<int> sides;
    for (const QString& column : SBFixSheet::AmountColumns())
        sides.push_back(figures.Add(QStringLiteral("tblasde"), QStringLiteral("sum(") + column + condition));
    return sides;
}

// The nine sums of the item at `first` of the sides; false when the database could not give them.
bool ItemSums(UnitFigures& figures, size_t unit, const std::vector<int>& sides, size_t first, std::vector<double>& sums)
{
    sums.assign(SBFixSheet::AmountColumns().size(), 0.0);
    bool ran = true;
    for (size_t c = 0; c < sums.size(); ++c)
        if (!figures.Value(sides[first + c], unit, sums[c])) ran = false;
    return ran;
}

// Names what the unit's sheet shows in no cell or not as a figure: every row whose item code is no
// item of the sheet as it is stored ("2 ", "31"), then every amount that holds no figure, as its
// sheet shows the cell: item, column and the value as stored. True when there is none.
bool NameUnshownValues(CellBook& result, qint16 kind, DeclarationRows& declaration, size_t unit,
                       const QString& unitName)
{
    std::span<const DeclarationRow> rows;
    if (!declaration.Rows(unit, kind, rows)) return true;  // the sides read from them say so
    const QString title = SBFixSheet::Title(kind);
    bool passed = true;
    for (const DeclarationRow& row : rows) {
        if (declaration.SheetItem(row.item, kind) != 0) continue;
        const QString& code = declaration.ItemText(row.item);
        CheckCell::FillOrAdd(result, {unitName, title, code, QString(), NoItemFault(kind, code), CheckCell::kInTable});
        passed = false;
    }
    for (const DeclarationRows::NoFigureCell& cell : declaration.NoFigures(unit, kind)) {
        const int item = SheetItemOfCode(kind, cell.item);
        const QString name = SBFixSheet::ItemName(kind, item);
        const bool right = item > SBFixSheet::HalfItems(kind);
        const QString message = QStringLiteral("第") + cell.item + QStringLiteral("项") +
                                (name.isEmpty() ? QString() : QStringLiteral("（") + name + QStringLiteral("）")) +
                                QStringLiteral("的“") + SBFixSheet::AmountCaptions().at(cell.amount) +
                                QStringLiteral("”列“") + cell.shown + QStringLiteral("”不是数值");
        CheckCell::FillOrAdd(result, {unitName, title, cell.item,
                                      QString::number(cell.amount + 1 + (right ? SBFixSheet::kAmountCount : 0)),
                                      message, CheckCell::kInTable});
    }
    return passed && declaration.NoFigures(unit, kind).empty();
}

// Rounded to cents, halves to even as the figures were always rounded.
double Cents(double v) { return std::nearbyint(v * 100.0) / 100.0; }

}  // namespace

std::vector<int> NetValueSides(UnitFigures& figures)
{
    std::vector<int> sides;
    for (const int item : {kNetValueItem, kCostItem, kDepreciationItem})
        for (const int side : ItemSides(figures, item)) sides.push_back(side);
    return sides;
}

bool CheckNetValueRow(CellBook& result, qint16 kind, UnitFigures& figures, size_t unit, const QString& unitName,
                      const std::vector<int>* sides)
{
    const std::vector<int> own = sides ? std::vector<int>() : NetValueSides(figures);
    const std::vector<int>& s = sides ? *sides : own;
    const size_t n = SBFixSheet::AmountColumns().size();
    std::vector<double> net, cost, depreciation;
    const bool ran = ItemSums(figures, unit, s, 0, net) && ItemSums(figures, unit, s, n, cost) &&
                     ItemSums(figures, unit, s, 2 * n, depreciation);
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

RuleTable InTableRuleTable(qint16 kind, UnitFigures& figures)
{
    const BalanceChecks balance(kind, figures);
    if (kind == 1) NetValueSides(figures);
    return RuleTable(InTableRules(kind), {QStringLiteral("tblasde"), QStringLiteral("tblasde"), SBFixSheet::Title(kind), CheckCell::kInTable},
                     figures);
}

bool InTableAudit::Run(CellBook& result, qint16 kind, const SubUnitArray& units, ProgressMeter& progress)
{
    return NoticeTrap(QStringLiteral("chkValue"), false, [&] {
        DeclarationRows& declaration = *Batch().declaration;
        UnitFigures figures(units, kind, declaration);
        std::optional<RuleTable> rules;
        std::optional<BalanceChecks> balance;
        std::vector<int> net;
        // Every side is known before the first unit is asked about, so each batch of units is read once.
        if (kind == 0 || kind == 1) {
            rules.emplace(InTableRuleTable(kind, figures));
            balance.emplace(kind, figures);
            if (kind == 1) net = NetValueSides(figures);
        }
        return CheckEachUnit(result, kind, units, progress, [&](size_t unit) {
            const QString& name = units[unit][1];
            bool passed = NameUnshownValues(result, kind, declaration, unit, name);
            if (!chkValue2(result, kind, figures, unit, name, balance ? &*balance : nullptr)) passed = false;
            // Built after the first balance check, so a kind without rules still has that run before it stops.
            if (!rules) rules.emplace(InTableRuleTable(kind, figures));
            if (kind == 1 && !CheckNetValueRow(result, kind, figures, unit, name, &net)) passed = false;
            if (!rules->Evaluate(result, unit, name)) passed = false;
            return passed;
        });
    });
}
