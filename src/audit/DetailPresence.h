#pragma once
#include <QString>

// Whether TBLDETAIL holds at least one row of the unit and kind (0 administrative, 1 institution);
// rows of subordinate units and of the other kind do not count. The detail-entry window asks it
// before it offers to refill an empty sheet. Any doubt answers true, so nothing is offered for
// clearing: a count the database refuses (the gateway reports it) or a result that cannot be read
// (shown as "chkSj错误：<description>", not logged).
bool chkSj(const QString& unitId, qint16 kind);
