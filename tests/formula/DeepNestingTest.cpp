// Formulas nested far deeper than any real one, as a stored formula or a sheet may bring them: every
// evaluator and checker of formulas refuses them with its ordinary failure instead of running out of
// stack, and long flat formulas, which nest nothing, still give their value.
#include "../support/ProgramFolderFixture.h"
#include "formula/CountUtils.h"
#include "formula/ExpUtils.h"
#include "formula/FormulaExpr.h"
#include "formula/BatchCalculator.h"
#include "formula/SqlCondition.h"
#include "cell/CellFormula.h"
#include "platform/FormulaNesting.h"

#include <functional>

namespace {

// The depth of a case is simply the repeat count: Nest("1", 3) gives "(((1)))", three levels
// around one operand.
QString Repeat(const char* text, int times) { return QString::fromUtf8(text).repeated(times); }
QString Nest(const QString& inner, int depth) { return Repeat("(", depth) + inner + Repeat(")", depth); }

class DeepNesting : public ProgramFolderTest {
protected:
    // Each evaluator as a step from a formula to its value as text, or to how it failed.
    using Run = std::function<QString(const QString& formula)>;

    // Returns the newest log entry. Log entries end in CR LF, so empty pieces are skipped, or the
    // closing line break would yield an empty last item. An empty log gives a null string, since
    // QStringList::last() must not be called on an empty list.
    QString LastLogged() const
    {
        const QStringList lines = ErrorLogText().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        return lines.isEmpty() ? QString() : lines.last();
    }
    // Turns a RuntimeError into text such as "error 28-" plus its description, so that evaluators
    // that throw can be compared in the same table as those that return a flag. Any other
    // exception passes through and fails the test.
    static QString Thrown(const std::function<QString()>& step)
    {
        try {
            return step();
        } catch (const RuntimeError& e) {
            return QStringLiteral("error %1-%2").arg(e.Number()).arg(e.Description());
        }
    }

    Run batchArithmetic = [](const QString& f) {
        return Thrown([&] { return CellNumberText(EvaluateFormulaExpression(f)); });
    };
    // Failures are joined with "|", so a comparison with a refusal holds only if exactly one
    // failure was recorded; a second one would show in the text.
    Run batchHead = [this](const QString& f) {
        double value = -1;
        qint32 sheet = 1;
        return batch.ExplainBasicFormula(value, f, 1, sheet) ? CellNumberText(value)
                                                             : batch.TakeFailures().join(QLatin1Char('|'));
    };
    // The checked condition is text rather than a number, so a non-empty result is reduced to
    // "passed". An empty result stays empty and cannot be mistaken for success.
    Run sqlCondition = [](const QString& f) {
        return Thrown([&] { return CheckedSqlCondition(f).isEmpty() ? QString() : QStringLiteral("passed"); });
    };
    // The engine leaves the flag as it was for merely malformed input. Starting from true,
    // unclosed parentheses that were not refused for their depth would show as a value here and
    // not as a failure.
    Run engineEval = [this](const QString& f) {
        bool success = true;
        const double value = engine.CalcExpress(f, QString(), success);
        return success ? CellNumberText(value) : QStringLiteral("failed ") + LastLogged();
    };
    Run auditEval = [this](const QString& f) {
        double value = 7;
        return audit.CalcExpress(f, false, value) ? CellNumberText(value) : QStringLiteral("failed ") + LastLogged();
    };
    // This evaluator reports failure inside the returned value, so its expected refusal is the
    // bare error text without number or depth.
    Run sheetFormula = [](const QString& f) {
        const CellValue v = EvaluateCellFormula(f, CellFormulaContext{});
        return v.IsError() ? v.text : CellNumberText(v.number);
    };

