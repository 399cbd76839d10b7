/*
 * Covers yearly scores of units, from the statement texts through CScoreDAO's reads and writes to
 * the list SelectFatherUnit builds for the units under a code prefix. That list has two forms:
 * each unit joined to its matching scores, or, when type 1 is asked for and the start year has
 * none, each unit with averages of its type 0 scores over the years. Entries flattens such a list
 * to text lines, so that whole results can be compared. The last test settles who owns the records
 * inside the list entries.
 */
#include "FrameworkFixture.h"
#include "appcore/Globals.h"
#include "framework/Scores.h"

namespace {

// Sets only the key parts given, so the same helper makes full keys for single rows and partial
// ones for searches.
std::shared_ptr<CScore> Score(const char* unit, const char* year, const char* type)
{
    auto s = std::make_shared<CScore>();
    if (unit) s->SetUnitID(QString::fromUtf8(unit));
    if (year) s->SetYearId(QString::fromUtf8(year));
    if (type) s->SetScoreType(QString::fromUtf8(type));
    return s;
}

// TotalScore and the ten scores of a record, as numbers.
std::vector<qint32> Points(const CScore& s)
{
    std::vector<qint32> p{s.TotalScore()};
    // Scores are numbered from 1, so index n of the result is score n and index 0 is the total.
    for (int n = 1; n <= 10; ++n) p.push_back(s.Score(n));
    return p;
}

TEST(ScoreRecord, StatementTextsOfTheWorkedExamples)
{
    auto example = Score("101", "2007", "1");
    example->SetTotalScore(95);
    example->SetScore(3, -5);
    // Cloned before the memo is added, so the insert case below sees a record without one.
    auto withMemo = example->Clone();
    withMemo->SetCommentMemo(QStringLiteral("ok"));
    auto yearAndScore1 = Score(nullptr, "2007", nullptr);
    // A score set to 0 is a real condition and appears as Score1=0; an unset score would be left
    // out.
    yearAndScore1->SetScore(1, 0);
    auto typeAndMemo = Score(nullptr, nullptr, "1");
    typeAndMemo->SetCommentMemo(QStringLiteral("x"));
    const auto quoted = Score("O'1", "2007", "1");

    // Update also writes the key columns into SET, so a record with only its key still gives a
    // statement, and only an empty one gives none. The key condition joins its parts with a
    // lower-case "and" and the search conditions with "AND"; the texts must match exactly, so
    // neither may be tidied.
    ExpectTexts({
        {"insert", [&] { return EntitySql::Insert(*example); },
         "INSERT INTO Score(UnitId,YearId,ScoreType,TotalScore,Score3) VALUES('101','2007','1',95,-5)"},
        {"insert, nothing set", [&] { return EntitySql::Insert(CScore()); }, "INSERT INTO Score() VALUES()"},
        {"update", [&] { return EntitySql::Update(*withMemo); },
         "UPDATE Score SET UnitId='101',YearId='2007',ScoreType='1',CommentMemo='ok',TotalScore=95,Score3=-5 "
         "WHERE UnitId='101' and YearId='2007' and ScoreType='1'"},
        {"update, key only", [&] { return EntitySql::Update(*Score("101", "2007", "1")); },
         "UPDATE Score SET UnitId='101',YearId='2007',ScoreType='1' WHERE UnitId='101' and YearId='2007' and ScoreType='1'"},
        {"update, nothing set", [&] { return EntitySql::Update(CScore()); }, nullptr},
        {"delete", [&] { return EntitySql::Delete(*withMemo); },
         "DELETE FROM Score WHERE UnitId='101' and YearId='2007' and ScoreType='1'"},
        {"key, nothing set", [&] { return std::optional(CScoreDAO().getPKSql(CScore())); },
         "UnitId='' and YearId='' and ScoreType=''"},
        {"deletes", [&] { return EntitySql::Deletes(*yearAndScore1); },
         "DELETE FROM Score WHERE YearId='2007' AND Score1=0 AND 1=1"},
        {"deletes, nothing set", [&] { return EntitySql::Deletes(CScore()); }, nullptr},
        {"selects", [&] { return EntitySql::Selects(*typeAndMemo, QString()); },
         "SELECT * FROM Score a WHERE ScoreType='1' AND CommentMemo='x' AND 1=1 ORDER BY a.UnitId,a.YearId"},
        {"selects, caller's order", [&] { return EntitySql::Selects(*typeAndMemo, "a.TotalScore DESC"); },
         "SELECT * FROM Score a WHERE ScoreType='1' AND CommentMemo='x' AND 1=1 ORDER BY a.TotalScore DESC"},
        {"select all", [&] { return EntitySql::SelectAll(CScore::Description(), QString()); },
         "SELECT * FROM Score ORDER BY UnitId,YearId"},
        {"a quote in a value", [&] { return EntitySql::Delete(*quoted); },
         "DELETE FROM Score WHERE UnitId='O''1' and YearId='2007' and ScoreType='1'"},
    });
}

TEST(ScoreRecord, NewRecordsAreUnsetAndClonesIndependent)
{
    CScore s;
    for (int i = 0; i < s.PropCount(); ++i) EXPECT_FALSE(s.IsSet(i)) << i;
    // An unset number reads as a marker value, not 0, so callers should ask IsSet before using a
    // score.
    EXPECT_EQ(s.TotalScore(), kUnsetInt32);
    s.SetUnitID(QStringLiteral("101"));
    s.SetScore(10, 7);
    // Copied between two changes of score 10: the clone must keep 7 after the original moves on to
    // 8.
    const auto copy = s.Clone();
    s.SetScore(10, 8);
    EXPECT_EQ(copy->Score(10), 7);
    EXPECT_EQ(copy->UnitID(), "101");
}

class ScoresTest : public FrameworkTest {
protected:
    CScoreDAO dao;
};

TEST_F(ScoresTest, ScoresAreWrittenReadAndRemoved)
{
    auto s = Score("101", "2007", "1");
    s->SetTotalScore(95);
    s->SetScore(3, -5);
    s->SetCommentMemo(QStringLiteral("说明'引号"));
    ASSERT_TRUE(dao.Insert(*s));
    EXPECT_FALSE(dao.Insert(*s));  // the key is taken
    // EntitySql does build a text for an empty record, but inserting one through the DAO has to
    // fail.
    EXPECT_FALSE(dao.Insert(CScore()));
    ASSERT_TRUE(dao.Insert(*Score("102", "2007", "1")));

    CScoreDAO::Ptr read;
    ASSERT_TRUE(dao.SelectByPK(*Score("101", "2007", "1"), read));
    EXPECT_EQ(read->CommentMemo(), QStringLiteral("说明'引号"));
    EXPECT_EQ(read->TotalScore(), 95);
    EXPECT_EQ(read->Score(3), -5);
    EXPECT_EQ(read->Score(1), 0);  // NULL reads as 0, which is set

    // Carries the key and score 1 only. The read below must still show the total 95 and score 3 as
    // -5, because unset properties are not written.
    auto change = Score("101", "2007", "1");
    change->SetScore(1, 60);
    ASSERT_TRUE(dao.Update(*change));
    EXPECT_FALSE(dao.Update(CScore()));
    ASSERT_TRUE(dao.SelectByPK(*change, read));
    EXPECT_EQ(Points(*read), (std::vector<qint32>{95, 60, 0, -5, 0, 0, 0, 0, 0, 0, 0}));

    // Shares the record now held, so the comparison after the failed read is between pointers, not
    // contents.
    CScoreDAO::Ptr untouched = read;
    EXPECT_FALSE(dao.SelectByPK(*Score("101", "2008", "1"), read));
    EXPECT_EQ(read, untouched);

    CScoreDAO::List rows;
    ASSERT_TRUE(dao.Selects(*Score(nullptr, "2007", nullptr), rows, QStringLiteral("a.UnitId DESC")));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->UnitID(), "102");
    // A NULL text leaves its property unset, unlike a NULL score, which reads as a set 0.
    EXPECT_FALSE(rows[0]->IsSet(CScore::kCommentMemo));
    EXPECT_FALSE(dao.Selects(CScore(), rows, QStringLiteral("1; DROP TABLE Score")));  // an order is a column list
    // Still two rows: the refused order text did nothing to the table.
    ASSERT_TRUE(dao.SelectAll(rows));
    EXPECT_EQ(rows.size(), 2u);

