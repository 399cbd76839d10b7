/*
 * Tests unit records and their extension attributes at three levels: in memory, as statement text,
 * and run against the demo database. The plain tests fill records through setters and compare what
 * the getters or the statement builders return, steering the code through globals such as gYear,
 * gDBType and the table prefix. The fixture tests add five extension rows to the demo units and
 * then read and write through the two DAOs. Throughout, a field that was never set differs from
 * one holding a value, and validity decides which units a statement reaches.
 */
#include "FrameworkFixture.h"
#include "ThrownError.h"
#include "appcore/Globals.h"
#include "framework/FrameworkGlobals.h"
#include "framework/FrameworkUnits.h"
#include "framework/UnitExtInfo.h"
#include "platform/RuntimeError.h"

namespace {

// Sets the id alone and leaves the other fields unset. The builders write just the set fields, so
// a record from here can select or delete by key but gives an update nothing to write.
std::shared_ptr<CUnit> Unit(const char* id)
{
    auto u = std::make_shared<CUnit>();
    u->SetUnitID(QString::fromUtf8(id));
    return u;
}

// All three key columns count as set afterwards, while the parameters stay unset. The caller adds
// the parameters a case needs.
std::shared_ptr<CUnitExtInfo> Ext(qint32 rsid, const char* unit, const char* dept)
{
    auto e = std::make_shared<CUnitExtInfo>();
    e->SetRsid(rsid);
    e->SetUnitID(QString::fromUtf8(unit));
    e->SetDeptid(QString::fromUtf8(dept));
    return e;
}

TEST(FrameworkUnitRecord, AttributesByKeyName)
{
    // YEAR1, YEAR2 and YEAR3 are counted from gYear: 2007, 2008 and 2009. CURYEAR hands out
    // gCurYear as it stands, and the letter in 2008a shows that the text is not turned into a
    // number on the way.
    gYear = QStringLiteral("2007");
    gCurYear = QStringLiteral("2008a");
    CUnit unit;
    unit.SetOrgCode(QStringLiteral("ORG-1"));
    unit.SetAdmDivCode(-110000);
    unit.SetUnitType(1);  // a number stays a number and reads as its text
    unit.SetUnitExtInfo(Ext(1, "110100", "00"));
    // 20 is the last parameter slot, so the keys below can test both sides of the limit: PARAM20
    // finds this text, while PARAM21 and the zero-padded PARAM01 give empty text instead of an
    // error.
    unit.UnitExtInfo()->SetParam(20, QStringLiteral("p20"));

    // Key names match whatever their case, and DeptId and the parameters come from the attached
    // extension record. An unset GRADE or isvalid reads as the number that marks it unset, the
    // lowest of 32 and of 16 bits, so a caller must not take that text for real data. Unset and
    // unknown names read as empty text.
    const struct {
        const char* key;
        const char* text;
    } cases[] = {
        {"orgCode", "ORG-1"},      {"admdivcode", "-110000"}, {"DeptId", "00"},    {"UNITTYPE", "1"},
        {"GRADE", "-2147483648"},  {"isvalid", "-32768"},     {"UNITID", ""},      {"UNITATT", ""},
        {"PARAM20", "p20"},        {"param1", ""},            {"PARAM21", ""},     {"PARAM01", ""},
        {"", ""},                  {"YEAR1", "2007"},         {"Year2", "2008"},   {"YEAR3", "2009"},
        {"CURYEAR", "2008a"},
    };
    for (const auto& c : cases) {
        // The key is a named variable because GetExtInfo trims its argument in place, as the
        // padded key below shows.
        QString key = QString::fromUtf8(c.key);
        EXPECT_EQ(unit.GetExtInfo(key), QString::fromUtf8(c.text)) << c.key;
    }

    QString padded = QStringLiteral("  orgCode ");
    EXPECT_EQ(unit.GetExtInfo(padded), "ORG-1");
    EXPECT_EQ(padded, "orgCode");  // trimmed in the caller's variable, its case kept

    // A parameter key needs an extension record. A unit without one raises the no-object error,
    // whereas an unset parameter of an existing extension reads as empty text.
    QString param = QStringLiteral("PARAM3");
    EXPECT_EQ(ErrorNumber([&] { CUnit().GetExtInfo(param); }), kErrNoObject);
    // The year arithmetic is held to 16 bits. With 32767 as the base, YEAR2 would be 32768 and
    // raises the overflow error, while YEAR1 adds nothing and still reads.
    gYear = QStringLiteral("32767");
    QString year = QStringLiteral("YEAR2");
    EXPECT_EQ(ErrorNumber([&] { unit.GetExtInfo(year); }), kErrOverflow);
    year = QStringLiteral("YEAR1");
    EXPECT_EQ(unit.GetExtInfo(year), "32767");
}

TEST(FrameworkUnitRecord, ValidityHeldIn16BitsAndExtensionCopiedByClone)
{
    CUnit unit;
    unit.SetIsValid(1);
    // 32768 is one above the 16-bit maximum. The setter raises the error before it stores
    // anything, so the earlier 1 is still there afterwards.
    EXPECT_EQ(ErrorNumber([&] { unit.SetIsValid(32768); }), kErrOverflow);
    EXPECT_EQ(unit.IsValid(), 1);
    // The lowest value that can still be told from an unset validity, since -32768 is what an
    // unset one reads as.
    unit.SetIsValid(-32767);
    EXPECT_EQ(unit.IsValid(), -32767);

    // A unit without an extension clones to one without; the copy does not invent an empty record.
    EXPECT_EQ(unit.Clone()->UnitExtInfo(), nullptr);
    unit.SetUnitExtInfo(Ext(1, "a", "00"));
    // Clone copies the extension record too instead of sharing it. With a shared one, the text
    // written through the clone would show up in the original unit.
    const auto clone = unit.Clone();
    clone->UnitExtInfo()->SetParam(1, QStringLiteral("changed"));
    EXPECT_FALSE(unit.UnitExtInfo()->Param(1).isValid());
    EXPECT_EQ(clone->IsValid(), -32767);
    // Reset detaches the extension as well, so a record that is used again does not carry the
    // attributes of the previous unit.
    unit.Reset();
    EXPECT_EQ(unit.UnitExtInfo(), nullptr);

    // The extension record follows the same rules by itself: a clone has its own parameters and
    // Reset clears them. Slot 20 can be read while unset, but 21 is outside the range and raises
    // the subscript error, unlike the key PARAM21 of a unit, which gives empty text.
    CUnitExtInfo ext;
    EXPECT_EQ(ext.rsid(), kUnsetInt32);
    EXPECT_FALSE(ext.Param(20).isValid());
    ext.SetParam(7, QStringLiteral("x"));
    const auto copy = ext.Clone();
    copy->SetParam(7, QStringLiteral("y"));
    EXPECT_EQ(ext.Param(7), "x");
    ext.Reset();
    EXPECT_FALSE(ext.Param(7).isValid());
    EXPECT_EQ(ErrorNumber([&] { ext.Param(21); }), kErrSubscript);
}

TEST(FrameworkUnitRecord, StatementTextsOfTheWorkedExamples)
{
    const auto keyed = Unit("001");
    keyed->SetGrade(2);
    const auto renamed = Unit("001");
    // The quote in the name must come out doubled in the statement. Validity 0 belongs to the new
    // values, while the key condition still asks for 1, so this update is how a valid unit is made
    // invalid.
    renamed->SetUnitName(QStringLiteral("O'Brien"));
    renamed->SetIsValid(0);
    CUnit invalid;
    invalid.SetIsValid(0);
    // The fields are set in another order than the statements list them: the text follows the
    // order of the columns, Grade before FatherID before AdmDivCode. The division code 0 is a set
    // value and therefore appears as a condition.
    CUnit children;
    children.SetFatherID(QStringLiteral("1101"));
    children.SetGrade(1);
    children.SetIsValid(1);
    children.SetAdmDivCode(0);

    // The key condition of a unit has IsValid=1 built in, so updates, deletes and reads by key
    // pass over invalid units. Selects puts in the same fixed condition and ignores the example's
    // own validity, but Deletes does use it, which makes IsValid=0 a way to remove invalid units.
    // Conditions are joined with a trailing AND, and 1=1 closes the chain even when it is empty.
    // An update without a new value and a Deletes without a condition yield no statement; the
    // latter would otherwise empty the table.
    ExpectTexts({
        {"key, unset", [&] { return CUnitDAO().getPKSql(CUnit()); }, "UnitID='' and IsValid=1"},
        {"insert", [&] { return EntitySql::Insert(*keyed); }, "INSERT INTO Unit(UnitID,Grade) VALUES('001',2)"},
        {"insert, nothing set", [&] { return EntitySql::Insert(CUnit()); }, "INSERT INTO Unit() VALUES()"},
        {"update", [&] { return EntitySql::Update(*renamed); },
         "UPDATE Unit SET UnitName='O''Brien',IsValid=0 WHERE UnitID='001' and IsValid=1"},
        {"update, key only", [&] { return EntitySql::Update(*Unit("001")); }, nullptr},
        {"delete", [&] { return EntitySql::Delete(*keyed); }, "DELETE FROM Unit WHERE UnitID='001' and IsValid=1"},
        {"deletes, invalid units", [&] { return EntitySql::Deletes(invalid); }, "DELETE FROM Unit WHERE IsValid=0 AND 1=1"},
        {"deletes, nothing set", [&] { return EntitySql::Deletes(CUnit()); }, nullptr},
        {"select all", [&] { return EntitySql::SelectAll(CUnit::Description(), QString()); },
         "SELECT * FROM Unit where IsValid=1 ORDER BY UnitID"},
        {"selects, the example's validity is not read", [&] { return EntitySql::Selects(invalid, QString()); },
         "SELECT * FROM Unit a WHERE a.IsValid=1 AND 1=1 ORDER BY a.UnitID"},
        {"selects, column order", [&] { return EntitySql::Selects(children, QStringLiteral("a.Grade DESC, UnitID")); },
         "SELECT * FROM Unit a WHERE a.Grade=1 AND a.FatherID='1101' AND a.AdmDivCode=0 AND a.IsValid=1 AND 1=1 "
         "ORDER BY a.Grade DESC, UnitID"},
        {"select by key", [&] { return EntitySql::SelectByPK(*keyed); },
         "SELECT * FROM Unit WHERE UnitID='001' and IsValid=1"},
        {"extension of a unit", [&] { return FrameworkUnitSql::ExtensionOfUnit(*keyed, 3, QStringLiteral("01")); },
         "SELECT b.* FROM UnitExtInfo b Where  b.RSID=3 AND b.DeptID='01' AND b.UnitID='001' AND 1=1 "
         "ORDER BY b.RSID,b.DeptID"},
        {"extension, set 0 and no department filter nothing",
         [&] { return FrameworkUnitSql::ExtensionOfUnit(*keyed, 0, QString()); },
         "SELECT b.* FROM UnitExtInfo b Where  b.UnitID='001' AND 1=1 ORDER BY b.RSID,b.DeptID"},
        {"units with extension", [&] { return FrameworkUnitSql::UnitsWithExtension(children, QStringLiteral("1101")); },
         "SELECT a.* FROM Unit a WHERE a.Grade=1 AND a.FatherID='1101' AND a.AdmDivCode=0 AND a.IsValid=1 AND 1=1 "
         "ORDER BY a.UnitID"},
        {"their extension rows", [&] { return FrameworkUnitSql::ExtensionsOfUnits(children, 1, QString()); },
         "SELECT a.UnitID AS UnitKey,b.* FROM Unit a,UnitExtInfo b WHERE a.UnitID=b.UnitID AND b.RSID=1 AND "
         "a.Grade=1 AND a.FatherID='1101' AND a.AdmDivCode=0 AND a.IsValid=1 AND 1=1 ORDER BY a.UnitID,b.RSID,b.DeptID"},
    });

    // Only Oracle limits the list to a tree; "none" is compared exactly.
    gDBType = 2;
    // An empty root starts the tree at units without a father, any other text at the unit of that
    // id, which is why NONE in capitals is looked up as an id. CONNECT BY PRIOR then goes from a
    // unit to those naming it as father. Oracle applies this WHERE after walking the tree, so an
    // invalid unit drops out without cutting off its valid descendants.
    ExpectTexts({
        {"tree from the roots", [&] { return FrameworkUnitSql::UnitsWithExtension(CUnit(), QString()); },
         "SELECT a.* FROM Unit a WHERE a.IsValid=1 AND 1=1 START WITH a.FatherID IS NULL "
         "CONNECT BY PRIOR a.UnitID=a.FatherID ORDER BY a.UnitID"},
        {"no tree", [&] { return FrameworkUnitSql::UnitsWithExtension(CUnit(), QStringLiteral("none")); },
         "SELECT a.* FROM Unit a WHERE a.IsValid=1 AND 1=1 ORDER BY a.UnitID"},
        {"tree of a unit", [&] { return FrameworkUnitSql::UnitsWithExtension(CUnit(), QStringLiteral("NONE")); },
         "SELECT a.* FROM Unit a WHERE a.IsValid=1 AND 1=1 START WITH a.UnitID='NONE' "
         "CONNECT BY PRIOR a.UnitID=a.FatherID ORDER BY a.UnitID"},
    });
}

TEST(UnitExtInfoRecord, StatementTextsOfTheWorkedExamples)
{
    const auto key = Ext(3, "001", "01");
    // With just the last parameter set, the column list must hold that one name, without gaps or
    // stray commas for the nineteen before it.
    CUnitExtInfo last;
    last.SetParam(20, QStringLiteral("z"));
    // Key columns and two separate parameters together: an insert writes all five, an update
    // writes Param2 and Param5 and uses the key only to find the row.
    const auto params = Ext(3, "001", "01");
    params->SetParam(2, QString(""));
    params->SetParam(5, QStringLiteral("e"));
    CUnitExtInfo byParam;
    byParam.SetParam(1, QStringLiteral("a"));

    // The key of an extension row has three parts and no validity condition. An unset key is still
    // written out, with the unset number -2147483648 as RSID, so such a statement is sent and
    // looks for a row with that number. The default order of SelectAll includes the department,
    // that of Selects stops at the unit.
    ExpectTexts({
        {"key", [&] { return CUnitExtInfoDAO().getPKSql(*key); }, "RSID=3 AND UnitID='001' and Deptid ='01'"},
        {"key, unset", [&] { return CUnitExtInfoDAO().getPKSql(CUnitExtInfo()); },
         "RSID=-2147483648 AND UnitID='' and Deptid =''"},
        {"insert, last only", [&] { return EntitySql::Insert(last); }, "INSERT INTO UnitExtInfo(Param20) VALUES('z')"},
        {"insert", [&] { return EntitySql::Insert(*params); },
         "INSERT INTO UnitExtInfo(RSID,UnitID,DeptID,Param2,Param5) VALUES(3,'001','01','','e')"},
        {"update", [&] { return EntitySql::Update(*params); },
         "UPDATE UnitExtInfo SET Param2='',Param5='e' WHERE RSID=3 AND UnitID='001' and Deptid ='01'"},
        {"update, key only", [&] { return EntitySql::Update(*key); }, nullptr},
        {"delete", [&] { return EntitySql::Delete(*key); },
         "DELETE FROM UnitExtInfo WHERE RSID=3 AND UnitID='001' and Deptid ='01'"},
        {"deletes", [&] { return EntitySql::Deletes(byParam); }, "DELETE FROM UnitExtInfo WHERE Param1='a' AND 1=1"},
        {"deletes, nothing set", [&] { return EntitySql::Deletes(CUnitExtInfo()); }, nullptr},
        {"select all", [&] { return EntitySql::SelectAll(CUnitExtInfo::Description(), QString()); },
         "SELECT * FROM UnitExtInfo ORDER BY RSID,UnitID,DeptId"},
        {"selects", [&] { return EntitySql::Selects(byParam, QString()); },
         "SELECT * FROM UnitExtInfo a WHERE a.Param1='a' AND 1=1 ORDER BY a.RSID,a.UnitID"},
        {"select by key", [&] { return EntitySql::SelectByPK(*key); },
         "SELECT * FROM UnitExtInfo WHERE RSID=3 AND UnitID='001' and Deptid ='01'"},
    });
    // The prefix goes directly before the table name and leaves the column names alone. It is set
    // after the list above, whose texts expect the bare name.
    SetTablePrefix(QStringLiteral("Y2007"));
    EXPECT_EQ(EntitySql::Delete(*key), "DELETE FROM Y2007UnitExtInfo WHERE RSID=3 AND UnitID='001' and Deptid ='01'");
}

// The demo inventory's units with extension attributes: unit 110100 has rows for report sets 1
// and 2 and departments 00 and 01, 110110 one row, the invalid 110150 one, the others none.
class FrameworkUnitsTest : public DemoDatabaseTest {
protected:
    // The base class has to go first, because it makes the database that the inserts below write
    // to. The rows of unit 110100 hold different texts in Param1, so a test can tell from that one
    // value which row was chosen.
    void SetUp() override
    {
        DemoDatabaseTest::SetUp();
        auto first = Ext(1, "110100", "00");
        first->SetParam(1, QStringLiteral("教育"));
        first->SetParam(2, QStringLiteral("A"));
        auto second = Ext(1, "110100", "01");
        second->SetParam(1, QStringLiteral("second department"));
        auto otherSet = Ext(2, "110100", "00");
        otherSet->SetParam(1, QStringLiteral("set 2"));
        auto sibling = Ext(1, "110110", "00");
        sibling->SetParam(3, QStringLiteral("x"));
        auto invalid = Ext(1, "110150", "00");
        // A failed insert stops the test here, since the counts and choices expected later rest on
        // all five rows being present.
        for (const auto& e : {first, second, otherSet, sibling, invalid}) ASSERT_TRUE(extensions.Insert(*e));
    }

