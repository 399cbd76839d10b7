#pragma once
#include <QString>

// SQL pieces that formulas carry into the batch calculator's statements (the conditions of
// SumIfSql, SumIfSqlSub and CountIf, the summed expression of SumIfSqlSub), parsed by a small
// grammar and written out again, so that a stored formula can only filter and sum the unit's
// floating rows. What passes: the columns of the floating report data (STRn, NUMn, BaseRowPos,
// IndexRowPos, RowPos, InitBaseRowPos, InitBaseRowType, AdjustType, MemoNo, SheetID, RSID),
// numbers, texts in single quotes, + - * / ||, the comparisons, AND, OR, NOT, [NOT] IN (...),
// [NOT] LIKE, IS [NOT] NULL, the substring function (substr, substring, mid) and parentheses.
// Anything else (";", comments, other names, double quotes) raises RuntimeError 5 naming it;
// nesting deeper than kFormulaMaxNesting raises RuntimeError 28.

// A condition, written out again: tokens as written, blanks kept where the formula had them,
// texts quoted anew.
QString CheckedSqlCondition(const QString& condition);
// An arithmetic expression over the same columns (no comparisons or logic), written out again.
QString CheckedSqlExpression(const QString& expression);
// A text literal of a formula ('abc', quotes inside doubled), written out again; error 5 for
// anything that is not exactly one such literal.
QString CheckedSqlText(const QString& literal);
