/*
 * Tests how an adjustment record becomes SQL text and how its data access object behaves on a real
 * table. One plain test compares statement texts built from partly filled records. The fixture
 * then stores five rows built by Adjustment, and its tests read, change, move and delete them
 * through dao, checking the table itself with Positions or a query. A derived fixture repeats the
 * search for the greatest number on two database kinds. The last test swaps in a narrower table to
 * make reading a row fail.
 */
#include "../framework/FrameworkFixture.h"
#include "appcore/Globals.h"
#include "formula/AdjustReportData.h"
#include "framework/FrameworkGlobals.h"

namespace {

using A = CAdjustReportData;

// Unit 110100, department 00, set 3 and sheet 1 are the same for each record built here, so the
// DAO's key differs only by the adjusting unit. Two records with the same value in by therefore
// share one key, whatever their cell or number. DataValue, AdjustType and the base columns stay
// unset and are stored as NULL.
std::shared_ptr<A> Adjustment(const char* cell, qint32 row, qint32 col, qint16 count, const char* by = "110000")
{
    auto a = std::make_shared<A>();
    a->SetUnitID(QStringLiteral("110100"));
    a->SetDeptid(QStringLiteral("00"));
    a->SetRsid(3);
    a->SetSheetid(1);
    a->SetCell(QString::fromUtf8(cell));
    a->SetRowPos(row);
    a->SetColPos(col);
    a->SetAdjustcount(count);
    a->SetAdjustUnitId(QString::fromUtf8(by));
    a->SetAdjustDeptId(QStringLiteral("00"));
    return a;
}

// An unset column is left out of an INSERT, while a column set to 0 is written. The key text has
// no such gap: an unset id gives '' and an unset RSID the lowest 32-bit number, -2147483648.
TEST(AdjustReportDataRecord, StatementTexts)
{
    A memo;
    memo.SetUnitID(QStringLiteral("u"));
    memo.SetMemoNo(QStringLiteral("m"));
    const auto both = std::make_shared<A>();
    both->SetMemoNo(QStringLiteral("m"));
    both->SetAdjustInfo(QStringLiteral("it's"));
    const auto full = Adjustment("C5", 5, 3, 2);
    full->SetDatavalue(0);
    full->SetBaseCell(QStringLiteral("C1"));
    full->SetAdjustType(1);
    A keyOnly;
    keyOnly.SetUnitID(QStringLiteral("u"));
    keyOnly.SetSheetid(1);
    keyOnly.SetCell(QStringLiteral("C5"));
    A typed;
    typed.SetAdjustType(2);

    // A nullptr expectation stands for no statement at all, as for Deletes on an unset record,
    // where WHERE 1=1 would match every row. Update gives none for keyOnly, because UnitID,
    // SheetID and Cell are not columns it assigns. For full, SheetID=1 and Cell='C5' appear
    // neither in SET nor in WHERE, so an update reaches each row that shares the five key columns.
    ExpectTexts({
        {"insert, two columns", [&] { return EntitySql::Insert(memo); },
         "INSERT INTO AdjustReportData(UnitID,MemoNo) VALUES('u','m')"},
        {"insert, adjustment text last and quoted", [&] { return EntitySql::Insert(*both); },
         "INSERT INTO AdjustReportData(MemoNo,AdjustInfo) VALUES('m','it''s')"},
        {"insert, unset", [&] { return EntitySql::Insert(A()); }, "INSERT INTO AdjustReportData() VALUES()"},
        {"insert, column order; 0 is a value", [&] { return EntitySql::Insert(*full); },
         "INSERT INTO AdjustReportData(UnitID,Deptid,RSID,SheetID,Cell,DataValue,RowPos,ColPos,BaseCell,AdjustUnitId,"
         "AdjustDeptId,AdjustCount,AdjustType) VALUES('110100','00',3,1,'C5',0,5,3,'C1','110000','00',2,1)"},
        {"key of an unset record", [&] { return CAdjustReportDataDAO().getPKSql(A()); },
         "UnitID='' AND DeptID='' AND RSID=-2147483648 AND AdjustUnitId='' AND  AdjustDeptId=''"},
        {"update assigns the adjusting unit too", [&] { return EntitySql::Update(*full); },
         "UPDATE AdjustReportData SET DataValue=0,RowPos=5,ColPos=3,BaseCell='C1',AdjustUnitId='110000',"
         "AdjustDeptId='00',AdjustCount=2,AdjustType=1 WHERE UnitID='110100' AND DeptID='00' AND RSID=3 AND "
         "AdjustUnitId='110000' AND  AdjustDeptId='00'"},
        {"update, nothing to assign", [&] { return EntitySql::Update(keyOnly); }, nullptr},
        {"delete", [&] { return EntitySql::Delete(*full); },
         "DELETE FROM AdjustReportData WHERE UnitID='110100' AND DeptID='00' AND RSID=3 AND AdjustUnitId='110000' AND  "
         "AdjustDeptId='00'"},
        {"deletes", [&] { return EntitySql::Deletes(keyOnly); },
         "DELETE FROM AdjustReportData WHERE UnitID='u' AND SheetID=1 AND Cell='C5' AND 1=1"},
        {"deletes, no condition", [&] { return EntitySql::Deletes(A()); }, nullptr},
        {"selects, unset: every row in the default order", [&] { return EntitySql::Selects(A(), QString()); },
         "SELECT * FROM AdjustReportData a WHERE 1=1 ORDER BY "
         "a.unitid,a.deptid,a.rsid,a.SheetID,a.RowPos,a.ColPos,a.adjustunitid,a.adjustDeptid"},
        {"select all", [&] { return EntitySql::SelectAll(A::Description(), QString()); },
         "SELECT * FROM AdjustReportData ORDER BY UnitID,DeptId,RSID,SheetID,Cell,AdjustUnitId"},
        {"select all by row", [&] { return EntitySql::SelectAll(A::Description(), QStringLiteral("RowPos")); },
         "SELECT * FROM AdjustReportData ORDER BY RowPos"},
        {"select by", [&] { return std::optional(AdjustReportSql::SelectBy("u", "d", 1, 2, 3, 4, 5)); },
         "SELECT * FROM AdjustReportData WHERE  unitid='u' and deptid='d' and rsid=1 and sheetid=2 and rowpos=3 and "
         "colpos=4 and adjustcount=5"},
        {"greatest number, conditions on the sub-query", [&] { return std::optional(AdjustReportSql::MaxAdjustCount(typed)); },
         "SELECT * FROM AdjustReportData T1 where T1.adjustcount =(select max(T2.adjustcount) from AdjustReportData "
         "T2 where T2.unitid=T1.unitid and T2.deptid=T1.deptid and T2.rsid = T1.rsid and T2.sheetid =T1.sheetid and "
         "T2.rowpos=T1.rowpos and t2.colpos=t1.colpos and T2.AdjustType=2 AND 1=1)"},
    });
}

class AdjustReportDataTest : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        // Position C5 holds numbers 1 and 2 from unit 110000 and another 2 from unit 120000; D5
        // holds 1 and C6 holds 7. Four rows thus share one key, and only the row of 120000 has a
        // key to itself. The tests below count on these numbers.
        for (const auto& a : {Adjustment("C5", 5, 3, 1), Adjustment("C5", 5, 3, 2), Adjustment("D5", 5, 4, 1),
                              Adjustment("C5", 5, 3, 2, "120000"), Adjustment("C6", 6, 3, 7)})
            ASSERT_TRUE(dao.Insert(*a));
    }
    QStringList Positions() const
    {
        return Rows(QStringLiteral("SELECT Cell,RowPos,ColPos,AdjustCount,AdjustUnitId FROM AdjustReportData "
                                   "ORDER BY RowPos,ColPos,AdjustCount,AdjustUnitId"));
    }
    CAdjustReportDataDAO dao;
};

