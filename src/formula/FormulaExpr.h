#pragma once
#include <QString>

// The arithmetic of the batch calculator's formulas once their cell references are replaced by
// numbers: + - * / \ Mod ^, unary minus and plus, the comparisons = <> < > <= >= (true -1,
// false 0), Not/And/Or on whole numbers, True and False, parentheses, and the functions Round
// (halves to even), Abs, Int, Fix, Sgn, Sqr and If(condition, then, else), in which any number
// other than 0 is true and only the chosen branch is evaluated. Nothing else is known, so a
// stored formula can name no other function and run no code.
//
// Raises RuntimeError: 1002 a syntax error, 500 an unknown name, 450 a wrong number of
// arguments, 11 a division by zero, 6 an overflow, 5 an invalid argument (Sqr of a negative),
// 28 parentheses, calls and signs nested deeper than kFormulaMaxNesting.
double EvaluateFormulaExpression(const QString& expression);
