#pragma once
#include "audit/AuditRun.h"

#include <QString>

class CellBook;

// The in-table audit of TBLASDE, the first pass of a kind: for every unit its balance checks,
// for institutions the net-value row check, then every in-table rule. One flag and one progress
// step per unit; the sheet ends with an empty row. An error is shown as "chkValue错误：<description>"
// and gives false; units not yet finished get no flag.
class InTableAudit : public AuditPass {
public:
    bool Run(CellBook& result, qint16 kind, const SubUnitArray& units, ProgressMeter& progress) override;
};

// Institutions: fixed assets net value (row 17) equals cost (15) less depreciation (16) in each of
// the nine amounts, both rounded to cents. Appends one finding per column that differs; true
// when none does.
bool CheckNetValueRow(CellBook& result, qint16 kind, const QString& unitId, const QString& unitName);