    // The unit must have an extension record. An unset parameter is an invalid QVariant and turns
    // into empty text, which is how the cases without a matching row compare.
    static QString Param(const CUnit& u, int n) { return u.UnitExtInfo()->Param(n).toString(); }

    CUnitDAO units;
    CUnitExtInfoDAO extensions;
};

TEST_F(FrameworkUnitsTest, SelectByPKLoadsTheChosenExtensionRow)
{
    // Report set 0 and an empty department filter nothing, and of the rows left the last by report
    // set and department wins. For set 1 without a department, 00 and 01 remain and 01 is taken;
    // for set 0 with department 00, sets 1 and 2 remain and set 2 is taken. Set 3 has no row, so
    // the unit still loads, with an empty extension.
    const struct {
        qint32 rsid;
        const char* dept;
        const char* param1;
    } cases[] = {{1, "00", "教育"}, {1, "01", "second department"}, {1, "", "second department"},
                 {0, "00", "set 2"}, {0, "", "set 2"}, {3, "00", ""}};
    for (const auto& c : cases) {
        CUnitDAO::Ptr unit;
        ASSERT_TRUE(units.SelectByPK(*Unit("110100"), unit, c.rsid, QString::fromUtf8(c.dept))) << c.rsid << c.dept;
        ASSERT_NE(unit->UnitExtInfo(), nullptr);
        EXPECT_EQ(Param(*unit, 1), QString::fromUtf8(c.param1)) << c.rsid << c.dept;
        EXPECT_EQ(unit->UnitName(), "江北省教育厅机关");
    }

    // Without an extension row: a new one with nothing set, as every selection gives it.
    CUnitDAO::Ptr one = Unit("110120");
    ASSERT_TRUE(units.SelectByPK(*one, one, 1, QStringLiteral("00")));  // condition and result in one variable
    EXPECT_EQ(one->Grade(), 1);
    EXPECT_EQ(one->IsValid(), 1);
    EXPECT_EQ(one->UnitExtInfo()->rsid(), kUnsetInt32);
    EXPECT_FALSE(one->UnitExtInfo()->UnitID().isValid());

    // An invalid unit is not found and the variable keeps the condition.
    CUnitDAO::Ptr gone = Unit("110150");
    EXPECT_FALSE(units.SelectByPK(*gone, gone));
    EXPECT_EQ(gone->UnitID(), "110150");
    EXPECT_EQ(gone->UnitName(), QVariant());
    EXPECT_FALSE(units.SelectByPK2(*gone, gone));

    // SelectByPK2 reads the unit alone. The variable still held a unit with an extension, and the
    // null afterwards shows that the old record was replaced, not filled in.
    ASSERT_TRUE(units.SelectByPK2(*Unit("110100"), one));
    EXPECT_EQ(one->UnitExtInfo(), nullptr);
    EXPECT_EQ(one->FatherID(), "1101");
    EXPECT_FALSE(one->IsSet(CUnit::kOrgCode));  // NULL text stays unset
    EXPECT_EQ(one->UnitAtt(), 0);               // NULL number reads as 0
}

TEST_F(FrameworkUnitsTest, SelectExtInfoListsEachValidUnitOnceWithItsAttributes)
{
    // The list uses the same choice as the read by key: the last matching row by report set and
    // department supplies the attributes.
    const struct {
        qint32 rsid;
        const char* dept;
        const char* first;  // Param1 of 110100
    } cases[] = {{1, "00", "教育"}, {0, "", "set 2"}, {1, "", "second department"}};
    for (const auto& c : cases) {
        CUnitDAO::List list;
        ASSERT_TRUE(units.SelectExtInfo(CUnit(), c.rsid, list, QString(), QString::fromUtf8(c.dept)));
        // Unit 110100 has up to three matching extension rows but must appear once. Ids sort as
        // text, which puts 11014110 right after 110141, and the invalid 110150 is absent although
        // it has an extension row.
        QStringList ids;
        for (const auto& u : list) ids << u->UnitID().toString();
        EXPECT_EQ(ids.join(','), "1101,110100,110110,110120,110130,110141,11014110,11014120") << c.rsid;
        ASSERT_EQ(list.size(), 8u);
        EXPECT_EQ(Param(*list[1], 1), QString::fromUtf8(c.first));
        EXPECT_EQ(list[1]->UnitExtInfo()->UnitID(), "110100");
        EXPECT_EQ(Param(*list[2], 3), "x");
        EXPECT_EQ(list[3]->UnitExtInfo()->rsid(), kUnsetInt32);  // the same empty record as SelectByPK gives
    }

    // Two units name 110141 as their father. The validity of 0 must not turn the search towards
    // invalid units.
    CUnit below;
    below.SetFatherID(QStringLiteral("110141"));
    below.SetIsValid(0);  // not read
    CUnitDAO::List list;
    ASSERT_TRUE(units.SelectExtInfo(below, 1, list, QStringLiteral("none")));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->UnitID(), "11014110");

