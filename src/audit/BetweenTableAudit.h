#pragma once
#include "audit/AuditRun.h"

class CellBook;

// The between-table audit, the second pass of a kind: every rule of the kind's between-table table
// for every unit, the declaration (TBLASDE) against its detail rows (TBLDETAIL). Each failed rule
// is one finding "数据表间审核" appended at once; a side that cannot be read fails its rule with a
// finding that says so. One flag and one progress step per unit; the sheet ends with an empty row.
// An error is shown as "chkOutValue错误：<description>" and gives false; the unit under way and the
// units after it get no flag.
class BetweenTableAudit : public AuditPass {
    bool Run(CellBook& result, qint16 kind, const SubUnitArray& units, ProgressMeter& progress) override;
};
