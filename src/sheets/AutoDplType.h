#pragma once
#include <QtGlobal>

class CellBook;
struct ClfsTable;

// Sets the handling type (column 9) of every line of the detail sheet on the control's current
// sheet from its amount and asset code: 财政部处理 from the fixed thresholds on (per line, or per
// administrative account group), else 部门处理 from the limit of the line's category on and
// 单位处理 below it. Lines without a limit (-1), and lines whose code decides nothing (an empty
// institution code, an administrative account outside the groups), keep what they have.
// kind: 0 administrative, any other institution; limits: the confirmed limits of the run.
void AutoSetDplType(qint16 kind, CellBook& sheet, const ClfsTable& limits);
