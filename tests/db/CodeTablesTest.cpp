/*
 * Checks, against a real database, the SQL texts that EntitySql builds for CodeTable,
 * CodeInfoTable and GlobalSysConfig and the rows their DAOs read back. The fixture stores a few
 * code rows, some of tables in UsedCodeTablesList() and some not, so a read shows by its result
 * whether it was restricted. Texts are compared character by character, blanks included, and row
 * lists in order.
 */
#include "ReferenceTablesFixture.h"
#include "db/CodeTables.h"
#include "db/SysConfig.h"

namespace {

class CodeTablesTest : public ReferenceTablesTest {
protected:
    void SetUp() override
    {
        // CodeTable must exist before the inserts below and nothing here creates it, so the base
        // set-up runs first.
        ReferenceTablesTest::SetUp();
        // sykm2 and xzkm1 are in the list of tables in use; allassets and UnitType are not. The
        // rows go in unsorted (xzkm1/02 before xzkm1/01), so a read without its ORDER BY would be
        // likely to show.
        for (const char* row : {"'sykm2','02','s2',2", "'xzkm1','02','x2',2", "'xzkm1','01','x1',1",
                                "'allassets','01','a1',1", "'UnitType','0','u0',1"})
            Exec(QStringLiteral("INSERT INTO CodeTable(CodeTableID,Code,Name,Grade) VALUES(%1)").arg(row));
    }

