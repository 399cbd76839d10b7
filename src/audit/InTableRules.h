#pragma once
#include "audit/CheckRule.h"

#include <vector>

// The built-in rules that tie the item rows of one declaration together, both sides on TBLASDE:
// 38 for kind 0 (administrative), 47 for kind 1 (institution), in the order they are evaluated.
// RuntimeError for any other kind.
std::vector<CheckRule> InTableRules(qint16 kind);
