/*
 * Checks the formula evaluator and the SQL fragment checker through tables of inputs and expected
 * results. Accepted formulas are compared by value and accepted SQL by the exact text handed back.
 * Refused input is compared by error number, which the helper takes from a lambda making the call.
 * The tests share no state, so a case can be added to a table on its own.
 */
#include "../support/ProgramFolderFixture.h"
#include "../support/ThrownError.h"
#include "formula/FormulaExpr.h"
#include "formula/SqlCondition.h"
#include "platform/RuntimeError.h"

#include <gtest/gtest.h>

namespace {

TEST(FormulaExpression, EvaluatesTheFormulaLanguage)
{
    // Comparisons and True yield -1. Power binds tighter than a leading minus, so -2^2 is -4, and
    // it groups from the left: 2^3^2 is 8^2 = 64. Round takes a tie to the even digit (2.5 gives
    // 2, 3.5 gives 4), yet 2.675 counts as a decimal tie and gives 2.68. The 1/0 in the branch of
    // If that is not taken raises nothing.
    const struct {
        const char* expression;
        double value;
    } cases[] = {
        {"150*2+20", 320},       {"2*-3", -6},           {"-2^2", -4},           {"(-2)^2", 4},
        {"2^-1", 0.5},           {"2^3^2", 64},          {"+5", 5},              {"1+2*3", 7},
        {"7\\2", 3},             {"7 Mod 3", 1},         {"-7 mod 3", -1},       {"10/4", 2.5},
        {"150>20", -1},          {"150<20", 0},          {"3<>3", 0},            {"2<=2", -1},
        {"1=1 And 2>3", 0},      {"1=1 Or 2>3", -1},     {"Not 0", -1},          {"True", -1},
        {"Round(150/7,2)", 21.43}, {"Round(2.5)", 2},    {"Round(3.5)", 4},      {"Round(2.675,2)", 2.68},
        {"round(0.125,2)", 0.12}, {"Abs(-3)", 3},        {"Int(-2.5)", -3},      {"Fix(-2.5)", -2},
        {"Sgn(-4)", -1},         {"Sqr(16)", 4},         {"1.5E3", 1500},        {".5+.5", 1},
        {"If(150>100,1,0)", 1},  {"If(3>2,10,20)", 10},  {"If(1,10,20)", 10},    {"If(0,10,20)", 20},
        {"If(2,10,20)", 10},     {"If(0,1/0,5)", 5},     {"If(1>0,If(0,1,2),3)+1", 3},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(EvaluateFormulaExpression(QString::fromUtf8(c.expression)), c.value) << c.expression;
}

TEST(FormulaExpression, RefusesWhatItDoesNotKnow)
{
    // The numbers separate the causes: 11 is a zero divisor, 1002 malformed or empty text, 500 an
    // unknown name, 450 a wrong argument count, 5 an argument out of range and 6 overflow, whether
    // computed or written as a literal.
    const struct {
        const char* expression;
        long error;
    } cases[] = {
        {"1/0", 11},          {"5 Mod 0", 11},        {"1+", 1002},          {"", 1002},
        {"(1+2", 1002},       {"1 2", 1002},          {"\"a\"", 1002},       {"1;2", 1002},
        {"x+1", 500},         {"CreateObject(1)", 500}, {"Eval(1)", 500},    {"If(2>3,10)", 450},
        {"Round()", 450},     {"Sqr(-1)", 5},         {"10^400", 6},         {"1E400", 6},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorNumber([&] { EvaluateFormulaExpression(QString::fromUtf8(c.expression)); }), c.error)
            << c.expression;
}

TEST(SqlConditionCheck, PassesConditionsOverTheFloatingColumns)
{
    // The result carries one enclosing pair of parentheses. A condition that already has one gets
    // no second, but (STR1='a') or (STR1='b') does get one, because its first parenthesis closes
    // before the end. NUM1--1 is written with a space, since two adjacent minus signs begin an SQL
    // comment.
    const struct {
        const char* condition;
        const char* written;
    } cases[] = {
        {"(STR1='a')", "(STR1='a')"},
        {"Str2='X'", "(Str2='X')"}, {"(STR1='a') or (STR1='b')", "((STR1='a') or (STR1='b'))"},
        {"(rsid=2 and STR1='a')", "(rsid=2 and STR1='a')"},
        {"(substr(STR1,1,2)='01' and NUM1>0)", "(substr(STR1,1,2)='01' and NUM1>0)"},
        {"Num3 in (1,2) or not Str1 like 'a%'", "(Num3 in (1,2) or not Str1 like 'a%')"},
        {"STR1 IS NOT NULL", "(STR1 IS NOT NULL)"},
        {"NUM1--1>0", "(NUM1- -1>0)"},
        {"STR1='it''s'", "(STR1='it''s')"},
        {"BaseRowPos>=12 AND IndexRowPos<>3", "(BaseRowPos>=12 AND IndexRowPos<>3)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckedSqlCondition(QString::fromUtf8(c.condition)), QString::fromUtf8(c.written)) << c.condition;
    // Expressions and text literals come back without added parentheses, and a literal loses its
    // outer blanks.
    EXPECT_EQ(CheckedSqlExpression(QStringLiteral("NUM3*2")), QStringLiteral("NUM3*2"));
    EXPECT_EQ(CheckedSqlText(QStringLiteral(" 'abc' ")), QStringLiteral("'abc'"));
}

TEST(SqlConditionCheck, RefusesAnythingElse)
{
    // Every refusal raises the same error number, whether the cause is a second statement, a
    // comment, a subquery, a column not accepted, an open quote or an incomplete comparison.
    for (const char* hostile : {"1=1; DROP TABLE Cell", "STR1='a' -- x", "STR1='a' /* x */", "(select 1)=1",
                                "UnitID='x'", "STR1=\"a\"", "STR1='a", "", "STR1 IN ('a'", "NUM1 = ", "Num3 not 1",
                                "exists(STR1)", "STR1='a' union select 1"})
        EXPECT_EQ(ErrorNumber([&] { CheckedSqlCondition(QString::fromUtf8(hostile)); }), kErrInvalidCall) << hostile;
    // An expression is narrower than a condition: a comparison or an aggregate is refused here.
    for (const char* bad : {"NUM3>0", "NUM3;", "sum(NUM3)", ""})
        EXPECT_EQ(ErrorNumber([&] { CheckedSqlExpression(QString::fromUtf8(bad)); }), kErrInvalidCall) << bad;
    // The text must be one quoted literal with nothing following it.
    for (const char* bad : {"abc", "'a' or 1=1", "'a'||'b'"})
        EXPECT_EQ(ErrorNumber([&] { CheckedSqlText(QString::fromUtf8(bad)); }), kErrInvalidCall) << bad;
}

}  // namespace
