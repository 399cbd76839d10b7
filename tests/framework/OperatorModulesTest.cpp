/*
 * Checks the module-list record of an operator in two stages: the SQL text EntitySql builds from a
 * record, with no database involved, then the same operations run through COperatorModuleDAO
 * against the fixture's table. Rights builds the records for both stages. A property left unset is
 * absent from column lists and search conditions, while a key condition writes it as ''. The DAO
 * test is one sequence, so its later counts depend on the rows added, changed and deleted before
 * them.
 */
#include "FrameworkFixture.h"
#include "framework/OperatorModules.h"

namespace {

// A null argument skips the setter and leaves the property unset, which is not the same as setting
// an empty text.
std::shared_ptr<COperatorModule> Rights(const char* id, const char* list = nullptr)
{
    auto r = std::make_shared<COperatorModule>();
    if (id) r->SetOperatorId(QString::fromUtf8(id));
    if (list) r->SetModuleList(QString::fromUtf8(list));
    return r;
}

class OperatorModulesTest : public FrameworkTest {
protected:
    COperatorModuleDAO rights;
};

TEST(OperatorModuleRecord, StatementTextsOfTheWorkedExamples)
{
    ExpectTexts({
        {"insert", [&] { return EntitySql::Insert(*Rights("3", "x")); },
         "INSERT INTO OperatorModule(OperatorId,ModuleList) VALUES('3','x')"},
        {"insert, id only", [&] { return EntitySql::Insert(*Rights("3")); }, "INSERT INTO OperatorModule(OperatorId) VALUES('3')"},
        {"update", [&] { return EntitySql::Update(*Rights("3", "x")); },
         "UPDATE OperatorModule SET ModuleList='x' WHERE Operatorid='3'"},
        {"update, no list", [&] { return EntitySql::Update(*Rights("3")); }, nullptr},
        {"delete, unset id", [&] { return EntitySql::Delete(COperatorModule()); },
         "DELETE FROM OperatorModule WHERE Operatorid=''"},
        {"deletes", [&] { return EntitySql::Deletes(*Rights(nullptr, "x")); },
         "DELETE FROM OperatorModule WHERE ModuleList='x' AND 1=1"},
        {"deletes, nothing set", [&] { return EntitySql::Deletes(COperatorModule()); }, nullptr},
        {"selects, nothing set", [&] { return EntitySql::Selects(COperatorModule(), QString()); },
         "SELECT * FROM OperatorModule a WHERE 1=1 ORDER BY Operatorid"},
        {"selects", [&] { return EntitySql::Selects(*Rights("3", "x"), QString()); },
         "SELECT * FROM OperatorModule a WHERE OperatorId='3' AND ModuleList='x' AND 1=1 ORDER BY Operatorid"},
        {"select all", [&] { return EntitySql::SelectAll(COperatorModule::Description(), QString()); },
         "SELECT * FROM OperatorModule ORDER BY Operatorid"},
        {"select by key", [&] { return EntitySql::SelectByPK(*Rights("3")); },
         "SELECT * FROM OperatorModule WHERE Operatorid='3'"},
    });
}

TEST_F(OperatorModulesTest, AModuleListIsStoredAndMatchedWhole)
{
    ASSERT_TRUE(rights.Insert(*Rights("3", "1,2")));
    ASSERT_TRUE(rights.Insert(*Rights("1", "2,1")));
    ASSERT_TRUE(rights.Insert(*Rights("2")));
    // A record with nothing set is refused, so the table holds three rows from here on.
    EXPECT_FALSE(rights.Insert(COperatorModule()));

    COperatorModuleDAO::List list;
    ASSERT_TRUE(rights.Selects(COperatorModule(), list));
    ASSERT_EQ(list.size(), 3u);
    // Inserted as 3, 1, 2 but read in id order, so index 0 is operator 1 and index 1 is operator
    // 2, stored without a list.
    EXPECT_EQ(list[0]->OperatorId(), "1");
    EXPECT_FALSE(list[1]->IsSet(COperatorModule::kModuleList));
    // Operator 1 holds "2,1", the same modules in another order, and must not match.
    ASSERT_TRUE(rights.Selects(*Rights(nullptr, "1,2"), list));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->OperatorId(), "3");

    EXPECT_FALSE(rights.Update(*Rights("2")));
    ASSERT_TRUE(rights.Update(*Rights("2", "it's")));
    COperatorModuleDAO::Ptr back;
    ASSERT_TRUE(rights.SelectByPK(*Rights("2"), back));
    EXPECT_EQ(back->ModuleList(), "it's");

    // Takes operator 3 away; the delete without conditions that follows must fail, or the count of
    // 2 below would be 0.
    ASSERT_TRUE(rights.Deletes(*Rights(nullptr, "1,2")));
    EXPECT_FALSE(rights.Deletes(COperatorModule()));
    ASSERT_TRUE(rights.SelectAll(list));
    EXPECT_EQ(list.size(), 2u);
    EXPECT_FALSE(rights.SelectByPK(*Rights("3"), back));
    // The failed read leaves the pointer on operator 2, read earlier.
    EXPECT_EQ(back->OperatorId(), "2");
}

}  // namespace
