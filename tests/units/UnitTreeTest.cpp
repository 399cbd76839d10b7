#include "UnitsFixture.h"
#include "appcore/Globals.h"
#include "units/UnitTree.h"

namespace {

const QString kUnitInfoError = QStringLiteral("取单位信息出错");

QStringList CodesOf(const SubUnitArray& units)
{
    QStringList codes;
    for (const auto& row : units) codes << row[0];
    return codes;
}

QStringList CodesOf(const RefArray<CNewUnit>& cache)
{
    QStringList codes;
    for (int i = cache.LBound(); i <= cache.UBound(); ++i) codes << cache[i]->UnitID().toString();
    return codes;
}

// An array that a look-up must leave alone.
const SubUnitArray kUntouched{{QStringLiteral("earlier"), QStringLiteral("result")}};

class UnitTreeTest : public UnitsTest {
protected:
    // The current unit without its level: these tests load gUnits themselves where they need it.
    static void MakeCurrent(const QString& code) { DemoDatabaseTest::MakeCurrent(code, false); }
};

TEST_F(UnitTreeTest, GetSubUnitFindsTheReportingUnitsAtOrBelowTheListedUnits)
{
    AddUnit(QStringLiteral("110161"), QStringLiteral("1"), 1, QStringLiteral("1101"));  // a summary unit with no unit below
    const QStringList all{"110100", "110110", "110120", "110130", "11014110", "11014120"};
    struct Case {
        QString list;
        qint16 depth;
        QString kind;
        QStringList codes;  // empty: the array stays as it was
    } cases[] = {
        {"110100", 99, "0", {"110100"}},
        {"1101", 99, "0", all},
        {"110141", 99, "0", {"11014110", "11014120"}},
        {"1101", 1, "0", {"110100", "110110", "110120", "110130"}},
        {"1101|1101", 99, "0", all},
        {"11014120|1101", 99, "0", {"11014120", "110100", "110110", "110120", "110130", "11014110"}},
        {" 110130 | |110100||", 99, "0", {"110130", "110100"}},
        {"1101", 99, "1", {"1101", "110141", "110161"}},
        {"110161", 99, "0", {}},
        {"", 99, "0", {}},
        {"110100", 99, "1", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list.toStdString() + " depth " + std::to_string(c.depth) + " kind " + c.kind.toStdString());
        SubUnitArray units = kUntouched;
        ASSERT_TRUE(GetSubUnit(units, c.list, c.depth, c.kind));
        EXPECT_EQ(CodesOf(units), c.codes.isEmpty() ? CodesOf(kUntouched) : c.codes);
    }
    SubUnitArray units;
    ASSERT_TRUE(GetSubUnit(units, QStringLiteral("110141"), 99, QStringLiteral("0")));
    EXPECT_EQ(units[1][1], "江北省特殊教育学校");
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(UnitTreeTest, GetSubUnitWithAnUnknownCodeFailsAsAWhole)
{
    for (const QString list : {"999", "110100|999", "110150"}) {
        SCOPED_TRACE(list.toStdString());
        messages.Clear();
        SubUnitArray units = kUntouched;
        EXPECT_FALSE(GetSubUnit(units, list, 99, QStringLiteral("0")));
        EXPECT_EQ(CodesOf(units), CodesOf(kUntouched));
        EXPECT_EQ(messages.Texts(), QStringList({kUnitInfoError}));
        EXPECT_TRUE(gErrMsg.startsWith("[GetSubUnit]:91-")) << gErrMsg.toStdString();
    }
}

// searchFather asks the table for each parent; UnitParents reads it once and answers alike.
TEST_F(UnitTreeTest, SearchFatherGivesTheAncestorChain)
{
    AddUnit(QStringLiteral("77"), QStringLiteral("0"), 3, QStringLiteral("7"));  // its parent is not in the table
    AddUnit(QStringLiteral("Ab1"), QStringLiteral("1"), 3, QStringLiteral("110100"));
    AddUnit(QStringLiteral("ab10"), QStringLiteral("0"), 4, QStringLiteral("AB1"));  // the parent in other letters
    UnitParents parents;
    QString error;
    ASSERT_TRUE(parents.Read(error)) << error.toStdString();
    struct Case {
        QString code, chain;
        bool held;
    } cases[] = {
        {"11014110", "110141,1101,", true},
        {"110100", "1101,", true},
        {"1101", "", true},
        {"999", "", false},
        {"77", "7,", true},
        {"AB10", "AB1,110100,1101,", true},
    };
    for (const Case& c : cases) {
        AncestorChain chain;
        searchFather(c.code, chain);
        EXPECT_EQ(chain, c.chain) << c.code.toStdString();
        EXPECT_EQ(parents.Chain(c.code), c.chain) << c.code.toStdString();
        EXPECT_EQ(parents.Has(c.code), c.held) << c.code.toStdString();
    }
    AncestorChain chain = QStringLiteral("x,");
    searchFather(QStringLiteral("110141"), chain);
    EXPECT_EQ(chain, "x,1101,");
    EXPECT_TRUE(messages.boxes.empty());
}

// A FATHERID cycle in the stored data: the downward look-ups walk each unit once, the upward one
// finds no chain to a top unit.
TEST_F(UnitTreeTest, CyclesInTheTreeEndTheLookUps)
{
    Exec(QStringLiteral("UPDATE TBLUNIT SET FATHERID='110141' WHERE UNITID='1101'"));
    AddUnit(QStringLiteral("881"), QStringLiteral("1"), 0, QStringLiteral("881"));  // its own parent
    AddUnit(QStringLiteral("88110"), QStringLiteral("0"), 1, QStringLiteral("881"));

    SubUnitArray units;
    ASSERT_TRUE(GetSubUnit(units, QStringLiteral("1101"), 99, QStringLiteral("0")));
    EXPECT_EQ(CodesOf(units), QStringList({"110100", "110110", "110120", "110130", "11014110", "11014120"}));
    ASSERT_TRUE(GetSubUnit(units, QStringLiteral("881"), 99, QStringLiteral("0")));
    EXPECT_EQ(CodesOf(units), QStringList({"88110"}));
    CNewUnitDao::List summaries;
    ASSERT_TRUE(InitUnitInfosByGrade2(GetUnitInfoFromDB(QStringLiteral("110141"), true), 99, summaries, QStringLiteral("1")));
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0]->UnitID().toString(), "1101");