TEST_F(AdjustReportDataTest, ARecordReadBackHoldsWhatWasWrittenAndReadsNullsByTheirFlags)
{
    const auto written = Adjustment("E9", 9, 5, 3);
    written->SetDatavalue(1234.5);
    written->SetTextValue(QStringLiteral("a'b"));
    written->SetBaseRowPos(8);
    written->SetBaseCell(QStringLiteral("E8"));
    written->SetAdjustType(1);
    written->SetRowType(2);
    written->SetMemoNo(QStringLiteral("M1"));
    written->SetAdjustInfo(QStringLiteral("调整"));
    // No other row has adjusting unit 130000, so the key used by SelectByPK finds just this
    // record.
    written->SetAdjustUnitId(QStringLiteral("130000"));
    ASSERT_TRUE(dao.Insert(*written));
    CAdjustReportDataDAO::Ptr read;
    ASSERT_TRUE(dao.SelectByPK(*written, read));
    ExpectSameStored(*read, *written);

    // NULL base cell reads as "0", NULL row type as 0, NULL text stays unset.
    ASSERT_TRUE(dao.SelectBy(read, QStringLiteral("110100"), QStringLiteral("00"), 3, 1, 6, 3, 7));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->BaseCell(), "0");
    EXPECT_EQ(read->RowType(), 0);
    EXPECT_FALSE(read->IsSet(A::kTextValue));
    EXPECT_EQ(read->BaseRowPos(), 0);
}

