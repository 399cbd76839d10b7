#pragma once
#include <QString>

// Whether a unit has saved detail lines (TBLDETAIL) of a kind (0 administrative, 1 institution).
// Only the unit's own lines count. Whenever the answer cannot be had the lines count as present,
// so that nobody is offered to empty a sheet on a guess: a query the gateway refused (it has
// reported that) or an error while reading (shown as "chkSj错误：<description>") both give true.
bool chkSj(qint16 kind, const QString& unitId);
