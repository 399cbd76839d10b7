#include "audit/BetweenTableAudit.h"

#include "appcore/ErrorTrap.h"
#include "appcore/Globals.h"
#include "audit/BetweenTableRules.h"
#include "audit/CheckRule.h"
#include "sheets/CheckCell.h"
#include "sheets/SheetLayout.h"

bool BetweenTableAudit::Run(CellBook& result, qint16 kind, const SubUnitArray& units, ProgressMeter& progress)
{
    return NoticeTrap(QStringLiteral("chkOutValue"), false, [&] {
        const std::vector<CheckRule> rules = BetweenTableRules(kind, gDBType);
        const RulePass pass{QStringLiteral("tblasde"), QStringLiteral("tbldetail"), SBFixSheet::Title(kind),
                            CheckCell::kBetweenTables};
        return CheckEachUnit(result, kind, units, progress, [&](const std::array<QString, 2>& unit) {
            bool passed = true;
            for (const CheckRule& rule : rules)
                if (!EvaluateRule(result, rule, pass, unit[0], unit[1], kind)) passed = false;
            return passed;
        });
    });
}