    EXPECT_FALSE(dao.Deletes(CScore()));
    // Part of the key is enough for a delete by conditions; the delete by key that follows uses
    // all three parts and ignores the other values in the record.
    ASSERT_TRUE(dao.Deletes(*Score("102", nullptr, nullptr)));
    ASSERT_TRUE(dao.Delete(*s));
    ASSERT_TRUE(dao.Selects(CScore(), rows));
    EXPECT_TRUE(rows.empty());
}

TEST_F(ScoresTest, StoredFractionsRoundHalfToEven)
{
    // A half goes to the even neighbour: 85.5 becomes 86, while 84.5 becomes 84. Score2 holds the
    // very number that marks an unset value, so it must come back as unset.
    Exec(QStringLiteral("INSERT INTO Score(UnitId,YearId,ScoreType,TotalScore,Score1,Score2) VALUES('1','2007','0',85.5,84.5,-2147483648)"));
    CScoreDAO::Ptr read;
    ASSERT_TRUE(dao.SelectByPK(*Score("1", "2007", "0"), read));
    EXPECT_EQ(read->TotalScore(), 86);
    EXPECT_EQ(read->Score(1), 84);
    EXPECT_FALSE(read->IsSet(CScore::kScore1 + 1));  // the unset marker stays out of later statements
}

