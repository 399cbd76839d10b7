#pragma once
#include <QString>
#include <QStringList>
#include <vector>

class CellBook;
class UnitFigures;
struct CheckFinding;

// An audit rule: an arithmetic identity between two aggregates of a unit's rows, kept as three
// texts so that the rule tables are data.
//   left, right: aggregate "@" condition, e.g. "sum(bookvalue) as vu@pjpos='1'"; the aggregate
//                carries the alias vu and the condition is ANDed, in parentheses, with the unit
//                and kind filter.
//   finding:     row "@" column "@" message; the message may hold ^num1 and ^num2 (the left and
//                the right side's value). The column may be empty.
struct CheckRule {
    QString left, right, finding;
};

// A side of a rule taken apart: the aggregate trimmed and without its alias vu, and the condition,
// everything after the first "@" as written (a literal of it may hold "@" too). Every reader of a
// side takes it apart here, so that each reads the same aggregate and condition.
struct RuleSide {
    QString aggregate, condition;
    bool conditioned = false;  // the side has an "@"
};
RuleSide ReadRuleSide(const QString& side);

// What a pass gives every rule it evaluates: the tables the sides read and the texts of its
// findings (columns 2 and 6 of the result sheet).
struct RulePass {
    QString leftTable, rightTable;
    QString report, type;
};

// Whether two database sums agree: equal up to 1e-9 of the larger magnitude (at least 1e-9),
// so that binary rounding of a sum gives no finding while a difference of 0.001 does.
bool SumsAgree(double a, double b);

// What a failed side query leaves of a finding's message.
QString QueryFailedMessage(const QString& message);

// Compares the values of two sides (ran: the database gave the side); when they differ, or a side
// could not be read, appends the finding (fill-or-add) with ^num1 and ^num2 in its message replaced
// by the left and the right value ("?" for a side not read, the message then saying the check
// could not run) and gives false.
bool CompareSides(CellBook& result, bool leftRan, double left, bool rightRan, double right, const CheckFinding& finding);

// A rule table of a pass with the sides of its rules asked of the database for all units at once.
class RuleTable {
public:
    RuleTable(std::vector<CheckRule> rules, RulePass pass, UnitFigures& figures);
    // Evaluates every rule, in table order, for the unit in row `unit` of the figures' unit list;
    // each rule that does not hold appends one finding (fill-or-add). A side the database could
    // not give fails its rule with a finding that says so. True when every rule holds.
    bool Evaluate(CellBook& result, size_t unit, const QString& unitName) const;

private:
    std::vector<CheckRule> rules_;
    RulePass pass_;
    UnitFigures& figures_;
    std::vector<std::pair<int, int>> sides_;  // left, right handle per rule
    std::vector<QStringList> findings_;  // row, column, message per rule
};
