/*
 * Tests the constant records, whose key is a name together with an interior id, first as statement
 * text and then on an empty table in a database. The text cases need no database and compare what
 * the builders return for small records. The run case inserts three rows and then reads, updates
 * and deletes them in sequence, so each step depends on the rows the earlier ones left.
 */
#include "FrameworkFixture.h"
#include "framework/GlobalConsts.h"

namespace {

// A null argument leaves its field unset, while any text, even an empty one, sets it. The cases
// depend on this difference, because unset fields stay out of column lists and conditions.
std::shared_ptr<CGlobalConst> Const(const char* name, const char* interior, const char* display = nullptr,
                                    const char* memo = nullptr)
{
    auto c = std::make_shared<CGlobalConst>();
    if (name) c->SetGlobalConst(QString::fromUtf8(name));
    if (interior) c->SetInteriorId(QString::fromUtf8(interior));
    if (display) c->SetConstDisplayName(QString::fromUtf8(display));
    if (memo) c->SetConstMemo(QString::fromUtf8(memo));
    return c;
}

class GlobalConstsTest : public FrameworkTest {
protected:
    CGlobalConstDAO dao;
};

TEST(GlobalConstRecord, StatementTextsOfTheWorkedExamples)
{
    // Both key parts are always written into the key condition, so an unset key becomes two
    // comparisons with empty text and the update is still sent. Deletes goes by the set fields
    // instead and sends nothing when there are none. An order given by the caller replaces the
    // default one entirely.
    ExpectTexts({
        {"key", [&] { return CGlobalConstDAO().getPKSql(*Const("A", "1")); }, "GlobalConst='A' AND InteriorId='1'"},
        {"insert, key", [&] { return EntitySql::Insert(*Const("A", "1")); },
         "INSERT INTO GlobalConst(GlobalConst,InteriorId) VALUES('A','1')"},
        {"insert, memo only", [&] { return EntitySql::Insert(*Const(nullptr, nullptr, nullptr, "m")); },
         "INSERT INTO GlobalConst(ConstMemo) VALUES('m')"},
        {"insert, nothing set", [&] { return EntitySql::Insert(CGlobalConst()); }, "INSERT INTO GlobalConst() VALUES()"},
        {"update", [&] { return EntitySql::Update(*Const("A", "1", nullptr, "m")); },
         "UPDATE GlobalConst SET ConstMemo='m' WHERE GlobalConst='A' AND InteriorId='1'"},
        {"update, key only", [&] { return EntitySql::Update(*Const("A", "1")); }, nullptr},
        {"update, unset key", [&] { return EntitySql::Update(*Const(nullptr, nullptr, "d")); },
         "UPDATE GlobalConst SET ConstDisplayName='d' WHERE GlobalConst='' AND InteriorId=''"},
        {"delete", [&] { return EntitySql::Delete(*Const("A", "1")); },
         "DELETE FROM GlobalConst WHERE GlobalConst='A' AND InteriorId='1'"},
        {"deletes, memo", [&] { return EntitySql::Deletes(*Const(nullptr, nullptr, nullptr, "m")); },
         "DELETE FROM GlobalConst WHERE ConstMemo='m' AND 1=1"},
        {"deletes, nothing set", [&] { return EntitySql::Deletes(CGlobalConst()); }, nullptr},
        {"select all", [&] { return EntitySql::SelectAll(CGlobalConst::Description(), QString()); },
         "SELECT * FROM GlobalConst ORDER BY GlobalConst,InteriorId"},
        {"select all, caller's order", [&] { return EntitySql::SelectAll(CGlobalConst::Description(), "ConstDisplayName"); },
         "SELECT * FROM GlobalConst ORDER BY ConstDisplayName"},
        {"selects", [&] { return EntitySql::Selects(*Const("A", nullptr, nullptr, ""), QString()); },
         "SELECT * FROM GlobalConst a WHERE a.GlobalConst='A' AND a.ConstMemo='' AND 1=1 ORDER BY a.GlobalConst,a.InteriorId"},
        {"select by key", [&] { return EntitySql::SelectByPK(*Const("A", "1")); },
         "SELECT * FROM GlobalConst WHERE GlobalConst='A' AND InteriorId='1'"},
    });
}

TEST_F(GlobalConstsTest, ConstantsRunAndReadBack)
{
    // Id 2 goes in before id 1, so the list read below shows that the order comes from the
    // statement and not from the inserts.
    ASSERT_TRUE(dao.Insert(*Const("A", "2", "Two", "m")));
    ASSERT_TRUE(dao.Insert(*Const("A", "1", "One's", "")));
    ASSERT_TRUE(dao.Insert(*Const("B", "1")));
    EXPECT_FALSE(dao.Insert(CGlobalConst()));

    CGlobalConstDAO::List list;
    ASSERT_TRUE(dao.Selects(CGlobalConst(), list));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->ConstDisplayName(), "One's");
    // The row of B was inserted without a memo. The stored NULL comes back as an unset field, not
    // as empty text.
    EXPECT_FALSE(list[2]->IsSet(CGlobalConst::kConstMemo));
    // The empty memo is a value: it is matched, and an unset one is left alone by an update.
    ASSERT_TRUE(dao.Selects(*Const(nullptr, nullptr, nullptr, ""), list));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->InteriorId(), "1");
    list[0]->SetConstDisplayName(QStringLiteral("Uno"));
    ASSERT_TRUE(dao.Update(*list[0]));
    // No row has this key. The update still ran, so it reports success.
    EXPECT_TRUE(dao.Update(*Const("C", "9", "nobody")));

    EXPECT_FALSE(dao.Deletes(CGlobalConst()));
    ASSERT_TRUE(dao.Deletes(*Const(nullptr, nullptr, nullptr, "m")));
    EXPECT_TRUE(dao.Delete(*Const("Z", "9")));
    // The memo condition removed the constant A with id 2. In these row texts NULL shows as
    // <null>, whereas the empty memo of the first row leaves nothing after the last bar.
    EXPECT_EQ(Rows(QStringLiteral("SELECT * FROM GlobalConst ORDER BY GlobalConst")),
              QStringList({"A|1|Uno|", "B|1|<null>|<null>"}));
    CGlobalConstDAO::Ptr back;
    ASSERT_TRUE(dao.SelectByPK(*Const("B", "1"), back));
    // A second pointer to the record, to show that a read that finds nothing leaves the result
    // variable pointing at the same object.
    CGlobalConstDAO::Ptr kept = back;
    EXPECT_FALSE(dao.SelectByPK(*Const("B", "2"), back));
    EXPECT_EQ(back, kept);
}

}  // namespace