// Units under 1101 in the demo data: 110100, 110110, 110120, 110130 and 110141, valid; 110150 no
// longer valid.
class ScoreListTest : public DemoDatabaseTest {
protected:
    // The two scores go into the statement without quotes, so callers can pass NULL or a fraction
    // such as 75.5.
    static void AddScore(const char* unit, const char* year, const char* type, const char* total, const char* score1 = "NULL")
    {
        Exec(QStringLiteral("INSERT INTO Score(UnitId,YearId,ScoreType,TotalScore,Score1) VALUES('%1','%2','%3',%4,%5)")
                 .arg(QString::fromUtf8(unit), QString::fromUtf8(year), QString::fromUtf8(type), QString::fromUtf8(total),
                      QString::fromUtf8(score1)));
    }
    // Each entry as "unit name|unit|year|type|total|score1", an unset text as "-".
    static QStringList Entries(const QueryScoreList& list)
    {
        QStringList out;
        // An invalid variant is a property without a value; the dash keeps it apart from an empty
        // text in the expected lines.
        auto text = [](const QVariant& v) { return v.isValid() ? v.toString() : QStringLiteral("-"); };
        for (const auto& e : list) {
            const auto s = e->Score();
            out << QStringList{e->UnitName(), text(s->UnitID()), text(s->YearId()), text(s->ScoreType()),
                               QString::number(s->TotalScore()), QString::number(s->Score(1))}
                       .join('|');
        }
        return out;
    }
    CScoreDAO dao;
};