    static QStringList Keys(const CCodeTableDAO::List& rows)
    {
        QStringList keys;
        for (const auto& r : rows) keys << r->CodeTableID().toString() + "/" + r->Code().toString();
        return keys;
    }
};

TEST_F(CodeTablesTest, ReadTextsCarryTheRestrictionToTheTablesInUse)
{
    const QString list = UsedCodeTablesList();
    EXPECT_EQ(list,
              "('artsptequassets','culequassets','elecomequassets','furnitureassets','instruequassets','realtyassets',"
              "'speequassets','uniequassets','vehicleassets','wiringassets','xzkm1','xzkm2','xzkm3','xzkm4','sykm1',"
              "'sykm2','sykm3','sykm4','sykm5','sykm6')");
    // The texts of the start-up loads.
    EXPECT_EQ(EntitySql::Selects(CCodeInfoTable(), QString()),
              "SELECT * FROM CodeInfoTable a WHERE  a.CodeTableID in " + list + " and 1=1 ORDER BY a.CodeTableID");
    // A given order is copied as it stands, hence the doubled blank after BY and the one at the
    // end.
    EXPECT_EQ(EntitySql::Selects(CCodeTable(), " a.CodeTableID,a.Code "),
              "SELECT * FROM CodeTable a WHERE  a.CodeTableID in " + list + " and 1=1 ORDER BY  a.CodeTableID,a.Code ");
    // SelectAll uses no alias, and its default order puts Code first, where Selects puts
    // CodeTableID first.
    EXPECT_EQ(EntitySql::SelectAll(CCodeTable::Description(), QString()),
              "SELECT * FROM CodeTable where CodeTableID in " + list + " ORDER BY Code,CodeTableID");
    EXPECT_EQ(EntitySql::SelectAll(CCodeInfoTable::Description(), "CodeTableName"),
              "SELECT * FROM CodeInfoTable where CodeTableID in " + list + " ORDER BY CodeTableName");

    // A named table replaces the restriction and is not repeated among the terms.
    CCodeTable example;
    example.SetCodeTableID(QStringLiteral("allassets"));
    example.SetGrade(1);
    EXPECT_EQ(EntitySql::Selects(example, QString()),
              "SELECT * FROM CodeTable a WHERE  a.CodeTableID='allassets' AND a.Grade=1 AND 1=1 ORDER BY "
              "a.CodeTableID,a.Code");
    // The key text ignores Grade, though it is set, and keeps the unset Code as an empty string
    // instead of dropping the term.
    EXPECT_EQ(EntitySql::SelectByPK(example), "SELECT * FROM CodeTable WHERE CodeTableID='allassets' and Code=''");

    CCodeInfoTable info;
    info.SetCodeRule(QStringLiteral("2-2"));
    info.SetIsEdit(QStringLiteral("1"));
    info.SetIsType(QStringLiteral("0"));
    // Fields never set, such as CodeTableID, are left out of the column list.
    EXPECT_EQ(EntitySql::Insert(info), "INSERT INTO CodeInfoTable(CodeRule,IsEdit,IsType) VALUES('2-2','1','0')");
}

TEST_F(CodeTablesTest, ReadsReturnTablesInUseOnlyUnlessOneIsNamedInTheirDefaultOrders)
{
    CCodeTableDAO dao;
    CCodeTableDAO::List rows;
    ASSERT_TRUE(dao.Selects(CCodeTable(), rows));
    EXPECT_EQ(Keys(rows), QStringList({"sykm2/02", "xzkm1/01", "xzkm1/02"}));
    ASSERT_TRUE(dao.SelectAll(rows));
    // Code decides first, so 01 leads; the two rows with 02 are then ordered by table, sykm2
    // before xzkm1.
    EXPECT_EQ(Keys(rows), QStringList({"xzkm1/01", "sykm2/02", "xzkm1/02"}));
    ASSERT_TRUE(dao.SelectAll(rows, "Name DESC"));
    // By name this is x2, x1, s2; without the restriction u0 would stand before s2.
    EXPECT_EQ(Keys(rows), QStringList({"xzkm1/02", "xzkm1/01", "sykm2/02"}));

    CCodeTable named;
    named.SetCodeTableID(QStringLiteral("allassets"));
    ASSERT_TRUE(dao.Selects(named, rows));
    EXPECT_EQ(Keys(rows), QStringList({"allassets/01"}));
    named.SetCodeTableID(QStringLiteral("xzkm9"));
    ASSERT_TRUE(dao.Selects(named, rows));
    // A name that matches nothing is still a successful read, and the row left in the list by the
    // read before is gone.
    EXPECT_TRUE(rows.empty());

    // Key reads and writes know no restriction.
    CCodeTable key;
    key.SetCodeTableID(QStringLiteral("UnitType"));
    key.SetCode(QStringLiteral("0"));
    CCodeTableDAO::Ptr one;
    ASSERT_TRUE(dao.SelectByPK(key, one));
    EXPECT_EQ(one->Name(), "u0");
    EXPECT_EQ(one->Grade(), 1);
}

TEST_F(CodeTablesTest, ConfigurationItemsAreReadWholeAndSortedByName)
{
    CGlobalSysConfigDAO dao;
    CGlobalSysConfigDAO::List rows;
    ASSERT_TRUE(dao.SelectAll(rows));
    EXPECT_TRUE(rows.empty());

    // One value is NULL and the other empty text, to be told apart after reading; the names go in
    // against their sorted order.
    Exec(QStringLiteral("INSERT INTO GlobalSysConfig(SysCfgName,SysCfgValue) VALUES('UnitShow',NULL)"));
    Exec(QStringLiteral("INSERT INTO GlobalSysConfig(SysCfgName,SysCfgValue) VALUES('Alpha','')"));
    EXPECT_EQ(EntitySql::SelectAll(CGlobalSysConfig::Description(), QString()),
              "SELECT * FROM GlobalSysConfig ORDER BY SysCfgName");
    ASSERT_TRUE(dao.SelectAll(rows));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->SysCfgName(), "Alpha");
    EXPECT_TRUE(rows[0]->IsSet(CGlobalSysConfig::kSysCfgValue));
    EXPECT_FALSE(rows[1]->SysCfgValue().isValid());

    CGlobalSysConfig item;
    item.SetSysCfgName(QStringLiteral("UnitShow"));
    item.SetSysCfgValue(QStringLiteral("all"));
    // The key goes to the WHERE clause and only the other set field to SET; value_or lets a
    // missing text fail the comparison readably.
    EXPECT_EQ(EntitySql::Update(item).value_or("<none>"),
              "UPDATE GlobalSysConfig SET SysCfgValue='all' WHERE SysCfgName='UnitShow'");
    ASSERT_TRUE(dao.Update(item));
    // The lower-case name finds the row only because this column is compared without regard to
    // case.
    EXPECT_EQ(Rows("SELECT SysCfgValue FROM GlobalSysConfig WHERE SysCfgName='unitshow'"), QStringList({"all"}));
}

}  // namespace
