/*
 * Checks the rule for a new unit's code, and how the DAO turns a partly filled CNewUnit into SQL
 * and rows back into shared objects. The same entity type serves as key, as example and as result:
 * fields that are set become conditions, and a successful read hands over new objects. The tests
 * run on the fixture's TBLUNIT tree and tell success, no row and failure apart by the return
 * value, the output variable, the recorded boxes and the error log.
 */
#include "UnitsFixture.h"
#include "appcore/Globals.h"
#include "units/NewUnit.h"

namespace {

// Keeps the order of the collection, so comparing with a list of codes checks the sort order too.
QStringList Codes(const CNewUnitDao::List& units)
{
    QStringList codes;
    for (const auto& u : units) codes << u->UnitID().toString();
    return codes;
}

class NewUnitTest : public UnitsTest {
protected:
    CNewUnitDao dao;
};

// A new code holds digits and letters only; any other character is named by its code point and
// place, the invisible ones and those outside the basic plane too.
TEST(NewUnitCodeTest, OnlyDigitsAndLettersMakeANewCode)
{
    const QString rule = QStringLiteral("：单位代码只由数字和字母组成");
    // An empty fault means the code is accepted. Digits and letters are the ASCII ones: the
    // full-width U+FF11 and the accented U+00E9 are refused. Places count whole characters from 1,
    // so U+1D7CE after one digit is character 2 although it takes two UTF-16 units.
    const struct {
        QString code, fault;
    } cases[] = {
        {"11014130", ""},
        {"1101AbZz09", ""},
        {"", "单位代码为空"},
        {QStringLiteral("110141\u200B30"), "新单位的代码不能含有字符U+200B（第7个字符）" + rule},
        {QStringLiteral("110141\u202E30"), "新单位的代码不能含有字符U+202E（第7个字符）" + rule},
        {QStringLiteral("11\u00070"), "新单位的代码不能含有字符U+0007（第3个字符）" + rule},
        {"1101'1", "新单位的代码不能含有字符U+0027（第5个字符）" + rule},
        {"1101/1", "新单位的代码不能含有字符U+002F（第5个字符）" + rule},
        {"1101 1", "新单位的代码不能含有字符U+0020（第5个字符）" + rule},
        {QStringLiteral("１１01"), "新单位的代码不能含有字符U+FF11（第1个字符）" + rule},
        {QStringLiteral("1\U0001D7CE2"), "新单位的代码不能含有字符U+1D7CE（第2个字符）" + rule},
        {QStringLiteral("1\u00E92"), "新单位的代码不能含有字符U+00E9（第2个字符）" + rule},
    };
    for (const auto& c : cases) EXPECT_EQ(NewUnitCodeFault(c.code), c.fault) << c.code.toStdString();
}

TEST_F(NewUnitTest, KeyConditionAndSelectsTexts)
{
    CNewUnit unit;
    EXPECT_EQ(dao.getPKSql(unit), "UnitID=''");
    unit.SetUnitID(QStringLiteral("1101"));
    EXPECT_EQ(dao.getPKSql(unit), "UnitID='1101'");
    EXPECT_EQ(EntitySql::SelectByPK(unit), "SELECT * FROM tblUnit WHERE UnitID='1101'");

    // What counts is whether a field was set, not whether its value is zero or empty: XCheckFlag 0
    // and a null UnitName become conditions, while Grade set to kUnsetInt32 gives none. The
    // closing 1=1 keeps the WHERE clause valid when nothing is set, and an empty order falls back
    // to a.UnitID.
    struct Case {
        std::function<void(CNewUnit&)> set;
        QString order, sql;
    } cases[] = {
        {[](CNewUnit& u) { u.SetUnitType(QStringLiteral("0")), u.SetGrade(2); }, QString(),
         "SELECT * FROM tblUnit a WHERE a.UnitType='0' AND a.Grade=2 AND 1=1 ORDER BY a.UnitID"},
        {[](CNewUnit&) {}, "Grade,Unitid", "SELECT * FROM tblUnit a WHERE 1=1 ORDER BY Grade,Unitid"},
        {[](CNewUnit& u) { u.SetUnitFlag(1); }, QString(),
         "SELECT * FROM tblUnit a WHERE a.unitflag =1 AND 1=1 ORDER BY a.UnitID"},
        {[](CNewUnit& u) { u.SetGrade(kUnsetInt32), u.SetXCheckFlag(0); }, QString(),
         "SELECT * FROM tblUnit a WHERE a.xcheckflag=0 AND 1=1 ORDER BY a.UnitID"},
        {[](CNewUnit& u) {
             u.SetUnitID(QStringLiteral("1101")), u.SetUnitName(QString()), u.SetFatherID(QStringLiteral("9")),
                 u.SetSCheckFlag(1), u.SetUnitFlag(0);
         },
         QString(),
         "SELECT * FROM tblUnit a WHERE a.UnitID='1101' AND a.UnitName='' AND a.FatherID='9' AND a.scheckflag=1 "
         "AND a.unitflag =0 AND 1=1 ORDER BY a.UnitID"},
    };
    for (const Case& c : cases) {
        CNewUnit example;
        c.set(example);
        EXPECT_EQ(EntitySql::Selects(example, c.order), c.sql);
    }
}

TEST_F(NewUnitTest, SelectsReadsRowsWithNullColumnsAsUnsetTextsAndZeroNumbers)
{
    // Only 110141 gets flags, so the full read below can tell a stored 1 from the 0 that a NULL
    // gives.
    Exec(QStringLiteral("UPDATE TBLUNIT SET UNITFLAG=1, XCHECKFLAG=1 WHERE UNITID='110141'"));
    CNewUnit example;
    example.SetGrade(1);
    example.SetUnitType(QStringLiteral("0"));
    CNewUnitDao::List units;
    ASSERT_TRUE(dao.Selects(example, units));
    EXPECT_EQ(Codes(units), QStringList({"110100", "110110", "110120", "110130"}));

    // The list still holds four units, so a size of 8 shows that a read replaces the content. By
    // grade and code come 1101, then the five units of grade 1, which puts 110141 at index 5.
    ASSERT_TRUE(dao.Selects(CNewUnit(), units, QStringLiteral("Grade,Unitid")));
    ASSERT_EQ(units.size(), 8u);
    const CNewUnit& top = *units[0];
    EXPECT_EQ(top.UnitID().toString(), "1101");
    EXPECT_FALSE(top.FatherID().isValid());  // NULL parent: unset
    EXPECT_EQ(top.Grade(), 0);
    EXPECT_EQ(top.UnitFlag(), 0);  // NULL flags: 0
    EXPECT_EQ(top.XCheckFlag(), 0);
    const CNewUnit& summary = *units[5];
    EXPECT_EQ(summary.UnitID().toString(), "110141");
    EXPECT_EQ(summary.UnitName().toString(), "江北省教育厅直属学校汇总");
    EXPECT_EQ(summary.UnitType().toString(), "1");
    EXPECT_EQ(summary.FatherID().toString(), "1101");
    EXPECT_EQ(summary.UnitFlag(), 1);
    EXPECT_EQ(summary.XCheckFlag(), 1);
    EXPECT_EQ(summary.SCheckFlag(), 0);
}

TEST_F(NewUnitTest, SelectByPK2ReplacesTheVariableOnlyWhenTheRowExists)
{
    auto unit = std::make_shared<CNewUnit>();
    unit->SetUnitID(QStringLiteral("11014120"));
    // Key and output are the same object here, so the read must be done with the key before it
    // replaces the variable. The old object is gone after that, and example serves as an address
    // only.
    const CNewUnit* example = unit.get();
    ASSERT_TRUE(dao.SelectByPK2(*unit, unit));
    EXPECT_NE(unit.get(), example);
    EXPECT_EQ(unit->UnitName().toString(), "江北省特殊教育学校");
    EXPECT_EQ(unit->Grade(), 2);
    EXPECT_EQ(unit->FatherID().toString(), "110141");

    for (const QString code : {"999", "110150", ""}) {  // unknown, no longer valid, empty
        auto probe = std::make_shared<CNewUnit>();
        probe->SetUnitID(code);
        const CNewUnit* before = probe.get();
        EXPECT_FALSE(dao.SelectByPK2(*probe, probe)) << code.toStdString();
        // No row is an ordinary answer: false without a box, and the variable keeps its object
        // with the key as it was set.
        EXPECT_EQ(probe.get(), before);
        EXPECT_EQ(probe->UnitID().toString(), code);
        EXPECT_FALSE(probe->UnitName().isValid());
    }
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(NewUnitTest, SelectSubUnitsGivesTheDirectChildren)
{
    CNewUnit parent;
    CNewUnitDao::List children;
    parent.SetFatherID(QStringLiteral("110141"));
    ASSERT_TRUE(dao.SelectSubUnits(parent, children));
    EXPECT_EQ(Codes(children), QStringList({"11014110", "11014120"}));

    parent.SetFatherID(QStringLiteral("110100"));  // a reporting unit
    ASSERT_TRUE(dao.SelectSubUnits(parent, children));
    // The two children of the call before are gone: no children counts as success with an empty
    // list.
    EXPECT_TRUE(children.empty());
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(NewUnitTest, SelectSubUnitsWithoutParentFailsAtTheGatewayAndKeepsTheCollection)
{
    CNewUnitDao::List children{std::make_shared<CNewUnit>()};
    for (const QVariant& father : {QVariant(), QVariant(QString())}) {
        messages.Clear();
        CNewUnit parent;
        parent.SetFatherID(father);
        EXPECT_FALSE(dao.SelectSubUnits(parent, children));
        EXPECT_EQ(children.size(), 1u);
        ASSERT_EQ(messages.boxes.size(), 1u);
        EXPECT_TRUE(messages.Last().text.startsWith("[ExecQuery]:")) << messages.Last().text.toStdString();
    }
}

// A row that cannot be read is an error: the sub-unit read shows it, the other reads only log it.
TEST_F(NewUnitTest, UnreadableRowIsShownBySelectSubUnitsAndOnlyLoggedBySelects)
{
    // SQLite stores a text that is no number as it is, even in a numeric column, so the fault
    // shows only when the row is read into the entity.
    Exec(QStringLiteral("UPDATE TBLUNIT SET GRADE='two' WHERE UNITID='11014120'"));
    CNewUnitDao::List units;
    CNewUnit parent;
    parent.SetFatherID(QStringLiteral("110141"));
    EXPECT_FALSE(dao.SelectSubUnits(parent, units));
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.Last().text, "[SelectSubUnits]:13-类型不匹配");
    EXPECT_EQ(messages.Last().title, gErrTitle);
    EXPECT_EQ(gErrMsg, "[SelectSubUnits]:13-类型不匹配");

    // A caller that takes the words tells them itself.
    messages.Clear();
    QString why = QStringLiteral("earlier");
    EXPECT_FALSE(dao.SelectSubUnits(parent, units, &why));
    EXPECT_EQ(why, "[SelectSubUnits]:13-类型不匹配");
    EXPECT_TRUE(messages.boxes.empty());

    messages.Clear();
    EXPECT_FALSE(dao.Selects(CNewUnit(), units));
    CNewUnit key;
    key.SetUnitID(QStringLiteral("11014120"));
    auto out = std::make_shared<CNewUnit>();
    EXPECT_FALSE(dao.SelectByPK2(key, out));
    // gErrMsg holds the latest failure, so the words of Selects are looked for in the log instead.
    EXPECT_EQ(gErrMsg, "[SelectByPK2]:13-类型不匹配");
    // 11014120 comes last by code, yet none of the seven readable rows before it reaches the list.
    EXPECT_TRUE(units.empty());
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_TRUE(ErrorLogText().contains("[Selects]:13-类型不匹配"));
}

TEST_F(NewUnitTest, CodesWithQuotesAreReadLikeAnyOther)
{
    AddUnit(QStringLiteral("11'1"), QStringLiteral("1"), 1, QStringLiteral("1101"));
    AddUnit(QStringLiteral("11'10"), QStringLiteral("0"), 2, QStringLiteral("11'1"));
    auto unit = std::make_shared<CNewUnit>();
    unit->SetUnitID(QStringLiteral("11'10"));
    ASSERT_TRUE(dao.SelectByPK2(*unit, unit));
    EXPECT_EQ(unit->FatherID().toString(), "11'1");

    CNewUnit parent;
    parent.SetFatherID(QStringLiteral("11'1"));
    CNewUnitDao::List children;
    ASSERT_TRUE(dao.SelectSubUnits(parent, children));
    EXPECT_EQ(Codes(children), QStringList({"11'10"}));
    CNewUnit example;
    // With its quotes unescaped this value would make the condition true for every row; as a plain
    // value it matches no unit. children still holds 11'10 here, so the empty list comes from this
    // read.
    example.SetFatherID(QStringLiteral("x' or '1'='1"));
    ASSERT_TRUE(dao.Selects(example, children));
    EXPECT_TRUE(children.empty());
}

TEST_F(NewUnitTest, CurrentUnitIsMadeOnFirstUseAndKept)
{
    // The first access creates the object and later ones return it. Its Grade is kUnsetInt32,
    // unlike the NULL flags of a unit read from a row, which give 0.
    CNewUnit* first = &*gCurUnit;
    EXPECT_EQ(&*gCurUnit, first);
    EXPECT_FALSE(gCurUnit->UnitID().isValid());
    EXPECT_EQ(gCurUnit->Grade(), kUnsetInt32);
    gCurUnit->SetUnitID(QStringLiteral("1101"));
    EXPECT_EQ(gCurUnit.Ref()->UnitID().toString(), "1101");
    auto other = std::make_shared<CNewUnit>();
    gCurUnit = other;
    EXPECT_EQ(gCurUnit.Ref(), other);
}

}  // namespace