    // Finding nothing is a success for a list: the call returns true and the two earlier entries
    // are gone. A read by key returns false in that case and keeps its variable.
    below.SetFatherID(QStringLiteral("nobody"));
    ASSERT_TRUE(units.SelectExtInfo(below, 1, list));
    EXPECT_TRUE(list.empty());
}

TEST_F(FrameworkUnitsTest, WritesSeeValidUnitsOnly)
{
    const auto gone = Unit("110150");
    gone->SetUnitName(QStringLiteral("renamed"));
    // The return value tells whether the statement ran, not whether it hit a row. The built-in
    // IsValid=1 keeps both statements off this unit, which the name read back by plain SQL
    // confirms.
    EXPECT_TRUE(units.Update(*gone));  // runs, touches nothing
    EXPECT_TRUE(units.Delete(*gone));
    EXPECT_EQ(Rows(QStringLiteral("SELECT UnitName FROM Unit WHERE UnitID='110150'")),
              QStringList{QStringLiteral("江北省教育厅招待所")});

    CUnitDAO::List list;
    CUnit invalid;
    invalid.SetIsValid(0);
    ASSERT_TRUE(units.Selects(invalid, list));
    EXPECT_EQ(list.size(), 8u);
    ASSERT_TRUE(units.Selects(CUnit(), list, QStringLiteral("a.Grade DESC,a.UnitID")));
    EXPECT_EQ(list.front()->UnitID(), "11014110");
    // Only the key is set, so there is nothing to write, no statement is sent and the result is
    // false.
    EXPECT_FALSE(units.Update(*Unit("110100")));

    // An example with nothing set is refused. The one with validity 0 does run and removes 110150,
    // which takes the table from nine units to eight.
    EXPECT_FALSE(units.Deletes(CUnit()));
    EXPECT_TRUE(units.Deletes(invalid));
    EXPECT_EQ(Rows(QStringLiteral("SELECT count(*) FROM Unit")), QStringList{QStringLiteral("8")});

    // SelectAll lists units with IsValid=1, so the new one gets that value explicitly. Its id
    // sorts behind 11014120, hence index 8, and the quote in its name must survive being doubled
    // in the statement and read back single.
    const auto added = Unit("1102");
    added->SetUnitName(QStringLiteral("it's new"));
    added->SetIsValid(1);
    added->SetAdmDivCode(110000);
    ASSERT_TRUE(units.Insert(*added));
    ASSERT_TRUE(units.SelectAll(list));
    ASSERT_EQ(list.size(), 9u);
    EXPECT_EQ(list[8]->UnitName(), "it's new");
    EXPECT_EQ(list[8]->AdmDivCode(), 110000);
}

