/*
 * Fills the four audit slots with newly made passes, shared through the registry that a run uses
 * by default. Calling it again replaces each slot's pass.
 */
#include "audit/AuditPasses.h"

#include "audit/AuditRun.h"
#include "audit/BetweenTableAudit.h"
#include "audit/InTableAudit.h"
#include "audit/InventoryComparison.h"
#include "audit/RequiredFields.h"

#include <memory>

void RegisterAuditPasses()
{
    RegisterAuditPass(AuditSlot::InTable, std::make_shared<InTableAudit>());
    RegisterAuditPass(AuditSlot::BetweenTables, std::make_shared<BetweenTableAudit>());
    RegisterAuditPass(AuditSlot::Inventory, std::make_shared<InventoryComparisonPass>());
    RegisterAuditPass(AuditSlot::RequiredFields, std::make_shared<RequiredFieldsPass>());
}