TEST_F(AdjustReportDataTest, WritesAndSelectionsByExample)
{
    // The only record adjusted by 120000, so the key names it alone.
    auto other = Adjustment("C5", 5, 3, 2, "120000");
    other->SetDatavalue(99);
    other->SetSheetid(2);  // never assigned
    ASSERT_TRUE(dao.Update(*other));
    // Adjustment leaves DataValue unset, so the updated row is the one row where it is not NULL.
    // SheetID is still 1, although other carried 2.
    EXPECT_EQ(Rows("SELECT SheetID,DataValue FROM AdjustReportData WHERE DataValue IS NOT NULL"), QStringList{"1|99"});

    A row5;
    row5.SetRowPos(5);
    CAdjustReportDataDAO::List list;
    ASSERT_TRUE(dao.Selects(row5, list));
    // Four of the five rows lie on row 5. The default order goes by row and then column, which
    // puts the C5 rows first and D5 last.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list.front()->ColPos(), 3);
    EXPECT_EQ(list.back()->cell(), "D5");
    ASSERT_TRUE(dao.SelectAll(list, QStringLiteral("RowPos DESC")));
    EXPECT_EQ(list.front()->cell(), "C6");

    EXPECT_FALSE(dao.Deletes(A()));
    EXPECT_EQ(Positions().size(), 5);
    A byOther;
    byOther.SetAdjustUnitId(QStringLiteral("120000"));
    ASSERT_TRUE(dao.Deletes(byOther));
    // Cell, row, column and number are not part of the key, so their values here do not matter:
    // the four rows left have adjusting unit 110000 and go together.
    ASSERT_TRUE(dao.Delete(*Adjustment("any", 0, 0, 0)));  // the key: unit, dept, set, adjusting unit and dept
    EXPECT_TRUE(Positions().isEmpty());

    ASSERT_TRUE(dao.SelectAll(list));
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(AdjustReportDataTest, SelectByTakesTheLastRowReadOrNone)
{
    CAdjustReportDataDAO::Ptr read;
    // Two rows match here, from units 110000 and 120000. Both have number 2, so the check holds
    // whichever row is read last.
    ASSERT_TRUE(dao.SelectBy(read, QStringLiteral("110100"), QStringLiteral("00"), 3, 1, 5, 3, 2));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->adjustcount(), 2);
    ASSERT_TRUE(dao.SelectBy(read, QStringLiteral("110100"), QStringLiteral("00"), 3, 1, 5, 3, 9));
    EXPECT_FALSE(read);

    // An id is a value, never part of the statement.
    read = Adjustment("X1", 1, 1, 1);
    ASSERT_TRUE(dao.SelectBy(read, QStringLiteral("x' OR '1'='1"), QStringLiteral("00"), 3, 1, 5, 3, 2));
    // read pointed to X1 before the call, so the null shows that a search without a match clears
    // the old record and still returns true.
    EXPECT_FALSE(read);
}

TEST_F(AdjustReportDataTest, UpdateRowposMovesTheRowKeepingEachColumnsLetters)
{
    // The move is matched by row: the D5 record, the second number and the row of unit 120000 move
    // too, though the argument names C5 with number 1. Cell texts follow, C5 to C7 and D5 to D7,
    // and C6 keeps its place.
    ASSERT_TRUE(dao.UpdateRowpos(*Adjustment("C5", 5, 3, 1), 7));
    EXPECT_EQ(Positions(), (QStringList{"C6|6|3|7|110000", "C7|7|3|1|110000", "C7|7|3|2|110000", "C7|7|3|2|120000",
                                        "D7|7|4|1|110000"}));
    // Nothing at that row: nothing moves, and that is no failure.
    EXPECT_TRUE(dao.UpdateRowpos(*Adjustment("C5", 5, 3, 1), 8));

    ASSERT_TRUE(dao.Insert(*Adjustment("C", 20, 3, 1)));
    ASSERT_TRUE(dao.UpdateRowpos(*Adjustment("C", 20, 3, 1), 21));
    // The cell text C carries no row number. The row still moves to 21, but its cell is stored as
    // empty text and not as C21.
    EXPECT_EQ(Rows("SELECT Cell FROM AdjustReportData WHERE RowPos=21"), QStringList{""});
}

