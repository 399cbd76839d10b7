/*
 * Runs aggregate formulas through the calculation engine and compares the results with numbers
 * worked out by hand. The fixtures put cell definitions and fixed or floating records into memory
 * and make sheet 1 current; ExpectCalls then evaluates a table of formulas. The U formulas work on
 * one unit's records, the group ones pick rows by a key, and the C formulas go over a list of
 * units. Since a failed formula also gives 0, several tests read the collected failures after the
 * values, to tell a real zero from an error.
 */
#include "EngineFixture.h"
#include "db/Entity.h"

namespace {

// Sheet 1 holds fixed cells: the condition A1 (1) and A2 (-1), B5:B9 = 1..5, C5:C9 = 10..50,
// D5:D9 = 2 and E5 defined without a record. Sheet 2 is floating: the group of template row 12
// holds three rows with key texts A, B, A in STR1, key numbers 3, 1, 3 in NUM1, weights 2, 4, 3
// in NUM2 and values 5, 7, 10 in NUM3.
class RowAggregates : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // E5 is defined but gets no record, which separates a missing value from an unknown cell:
        // SUM(E5) gives 0, while GetCellValue(E5) reports an error.
        for (const char* label : {"A1", "A2", "E5"}) Define(1, label);
        for (int row = 5; row <= 9; ++row) {
            for (const char* col : {"B", "C", "D"}) {
                const QByteArray label = QByteArray(col) + QByteArray::number(row);
                Define(1, label.constData());
                Fix(1, label.constData(), col[0] == 'B' ? row - 4 : col[0] == 'C' ? (row - 4) * 10 : 2);
            }
        }
        Fix(1, "A1", 1);
        Fix(1, "A2", -1);
        for (const char* label : {"A12", "B12", "C12", "D12"}) Define(2, label, "N", "Y");
        Float(2, 12, 1, {QStringLiteral("A")}, {3.0, 2.0, 5.0});
        Float(2, 12, 2, {QStringLiteral("B")}, {1.0, 4.0, 7.0});
        Float(2, 12, 3, {QStringLiteral("A")}, {3.0, 3.0, 10.0});
        // A row of another group, with values large enough to show up at once if a sum over group
        // 12 took it in.
        Float(2, 13, 1, {QStringLiteral("A")}, {3.0, 100.0, 100.0});
        engine.SetSheetid(1);
    }
};

struct CallCase {
    const char* formula;
    double expected;
};

// EXPECT_DOUBLE_EQ allows four units in the last place, less than the distance between
// 36.6666666666667 and the exact quotient 110/3. The averages must therefore come back rounded to
// 15 significant digits for these cases to hold.
void ExpectCalls(CCountUtils& engine, std::initializer_list<CallCase> cases)
{
    for (const CallCase& c : cases) {
        bool success = false;
        EXPECT_DOUBLE_EQ(engine.CalFormula(QString::fromUtf8(c.formula), QString(), success), c.expected) << c.formula;
        EXPECT_TRUE(success) << c.formula;
    }
}

