// The batch calculator's readers of formula text on any text: its arithmetic, and the SQL pieces a
// formula carries into its statements (conditions, summed expressions, text literals). Each either
// gives its result or raises a run-time error.
#include "formula/FormulaExpr.h"
#include "formula/SqlCondition.h"
#include "platform/RuntimeError.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        EvaluateFormulaExpression(text);
    } catch (const RuntimeError&) {}
    for (QString (*check)(const QString&) : {&CheckedSqlCondition, &CheckedSqlExpression, &CheckedSqlText}) {
        try {
            check(text);
        } catch (const RuntimeError&) {}
    }
    return 0;
}
