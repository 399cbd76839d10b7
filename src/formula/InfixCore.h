#pragma once
#include <QString>
#include <functional>

// The operator-precedence walk both formula evaluators share: the aggregation engine's (with
// function calls over its store) and the audit evaluator's (cells of a sheet book or the year
// tables). Operands are texts; each evaluator gives meaning to them in its reduce step.

// The expression with "#" appended and the operator codes put in: AND ^, OR | (as words outside
// quoted texts, any case), <> ~, >= ], <= [.
QString EncodeOperators(const QString& expression);

// The precedence relation of the operator on top of the stack to the incoming one: ">" reduce,
// "<" push, "=" pop the matching mark ("(" or the bottom "#").
QString OperatorPrecedence(const QString& top, const QString& incoming);

struct InfixOutcome {
    bool malformed = false;  // a stack ran empty where an operand or operator was needed
    bool fromStack = false;  // `last` is the operand stack's top, else the pending operand
    QString last;
};

// Walks an encoded expression. `isCallHead` tells an operand that opens a function call at "("
// (the call's text up to its closing parenthesis is one operand); `reduce` applies one operator
// to its left and right operand texts and gives the result text. A call left open raises
// RuntimeError 5; more than kFormulaMaxNesting parentheses open at once (a call's own counted)
// raise RuntimeError 28.
InfixOutcome ReduceInfix(const QString& encoded, const std::function<bool(const QString&)>& isCallHead,
                         const std::function<QString(const QString& left, const QString& right, const QString& op)>& reduce);

// An operand's value text as a number: the empty text is 0, any other text that is no number
// raises RuntimeError 13.
double OperandNumber(const QString& text);

// One operator step on two operand value texts, as its result text: + - * / (a zero divisor
// gives 0) each passed through `arith` (the audit rounds there), the comparisons and AND / OR
// as -1 / 0; = and ~ compare the texts when `textual`, else the numbers. An operand that is no
// number raises RuntimeError 13; an unknown operator gives 0.
QString ApplyOperator(const QString& op, const QString& l, const QString& r, bool textual,
                      double (*arith)(double) = nullptr);

// True when the trimmed text holds none of the internal operator codes ^ | ~ ] [.
bool HoldsNoOperatorCodes(const QString& expression);
