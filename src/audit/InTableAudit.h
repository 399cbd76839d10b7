#pragma once
#include "audit/AuditRun.h"
#include "audit/CheckRule.h"

#include <QString>

class CellBook;
class UnitFigures;

// The in-table audit of TBLASDE, the first pass of a kind: for every unit first what its sheet
// shows in no cell or not as a figure, each row whose item code is no item of the sheet as
// stored ("“项目”列“2 ”不是“行政单位资产核实申报表”的项目") and each amount that is no figure, then
// its balance checks, for institutions the net-value row check, then every in-table rule. One flag and one progress
// step per unit; the sheet ends with an empty row. An error is shown as "chkValue错误：<description>"
// and gives false; units not yet finished get no flag.
class InTableAudit : public AuditPass {
    bool Run(CellBook& result, qint16 kind, const SubUnitArray& units, ProgressMeter& progress) override;
};

// The rule table of the in-table audit of a kind (0 or 1), with every side the pass asks about
// registered with the figures: the balance checks, for institutions the net values, the rules.
// RuntimeError for any other kind.
RuleTable InTableRuleTable(qint16 kind, UnitFigures& figures);

// Institutions: fixed assets net value (row 17) equals cost (15) less depreciation (16) in each of
// the nine amounts, both rounded to cents. Appends one finding per column that differs; true
// when none does.
// The unit is the one in row `unit` of the figures' unit list; sides, when given, are the handles of
// the nine sums of rows 17, 15 and 16 (NetValueSides).
bool CheckNetValueRow(CellBook& result, qint16 kind, UnitFigures& figures, size_t unit, const QString& unitName,
                      const std::vector<int>* sides = nullptr);
// The handles of the nine sums of rows 17, 15 and 16, in that order.
std::vector<int> NetValueSides(UnitFigures& figures);
