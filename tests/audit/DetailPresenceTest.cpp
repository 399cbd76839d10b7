/*
 * Tests chkSj, which tells whether TBLDETAIL holds a row for one unit and one kind. The tests
 * write rows straight into the table, ask chkSj, and look at the recorded message boxes where an
 * error could show. The parameterised ones run on the local file and again on PostgreSQL.
 */
#include "../support/DemoDatabase.h"
#include "appcore/Globals.h"
#include "audit/DetailPresence.h"

namespace {

class DetailPresenceTest : public DemoDatabaseTest {
protected:
    void SetUp() override
    {
        DemoDatabaseTest::SetUp();
        FillUnitsFromInventory();
        messages.Clear();
    }
    static void AddDetail(int id, const QString& unit, int kind)
    {
        // The unit is spliced in unescaped, so a quote in it would break the insert.
        Exec(QStringLiteral("insert into TBLDETAIL (PJID, UNITID, RPTTYPE, PJNAME) values (%1, '%2', %3, '项')")
                 .arg(id)
                 .arg(unit)
                 .arg(kind));
    }
};

}  // namespace

// The count as the local file and a real server give it.
class DetailPresenceOnEveryKind : public DetailPresenceTest, public ::testing::WithParamInterface<int> {
protected:
    int Kind() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Kinds, DetailPresenceOnEveryKind, ::testing::Values(0, kDBTypePostgreSql), DatabaseKindName);

TEST_P(DetailPresenceOnEveryKind, OnlyTheUnitsOwnRowsOfTheKindCount)
{
    AddDetail(1, QStringLiteral("110110"), 1);
    // 110141 is the beginning of this code, so a prefix match would wrongly count this row for the
    // last case below.
    AddDetail(2, QStringLiteral("11014110"), 0);

    struct Case {
        const char* unit;
        qint16 kind;
        bool present;
    } cases[] = {{"110110", 1, true}, {"110110", 0, false}, {"110120", 0, false}, {"110120", 1, false},
                 {"11014110", 0, true}, {"110141", 0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(chkSj(QString::fromLatin1(c.unit), c.kind), c.present) << c.unit << " kind " << c.kind;
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(DetailPresenceTest, AFirstSavedRowTurnsTheAnswerToTrue)
{
    EXPECT_FALSE(chkSj(QStringLiteral("110120"), 0));
    AddDetail(7, QStringLiteral("110120"), 0);
    EXPECT_TRUE(chkSj(QStringLiteral("110120"), 0));
}

TEST_F(DetailPresenceTest, ACountTheDatabaseRefusesAnswersThatRowsExist)
{
    // Without the table the count itself fails, and the answer must then be true, as if rows were
    // there.
    Exec(QStringLiteral("drop table TBLDETAIL"));
    EXPECT_TRUE(chkSj(QStringLiteral("110120"), 0));
    // The gateway's own report; the test adds no box of its own.
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_FALSE(messages.boxes[0].text.startsWith(QStringLiteral("chkSj错误：")));
}

TEST_P(DetailPresenceOnEveryKind, AQuoteInTheCodeCannotWidenTheCount)
{
    // The row has the kind asked for below: were the quote spliced in raw, '1'='1' would match it
    // and the answer would turn true.
    AddDetail(1, QStringLiteral("110110"), 0);
    EXPECT_FALSE(chkSj(QStringLiteral("x' or '1'='1"), 0));
}