    const QString tooDeep = QStringLiteral("公式的嵌套超过了%1层的上限").arg(kFormulaMaxNesting);
    // These three are declared after the lambdas that use them. That works because the lambdas
    // merely capture this and run once the fixture is fully constructed.
    BatchCalculator batch;
    CCountUtils engine;
    ExpUtils audit;
};

TEST_F(DeepNesting, EveryEvaluatorRefusesParenthesesBeyondTheLimit)
{
    const struct {
        const char* name;
        // A reference to the fixture's own std::function, which outlives the table, so nothing is
        // copied.
        const Run& run;
        const char* inner;   // what the parentheses enclose
        const char* joiner;  // joins the inner text into a long flat formula
        // One value serves both shapes because 1 nested is 1 and 1*1*...*1 is also 1; a joiner of
        // "+" would need a second expected value.
        QString value;       // of the inner text, nested within the limit or joined
        QString refusal;
    } evaluators[] = {
        {"batch arithmetic", batchArithmetic, "1", "*", "1", QStringLiteral("error 28-") + tooDeep},
        {"batch formula head", batchHead, "1", "*", "1", QStringLiteral("[ExplainBasicFormula]:28-") + tooDeep},
        {"SQL condition of a formula", sqlCondition, "STR1='a'", " or ", "passed",
         QStringLiteral("error 28-") + tooDeep},
        {"engine", engineEval, "1", "*", "1", QStringLiteral("failed [CalExpress]:28-") + tooDeep},
        {"audit", auditEval, "1", "*", "1", QStringLiteral("failed [CalcExpress]:28-") + tooDeep},
        {"sheet formula", sheetFormula, "1", "*", "1", QStringLiteral("#ERROR")},
    };
    for (const auto& e : evaluators) {
        SCOPED_TRACE(e.name);
        const QString inner = QString::fromUtf8(e.inner);
        // One level past the constant pins the boundary, and the test follows if the limit is
        // changed.
        EXPECT_EQ(e.run(Nest(inner, kFormulaMaxNesting + 1)), e.refusal) << "just over the limit";
        EXPECT_EQ(e.run(Nest(inner, 200000)), e.refusal) << "200,000 around one operand";
        // No closing parenthesis and no operand follow, so the refusal has to come from counting
        // the opening ones, before the formula is found incomplete.
        EXPECT_EQ(e.run(Repeat("(", 300000)), e.refusal) << "300,000 bare";
        EXPECT_EQ(e.run(Nest(inner, 100)), e.value) << "deeper than real formulas nest";
        // 50,000 operands with 49,999 operators between them at a single level: length alone must
        // not use up levels.
        EXPECT_EQ(e.run(QStringList(50000, inner).join(QString::fromUtf8(e.joiner))), e.value) << "long and flat";
    }
}

// Covers the other ways to go one level down: signs, Not, exponents, calls and arguments. In the
// first check within the limit, the 100 leading signs cancel out and the 101 signs of the exponent
// leave -1, so 2^-1 gives 0.5.
TEST_F(DeepNesting, SignsNotAndCallsNestLikeParentheses)
{
    const QString batchRefusal = QStringLiteral("error 28-") + tooDeep;
    const struct {
        const char* name;
        const Run& run;
        QString formula;
        QString refusal;
    } cases[] = {
        {"batch signs", batchArithmetic, Repeat("-", 200000) + "1", batchRefusal},
        {"batch Not", batchArithmetic, Repeat("Not ", 100000) + "1", batchRefusal},
        {"batch signs of an exponent", batchArithmetic, "2^" + Repeat("-", 200000) + "1", batchRefusal},
        {"batch calls", batchArithmetic, Repeat("Abs(", 100000) + "1" + Repeat(")", 100000), batchRefusal},
        {"batch arguments", batchArithmetic, Repeat("If(1,", 100000) + "1" + Repeat(",0)", 100000), batchRefusal},
        {"SQL NOT", sqlCondition, Repeat("not ", 100000) + "NUM1=1", batchRefusal},
        {"SQL signs", sqlCondition, "NUM1=" + Repeat("- ", 200000) + "1", batchRefusal},
        {"SQL substring", sqlCondition, Repeat("substr(", 100000) + "STR1" + Repeat(",STR2)", 100000) + "='a'",
         batchRefusal},
        {"engine calls", engineEval, Repeat("USUM(", 100000) + "A1" + Repeat(")", 100000),
         QStringLiteral("failed [CalExpress]:28-") + tooDeep},
    };
    for (const auto& c : cases) EXPECT_EQ(c.run(c.formula), c.refusal) << c.name;
    // Within the limit they are evaluated.
    EXPECT_EQ(batchArithmetic(Repeat("-", 100) + "2^" + Repeat("-", 101) + "1"), QStringLiteral("0.5"));
    // The 100 Nots cancel in pairs and give back 5 itself, not a truth value such as -1.
    EXPECT_EQ(batchArithmetic(Repeat("Not ", 100) + "5"), QStringLiteral("5"));
    // Both chains stand in one formula, so it has to pass even if their levels add up to 200.
    EXPECT_EQ(sqlCondition(Repeat("not ", 100) + "NUM1=" + Repeat("-", 100) + "1"), QStringLiteral("passed"));
}

}  // namespace
