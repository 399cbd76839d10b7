#pragma once
#include <QString>
#include <QStringList>
#include <vector>

class CellBook;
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

// The one-row query of a side: "select <aggregate> from <table> where unitid='<unit>' and
// rpttype=<kind> and (<condition>)". The unit code is quoted as every SQL text value.
QString RuleSideQuery(const QString& side, const QString& table, const QString& unitId, qint16 kind);

// One number of a one-row query: column vu of its first row; NULL or no row give 0. False when
// the gateway could not run the query (it has reported why).
bool QueryNumber(const QString& sql, const QString& field, double& value);
// The same for several columns of the first row, in the order of the fields.
bool QueryNumbers(const QString& sql, const QStringList& fields, std::vector<double>& values);

// Compares the numbers (column vu) of two one-row queries; when they differ, or a query fails,
// appends the finding (fill-or-add) with ^num1 and ^num2 in its message replaced by the left and
// the right value ("?" for a failed side, the message then saying the check could not run) and
// gives false.
bool CompareSides(CellBook& result, const QString& leftSql, const QString& rightSql, const CheckFinding& finding);

// Evaluates the rule for one unit; when it does not hold, appends one finding to the result sheet
// (fill-or-add) and gives false. A side whose query fails fails the rule with a finding that
// says so.
bool EvaluateRule(CellBook& result, const CheckRule& rule, const RulePass& pass, const QString& unitId,
                  const QString& unitName, qint16 kind);
