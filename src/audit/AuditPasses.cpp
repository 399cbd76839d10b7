#include "audit/AuditPasses.h"

#include "audit/AuditRun.h"
#include "audit/InTableAudit.h"

#include <memory>

void RegisterAuditPasses()
{
    RegisterAuditPass(AuditSlot::InTable, std::make_shared<InTableAudit>());
}