TEST_F(RowAggregates, SumsCountsConditionsAndAveragesOfOneUnit)
{
    // SUM(B5:D5) walks the row, 1 + 10 + 2 = 13, but B5:C6 shares neither row nor column and only
    // its start counts, giving 1. On the floating sheet a cell stands for its whole group: C12
    // sums 5 + 7 + 10 = 22 and counts 3, while GetCellValue takes the first row's 5. An empty
    // condition counts as met. Weights from group 12 find no partner in group 13, hence the last
    // 0.
    ExpectCalls(engine, {
        {"USUM(B5:B9)", 15},
        {"SUM(B5:D5)", 13},
        {"SUM(B5:C6)", 1},
        {"SUM(B5)", 1},
        {"Sum(B5: B7 )", 6},
        {"SUM(E5)", 0},
        {"SUM(sheet2!C12)", 22},
        {"UCountIF(,sheet2!C12)", 3},
        {"UCountIF(,B5)", 1},
        {"UCountIF(A2>0,B5)", 0},
        {"UIF(A1>0,B5*2)", 2},
        {"UIF(A2>0,B5*2)", 0},
        {"USumIF(A1>0,SUM(B5:B9))", 15},
        {"USumIF( A2>0,SUM(B5:B9))", 0},
        {"GetCellValue(B7)", 3},
        {"GetCellValue(sheet2!C12)", 5},
        // (1×10 + 2×20 + 3×30 + 4×40 + 5×50) / 15
        {"USumAvg(B5&B9,C5&C9)", 36.6666666666667},
        {"USumAvgIF(A1>0,SumAvg(B5&B9,C5&C9))", 36.6666666666667},
        {"USumAvgIF(A2>0,SumAvg(B5&B9,C5&C9))", 0},
        // (10×2 + … + 50×2) / 15
        {"USumAvg2(B5&B9,C5&C9,D5&D9)", 20},
        {"USumAvg2IF(A1>0,SumAvg2(B5&B9,C5&C9,D5&D9))", 20},
        // The rows of group 12 pair their own columns: (2×5 + 4×7 + 3×10) / 9.
        {"USumAvg(sheet2!B12&B12,C12&C12)", 7.55555555555556},
        {"USumAvg(sheet2!B12&B12,C13&C13)", 0},
    });
    EXPECT_EQ(engine.TakeFailures(), QStringList());
    EXPECT_TRUE(messages.boxes.empty()) << messages.Texts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(RowAggregates, AveragesLeaveAbsentValuesOutAndAZeroDivisorGivesZero)
{
    engine.UnitFixData()->clear();
    Fix(1, "B5", 2);
    Fix(1, "C5", 5);
    Fix(1, "B6", kUnsetDouble);
    Fix(1, "C6", 100);
    Fix(1, "B7", 3);
    Fix(1, "C7", 10);
    Fix(1, "D5", 4);
    Fix(1, "D6", 6);
    Fix(1, "D7", double(kUnsetInt32));
    // An absent weight drops its whole row from USumAvg: (2×5 + 3×10) / (2 + 3) = 8, with C6 = 100
    // left out. In USumAvg2 the first range is the divisor, so D7, absent as well, adds nothing to
    // 4 + 6 while the product of row 7 still counts. E5 to E7 have no records, and the zero
    // divisor gives 0 with success.
    ExpectCalls(engine, {
        {"USumAvg(B5&B7,C5&C7)", 8},
        // The factor pair of row 6 is absent, its divisor still counts: (10 + 30) / 10.
        {"USumAvg2(D5&D7,B5&B7,C5&C7)", 4},
        {"USumAvg(E5&E7,C5&C7)", 0},
    });
}

TEST_F(RowAggregates, ErrorsAreHandedBackUnderTheMembersNameAndGiveZero)
{
    struct ErrorCase {
        const char* formula;
        const char* tag;
    };
    // The tag is the member's name, which may lack the leading U of the formula: UCountIF reports
    // as CountIF, UIF as itself.
    for (const ErrorCase& c : {ErrorCase{"GetCellValue(E5)", "[GetCellValueFormCollect]:"},
                               ErrorCase{"UCountIF(A1>0)", "[CountIF]:"},
                               ErrorCase{"USUM(Z99)", "[Sum]:"},
                               // A full-width letter, as an input method types it, is no column:
                               // the walk towards it would never end.
                               ErrorCase{"USUM(B5:Ｚ5)", "[Sum]:"},
                               ErrorCase{"UIF(A1>0", "[UIF]:"}}) {
        bool success = false;
        EXPECT_EQ(engine.CalFormula(QString::fromUtf8(c.formula), QString(), success), 0) << c.formula;
        const QStringList failures = engine.TakeFailures();
        ASSERT_FALSE(failures.empty()) << c.formula;
        EXPECT_TRUE(failures.back().startsWith(QString::fromUtf8(c.tag))) << failures.back().toStdString();
    }
    EXPECT_TRUE(messages.boxes.empty()) << messages.Texts().join(QLatin1Char('\n')).toStdString();
}

class GroupAggregates : public RowAggregates {};

TEST_F(GroupAggregates, RowsOfAGroupAreSelectedByTheirKeyColumn)
{
    // Key 'A' and key 3 pick the same two rows, with values 5 and 10. For fixed cells the key is
    // compared in each row of the range: with key 2 only row 6 of B5 to B7 matches, so the
    // weighted average is 20×2 / 20 = 2.
    ExpectCalls(engine, {
        {"UCountGroupIF(,sheet2!A12,'A')", 2},
        {"UCountGroupIF(,sheet2!A12,'C')", 0},
        {"UCountGroupIF(A2>0,sheet2!A12,'A')", 0},
        {"USumGroupIF(,sheet2!A12,3,C12)", 15},
        {"USumGroupIF(,sheet2!A12,'A',C12)", 15},
        // Taken as written: a blank followed by A.
        {"USumGroupIF(,sheet2!A12, 'A',C12)", 0},
        // (2×5 + 3×10) / (2 + 3); this member trims the key value.
        {"USumGroupAvgIF(,sheet2!A12&A12, 'A',B12&B12,C12&C12)", 8},
        {"USumGroupAvg2IF(,sheet2!A12,'A',B12,B12,C12)", 8},
        // Matching products 10 + 30 of all products 10 + 28 + 30, in percent.
        {"USumGroupScalIF(,sheet2!A12,'A',B12,C12)", 4000.0 / 68},
        // Fixed cells: the key cell's own value decides.
        {"UCountGroupIF(,B5,1)", 1},
        {"UCountGroupIF(,B5,2)", 0},
        {"USumGroupIF(,B6,2,C6)", 20},
        {"USumGroupAvgIF(,B5&B7,2,C5&C7,D5&D7)", 2},
    });
    EXPECT_EQ(engine.TakeFailures(), QStringList());
    EXPECT_TRUE(messages.boxes.empty()) << messages.Texts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(GroupAggregates, KeyRangesWalkRowsOrColumnsAndOnlyTheStartWhenNeither)
{
    engine.UnitFloatData()->clear();
    for (int row : {5, 6, 7}) {
        for (const char* col : {"A", "B", "C"}) {
            const QByteArray label = QByteArray(col) + QByteArray::number(row);
            Define(3, label.constData(), "N", "Y");
        }
        // Key 1, weight 1, value = the row number.
        Float(3, row, 1, {}, {1.0, 1.0, double(row)});
    }
    // A5&A7 walks down three groups of one row and weight 1: (5 + 6 + 7) / 3 = 6. A5&B7 is neither
    // one row nor one column, so only row 5 is read and the result is 5.
    ExpectCalls(engine, {
        {"USumGroupAvgIF(,sheet3!A5&A7,1,B5&B7,C5&C7)", 6},
        {"USumGroupAvgIF(,sheet3!A5&B7,1,B5&B7,C5&C7)", 5},
        {"UCountGroupIF(,sheet3!A6,1)", 1},
    });
}

TEST_F(GroupAggregates, TooFewPiecesGiveZeroAndTheirWords)
{
    EXPECT_EQ(Call(QStringLiteral("USumGroupAvgIF(,sheet2!A12,'A')")), 0);
    const QStringList failures = engine.TakeFailures();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith(QStringLiteral("[SumGroupAvgIF]:9-"))) << failures[0].toStdString();
    EXPECT_TRUE(messages.boxes.empty());
}

// Three units under a summary: fixed B5 = 10, absent, 5; weights C5, values D5; factor A1.
class CollectionAggregates : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        for (const char* label : {"A1", "B5", "B6", "C5", "D5", "E5"}) Define(1, label);
        Define(2, "C12", "N", "Y");
        engine.SetSheetid(1);
        // The engine shares these lists with the test: units added later are seen by the formulas
        // without setting the lists again.
        fixed = std::make_shared<FixLists>();
        floating = std::make_shared<FloatLists>();
        engine.SetUnitFixDataS(fixed);
        engine.SetUnitFloatDataS(floating);
    }
    FixListPtr Unit(std::initializer_list<std::pair<const char*, double>> values)
    {
        auto unit = std::make_shared<FixList>();
        for (const auto& [label, value] : values) unit->push_back(FixRecord(1, label, value));
        fixed->push_back(unit);
        return unit;
    }
    FixListsPtr fixed;
    FloatListsPtr floating;
};

