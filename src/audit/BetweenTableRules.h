#pragma once
#include "audit/CheckRule.h"
#include "db/Dialect.h"

#include <vector>

// The built-in rules that tie the declared handling amount REQDPL of one item row (left side, on
// TBLASDE) to the sum of DPMONEY over the unit's ministry-handled detail rows (DPLTYPE 2) of the
// item's account code (right side, on TBLDETAIL), negated for the liability half: 16 for kind 0
// (administrative), 30 for kind 1 (institution), in the order they are evaluated. The fixed-asset
// rule sums the rows whose ASSETSTYPE is a class code of digits only, in the database's dialect.
// RuntimeError for any other declaration kind.
std::vector<CheckRule> BetweenTableRules(qint16 kind, const Dialect& dialect);

// The right side of the fixed-asset rule in a database's dialect.
QString FixedAssetDetailSide(const Dialect& dialect);