// The greatest number as the local file and a real server find it.
class AdjustReportDataOnEveryKind : public AdjustReportDataTest, public ::testing::WithParamInterface<int> {
protected:
    int Kind() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Kinds, AdjustReportDataOnEveryKind, ::testing::Values(0, kDBTypePostgreSql), DatabaseKindName);

TEST_P(AdjustReportDataOnEveryKind, GreatestAdjustmentNumberOfAPosition)
{
    const auto kept = Adjustment("K1", 1, 1, 1);
    CAdjustReportDataDAO::Ptr found = kept;
    A c6;
    c6.SetCell(QStringLiteral("C6"));
    ASSERT_TRUE(dao.GetMaxAdjustCountInfo(c6, found));
    EXPECT_EQ(found->adjustcount(), 7);

    A c5;
    c5.SetCell(QStringLiteral("C5"));
    ASSERT_TRUE(dao.GetMaxAdjustCountInfo(c5, found));
    EXPECT_EQ(found->cell(), "C5");
    EXPECT_EQ(found->adjustcount(), 2);

    // Unset: a record holding the greatest number of its own position.
    ASSERT_TRUE(dao.GetMaxAdjustCountInfo(A(), found));
    // The statement has no ORDER BY, so a row of any position may be the one returned, as long as
    // it holds that position's greatest number.
    const QStringList tops{"C5|2", "D5|1", "C6|7"};
    EXPECT_TRUE(tops.contains(found->cell().toString() + "|" + QString::number(found->adjustcount())));

    A none;
    none.SetAdjustType(2);
    // Starting again from kept gives the pointer comparison below its meaning. No row has
    // AdjustType 2, and here finding nothing returns false and leaves found as it was, unlike
    // SelectBy, which returns true and clears it.
    found = kept;
    EXPECT_FALSE(dao.GetMaxAdjustCountInfo(none, found));
    EXPECT_EQ(found, kept);
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(AdjustReportDataTest, FailuresLeaveOutArgumentsAloneAndOnlyTheMaximumShowsItsTrap)
{
    Exec("DROP TABLE AdjustReportData");
    // These columns are just enough for the WHERE and ORDER BY of the statements used below. The
    // queries therefore run, and the error comes only when a returned row is read, which is why
    // one matching row is inserted.
    Exec("CREATE TABLE AdjustReportData (UnitID VARCHAR(30), DeptID VARCHAR(30), RSID INTEGER, AdjustCount INTEGER, "
         "SheetID INTEGER, RowPos INTEGER, ColPos INTEGER, Cell VARCHAR(20), AdjustUnitId VARCHAR(30))");
    Exec("INSERT INTO AdjustReportData VALUES('110100','00',3,1,1,5,3,'C5','110000')");

    // The rows lack most columns: reading one is an error of the operation's trap.
    const auto kept = Adjustment("K1", 1, 1, 1);
    CAdjustReportDataDAO::Ptr out = kept;
    CAdjustReportDataDAO::List list{kept};
    EXPECT_FALSE(dao.SelectBy(out, QStringLiteral("110100"), QStringLiteral("00"), 3, 1, 5, 3, 1));
    EXPECT_FALSE(dao.SelectAll(list));
    EXPECT_EQ(out, kept);
    EXPECT_EQ(list.size(), 1u);
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_TRUE(ErrLog().contains("[SelectBy]:3265-"));
    EXPECT_TRUE(ErrLog().contains("[SelectAll]:3265-"));

    QString why;
    // With a string passed in, the error text is handed to the caller and no message box opens;
    // the other two calls write theirs to the error log.
    EXPECT_FALSE(dao.GetMaxAdjustCountInfo(A(), out, &why));
    EXPECT_EQ(out, kept);
    EXPECT_TRUE(why.startsWith("[GetMaxAdjustCountInfo]:3265-")) << why.toStdString();
    EXPECT_TRUE(messages.boxes.empty());
}

}  // namespace