TEST_F(ScoreListTest, UnitsAreListedWithTheirScoresOfTheYearAndType)
{
    // Unit 110110 gets three rows, of which only the one for 2007 and type 0 may appear. Units
    // without a matching row must still be listed, with the year and type unset and the scores 0.
    AddScore("110110", "2007", "0", "80", "8");
    AddScore("110110", "2007", "1", "90");
    AddScore("110110", "2006", "0", "70");
    AddScore("110141", "2007", "0", "60");
    AddScore("110150", "2007", "0", "50");  // not valid: not listed

    QueryScoreList list;
    ASSERT_TRUE(dao.SelectFatherUnit(list, QStringLiteral("1101"), QStringLiteral("2007"), QString(), QStringLiteral("0")));
    EXPECT_EQ(Entries(list), QStringList({
                                 "江北省教育厅机关|110100|-|-|0|0",
                                 "江北省人民政府教育督导室|110110|2007|0|80|8",
                                 "江北省教育考试院|110120|-|-|0|0",
                                 "江北省电化教育馆|110130|-|-|0|0",
                                 "江北省教育厅直属学校汇总|110141|2007|0|60|0",
                             }));

    // No year and no type: every score row of a unit joins.
    ASSERT_TRUE(dao.SelectFatherUnit(list, QStringLiteral("1101"), QString(), QString(), QString()));
    // Three rows for 110110, one for 110141 and one each for the three units without scores make
    // 7.
    EXPECT_EQ(list.size(), 7u);
    EXPECT_EQ(Entries(list).filter("|110110|").size(), 3);

    // A unit without valid units under it.
    QueryScoreList before = list;
    // Success with an empty list, not a failure; the entries of the previous call are cleared.
    ASSERT_TRUE(dao.SelectFatherUnit(list, QStringLiteral("110100"), QStringLiteral("2007"), QStringLiteral("2007"),
                                     QStringLiteral("1")));
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(before.size(), 7u);  // the earlier list is not changed
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(ScoreListTest, TypeOneScoresOfTheStartYearAreListedAsTheyAre)
{
    // One type 1 score in the start year is enough to select the plain list, so 91 is shown
    // unaveraged and the type 0 score of 2006 plays no part.
    AddScore("110120", "2007", "1", "91");
    AddScore("110120", "2006", "0", "10");
    QueryScoreList list;
    ASSERT_TRUE(dao.SelectFatherUnit(list, QStringLiteral("1101"), QStringLiteral("2007"), QStringLiteral("2007"),
                                     QStringLiteral("1")));
    EXPECT_EQ(Entries(list).filter("|1|").join(','), "江北省教育考试院|110120|2007|1|91|0");
    // The other four valid units are listed as well, without scores.
    EXPECT_EQ(list.size(), 5u);
}

TEST_F(ScoreListTest, WithoutTypeOneScoresEachUnitCarriesItsAveragesOverTheYears)
{
    // With no type 1 score in 2005, the type 0 scores of 2005 to 2007 are averaged: (80+85+90)/3 =
    // 85. The NULL in 2007 is skipped rather than counted as 0, so score 1 averages over two
    // years.
    AddScore("110100", "2005", "0", "80", "10");
    AddScore("110100", "2006", "0", "85", "11");
    AddScore("110100", "2007", "0", "90", "NULL");
    AddScore("110100", "2008", "0", "10", "10");   // outside the years
    AddScore("110100", "2006", "2", "10", "10");   // another type
    AddScore("110130", "2006", "0", "75.5", "3");  // 75.5 rounds to 76
    QueryScoreList list;
    ASSERT_TRUE(dao.SelectFatherUnit(list, QStringLiteral("1101"), QStringLiteral("2005"), QStringLiteral("2007"),
                                     QStringLiteral("1")));
    // An averaged entry belongs to no single year or type, so both stay unset.
    EXPECT_EQ(Entries(list), QStringList({
                                 "江北省教育厅机关|110100|-|-|85|10",  // score1: avg(10, 11) = 10.5 rounds to 10
                                 "江北省人民政府教育督导室|110110|-|-|0|0",
                                 "江北省教育考试院|110120|-|-|0|0",
                                 "江北省电化教育馆|110130|-|-|76|3",
                                 "江北省教育厅直属学校汇总|110141|-|-|0|0",
                             }));

    // An end year before the start year names no year: no averages.
    ASSERT_TRUE(dao.SelectFatherUnit(list, QStringLiteral("1101"), QStringLiteral("2007"), QStringLiteral("2005"),
                                     QStringLiteral("1")));
    // All five valid units are still listed, each with 0 for the total and score 1.
    EXPECT_EQ(Entries(list).filter("|0|0").size(), 5);

    // A type 1 score of a unit that is no longer valid still chooses the plain list.
    AddScore("110150", "2005", "1", "99");
    ASSERT_TRUE(dao.SelectFatherUnit(list, QStringLiteral("1101"), QStringLiteral("2005"), QStringLiteral("2007"),
                                     QStringLiteral("1")));
    // Averages for these years would give 110100 a total of 85 as before. Five lines of zeros show
    // that the plain list was used and found no type 1 row for a valid unit.
    EXPECT_EQ(Entries(list).filter("|0|0").size(), 5);
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(ScoreListTest, YearsThatAreNoNumbersFail)
{
    // Starts with one entry, so that a failed call which cleared or extended the list would be
    // noticed.
    QueryScoreList list{std::make_shared<QueryScore>()};
    struct Case {
        const char *start, *end, *type;
    } cases[] = {
        {"", "2007", "1"},           // averages need a start year
        {"2005", "next", "1"},
        {"2005' OR '1'='1", "", "0"},  // never reaches SQL
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        // Cleared for each case, so that a message left by the previous one cannot satisfy the
        // check.
        gErrMsg.clear();
        EXPECT_FALSE(dao.SelectFatherUnit(list, QStringLiteral("1101"), QString::fromUtf8(c.start), QString::fromUtf8(c.end),
                                          QString::fromUtf8(c.type)));
        EXPECT_EQ(list.size(), 1u);
        EXPECT_TRUE(gErrMsg.startsWith("[SelectFatherUnit]:13-")) << gErrMsg.toStdString();
    }
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_TRUE(ErrorLogText().contains("[SelectFatherUnit]:"));
}

TEST(QueryHolders, WrittenRecordsAreCopiedAndReadOnesShared)
{
    QueryScore entry;
    // An entry without a score returns a null pointer, so it must be checked before use.
    EXPECT_EQ(entry.Score(), nullptr);
    CScore s;
    s.SetTotalScore(5);
    // The setter takes a copy: the later change to 6 stays with the caller's record and the entry
    // keeps 5.
    entry.SetScore(s);
    s.SetTotalScore(6);
    EXPECT_EQ(entry.Score()->TotalScore(), 5);
    // The getter hands out the held record itself, so a change made through the pointer is seen by
    // the next reader.
    entry.Score()->SetTotalScore(7);
    EXPECT_EQ(entry.Score()->TotalScore(), 7);

    QueryCol col;
    EXPECT_EQ(col.Column(), 0);
    EXPECT_EQ(col.cell(), nullptr);
    CCell c;
    c.SetCell(QStringLiteral("B7"));
    // QueryCol follows the same rule: it keeps B7 after the caller's cell becomes C1, and repeated
    // reads return the same object.
    col.SetCell(c);
    c.SetCell(QStringLiteral("C1"));
    EXPECT_EQ(col.cell()->cell(), "B7");
    EXPECT_EQ(col.cell(), col.cell());
}

}  // namespace
