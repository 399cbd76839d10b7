#pragma once
#include "platform/RuntimeError.h"

#include <QString>

// How deep every evaluator and checker of formulas lets a formula nest: parentheses, function
// calls and signs, and in the sheet book also the formulas of the cells it reads. Real formulas
// stay within a few dozen levels; a recursive evaluator runs out of stack some ten thousand levels
// down, so deeper input is refused long before that.
inline constexpr int kFormulaMaxNesting = 400;

// One level of nesting for as long as it lives, counted in `depth`. When the level would pass
// the limit, `tooDeep` is called instead; it throws the evaluator's own failure.
class FormulaNestingLevel {
public:
    template <class TooDeep>
    FormulaNestingLevel(int& depth, TooDeep&& tooDeep) : depth_(depth)
    {
        if (depth_ >= kFormulaMaxNesting) tooDeep();
        ++depth_;
    }
    ~FormulaNestingLevel() { --depth_; }
    FormulaNestingLevel(const FormulaNestingLevel&) = delete;
    FormulaNestingLevel& operator=(const FormulaNestingLevel&) = delete;

private:
    int& depth_;
};

// The failure of an evaluator that reports through run-time errors, for a formula nested deeper
// than the limit.
inline RuntimeError FormulaTooDeepError()
{
    return RuntimeError(kErrOutOfStack, QStringLiteral("公式的嵌套超过了%1层的上限").arg(kFormulaMaxNesting));
}
