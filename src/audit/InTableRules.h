#pragma once
#include "audit/CheckRule.h"

#include <vector>

// The built-in rules that tie the item rows of one declaration together, both sides on TBLASDE:
// 38 for kind 0 (administrative), 47 for kind 1 (institution), in the order they are evaluated.
// RuntimeError for any other kind.
std::vector<CheckRule> InTableRules(qint16 kind);

// A total that the in-table rules define: a rule whose left side sums one amount column of one item
// and whose right side sums the same column of two or more other items. The first such rule of an
// item and column counts; a rule between two single items (a balance) defines nothing.
struct RuleTotal {
    int item = 0;
    int amount = 0;          // 1 to 9, in TBLASDE order
    std::vector<int> parts;  // ascending
};
// The totals of a kind (0 or 1) in rule order: the declaration templates add them up as formulas,
// so that typed items pass the rules. RuntimeError for any other kind.
std::vector<RuleTotal> InTableTotals(qint16 kind);