TEST_F(FrameworkUnitsTest, ExtensionRowsReadAndWrittenBack)
{
    CUnitExtInfoDAO::Ptr row;
    ASSERT_TRUE(extensions.SelectByPK(*Ext(1, "110110", "00"), row));
    EXPECT_EQ(row->Param(3), "x");
    EXPECT_FALSE(row->Param(1).isValid());  // NULL reads as unset ...
    row->SetParam(4, QStringLiteral("it's"));
    ASSERT_TRUE(extensions.Update(*row));  // ... so writing it back writes only what holds a text
    EXPECT_EQ(Rows(QStringLiteral("SELECT Param1,Param3,Param4 FROM UnitExtInfo WHERE UnitID='110110'")),
              QStringList{QStringLiteral("<null>|x|it's")});

    // An unset key matches no stored row. The read fails and leaves the previous record in the
    // variable, and the delete runs without removing anything, so it returns true, while Deletes
    // refuses the same record.
    EXPECT_FALSE(extensions.SelectByPK(CUnitExtInfo(), row));
    EXPECT_EQ(row->Param(4), "it's");
    EXPECT_TRUE(extensions.Delete(CUnitExtInfo()));
    EXPECT_FALSE(extensions.Deletes(CUnitExtInfo()));
    CUnitExtInfoDAO::List list;
    ASSERT_TRUE(extensions.Selects(CUnitExtInfo(), list));
    // All five rows are listed, including the one of the invalid unit, because extension rows are
    // read without regard to validity. Deleting by unit id alone then removes the three rows of
    // 110100 and leaves two.
    EXPECT_EQ(list.size(), 5u);
    CUnitExtInfo ofUnit;
    ofUnit.SetUnitID(QStringLiteral("110100"));
    ASSERT_TRUE(extensions.Deletes(ofUnit));
    ASSERT_TRUE(extensions.SelectAll(list));
    EXPECT_EQ(list.size(), 2u);
}