    UnitParents parents;
    QString error;
    ASSERT_TRUE(parents.Read(error)) << error.toStdString();
    for (const QString code : {"11014110", "110141", "88110", "881"}) {
        AncestorChain chain = QStringLiteral("x,");
        searchFather(code, chain);
        EXPECT_EQ(chain, "x,") << code.toStdString();
        EXPECT_EQ(parents.Chain(code), "") << code.toStdString();
    }
    EXPECT_TRUE(messages.boxes.empty());
}

// On a server the walk up reads the whole chain with one query: it answers as the walk level by
// level, a missing parent and a loop of parent links included.
TEST_F(UnitTreeTest, OnAServerTheWalkUpGivesTheSameChain)
{
    CreateDatabase(QStringLiteral("Quorvel"), {}, kDBTypePostgreSql);
    if (IsSkipped()) return;
    LoadDemoDatabase();
    FillUnitsFromInventory();
    AddUnit(QStringLiteral("77"), QStringLiteral("0"), 3, QStringLiteral("7"));
    const auto chainOf = [](const QString& code) {
        AncestorChain chain = QStringLiteral("x,");
        searchFather(code, chain);
        return chain;
    };
    const std::pair<const char*, const char*> chains[] = {
        {"11014110", "x,110141,1101,"}, {"110100", "x,1101,"}, {"1101", "x,"}, {"999", "x,"}, {"77", "x,7,"}};
    for (const auto& [code, chain] : chains) EXPECT_EQ(chainOf(QString::fromLatin1(code)), chain) << code;
    Exec(QStringLiteral("UPDATE TBLUNIT SET FATHERID='110141' WHERE UNITID='1101'"));
    for (const QString code : {"11014110", "110141"}) EXPECT_EQ(chainOf(code), "x,") << code.toStdString();
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(UnitTreeTest, UnitCacheHoldsTheCurrentUnitAndItsChildrenAsSharedObjects)
{
    MakeCurrent(QStringLiteral("1101"));
    ASSERT_TRUE(InitUnitInfo());
    EXPECT_EQ(CodesOf(gUnits), QStringList({"1101", "110100", "110110", "110120", "110130", "110141"}));
    EXPECT_EQ(gUnits[1], gCurUnit.Ref());

    const auto cached = GetUnitInfo(QStringLiteral("110141"), true);
    EXPECT_EQ(cached, gUnits[6]);
    cached->SetUnitName(QStringLiteral("改名"));
    EXPECT_EQ(gUnits[6]->UnitName().toString(), "改名");
    GetUnitInfo(QStringLiteral("1101"), true)->SetUnitFlag(1);
    EXPECT_EQ(gCurUnit->UnitFlag(), 1);

    const auto read = GetUnitInfo(QStringLiteral("11014110"), true);  // not cached: read afresh
    EXPECT_EQ(read->UnitName().toString(), "江北省实验中学");
    EXPECT_NE(read, GetUnitInfo(QStringLiteral("11014110"), true));
    EXPECT_TRUE(messages.boxes.empty());

    const auto unknown = GetUnitInfo(QStringLiteral("999"), true);
    ASSERT_NE(unknown, nullptr);
    EXPECT_FALSE(unknown->UnitID().isValid());
    EXPECT_EQ(messages.Texts(), QStringList({kUnitInfoError}));
    messages.Clear();
    EXPECT_FALSE(GetUnitInfo(QStringLiteral("999"), false)->UnitID().isValid());
    EXPECT_TRUE(messages.boxes.empty());

    MakeCurrent(QStringLiteral("110120"));
    ASSERT_TRUE(InitUnitInfo());
    EXPECT_EQ(CodesOf(gUnits), QStringList({"110120"}));
}

TEST_F(UnitTreeTest, GetUnitInfoBeforeTheCacheIsFilledFailsThroughItsTrap)
{
    QString why;
    EXPECT_EQ(GetUnitInfo(QStringLiteral("1101"), true, &why), nullptr);
    // Logged, and its words handed back for the window to tell.
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(why, "[GetUnitInfo]:9-下标越界");
}

TEST_F(UnitTreeTest, ReloadingTheCurrentUnit)
{
    gCurUnit->SetUnitID(QStringLiteral("110141"));
    const auto before = gCurUnit.Ref();
    ASSERT_TRUE(InitCurUnitInfo());
    EXPECT_NE(gCurUnit.Ref(), before);
    EXPECT_EQ(gCurUnit->UnitName().toString(), "江北省教育厅直属学校汇总");

    ASSERT_TRUE(InitUnitInfo());
    Exec(QStringLiteral("DELETE FROM TBLUNIT WHERE UNITID='110141'"));
    const auto kept = gCurUnit.Ref();
    EXPECT_FALSE(InitCurUnitInfo());
    EXPECT_EQ(gCurUnit.Ref(), kept);
    EXPECT_TRUE(messages.boxes.empty());

    // A failed reload of the level keeps the former cache.
    gCurUnit = std::make_shared<CNewUnit>();
    EXPECT_FALSE(InitUnitInfo());
    EXPECT_EQ(gUnits[1], kept);
    EXPECT_TRUE(messages.Texts().contains(kUnitInfoError));
    // Each load ended its transaction: another one begins without complaint.
    messages.Clear();
    EXPECT_TRUE(RunInTransaction([] { return true; }));
    EXPECT_TRUE(messages.boxes.empty());
}

// The level read's own box comes before the cache's, as one failure told by the cache.
TEST_F(UnitTreeTest, AnUnreadableChildTellsTheReadsWordsThenTheCaches)
{
    MakeCurrent(QStringLiteral("1101"));
    ASSERT_TRUE(InitUnitInfo());
    ASSERT_TRUE(InitSelUnitInfo(QStringLiteral("110141")));
    Exec(QStringLiteral("UPDATE TBLUNIT SET GRADE='two' WHERE UNITID='11014120'"));
    messages.Clear();
    EXPECT_FALSE(InitSelUnitInfo(QStringLiteral("110141")));
    EXPECT_EQ(messages.Texts(), QStringList({"[SelectSubUnits]:13-类型不匹配", kUnitInfoError}));
    EXPECT_EQ(messages.boxes.front().title, gErrTitle);
}

TEST_F(UnitTreeTest, PickerLevelAndFindSelUnit)
{
    CNewUnitDao::Ptr found;
    EXPECT_FALSE(FindSelUnit(found, QStringLiteral("1101")));  // nothing loaded yet

    MakeCurrent(QStringLiteral("1101"));
    ASSERT_TRUE(InitUnitInfo());
    ASSERT_TRUE(InitSelUnitInfo(QStringLiteral("110141")));
    EXPECT_EQ(CodesOf(gSelUnits), QStringList({"110141", "11014110", "11014120"}));
    EXPECT_EQ(gSelUnits[1], gUnits[6]);  // the cached object, not a copy

    ASSERT_TRUE(FindSelUnit(found, QStringLiteral("11014120")));
    EXPECT_EQ(found, gSelUnits[3]);
    const auto kept = found;
    EXPECT_FALSE(FindSelUnit(found, QStringLiteral("1101")));
    EXPECT_EQ(found, kept);

    ASSERT_TRUE(InitSelUnitInfo(QStringLiteral("110100")));
    EXPECT_EQ(CodesOf(gSelUnits), QStringList({"110100"}));
    EXPECT_TRUE(messages.boxes.empty());

    // A level assigned without units holds only the unset placeholder, which no code finds.
    gSelUnits.Assign({});
    EXPECT_FALSE(FindSelUnit(found, QString()));
    EXPECT_EQ(found, kept);
}

// Provincial trees hold levels far beyond the 16-bit counts of the old runtime.
TEST_F(UnitTreeTest, ALevelOf40000UnitsLoadsWhole)
{
    AddChildren(QStringLiteral("110141"), 2, QStringLiteral("x"), 40000);
    MakeCurrent(QStringLiteral("110141"));
    ASSERT_TRUE(InitUnitInfo());
    EXPECT_EQ(gUnits.UBound(), 40003);
    EXPECT_EQ(gUnits[40003]->UnitID(), "x0400000");
    ASSERT_TRUE(InitSelUnitInfo(QStringLiteral("110141")));
    EXPECT_EQ(gSelUnits.UBound(), 40003);

    // Found in the order of the level: the tree read at once keeps the database's order.
    SubUnitArray units;
    ASSERT_TRUE(GetSubUnit(units, QStringLiteral("1101"), 99, QStringLiteral("0")));
    ASSERT_EQ(units.size(), 40006u);
    EXPECT_EQ(CodesOf(units).mid(0, 8), QStringList({"110100", "110110", "110120", "110130", "11014110", "11014120",
                                                    "x0000010", "x0000020"}));
    EXPECT_EQ(units.back()[0], "x0400000");
    EXPECT_TRUE(messages.boxes.empty());
}

class UnitTreeOnEveryKind : public UnitTreeTest, public ::testing::WithParamInterface<int> {
protected:
    int Kind() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Kinds, UnitTreeOnEveryKind, ::testing::Values(0, kDBTypePostgreSql), DatabaseKindName);

// The walk groups children by parent as the database matches "fatherid='...'": without regard
// to letter case on the local database, as written on a PostgreSQL server, which also holds two
// units whose codes differ in case only.
TEST_P(UnitTreeOnEveryKind, GetSubUnitFindsChildrenAsTheDatabaseMatchesTheirParentCode)
{
    const bool exact = GetParam() == kDBTypePostgreSql;
    AddUnit(QStringLiteral("Ab1"), QStringLiteral("1"), 1, QStringLiteral("1101"));
    AddUnit(QStringLiteral("Ab10"), QStringLiteral("0"), 2, QStringLiteral("aB1"));
    AddUnit(QStringLiteral("Ab20"), QStringLiteral("0"), 2, QStringLiteral("AB1"));
    AddUnit(QStringLiteral("Ab30"), QStringLiteral("0"), 2, QStringLiteral("Ab1"));
    if (exact) AddUnit(QStringLiteral("aB30"), QStringLiteral("0"), 2, QStringLiteral("Ab1"));
    SubUnitArray units;
    ASSERT_TRUE(GetSubUnit(units, QStringLiteral("Ab1"), 99, QStringLiteral("0")));
    QStringList codes = CodesOf(units);
    codes.sort();
    EXPECT_EQ(codes, exact ? QStringList({"Ab30", "aB30"}) : QStringList({"Ab10", "Ab20", "Ab30"}));
    EXPECT_TRUE(messages.boxes.empty());
}

// The walk below a unit of code: a summary unit S (grade 1) over A, the summary unit T (grade 2)
// and B; T over C and D.
TEST_F(UnitTreeTest, InitUnitInfosByGradeListsTheUnitsBelowDepthFirst)
{
    AddUnit(QStringLiteral("S"), QStringLiteral("1"), 1, QString());
    AddUnit(QStringLiteral("SA"), QStringLiteral("0"), 2, QStringLiteral("S"));
    AddUnit(QStringLiteral("ST"), QStringLiteral("1"), 2, QStringLiteral("S"));
    AddUnit(QStringLiteral("SB"), QStringLiteral("0"), 2, QStringLiteral("S"));
    AddUnit(QStringLiteral("STC"), QStringLiteral("0"), 3, QStringLiteral("ST"));
    AddUnit(QStringLiteral("STD"), QStringLiteral("0"), 3, QStringLiteral("ST"));
    struct Case {
        QString code;
        int grade;
        QString filter;
        QStringList codes;
    } cases[] = {
        {"S", 99, "0", {"SA", "STC", "STD", "SB"}},
        {"S", 99, "", {"SA", "ST", "STC", "STD", "SB"}},
        {"S", 2, "", {"SA", "ST", "SB"}},
        {"S", 2, "0", {"SA", "SB"}},
        {"S", 1, "", {}},  // the start unit's grade is not below the maximum
        {"SA", 99, "", {}},
        {"110141", 99, "0", {"11014110", "11014120"}},
    };
    // GetUnitInfo answers from the cache of the current unit's level once it was loaded.
    MakeCurrent(QStringLiteral("1101"));
    ASSERT_TRUE(InitUnitInfo());
    for (const bool fromDatabase : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.code.toStdString() + " grade " + std::to_string(c.grade) + " filter " + c.filter.toStdString());
            CNewUnitDao::List units;
            ASSERT_TRUE(InitUnitInfosByGrade(c.code, c.grade, units, c.filter, fromDatabase));
            QStringList codes;
            for (const auto& u : units) codes << u->UnitID().toString();
            EXPECT_EQ(codes, c.codes);
        }
    }
    // What the collection held stays at its front.
    CNewUnitDao::List units{GetUnitInfoFromDB(QStringLiteral("1101"), true)};
    ASSERT_TRUE(InitUnitInfosByGrade(QStringLiteral("ST"), 99, units, QString(), true));
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[0]->UnitID().toString(), "1101");
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(UnitTreeTest, InitUnitInfosByGradeFailsForAStartUnitItCannotRead)
{
    for (const QString code : {"999", ""}) {
        messages.Clear();
        CNewUnitDao::List units;
        EXPECT_FALSE(InitUnitInfosByGrade(code, 99, units, QStringLiteral("0"), true)) << code.toStdString();
        EXPECT_TRUE(units.empty());
        EXPECT_EQ(messages.Texts(), QStringList({kUnitInfoError}));
    }
}