TEST_F(CollectionAggregates, SumsAndAveragesOverEveryUnit)
{
    Unit({{"B5", 10}, {"B6", 1}, {"C5", 2}, {"D5", 5}, {"E5", 4}, {"A1", 0.5}});
    Unit({{"B5", kUnsetDouble}, {"B6", 2}, {"C5", 3}, {"D5", 10}, {"E5", 6}, {"A1", 0.1}});
    Unit({{"B5", 5}});
    // Group 12 holds c and 10c in each unit, so CSum(sheet2!C12) is 1 + 10 + 2 + 20 = 33; the 1000
    // of group 13 must stay out.
    for (double c : {1.0, 2.0}) {
        auto unit = std::make_shared<FloatList>();
        unit->push_back(FloatRow(2, 12, 1, {}, {QVariant(), QVariant(), c}));
        unit->push_back(FloatRow(2, 12, 2, {}, {QVariant(), QVariant(), c * 10}));
        unit->push_back(FloatRow(2, 13, 1, {}, {QVariant(), QVariant(), 1000.0}));
        floating->push_back(unit);
    }
    // An absent value or a unit without the cell adds nothing: CSum(B5) is 10 + 5. The undefined
    // Z9 gives 0 without a failure, where USUM(Z99) reports one. CSumAvg2 divides by its first
    // range: (2×5 + 3×10) / (4 + 6) = 4.
    ExpectCalls(engine, {
        {"CSum(B5)", 15},
        {"CSum(B5:B6)", 18},
        {"CSum(sheet2!C12)", 33},
        {"CSum(Z9)", 0},
        // (2×5 + 3×10) / (2 + 3) over the first two units; the third has neither.
        {"CSumAvg(C5&C5,D5&D5)", 8},
        {"CSumAvg2(E5&E5,C5&C5,D5&D5)", 4},
        // (0.5×10 + 0.1×30) / 40
        {"CSumScal(C5:C5,D5:D5,A1)", 0.2},
    });
    EXPECT_EQ(engine.TakeFailures(), QStringList());
    EXPECT_TRUE(messages.boxes.empty()) << messages.Texts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(CollectionAggregates, NoUnitsGiveZeroAndAMissingFactorListCountsAsFactorZero)
{
    ExpectCalls(engine, {{"CSum(B5)", 0}, {"CSumAvg(C5&C5,D5&D5)", 0}, {"CSumScal(C5,D5,A1)", 0}});

    Unit({{"C5", 2}, {"D5", 5}, {"A1", kUnsetDouble}});
    Unit({{"C5", 3}, {"D5", 10}, {"A1", 0.1}});
    // The first unit's factor is absent: its products count in the divisor only.
    ExpectCalls(engine, {{"CSumScal(C5,D5,A1)", 3.0 / 40}});

    // A factor on the floating sheet, whose units list has one unit only for two range units.
    Define(2, "B3", "N", "Y");
    // A null entry for a unit is accepted and makes its factor 0, with no failure. The list still
    // needs an entry for each unit in the range: after clear() it is shorter than the two fixed
    // units, and the same formula reports an error.
    floating->push_back(nullptr);
    floating->push_back(nullptr);
    ExpectCalls(engine, {{"CSumScal(C5,D5,sheet2!B3)", 0}});
    EXPECT_EQ(engine.TakeFailures(), QStringList());
    EXPECT_TRUE(messages.boxes.empty());
    floating->clear();
    EXPECT_EQ(Call(QStringLiteral("CSumScal(C5,D5,sheet2!B3)")), 0);
    const QStringList failures = engine.TakeFailures();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith(QStringLiteral("[CSumScal]:9-")));
    EXPECT_TRUE(messages.boxes.empty());
}

}  // namespace
