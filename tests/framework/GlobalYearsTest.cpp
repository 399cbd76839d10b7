/*
 * Tests the year list records, keyed by the year text, as statement text and then on an empty
 * table in a database. What sets them apart is that the key column is also written by an update,
 * so even a record holding just the year yields a statement. The run case inserts three years and
 * changes them step by step, with later expectations built on what is left.
 */
#include "FrameworkFixture.h"
#include "framework/GlobalYears.h"

namespace {

// A null argument leaves the field unset, so a record can hold the year, the cycle year, both or
// neither.
std::shared_ptr<CGlobalYearList> Year(const char* year, const char* cyc = nullptr)
{
    auto y = std::make_shared<CGlobalYearList>();
    if (year) y->SetYearInfo(QString::fromUtf8(year));
    if (cyc) y->SetCycYear(QString::fromUtf8(cyc));
    return y;
}

class GlobalYearsTest : public FrameworkTest {
protected:
    CGlobalYearListDAO dao;
};

TEST(GlobalYearListRecord, StatementTextsOfTheWorkedExamples)
{
    // An update takes its new values and its key from the same YearInfo, so it can set the year
    // just to the value it searches for. With the cycle year alone the condition becomes
    // YearInfo='', and with nothing set there is no statement at all. Delete, in contrast, is sent
    // even for an unset year, with the same comparison to empty text.
    ExpectTexts({
        {"key", [&] { return CGlobalYearListDAO().getPKSql(*Year("2007")); }, "YearInfo='2007'"},
        {"insert", [&] { return EntitySql::Insert(*Year("2007", "2006")); },
         "INSERT INTO GlobalYearList(YearInfo,CycYear) VALUES('2007','2006')"},
        {"insert, year only", [&] { return EntitySql::Insert(*Year("2007")); },
         "INSERT INTO GlobalYearList(YearInfo) VALUES('2007')"},
        {"insert, nothing set", [&] { return EntitySql::Insert(CGlobalYearList()); },
         "INSERT INTO GlobalYearList() VALUES()"},
        {"update, year only", [&] { return EntitySql::Update(*Year("2007")); },
         "UPDATE GlobalYearList SET YearInfo='2007' WHERE YearInfo='2007'"},
        {"update, both", [&] { return EntitySql::Update(*Year("2007", "2006")); },
         "UPDATE GlobalYearList SET YearInfo='2007',CycYear='2006' WHERE YearInfo='2007'"},
        {"update, cycle only", [&] { return EntitySql::Update(*Year(nullptr, "2006")); },
         "UPDATE GlobalYearList SET CycYear='2006' WHERE YearInfo=''"},
        {"update, nothing set", [&] { return EntitySql::Update(CGlobalYearList()); }, nullptr},
        {"delete, unset year", [&] { return EntitySql::Delete(CGlobalYearList()); }, "DELETE FROM GlobalYearList WHERE YearInfo=''"},
        {"deletes", [&] { return EntitySql::Deletes(*Year(nullptr, "2006")); },
         "DELETE FROM GlobalYearList WHERE CycYear='2006' AND 1=1"},
        {"deletes, nothing set", [&] { return EntitySql::Deletes(CGlobalYearList()); }, nullptr},
        {"select all, caller's order", [&] { return EntitySql::SelectAll(CGlobalYearList::Description(), "CycYear DESC"); },
         "SELECT * FROM GlobalYearList ORDER BY CycYear DESC"},
        {"selects, nothing set", [&] { return EntitySql::Selects(CGlobalYearList(), QString()); },
         "SELECT * FROM GlobalYearList a WHERE 1=1 ORDER BY a.YearInfo"},
        {"select by key", [&] { return EntitySql::SelectByPK(*Year("2007")); },
         "SELECT * FROM GlobalYearList WHERE YearInfo='2007'"},
    });
}

TEST_F(GlobalYearsTest, YearsRunAndReadBack)
{
    // The years go in descending, so the ascending list below proves the default order. Their
    // cycle years cover the three states of the column: a text, an empty text and NULL.
    ASSERT_TRUE(dao.Insert(*Year("2008", "2007")));
    ASSERT_TRUE(dao.Insert(*Year("2007", "")));
    ASSERT_TRUE(dao.Insert(*Year("2006")));
    EXPECT_FALSE(dao.Insert(CGlobalYearList()));

    // An update with the year alone changes nothing and still runs.
    EXPECT_TRUE(dao.Update(*Year("2008")));
    EXPECT_FALSE(dao.Update(CGlobalYearList()));
    // The unset year makes this look for an empty YearInfo. None of the three rows has one, so
    // 1999 is written nowhere, yet the statement ran and the result is true.
    EXPECT_TRUE(dao.Update(*Year(nullptr, "1999")));
    CGlobalYearListDAO::List list;
    ASSERT_TRUE(dao.Selects(CGlobalYearList(), list));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->YearInfo(), "2006");
    EXPECT_FALSE(list[0]->IsSet(CGlobalYearList::kCycYear));
    // The update with the year alone left the cycle year out of its statement, so the stored 2007
    // is still there.
    EXPECT_EQ(list[2]->CycYear(), "2007");

    // The empty text is a value to match.
    ASSERT_TRUE(dao.Deletes(*Year(nullptr, "")));
    EXPECT_FALSE(dao.Deletes(CGlobalYearList()));
    EXPECT_TRUE(dao.Delete(*Year("1990")));
    // Just the row of 2007 is gone. The row of 2006 holds NULL, which an SQL comparison with empty
    // text does not match.
    EXPECT_EQ(Rows(QStringLiteral("SELECT YearInfo,CycYear FROM GlobalYearList ORDER BY YearInfo")),
              QStringList({"2006|<null>", "2008|2007"}));
    CGlobalYearListDAO::Ptr back;
    EXPECT_FALSE(dao.SelectByPK(*Year("2007"), back));
    ASSERT_TRUE(dao.SelectByPK(*Year("2008"), back));
    EXPECT_EQ(back->CycYear(), "2007");
}

}  // namespace
