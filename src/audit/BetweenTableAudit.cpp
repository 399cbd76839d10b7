/*
 * Runs a kind's between-table rules over the units: the rules become a RuleTable, whose sides are
 * registered with the figures before CheckEachUnit evaluates them unit by unit.
 */
#include "audit/BetweenTableAudit.h"

#include "appcore/ErrorTrap.h"
#include "audit/BetweenTableRules.h"
#include "audit/CheckRule.h"
#include "audit/UnitFigures.h"
#include "sheets/CheckCell.h"
#include "sheets/SheetLayout.h"

bool BetweenTableAudit::Run(CellBook& result, qint16 kind, const SubUnitArray& units, ProgressMeter& progress)
{
    return NoticeTrap(QStringLiteral("chkOutValue"), false, [&] {
        const std::vector<CheckRule> rules = BetweenTableRules(kind, CurrentDialect());
        const RulePass pass{QStringLiteral("tblasde"), QStringLiteral("tbldetail"), SBFixSheet::Title(kind),
                            CheckCell::kBetweenTables};
        // Declared before the table, which keeps a reference to it and reads from it in each
        // Evaluate.
        UnitFigures figures(units, kind, *Batch().declaration);
        const RuleTable table(rules, pass, figures);
        return CheckEachUnit(result, kind, units, progress, [&](size_t unit) { return table.Evaluate(result, unit, units[unit][1]); });
    });
}
