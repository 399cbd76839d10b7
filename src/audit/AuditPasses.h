#pragma once

// Puts the program's rule passes in their slots of the audit run; called once at start-up.
void RegisterAuditPasses();
