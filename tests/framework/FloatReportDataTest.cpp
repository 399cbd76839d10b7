/*
 * Checks a floating report row on three levels: the record itself, the SQL texts built from it,
 * and the data access object that runs them. The record and text tests need no tables, while the
 * fixtures fill a database and read the rows back. A record doubles as a search condition, since
 * the fields that are set become the terms of the WHERE clause. Shared globals steer the results:
 * gDBType picks the form of a page query, and the current report set together with gMaxCol decides
 * how many STR/NUM pairs a read row gets. The fixtures therefore put the report set in place
 * before rows are read.
 */
#include "FrameworkFixture.h"
#include "appcore/Globals.h"
#include "framework/FloatReportData.h"
#include "framework/FrameworkGlobals.h"

namespace {

using Float = CFloatReportData;

// With the index left out, IndexRowPos stays unset and the record works as a condition for a whole
// sheet; with an index it holds the full key. DeptID is set to '00' here, so a test that wants
// another department overwrites it, and one that wants no department term builds the record by
// hand.
std::shared_ptr<Float> Row(const char* unit, qint32 rsid, qint32 sheet, qint32 index = kUnsetInt32)
{
    auto r = std::make_shared<Float>();
    r->SetUnitID(QString::fromUtf8(unit));
    r->SetDeptid(QStringLiteral("00"));
    r->SetRsid(rsid);
    r->SetSheetid(sheet);
    r->SetIndexRowPos(index);
    return r;
}

// The order of the rows is kept, so a comparison with the result checks the sorting as well as
// which rows came back.
QStringList Indexes(const CFloatReportDataDAO::List& rows)
{
    QStringList out;
    for (const auto& r : rows) out << QString::number(r->IndexRowPos());
    return out;
}

TEST(FloatRowRecord, CollectionsAreSharedByACloneAndGivenUpByReset)
{
    Float row;
    // Unset numbers hold a reserved value, not 0, because 0 is a real value for fields such as
    // InitBaseRowPos.
    for (int p : {Float::kRsid, Float::kSheetid, Float::kIndexRowPos, Float::kRowPos, Float::kBaseRowPos, Float::kInitBaseRowPos})
        EXPECT_EQ(std::get<qint32>(row.Value(p)), kUnsetInt32) << p;
    EXPECT_EQ(row.AdjustType(), kUnsetInt16);
    EXPECT_EQ(row.MaxCol(), kUnsetInt16);
    EXPECT_EQ(row.YearId(), kUnsetInt16);
    EXPECT_FALSE(row.MemoNo().isValid());
    EXPECT_TRUE(row.StrColValue()->isEmpty());
    EXPECT_TRUE(row.DouColValue()->isEmpty());

    row.SetMaxCol(12);
    // Clone copies plain values such as MaxCol but hands over the same list objects, so an item
    // appended through the clone also shows in the original.
    const auto clone = row.Clone();
    EXPECT_EQ(clone->MaxCol(), 12);
    clone->StrColValue()->append(QStringLiteral("a"));
    EXPECT_EQ(row.StrColValue()->size(), 1);  // one shared list
    // The old list is held across Reset to show that Reset gives the row a new list. Emptying the
    // list in place would also empty the clone's, which must still have its one item.
    const CollectionPtr shared = row.StrColValue();
    row.Reset();
    EXPECT_TRUE(row.StrColValue()->isEmpty());
    EXPECT_EQ(clone->StrColValue(), shared);
    EXPECT_EQ(clone->StrColValue()->size(), 1);

    // Setting a null list leaves an empty one in its place, so code that dereferences the getter's
    // result keeps working.
    row.SetDouColValue(nullptr);
    ASSERT_NE(row.DouColValue(), nullptr);
    EXPECT_TRUE(row.DouColValue()->isEmpty());
}

TEST(FloatRowRecord, StatementTextsOfTheWorkedExamples)
{
    // Texts a, two blanks, b; numbers 1.5, x, empty.
    const auto row = Row("110100", 1, 14, 3);
    // Items are numbered by position, so the gaps stay: the blank second text drops STR2 from an
    // insert, and 'b' still goes to STR3. In the number list 'x' drops NUM2, while the empty third
    // item is written as NUM3=0. An update differs for texts only: it writes STR2='  ' so that a
    // stored text can be overwritten with blanks.
    row->SetRowPos(18);
    *row->StrColValue() = {QStringLiteral("a"), QStringLiteral("  "), QStringLiteral("b")};
    *row->DouColValue() = {1.5, QStringLiteral("x"), QVariant()};
    // This record has no list items, so its texts show the place, memo and adjustment fields
    // alone. InitBaseRowPos 0 counts as set and appears in them, and the quote in the memo must
    // come out doubled.
    const auto placed = Row("110100", 1, 14, 3);
    placed->SetBaseRowPos(16);
    placed->SetInitBaseRowPos(0);
    placed->SetMemoNo(QStringLiteral("M'1"));
    placed->SetAdjustType(2);
    placed->SetRowPos(20);
    // Built without Row so that DeptID stays unset; the texts made from it have no DeptID term and
    // cover the sheet across departments.
    CFloatReportData sheet;
    sheet.SetUnitID(QStringLiteral("110100"));
    sheet.SetRsid(1);
    sheet.SetSheetid(14);

    // The key text prints unset numbers as -2147483648 instead of dropping them, so a half-filled
    // key does not widen to more rows. Condition texts do drop unset fields, and the closing 1=1
    // completes the chain of ANDs. The entries with nullptr are those where no column is left to
    // set, or where a delete would have no condition of its own.
    ExpectTexts({
        {"key", [&] { return CFloatReportDataDAO().getPKSql(*Row("001", kUnsetInt32, 2)); },
         "UnitID='001' AND DeptID='00' AND RSID=-2147483648 AND SheetID=2 AND IndexRowPos=-2147483648"},
        {"insert, blank and non-numeric items left out", [&] { return EntitySql::Insert(*row); },
         "INSERT INTO FloatReportData(UnitID,DeptID,RSID,SheetID,IndexRowPos,RowPos,STR1,STR3,NUM1,NUM3) "
         "VALUES('110100','00',1,14,3,18,'a','b',1.5,0)"},
        {"update, every text item, numeric items, never RowPos", [&] { return EntitySql::Update(*row); },
         "UPDATE FloatReportData SET STR1='a',STR2='  ',STR3='b',NUM1=1.5,NUM3=0 WHERE UnitID='110100' AND "
         "DeptID='00' AND RSID=1 AND SheetID=14 AND IndexRowPos=3"},
        {"update, place", [&] { return EntitySql::Update(*placed); },
         "UPDATE FloatReportData SET BaseRowPos=16,InitBaseRowPos=0,AdjustType=2,MemoNo='M''1' WHERE "
         "UnitID='110100' AND DeptID='00' AND RSID=1 AND SheetID=14 AND IndexRowPos=3"},
        {"update, key and RowPos only", [&] {
             // RowPos is the only field set beyond the key, and an update leaves RowPos out, so
             // the SET list would be empty.
             auto moved = Row("110100", 1, 14, 3);
             moved->SetRowPos(30);
             return EntitySql::Update(*moved);
         }, nullptr},
        {"delete", [&] { return EntitySql::Delete(*row); },
         "DELETE FROM FloatReportData WHERE UnitID='110100' AND DeptID='00' AND RSID=1 AND SheetID=14 AND IndexRowPos=3"},
        {"deletes", [&] { return EntitySql::Deletes(*row); },
         "DELETE FROM FloatReportData WHERE UnitID='110100' AND DeptID='00' AND RSID=1 AND SheetID=14 AND "
         "IndexRowPos=3 AND RowPos=18 AND STR1='a' AND STR3='b' AND NUM1=1.5 AND NUM3=0 AND 1=1"},
        {"deletes, memo before adjustment", [&] { return EntitySql::Deletes(*placed); },
         "DELETE FROM FloatReportData WHERE UnitID='110100' AND DeptID='00' AND RSID=1 AND SheetID=14 AND "
         "IndexRowPos=3 AND RowPos=20 AND BaseRowPos=16 AND InitBaseRowPos=0 AND MemoNo='M''1' AND AdjustType=2 AND 1=1"},
        {"deletes, template rows of a sheet", [&] { return EntitySql::Deletes(sheet, QStringLiteral("InitBaseRowPos>0 AND ")); },
         "DELETE FROM FloatReportData WHERE UnitID='110100' AND RSID=1 AND SheetID=14 AND InitBaseRowPos>0 AND 1=1"},
        {"deletes, template rows without a condition",
         [&] { return EntitySql::Deletes(CFloatReportData(), QStringLiteral("InitBaseRowPos>0 AND ")); }, nullptr},
        {"selects, items up to n", [&] { return FloatReportSql::Selects(*row, FloatRows::All, QString(), QString(), 2); },
         "SELECT * FROM FloatReportData a WHERE UnitID='110100' AND DeptID='00' AND RSID=1 AND SheetID=14 AND "
         "IndexRowPos=3 AND RowPos=18 AND STR1='a' AND NUM1=1.5 AND 1=1 "
         "ORDER BY a.unitid,a.deptid,a.rsid,a.SheetID,a.RowPos,a.IndexRowPos"},
        {"selects, no items", [&] { return FloatReportSql::Selects(*row, FloatRows::All, QStringLiteral("RowPos"), QStringLiteral("Y2007"), 0); },
         "SELECT * FROM Y2007FloatReportData a WHERE UnitID='110100' AND DeptID='00' AND RSID=1 AND SheetID=14 AND "
         "IndexRowPos=3 AND RowPos=18 AND 1=1 ORDER BY RowPos"},
        {"template rows", [&] { return FloatReportSql::Selects(sheet, FloatRows::Template, QString(), QStringLiteral("Y2008"), 40); },
         "SELECT * FROM Y2008FloatReportData a WHERE UnitID='110100' AND RSID=1 AND SheetID=14 AND InitBaseRowPos>0 and "
         "1=1 ORDER BY a.unitid,a.deptid,a.rsid,a.SheetID,a.RowPos,a.IndexRowPos"},
        {"added rows", [&] { return FloatReportSql::Selects(sheet, FloatRows::Added, QString(), QString(), 40); },
         "SELECT * FROM FloatReportData a WHERE UnitID='110100' AND RSID=1 AND SheetID=14 AND (InitBaseRowPos is null "
         "or InitBaseRowPos<=0) and 1=1 ORDER BY a.unitid,a.deptid,a.rsid,a.SheetID,a.RowPos,a.IndexRowPos"},
        {"count of template rows", [&] { return FloatReportSql::Count(sheet, FloatRows::Template, QString(), 40); },
         "SELECT count(unitid) as Counts FROM FloatReportData a WHERE UnitID='110100' AND RSID=1 AND SheetID=14 AND "
         "InitBaseRowPos>0 and 1=1"},
        {"count of added rows", [&] { return FloatReportSql::Count(*row, FloatRows::Added, QStringLiteral("Y2007"), 1); },
         "SELECT count(unitid) as Counts FROM Y2007FloatReportData a WHERE UnitID='110100' AND DeptID='00' AND RSID=1 "
         "AND SheetID=14 AND IndexRowPos=3 AND RowPos=18 AND STR1='a' AND NUM1=1.5 AND (InitBaseRowPos is null or "
         "InitBaseRowPos<=0) and 1=1"},
        {"count of all rows", [&] { return FloatReportSql::Count(CFloatReportData(), FloatRows::All, QString(), 40); },
         "SELECT count(unitid) as Counts FROM FloatReportData a WHERE 1=1"},
        {"select all", [&] { return EntitySql::SelectAll(Float::Description(), QString(), QStringLiteral("Y2007")); },
         "SELECT * FROM Y2007FloatReportData ORDER BY UnitID,RSID,SheetID,RowPos,IndexRowPos"},
        {"select by key", [&] { return EntitySql::SelectByPK(*row); },
         "SELECT * FROM FloatReportData WHERE UnitID='110100' AND DeptID='00' AND RSID=1 AND SheetID=14 AND IndexRowPos=3"},
    });

    // A page: one ordered query with an offset on the same table, whatever the kind.
    const auto page = Row("001", 3, 2);
    page->SetDeptid(QStringLiteral("01"));
    // The page starts at row 21, counted from 1, and holds 20 rows. The local form skips begin - 1
    // = 20 rows, and the numbered form takes rows 21 to 21 + 20 - 1 = 40.
    const char* local = "SELECT * FROM Y2008FloatReportData a WHERE a.UnitID='001' AND a.DeptID='01' AND a.RSID=3 AND "
                        "a.SheetID=2 ORDER BY a.IndexRowPos LIMIT 20 OFFSET 20";
    const char* server = "SELECT * FROM (SELECT a.*,ROW_NUMBER() OVER (ORDER BY a.IndexRowPos) AS rid FROM "
                         "Y2008FloatReportData a WHERE a.UnitID='001' AND a.DeptID='01' AND a.RSID=3 AND a.SheetID=2) b "
                         "WHERE b.rid BETWEEN 21 AND 40 ORDER BY b.rid";
    // Oracle last: the page below is numbered.
    for (int kind : {0, kDBTypePostgreSql, 1, 2}) {
        // Page takes no database kind as an argument but reads it from this global, so the value
        // set in the last round still applies after the loop.
        gDBType = kind;
        const bool numbered = kind == 1 || kind == 2;
        EXPECT_EQ(FloatReportSql::Page(*page, 21, 20, QStringLiteral("Y2008")), QString::fromUtf8(numbered ? server : local));
    }
    // The last row number is 2147483647 + 2 - 1 = 2147483648, one more than a qint32 can hold. The
    // sum has to be made in a wider type, or the upper bound would turn negative and the page
    // would be empty. The unset key fields still appear as terms, with '' and the reserved number.
    EXPECT_TRUE(FloatReportSql::Page(CFloatReportData(), 2147483647, 2, QString())
                    .endsWith("a.UnitID='' AND a.DeptID='' AND a.RSID=-2147483648 AND a.SheetID=-2147483648) b WHERE "
                              "b.rid BETWEEN 2147483647 AND 2147483648 ORDER BY b.rid"));
}

// The demo inventory's floating rows of unit 110100, report set 1, sheet 14 (14 column pairs), in
// the year table: row 1 from the template (InitBaseRowPos 16), rows 2 to 4 added (0, NULL, -1).
class FloatReportDataTest : public DemoDatabaseTest {
protected:
    void SetUp() override
    {
        // The base set-up goes first, since the inserts below need its tables and add to its rows.
        DemoDatabaseTest::SetUp();
        // ColNumber 14 is what the look-up finds for this sheet; it becomes MaxCol and the length
        // of both lists in each row read from it.
        Exec(QStringLiteral("INSERT INTO Sheet(RSID,SheetID,ColNumber) VALUES(1,14,14)"));
        // NULL here and -1 in the next insert are the forms of an added row that a plain
        // InitBaseRowPos=0 would miss. NUM11 is item 10 of the number list, as the items count
        // from 0.
        Exec(QStringLiteral("INSERT INTO Y2007FloatReportData(UnitID,DeptID,RSID,SheetID,IndexRowPos,RowPos,BaseRowPos,"
                            "InitBaseRowPos,STR1,NUM11) VALUES('110100','00',1,14,3,18,16,NULL,'ZC-3',3)"));
        Exec(QStringLiteral("INSERT INTO Y2007FloatReportData(UnitID,DeptID,RSID,SheetID,IndexRowPos,RowPos,BaseRowPos,"
                            "InitBaseRowPos,STR1) VALUES('110100','00',1,14,4,19,16,-1,'ZC-4')"));
        // The sheet is looked up through the current report set, so its number must match the RSID
        // of the Sheet row above. Without it the rows would be read with gMaxCol pairs.
        auto set = std::make_shared<CReportSet>();
        set->SetRsid(1);
        SetCurReportSet(set);
    }
    // Goes straight in front of the table name, giving Y2007FloatReportData; a call without it
    // works on FloatReportData.
    static const QString kYear;
    CFloatReportDataDAO rows;
};
const QString FloatReportDataTest::kYear = QStringLiteral("Y2007");

TEST_F(FloatReportDataTest, TemplateAndAddedRowsAreSelectedAndCountedApart)
{
    const auto sheet = Row("110100", 1, 14);
    CFloatReportDataDAO::List list;
    // Only row 1 passes InitBaseRowPos>0, with its 16.
    ASSERT_TRUE(rows.SelectsHeji(*sheet, list, QString(), kYear));
    ASSERT_EQ(Indexes(list), QStringList{"1"});
    const auto& first = *list[0];
    EXPECT_EQ(first.MaxCol(), 14);
    ASSERT_EQ(list[0]->StrColValue()->size(), 14);
    ASSERT_EQ(list[0]->DouColValue()->size(), 14);
    EXPECT_EQ(list[0]->StrColValue()->at(0), "ZC2007-0131");
    EXPECT_EQ(list[0]->StrColValue()->at(4), "台式计算机");
    EXPECT_EQ(list[0]->DouColValue()->at(10).toDouble(), 6800.0);
    EXPECT_FALSE(list[0]->DouColValue()->at(0).isValid());  // NULL: an empty item
    EXPECT_EQ(first.InitBaseRowPos(), 16);

    // The list still holds row 1 from the call before. The selection replaces the contents, unlike
    // a page selection, which appends.
    ASSERT_TRUE(rows.SelectsFD(*sheet, list, QString(), kYear));
    EXPECT_EQ(Indexes(list), QStringList({"2", "3", "4"}));
    EXPECT_EQ(list[1]->InitBaseRowPos(), 0);  // NULL reads as 0

    // The counts start at -1, which no count can give, so a 0 or more shows that the call wrote
    // its result.
    qint32 templates = -1, added = -1, all = -1;
    // A count has no ORDER BY, so the order text is ignored and even words that are no column list
    // do no harm.
    ASSERT_TRUE(rows.SelectsHjRecs(*sheet, templates, QStringLiteral("not even read"), kYear));
    ASSERT_TRUE(rows.SelectsFdRecs(*sheet, added, QString(), kYear));
    ASSERT_TRUE(rows.SelectsRecs(*sheet, all, QString(), kYear));
    EXPECT_EQ(templates, 1);
    EXPECT_EQ(added, 3);
    EXPECT_EQ(all, templates + added);
    // A sheet without rows is a success with count 0, not a failure.
    ASSERT_TRUE(rows.SelectsRecs(*Row("110100", 1, 99), all, QString(), kYear));
    EXPECT_EQ(all, 0);

    // The kind terms exclude each other with a row kind in the condition.
    const auto third = Row("110100", 1, 14);
    // The condition becomes InitBaseRowPos=3 together with "null or <=0", which no row can meet.
    // The call still succeeds and empties the list. The value 0 with the template term >0 below is
    // the same contradiction the other way round.
    third->SetInitBaseRowPos(3);
    ASSERT_TRUE(rows.SelectsFD(*third, list, QString(), kYear));
    EXPECT_TRUE(list.empty());
    third->SetInitBaseRowPos(0);
    ASSERT_TRUE(rows.SelectsHeji(*third, list, QString(), kYear));
    EXPECT_TRUE(list.empty());

    // Text items up to the sheet's pairs enter the condition.
    const auto byText = Row("110100", 1, 14);
    // The one item is STR1, and 1 is within the sheet's 14 pairs, so STR1='ZC2007-0132' joins the
    // condition and leaves row 2.
    byText->StrColValue()->append(QStringLiteral("ZC2007-0132"));
    ASSERT_TRUE(rows.Selects(*byText, list, QString(), kYear));
    EXPECT_EQ(Indexes(list), QStringList{"2"});

    // Without report set or sheet the pairs are gMaxCol's.
    CFloatReportData unit;
    unit.SetUnitID(QStringLiteral("110100"));
    ASSERT_TRUE(rows.Selects(unit, list, QString(), kYear));
    // The expected number comes from the table itself, because this condition takes in the unit's
    // rows on other sheets of the demo inventory too.
    ASSERT_EQ(QStringList(QString::number(list.size())),
              Rows(QStringLiteral("SELECT count(*) FROM Y2007FloatReportData WHERE UnitID='110100'")));
    EXPECT_EQ(list[0]->MaxCol(), 0);
    EXPECT_TRUE(list[0]->StrColValue()->isEmpty());
    // Changing the global takes effect on the next selection: the same rows now come back with
    // three items each, where they had none before.
    SetMaxCol(3);
    ASSERT_TRUE(rows.Selects(unit, list, QString(), kYear));
    EXPECT_EQ(list[0]->StrColValue()->size(), 3);
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(FloatReportDataTest, PagesRunAcrossTheEnd)
{
    const auto sheet = Row("110100", 1, 14);
    const struct {
        qint32 begin, size;
        // Starts count from 1. Rows 4 to 8 are asked for in {4, 5} and only row 4 exists, so a
        // short page is returned. {5, 5} begins after the last row and gives an empty page, which
        // is still a success.
        const char* indexes;
    } cases[] = {{1, 2, "1,2"}, {3, 2, "3,4"}, {4, 5, "4"}, {5, 5, ""}, {1, 100, "1,2,3,4"}};
    for (const auto& c : cases) {
        // A new list for each case, since a page is added to what the list already holds.
        CFloatReportDataDAO::List list;
        ASSERT_TRUE(rows.SelectsByPageInfo(*sheet, list, c.begin, c.size, QString(), kYear)) << c.begin;
        EXPECT_EQ(Indexes(list).join(','), QString::fromUtf8(c.indexes)) << c.begin << "," << c.size;
        if (!list.empty()) {
            EXPECT_EQ(list[0]->StrColValue()->size(), 14);
        }
    }

    // The page follows what the collection held.
    CFloatReportDataDAO::List held(5, Row("x", 0, 0));
    // Rows 2 to 4 follow the five entries already held, which makes eight, with row 2 at position
    // 5.
    ASSERT_TRUE(rows.SelectsByPageInfo(*sheet, held, 2, 3, QString(), kYear));
    ASSERT_EQ(held.size(), 8u);
    EXPECT_EQ(held[5]->IndexRowPos(), 2);
    // This unit has no rows on the sheet, so the call succeeds and adds nothing.
    ASSERT_TRUE(rows.SelectsByPageInfo(*Row("110120", 1, 14), held, 1, 3, QString(), kYear));
    EXPECT_EQ(held.size(), 8u);

    // A start or size below 1 is refused, the collection untouched.
    for (auto [begin, size] : {std::pair(0, 2), std::pair(1, 0), std::pair(-1, 5), std::pair(1, -3)})
        EXPECT_FALSE(rows.SelectsByPageInfo(*sheet, held, begin, size, QString(), kYear)) << begin << "," << size;
    EXPECT_EQ(held.size(), 8u);
    // The log line carries the start and size of the first refused call, 0 and 2.
    EXPECT_TRUE(ErrorLogText().contains("[SelectsByPageInfo]:5-无效的分页：起点0，行数2"));
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(FloatReportDataTest, RowsCopiedToTheCurrentTableAndWrittenBack)
{
    const auto sheet = Row("110100", 1, 14);
    CFloatReportDataDAO::List read;
    // The order text may use the alias a, because the selections name the table that way.
    ASSERT_TRUE(rows.Selects(*sheet, read, QStringLiteral("a.IndexRowPos"), kYear));
    // Insert is given no year prefix, so rows read from the Y2007 table are written to
    // FloatReportData.
    for (const auto& r : read) ASSERT_TRUE(rows.Insert(*r));
    CFloatReportDataDAO::List copied;
    ASSERT_TRUE(rows.Selects(*sheet, copied, QStringLiteral("IndexRowPos")));
    ASSERT_EQ(Indexes(copied), Indexes(read));
    EXPECT_EQ(*copied[0]->StrColValue(), *read[0]->StrColValue());
    EXPECT_EQ(copied[0]->DouColValue()->at(10).toDouble(), 6800.0);
    EXPECT_EQ(copied[0]->DouColValue()->at(0).toDouble(), 0.0);  // an empty item is written as 0

    // Update keeps the row's place and writes an empty text item as the empty text.
    CFloatReportDataDAO::Ptr second;
    // Reading by key needs all five key fields, so the index is passed here.
    ASSERT_TRUE(rows.SelectByPK(*Row("110100", 1, 14, 2), second));
    EXPECT_EQ(second->MaxCol(), 14);
    // The new place exists only in memory. Update does not write RowPos, and the stored 17 is
    // still there below.
    second->SetRowPos(99);
    (*second->StrColValue())[0] = QStringLiteral("");
    (*second->StrColValue())[1] = QStringLiteral("it's");
    ASSERT_TRUE(rows.Update(*second));
    EXPECT_EQ(Rows(QStringLiteral("SELECT RowPos,STR1,STR2 FROM FloatReportData WHERE IndexRowPos=2")),
              QStringList{QStringLiteral("17||it's")});

    // Without report set or sheet no pairs are read, and the key cannot match.
    CFloatReportDataDAO::Ptr none = second;
    // The unset RSID goes into the key as the reserved number, which matches no row. The pointer
    // is filled beforehand to show that a failed read leaves it as it was.
    EXPECT_FALSE(rows.SelectByPK(*Row("110100", kUnsetInt32, 14, 2), none));
    EXPECT_EQ(none, second);

    // The template-rows flag removes only template rows, and never without a condition.
    EXPECT_FALSE(rows.Deletes(CFloatReportData(), true));
    EXPECT_FALSE(rows.Deletes(CFloatReportData()));
    EXPECT_EQ(Rows(QStringLiteral("SELECT count(*) FROM FloatReportData")), QStringList{"4"});
    // DeptID is left unset, so the condition is unit, report set and sheet. With the flag only row
    // 1 goes, since its InitBaseRowPos is 16 and the others are not above 0.
    CFloatReportData ofSheet;
    ofSheet.SetUnitID(QStringLiteral("110100"));
    ofSheet.SetRsid(1);
    ofSheet.SetSheetid(14);
    ASSERT_TRUE(rows.Deletes(ofSheet, true));
    EXPECT_EQ(Rows(QStringLiteral("SELECT IndexRowPos FROM FloatReportData ORDER BY IndexRowPos")),
              QStringList({"2", "3", "4"}));
    // Delete looks at the key alone, so the changed RowPos 99 and texts in the record do not
    // matter. Deletes would put RowPos=99 into the condition and find nothing.
    ASSERT_TRUE(rows.Delete(*second));
    ASSERT_TRUE(rows.SelectAll(copied));
    EXPECT_EQ(Indexes(copied), QStringList({"3", "4"}));
}

TEST_F(FloatReportDataTest, RefusedNamesAreHandedBackByTheSelectionsThatTellTheirErrors)
{
    CFloatReportDataDAO::List list;
    // A value no query here would give, so the check below can tell that the refused count left it
    // alone.
    qint32 count = 7;
    const auto sheet = Row("110100", 1, 14);
    QStringList words;
    QString why;
    // The prefix is pasted into the table name, where the blank and comma would make a second
    // table out of it. It has to be refused before any statement runs.
    EXPECT_FALSE(rows.SelectsHeji(*sheet, list, QString(), QStringLiteral("Y2007 a,Unit b"), &why));
    words << why;
    EXPECT_FALSE(rows.SelectsFdRecs(*sheet, count, QString(), QStringLiteral("Y2007;"), &why));
    words << why;
    // The order text is pasted in as well; here a semicolon would start a second statement.
    EXPECT_FALSE(rows.SelectsFD(*sheet, list, QStringLiteral("1;DELETE FROM Unit"), kYear, &why));
    words << why;
    EXPECT_EQ(count, 7);
    EXPECT_TRUE(list.empty());
    // Each message begins with the name of the selection that was called and quotes the refused
    // text.
    EXPECT_EQ(words, (QStringList{"[SelectsHeji]:5-表名前缀“Y2007 a,Unit b”无效", "[SelectsFdRecs]:5-表名前缀“Y2007;”无效",
                                  "[SelectsFD]:5-排序列表“1;DELETE FROM Unit”无效"}));
    EXPECT_FALSE(rows.Selects(*sheet, list, QString(), QStringLiteral("Y-2007")));
    EXPECT_TRUE(messages.boxes.empty());  // nor do the pattern's selections, which only log
}

// Without a current report set the sheet's column pairs cannot be looked up: the rows are still
// read with gMaxCol pairs, the selections that hand their errors back give the look-up's words and
// those that only log show nothing.
TEST_F(FloatReportDataTest, AFailedColumnLookUpIsHandedBackOrLoggedNeverShown)
{
    // Takes away the report set that the fixture put in place, which makes the look-up fail;
    // gMaxCol then supplies two pairs.
    SetCurReportSet(nullptr);
    SetMaxCol(2);
    const auto sheet = Row("110100", 1, 14);
    CFloatReportDataDAO::List list;
    qint32 count = -1;
    QString why;
    // The call returns true and still fills the error text. A caller must judge success by the
    // return value, not by whether the text is empty.
    ASSERT_TRUE(rows.SelectsFD(*sheet, list, QString(), kYear, &why));
    EXPECT_EQ(Indexes(list), QStringList({"2", "3", "4"}));
    EXPECT_EQ(list[0]->MaxCol(), 2);
    EXPECT_EQ(why, "[GetSheet]:91-对象变量或 With 块变量未设置");
    // Cleared so that the next check proves the count wrote the text again.
    why.clear();
    ASSERT_TRUE(rows.SelectsRecs(*sheet, count, QString(), kYear, &why));
    EXPECT_EQ(count, 4);
    EXPECT_EQ(why, "[GetSheet]:91-对象变量或 With 块变量未设置");
    ASSERT_TRUE(rows.Selects(*sheet, list, QString(), kYear));
    EXPECT_EQ(list.size(), 4u);
    EXPECT_TRUE(messages.boxes.empty());
}

// The same page on every kind: SQL Server and Oracle number the rows, the local database and
// PostgreSQL skip them.
class FloatPagesOnEveryKind : public ProgramFolderTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        // The kind under test comes in as the parameter, and the table script below is taken in
        // the form for that same kind.
        CreateDatabase(QStringLiteral("Quorvel"), {}, GetParam());
        const QString failure = RunScriptFile(FixtureScriptOfKind(FrameworkTablesScript()));
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        // One column pair, so each row read back has exactly one text, STR1.
        Exec(QStringLiteral("INSERT INTO Sheet(RSID,SheetID,ColNumber) VALUES(3,2,1)"));
        auto set = std::make_shared<CReportSet>();
        set->SetRsid(3);
        SetCurReportSet(set);
        // The indexes run 10 to 70 so that they differ from the row numbers. Page 4 to 6 must give
        // 40, 50 and 60; a query that compared the index with the page bounds would find none.
        for (int i = 1; i <= 7; ++i) {
            const auto r = Row("001", 3, 2, i * 10);
            r->SetDeptid(QStringLiteral("01"));
            r->StrColValue()->append(QStringLiteral("row %1").arg(i));
            ASSERT_TRUE(CFloatReportDataDAO().Insert(*r));
        }
    }
};

TEST_P(FloatPagesOnEveryKind, PagesOfThreeRows)
{
    const auto sheet = Row("001", 3, 2);
    sheet->SetDeptid(QStringLiteral("01"));
    CFloatReportDataDAO::List list;
    // The starts are 1, 4, 7 and 10, giving 3, 3, 1 and 0 rows. They gather in one list because
    // each page is appended, so a row skipped or repeated at a page border would show in the
    // joined text.
    for (qint32 begin = 1; begin <= 10; begin += 3)
        ASSERT_TRUE(CFloatReportDataDAO().SelectsByPageInfo(*sheet, list, begin, 3)) << begin;
    EXPECT_EQ(Indexes(list).join(','), "10,20,30,40,50,60,70");
    EXPECT_EQ(list[6]->StrColValue()->at(0), "row 7");
    EXPECT_TRUE(messages.boxes.empty());
}

// The same four kinds as in the page text test, here with the statements actually run.
INSTANTIATE_TEST_SUITE_P(Kinds, FloatPagesOnEveryKind, ::testing::Values(0, 1, 2, kDBTypePostgreSql), DatabaseKindName);

}  // namespace
