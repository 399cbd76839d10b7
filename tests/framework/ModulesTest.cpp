/*
 * Tests the module records, keyed by a module id, as statement text and then on a table in a
 * database. The lists are limited to modules with status 1, while reads, updates and deletes by
 * key reach a module of any status. The run cases check that split, the order of the lists, and
 * that a key containing SQL is compared as plain text.
 */
#include "FrameworkFixture.h"
#include "framework/Modules.h"

namespace {

// A null argument leaves its field unset. All fields, the sort number included, are passed as
// text.
std::shared_ptr<CGlobalModule> Module(const char* id, const char* name = nullptr, const char* status = nullptr,
                                      const char* sort = nullptr)
{
    auto m = std::make_shared<CGlobalModule>();
    if (id) m->SetModuleId(QString::fromUtf8(id));
    if (name) m->SetModuleName(QString::fromUtf8(name));
    if (status) m->SetStatus(QString::fromUtf8(status));
    if (sort) m->SetModuleSort(QString::fromUtf8(sort));
    return m;
}

class ModulesTest : public FrameworkTest {
protected:
    // Reduces a list to its ids in the order received, so one comparison checks both which modules
    // were listed and how they were sorted.
    QStringList Ids(const CGlobalModuleDAO::List& list)
    {
        QStringList ids;
        for (const auto& m : list) ids << m->ModuleId().toString();
        return ids;
    }
    CGlobalModuleDAO modules;
};

TEST(GlobalModuleRecord, StatementTextsOfTheWorkedExamples)
{
    const auto sorted = Module("7", nullptr, nullptr, "3");
    const auto allButSort = Module("7", "Name", "1");
    const auto inactiveNamed = Module(nullptr, "Name", "0");

    // SelectAll and Selects have status='1' built in, and Selects drops the example's own status,
    // so asking for 0 does not list modules out of use. Deletes does use the status it is given.
    // The id is quoted in each condition, which turns a key such as 1 OR 1=1 into one text to
    // compare with.
    ExpectTexts({
        {"insert, id and sort", [&] { return EntitySql::Insert(*sorted); },
         "INSERT INTO GLOBALMODULE(Moduleid,ModuleSort) VALUES('7','3')"},
        {"insert, all but the sort", [&] { return EntitySql::Insert(*allButSort); },
         "INSERT INTO GLOBALMODULE(Moduleid,ModuleName,Status) VALUES('7','Name','1')"},
        {"update, name", [&] { return EntitySql::Update(*Module("7", "Name")); },
         "UPDATE GLOBALMODULE SET ModuleName='Name' WHERE ModuleId='7'"},
        {"update, sort", [&] { return EntitySql::Update(*sorted); },
         "UPDATE GLOBALMODULE SET ModuleSort='3' WHERE ModuleId='7'"},
        {"update, id only", [&] { return EntitySql::Update(*Module("7")); }, nullptr},
        {"delete, a key that tries to widen the condition", [&] { return EntitySql::Delete(*Module("1 OR 1=1")); },
         "DELETE FROM GLOBALMODULE WHERE ModuleId='1 OR 1=1'"},
        {"deletes", [&] { return EntitySql::Deletes(*allButSort); },
         "DELETE FROM GLOBALMODULE WHERE Moduleid='7' AND ModuleName='Name' AND Status='1' AND 1=1"},
        {"deletes, nothing set", [&] { return EntitySql::Deletes(CGlobalModule()); }, nullptr},
        {"select all", [&] { return EntitySql::SelectAll(CGlobalModule::Description(), QString()); },
         "SELECT * FROM GLOBALMODULE where status='1'  ORDER BY ModuleSort"},
        {"select all, caller's order", [&] { return EntitySql::SelectAll(CGlobalModule::Description(), "ModuleName DESC"); },
         "SELECT * FROM GLOBALMODULE where status='1'  ORDER BY ModuleName DESC"},
        {"selects: the example's status takes no part", [&] { return EntitySql::Selects(*inactiveNamed, QString()); },
         "SELECT * FROM GLOBALMODULE a WHERE a.status='1' and a.ModuleName='Name' AND 1=1 ORDER BY ModuleSort"},
        {"select by key", [&] { return EntitySql::SelectByPK(*sorted); }, "SELECT * FROM GLOBALMODULE WHERE ModuleId='7'"},
    });
}

TEST_F(ModulesTest, OnlyModulesInUseAreListedButTheKeyFindsAny)
{
    // Module 3 has the lowest sort number but status 0, so it would lead the list if the status
    // were not checked. Module 4 is written by plain SQL with neither name nor sort number, to see
    // how NULL columns are read and ordered.
    ASSERT_TRUE(modules.Insert(*Module("1", "报表", "1", "10")));
    ASSERT_TRUE(modules.Insert(*Module("2", "审核", "1", "9")));
    ASSERT_TRUE(modules.Insert(*Module("3", "停用", "0", "1")));
    Exec(QStringLiteral("INSERT INTO GLOBALMODULE(Moduleid,Status) VALUES('4','1')"));
    EXPECT_FALSE(modules.Insert(CGlobalModule()));

    CGlobalModuleDAO::List list;
    ASSERT_TRUE(modules.SelectAll(list));
    // NULL sorts first, then 9 before 10. Compared as text, 10 would come before 9, so this order
    // shows that the sort column is compared as a number.
    EXPECT_EQ(Ids(list), QStringList({"4", "2", "1"}));
    EXPECT_EQ(list[1]->ModuleSort().toInt(), 9);
    EXPECT_FALSE(list[0]->IsSet(CGlobalModule::kModuleName));
    ASSERT_TRUE(modules.SelectAll(list, QStringLiteral("ModuleName DESC")));
    EXPECT_EQ(Ids(list).front(), "1");  // 报 after 审 in the code order; NULL last

    // Selects lists the same modules, whatever status the example holds, and reads every column.
    ASSERT_TRUE(modules.Selects(*Module(nullptr, nullptr, "0"), list));
    EXPECT_EQ(Ids(list), QStringList({"4", "2", "1"}));
    EXPECT_EQ(list[2]->ModuleSort().toInt(), 10);
    // The name belongs to module 3, which is out of use. The call succeeds with an empty list in
    // place of the three earlier entries.
    ASSERT_TRUE(modules.Selects(*Module(nullptr, "停用"), list));
    EXPECT_TRUE(list.empty());

    CGlobalModuleDAO::Ptr back;
    ASSERT_TRUE(modules.SelectByPK(*Module("3"), back));
    EXPECT_EQ(back->Status(), "0");
    // Writes the status alone; the stored sort number 1 stays and puts the module behind the NULL
    // of module 4 and ahead of 9.
    ASSERT_TRUE(modules.Update(*Module("3", nullptr, "1")));
    ASSERT_TRUE(modules.SelectAll(list));
    EXPECT_EQ(Ids(list), QStringList({"4", "3", "2", "1"}));
}

TEST_F(ModulesTest, AHostileModuleKeyDeletesNothingElse)
{
    ASSERT_TRUE(modules.Insert(*Module("1", "a", "1", "1")));
    ASSERT_TRUE(modules.Insert(*Module("2", "b", "1", "2")));
    // Put into a statement without quoting, these keys would widen the condition or add a second
    // statement. As quoted text, with inner quotes doubled, each is just an id that no module has.
    for (const char* key : {"1 OR 1=1", "1' OR '1'='1", "0 OR Moduleid<>''", "1;DELETE FROM GLOBALMODULE"}) {
        // The results of the three writes are not looked at, since a statement that matches no row
        // also counts as a success. What matters is the content of the table afterwards.
        modules.Delete(*Module(key));
        modules.Deletes(*Module(key));
        modules.Update(*Module(key, "changed"));
        CGlobalModuleDAO::Ptr found;
        EXPECT_FALSE(modules.SelectByPK(*Module(key), found)) << key;
    }
    EXPECT_EQ(Rows(QStringLiteral("SELECT Moduleid,ModuleName FROM GLOBALMODULE ORDER BY Moduleid")),
              QStringList({"1|a", "2|b"}));
    // An ordinary key still works and removes exactly its own row.
    EXPECT_TRUE(modules.Delete(*Module("1")));
    EXPECT_EQ(Rows(QStringLiteral("SELECT Moduleid FROM GLOBALMODULE")), QStringList({"2"}));
}

}  // namespace