TEST_F(UnitTreeTest, InitUnitInfosByGradeEndsOnACycle)
{
    AddUnit(QStringLiteral("881"), QStringLiteral("1"), 0, QStringLiteral("882"));
    AddUnit(QStringLiteral("882"), QStringLiteral("1"), 1, QStringLiteral("881"));
    AddUnit(QStringLiteral("88110"), QStringLiteral("0"), 1, QStringLiteral("881"));
    CNewUnitDao::List units;
    ASSERT_TRUE(InitUnitInfosByGrade(QStringLiteral("881"), 99, units, QString(), true));
    QStringList codes;
    for (const auto& u : units) codes << u->UnitID().toString();
    EXPECT_EQ(codes, QStringList({"882", "88110"}));
    EXPECT_TRUE(ErrorLogText().contains(QStringLiteral("881 的上级单位关系成环"))) << ErrorLogText().toStdString();
}

TEST_F(UnitTreeTest, IsInArrayAnswersInText)
{
    const QStringList array{QString(), QStringLiteral("1101"), QStringLiteral("110100")};
    EXPECT_EQ(IsInArray(QStringLiteral("110100"), array), "True");
    EXPECT_EQ(IsInArray(QStringLiteral("11010"), array), "False");
    EXPECT_EQ(IsInArray(QString(), array), "False");  // an empty element never matches
}

}  // namespace