TEST_F(FrameworkUnitsTest, AnOrderThatIsNoColumnListIsRefused)
{
    CUnitDAO::List list;
    ASSERT_TRUE(units.Selects(CUnit(), list));
    const CUnitDAO::List before = list;
    // An order must be a list of columns, each with at most a table alias and one direction. The
    // five texts break this by a second statement, a repeated direction, a subquery, a name of
    // three parts and a trailing comma.
    for (const char* order : {"UnitID; DELETE FROM Unit", "UnitID DESC DESC", "(SELECT 1)", "a.b.c", "UnitID,"}) {
        EXPECT_FALSE(units.Selects(CUnit(), list, QString::fromUtf8(order))) << order;
        EXPECT_FALSE(units.SelectAll(list, QString::fromUtf8(order))) << order;
    }
    // The list of the earlier good call must survive all ten refused ones, so a caller can go on
    // showing what it had. The refusal goes to the error log without a message box, and the nine
    // units are still stored.
    EXPECT_EQ(list, before);
    EXPECT_TRUE(ErrorLogText().contains("[Selects]:5-排序列表“UnitID; DELETE FROM Unit”无效"));
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(Rows(QStringLiteral("SELECT count(*) FROM Unit")), QStringList{QStringLiteral("9")});
}

}  // namespace
