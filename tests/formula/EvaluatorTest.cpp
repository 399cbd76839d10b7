/*
 * Checks how CCountUtils turns formula text into a number, from plain operators through cell reads
 * and function calls to the lookup of cell definitions, along with the bounded text stack CStack.
 * The tests fill a small store by hand: Define adds a definition and rebuilds the engine's index,
 * Fix and Float add the stored values, and SetSheetid names the sheet that a bare label such as A1
 * belongs to. CalcExpress takes whole expressions, while CalFormula takes a single call and picks
 * the member by its head. Results come back as a double beside a success flag, and errors are
 * expected in the log or the failure list, not in a message box.
 */
#include "EngineFixture.h"
#include "appcore/Globals.h"
#include "formula/CStack.h"

namespace {

// With a capacity of 2, the third Push is refused and changes nothing: b is still on top and the
// depth is still 2. Pop and Peek on an empty stack return false and leave the caller's string
// alone.
TEST(TextStack, LastInFirstOutAndRefusesBeyondItsCapacity)
{
    CStack stack(2);
    QString item = QStringLiteral("untouched");
    EXPECT_FALSE(stack.Pop(item));
    EXPECT_FALSE(stack.Peek(item));
    EXPECT_EQ(item, QStringLiteral("untouched"));
    EXPECT_TRUE(stack.Push(QStringLiteral("a")));
    EXPECT_TRUE(stack.Push(QStringLiteral("b")));
    EXPECT_FALSE(stack.Push(QStringLiteral("c")));
    ASSERT_TRUE(stack.Peek(item));
    EXPECT_EQ(item, QStringLiteral("b"));
    EXPECT_EQ(stack.Depth(), 2u);
    ASSERT_TRUE(stack.Pop(item));
    EXPECT_EQ(item, QStringLiteral("b"));
    ASSERT_TRUE(stack.Pop(item));
    EXPECT_EQ(item, QStringLiteral("a"));
    EXPECT_EQ(stack.Depth(), 0u);
}

struct ExprCase {
    const char* expression;
    // An empty format leaves 15 significant digits; "18.2" rounds to two decimals and "18" to a
    // whole number, so 2/3 becomes 1.
    const char* format;
    // A comparison or a logical operator gives -1 for true and 0 for false.
    double expected;
};

// Adds nothing to the fixture; it gives these tests a suite name of their own, as the other empty
// classes below do.
class Evaluator : public EngineTest {};

// Operators of equal rank work from the left: 10-4-3 is 3, not 9, and 1=1=0 compares the -1 of 1=1
// with 0 and gives 0. Division by zero gives 0 as an ordinary success, and in 1+2#+5 nothing from
// the # on is counted, which leaves 3.
TEST_F(Evaluator, ExpressionsFollowPrecedenceTruthValuesAndNumberFormats)
{
    const ExprCase cases[] = {
        {"1+2*3", "", 7},
        {"(1+2)*3", "", 9},
        {"10-4-3", "", 3},
        {"1-2-3", "", -4},
        {"8/2/2", "", 2},
        {"1/0", "", 0},
        {"2>1 AND 3>2", "", -1},
        {"2>1 and 1>2", "", 0},
        {"1 OR 0", "", -1},
        {"0 or 0", "", 0},
        {"1=1=0", "", 0},
        {"2<>3", "", -1},
        {"3>=3", "", -1},
        {"2<=1", "", 0},
        {"1+1>1 AND 2*2=4", "", -1},
        {"'abc'='abc'", "", -1},
        {"'abc'='ABC'", "", 0},
        {"'abc'<>'abd'", "", -1},
        {"'12'", "", 12},
        {" 12 ", "", 12},
        {"1E3+1", "", 1001},
        {"1+2#+5", "", 3},
        {"10/3", "18.2", 3.33},
        {"10/3", "", 3.33333333333333},
        {"2/3", "18", 1},
        // AND and OR are words: inside quoted texts and names they stay as written.
        {"'Order'='Order'", "", -1},
        {"'black and white'='black and white'", "", -1},
        {"'or'='or'", "", -1},
    };
    for (const ExprCase& c : cases) {
        // Starts as false, because the engine may leave the flag untouched; a true afterwards must
        // have been set by the call.
        bool success = false;
        // EXPECT_DOUBLE_EQ allows four units in the last place. The unrounded 10/3 lies more than
        // seven away from 3.33333333333333, so the rounding to 15 digits is really tested.
        EXPECT_DOUBLE_EQ(engine.CalcExpress(QString::fromUtf8(c.expression), QString::fromUtf8(c.format), success),
                         c.expected)
            << c.expression;
        EXPECT_TRUE(success) << c.expression;
    }
    EXPECT_TRUE(messages.boxes.empty());
}

// A leading sign counts as an operator without its left operand, so -5 gives 0 here. The result
// and the flag together do not tell such a formula from a true zero when the caller passes in
// true.
TEST_F(Evaluator, AMissingOperandOrOperatorGivesZeroAndLeavesSuccessAsTheCallerSetIt)
{
    for (const char* malformed : {"-5", "2*-3", "(1+2", "1+2)", "+"}) {
        // Both starting values are needed: with one alone, "left as it was" would look the same as
        // "set to that value".
        for (bool given : {true, false}) {
            bool success = given;
            EXPECT_EQ(engine.CalcExpress(QString::fromUtf8(malformed), QString(), success), 0) << malformed;
            EXPECT_EQ(success, given) << malformed;
        }
    }
    EXPECT_TRUE(ErrorLogText().isEmpty());
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(Evaluator, ErrorsGiveZeroWithSuccessFalseAndAreLoggedWithoutABox)
{
    bool success = true;
    EXPECT_EQ(engine.CalcExpress(QStringLiteral("USum(A1:A3"), QString(), success), 0);
    EXPECT_FALSE(success);
    EXPECT_TRUE(gErrMsg.startsWith(QStringLiteral("[CalExpress]:"))) << gErrMsg.toStdString();

    success = true;
    // A quoted text by itself must convert to a number: '12' gives 12 in the table above, while
    // 'abc' is an error.
    EXPECT_EQ(engine.CalcExpress(QStringLiteral("'abc'"), QString(), success), 0);
    EXPECT_FALSE(success);

    // A step that fails (an ordered comparison of texts, a text in arithmetic) fails the whole
    // evaluation, so no figure computed around it is stored.
    for (const char* failing : {"'abc'>'abd'", "1+'A'", "2*('A'+1)"}) {
        // Set back to true for each formula, since the call before it has left the flag false and
        // would hide a failure that went unreported.
        success = true;
        EXPECT_EQ(engine.CalcExpress(QString::fromUtf8(failing), QString(), success), 0) << failing;
        EXPECT_FALSE(success) << failing;
    }
    EXPECT_TRUE(ErrorLogText().contains(QStringLiteral("[Calc]:13-"))) << ErrorLogText().toStdString();
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(Evaluator, LongExpressionsHaveNoLengthLimit)
{
    // The first 1 and 12,000 additions of 1 make 12001.
    QString sum = QStringLiteral("1");
    for (int i = 0; i < 12000; ++i) sum += QStringLiteral("+1");
    bool success = false;
    EXPECT_EQ(engine.CalcExpress(sum, QString(), success), 12001);
    EXPECT_TRUE(success);
}

TEST_F(Evaluator, CellsReadTheirStoredValuesAndTextCellsCountAsZero)
{
    Define(1, "A1");
    Define(1, "A2", "S");
    Define(1, "A3");
    Define(2, "C12", "N", "Y");
    Define(2, "A12", "S", "Y");
    Fix(1, "A1", 4);
    Fix(1, "A2", 0, QStringLiteral("abc"));
    // The number list runs by column, so two empty entries for A and B put 5 in column C; the text
    // goes to column A. Both rows share template row 12 and differ in their index, 1 and 2.
    Float(2, 12, 1, {QStringLiteral("x")}, {QVariant(), QVariant(), 5.0});
    Float(2, 12, 2, {QStringLiteral("y")}, {QVariant(), QVariant(), 10.0});
    engine.SetSheetid(1);

    EXPECT_EQ(Eval(QStringLiteral("A1")), 4);
    EXPECT_EQ(Eval(QStringLiteral("(a1)")), 4);
    // 4*2 plus 4 is 12; a bare label is taken from the sheet set above, and the prefix sheet1!
    // names the same one.
    EXPECT_EQ(Eval(QStringLiteral("A1*2+sheet1!A1")), 12);
    EXPECT_EQ(Eval(QStringLiteral("A2")), 0);
    // The same text cell that counts as 0 by itself is compared by its text here.
    EXPECT_EQ(Eval(QStringLiteral("A2='abc'")), -1);
    EXPECT_EQ(Eval(QStringLiteral("A3")), 0);  // no record
    EXPECT_EQ(Eval(QStringLiteral("2!C12")), 10);  // a group's last row
    EXPECT_EQ(Eval(QStringLiteral("2!A12='y'")), -1);
    EXPECT_TRUE(messages.boxes.empty());
}

// Operators and commas inside a call belong to its arguments: UIF(A1>0,A2*2) is 4 as a whole, and
// 4 minus the 3.5 of A3 gives 0.5. A blank before the opening parenthesis is accepted.
TEST_F(Evaluator, FunctionCallsAreOneOperandUpToTheirClosingParenthesis)
{
    Define(1, "A1");
    Define(1, "A2");
    Define(1, "A3");
    Fix(1, "A1", 1);
    Fix(1, "A2", 2);
    Fix(1, "A3", 3.5);
    engine.SetSheetid(1);

    EXPECT_EQ(Eval(QStringLiteral("USum(A1:A3)+1")), 7.5);
    EXPECT_EQ(Eval(QStringLiteral("2*usum (A1:A2)")), 6);
    EXPECT_EQ(Eval(QStringLiteral("UIF(A1>0,A2*2)-(A3)")), 0.5);
    // GetVal is not served by the engine and counts as 0, so just the 1 remains. Eval drops the
    // success flag, so this shows the value alone.
    EXPECT_EQ(Eval(QStringLiteral("GetVal(A1)+1")), 1);
}

TEST_F(Evaluator, TheCheckRefusesTheInternalOperatorCodes)
{
    EXPECT_TRUE(engine.CheckExp(QStringLiteral("A1+B1>=2 AND C1<>0")));
    // Each refused text holds one of the characters ^ | ~ ] [, whereas written operators such as
    // >= and <> pass.
    for (const char* code : {"A1^2", "a|b", "1~2", "x]y", "x[y"}) EXPECT_FALSE(engine.CheckExp(QString::fromUtf8(code))) << code;
}

class Dispatch : public EngineTest {};

TEST_F(Dispatch, HeadsAreMatchedWithoutRegardToCaseAndServedByTheirMembers)
{
    Define(1, "A1");
    Define(1, "A2");
    Define(1, "A3");
    Fix(1, "A1", 1);
    Fix(1, "A2", 2);
    Fix(1, "A3", 2.345);
    engine.SetSheetid(1);

    // 1 + 2 + 2.345 is 5.345; the next call reaches the same sum under a different head, with
    // blanks around it.
    EXPECT_EQ(Call(QStringLiteral("usum(A1:A3)")), 5.345);
    EXPECT_EQ(Call(QStringLiteral(" Sum (A1:A3)")), 5.345);
    EXPECT_EQ(Call(QStringLiteral("GetCellValue(A3)"), QStringLiteral("18.2")), 2.35);
    EXPECT_EQ(Call(QStringLiteral("GetCellValue(A3)")), 2.345);

    bool success = true;
    EXPECT_EQ(engine.CalFormula(QStringLiteral("   "), QString(), success), 0);
    EXPECT_FALSE(success);
    for (const char* notServed : {"GetVal(A1)", "UCountIFCollect(A1)", "Foo(A1)"}) {
        success = false;
        EXPECT_EQ(engine.CalFormula(QString::fromUtf8(notServed), QString(), success), 0) << notServed;
        EXPECT_FALSE(success) << notServed;
    }

    // IsUFormula is stricter than CalFormula: it minds letter case and leading blanks, so a
    // formula it denies may still be evaluated. IsExpFormula ignores case.
    EXPECT_TRUE(engine.IsUFormula(QStringLiteral("USum(A1)")));
    EXPECT_FALSE(engine.IsUFormula(QStringLiteral("uSum(A1)")));
    EXPECT_FALSE(engine.IsUFormula(QStringLiteral(" USum(A1)")));
    EXPECT_TRUE(engine.IsExpFormula(QStringLiteral("getcellvalue(B3)")));
    EXPECT_FALSE(engine.IsExpFormula(QStringLiteral("USum(B3)")));
    EXPECT_TRUE(messages.boxes.empty());
}

// The two main lists exist from the start, so callers can append without a null check; the two
// lists with the suffix S are null until set.
TEST_F(Dispatch, AFreshEngineHoldsEmptyListsOnSheetZero)
{
    CCountUtils fresh;
    ASSERT_NE(fresh.UnitFixData(), nullptr);
    ASSERT_NE(fresh.UnitFloatData(), nullptr);
    EXPECT_TRUE(fresh.UnitFixData()->empty());
    EXPECT_EQ(fresh.UnitFixDataS(), nullptr);
    EXPECT_EQ(fresh.UnitFloatDataS(), nullptr);
    EXPECT_EQ(fresh.sheetid(), 0);
    EXPECT_FALSE(fresh.CellAValue().HasElements());

    // A list handed in is shared, not copied.
    auto mine = std::make_shared<FixList>();
    fresh.SetUnitFixData(mine);
    // Appending after the hand-over is the point: the engine sees the new record only if it holds
    // the same list.
    mine->push_back(std::make_shared<CFixReportData>());
    EXPECT_EQ(fresh.UnitFixData()->size(), 1u);
}

}  // namespace

namespace {

class CellDefinitions : public EngineTest {};

TEST_F(CellDefinitions, FoundThroughTheIndexOrBySheetAndLabelAndStrangeLabelsAreRefused)
{
    Define(1, "B5");
    const CellIndexArray indexed = engine.CellAValue();
    Define(1, "C5");  // the index above does not hold it
    // Define has just rebuilt the index with C5 in it, so the earlier copy is put back. C5 can
    // then be found only by its sheet and label.
    engine.SetCellAValue(indexed);

    const auto b5 = engine.GetCellCollect(indexed, QStringLiteral("sheet1!b5"));
    ASSERT_NE(b5, nullptr);
    EXPECT_EQ(b5->cell().toString(), QStringLiteral("B5"));
    const auto c5 = engine.GetCellCollect(indexed, QStringLiteral("1!C5"));
    ASSERT_NE(c5, nullptr);
    EXPECT_EQ(c5->cell().toString(), QStringLiteral("C5"));
    EXPECT_EQ(engine.GetCellCollect(indexed, QStringLiteral("2!C5")), nullptr);
    EXPECT_TRUE(messages.boxes.empty());

    EXPECT_EQ(engine.GetCellCollect(indexed, QStringLiteral("B99")), nullptr);
    EXPECT_EQ(engine.GetCellCollect(indexed, QStringLiteral("ABC1")), nullptr);
    EXPECT_EQ(engine.GetCellCollect(indexed, QStringLiteral("B1.5")), nullptr);
    QStringList texts;
    // Keeps the part before the first hyphen, the member and the error number, so the wording of
    // the description does not matter. The list must match exactly, so the miss on 2!C5 may not
    // add an entry.
    for (const QString& words : engine.TakeFailures()) texts << words.section(QLatin1Char('-'), 0, 0);
    EXPECT_EQ(texts, (QStringList{"[GetCellCollect]:9", "[GetCellCollect]:13", "[GetCellCollect]:13"}));
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(CellDefinitions, ARangeWalkEndsAtItsLastCellWhateverTheOrder)
{
    Define(1, "B5");
    Define(1, "B6");
    Fix(1, "B5", 1);
    Fix(1, "B6", 2);
    engine.SetSheetid(1);
    // Written backwards, the range yields the 2 of B6 and does not go on to B5; in the right order
    // the sum is 1 + 2 = 3.
    EXPECT_EQ(Call(QStringLiteral("SUM(B6:B5)")), 2);
    EXPECT_EQ(Call(QStringLiteral("SUM(B5:sheet1!B6)")), 3);
    // The expected figure equals (1*1 + 2*2) / (1 + 2) = 5/3 at 15 significant digits.
    EXPECT_EQ(Call(QStringLiteral("USumAvg(B5&B6 ,B5&B6)")), 1.66666666666667);
}

}  // namespace
