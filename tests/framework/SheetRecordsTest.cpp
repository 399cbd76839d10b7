/*
 * Pins down how sheet and sheet tree records turn into SQL, and how the cached sheet list follows
 * the current report set. Tests without a fixture build a record, set some fields and compare the
 * statement text, so they need no database. Tests on the fixture send the same kinds of record
 * through the DAOs, read the rows back and compare them. The lookup test depends on shared global
 * state: the current report set, the loaded sheet list and the maximum column must be set in the
 * order shown, because each step relies on what the one before left behind.
 */
#include "FrameworkFixture.h"
#include "framework/FrameworkGlobals.h"
#include "framework/RecInfo.h"
#include "framework/SheetTree.h"
#include "framework/Sheets.h"

namespace {

// Sets nothing but the two key fields. The rest stay unset, which is different from zero or empty:
// unset fields are left out of the statements, so tests add just the fields they want to see.
std::shared_ptr<CSheet> Sheet(qint32 rsid, qint32 sheetid)
{
    auto s = std::make_shared<CSheet>();
    s->SetRsid(rsid);
    s->SetSheetid(sheetid);
    return s;
}

class SheetRecordsTest : public FrameworkTest {
protected:
    // Replaces the global current set with a fresh one that carries a number and nothing else. It
    // does not touch the loaded sheet list, so a test that switches sets has to empty that list
    // itself.
    static void MakeCurrent(qint32 rsid)
    {
        auto set = std::make_shared<CReportSet>();
        set->SetRsid(rsid);
        SetCurReportSet(set);
    }
    CSheetDAO sheets;
    CSheetTreeDAO nodes;
};

TEST(SheetRecord, StatementTextsOfTheWorkedExamples)
{
    const auto keys = Sheet(1, 2);
    CSheet named;
    named.SetRsid(1);
    named.SetSheetName(QStringLiteral("资产负债表"));
    CSheet lastOnly;
    lastOnly.SetRsid(1);
    lastOnly.SetSheetType2(QStringLiteral("F"));
    CSheet columns;
    columns.SetColNumber(40);
    CSheet mixed;
    mixed.SetUseCond(QStringLiteral("R=0"));
    mixed.SetColNumber(12);
    mixed.SetSheetType2(QStringLiteral("F"));
    // Page size is set before the name, yet the expected update lists SheetName before PageSize.
    // The order of columns comes from the record's description and not from the order of the
    // setter calls.
    const auto full = Sheet(1, 2);
    full->SetPageSize(20);
    full->SetSheetName(QStringLiteral("a"));

    // A nullptr stands for no statement at all. Update and Deletes give that for a record with
    // nothing set, which keeps an empty condition from reaching the whole table. Update here
    // assigns the key columns as well, so a record with just its keys still yields a valid
    // statement. The mixed record shows two column orders: Deletes puts ColNumber before
    // SheetType2, Selects the other way round. An unset integer key is written as -2147483648, the
    // smallest qint32.
    ExpectTexts({
        {"insert, two", [&] { return EntitySql::Insert(named); },
         "INSERT INTO Sheet(RSID,SheetName) VALUES(1,'资产负债表')"},
        {"insert, last", [&] { return EntitySql::Insert(lastOnly); }, "INSERT INTO Sheet(RSID,SheetType2) VALUES(1,'F')"},
        {"update, keys are assigned too", [&] { return EntitySql::Update(*full); },
         "UPDATE Sheet SET RSID=1,SheetID=2,SheetName='a',PageSize=20 WHERE RSID=1 AND SheetID=2"},
        {"update, keys only", [&] { return EntitySql::Update(*keys); },
         "UPDATE Sheet SET RSID=1,SheetID=2 WHERE RSID=1 AND SheetID=2"},
        {"update, nothing set", [&] { return EntitySql::Update(CSheet()); }, nullptr},
        {"delete", [&] { return EntitySql::Delete(*keys); }, "DELETE FROM Sheet WHERE RSID=1 AND SheetID=2"},
        {"deletes", [&] { return EntitySql::Deletes(columns); }, "DELETE FROM Sheet WHERE ColNumber=40 AND 1=1"},
        {"deletes, column order", [&] { return EntitySql::Deletes(mixed); },
         "DELETE FROM Sheet WHERE UseCond='R=0' AND ColNumber=12 AND SheetType2='F' AND 1=1"},
        {"deletes, nothing set", [&] { return EntitySql::Deletes(CSheet()); }, nullptr},
        {"selects, second type before the numbers", [&] { return EntitySql::Selects(mixed, QString()); },
         "SELECT * FROM Sheet a WHERE a.UseCond='R=0' AND a.SheetType2='F' AND a.ColNumber=12 AND 1=1 "
         "ORDER BY a.RSID,a.SheetID"},
        {"select all", [&] { return EntitySql::SelectAll(CSheet::Description(), QString()); },
         "SELECT * FROM Sheet ORDER BY RSID,SheetID"},
        {"select all, ordered", [&] { return EntitySql::SelectAll(CSheet::Description(), QStringLiteral("SheetName")); },
         "SELECT * FROM Sheet ORDER BY SheetName"},
        {"select by key, unset", [&] { return EntitySql::SelectByPK(CSheet()); },
         "SELECT * FROM Sheet WHERE RSID=-2147483648 AND SheetID=-2147483648"},
    });
}

TEST_F(SheetRecordsTest, SheetsRunAndReadBackEqual)
{
    const auto s = Sheet(1, 14);
    // The quote, the comma and the word WHERE would each break a statement put together or taken
    // apart carelessly; the name must come back unchanged.
    s->SetSheetName(QStringLiteral("it's, WHERE x"));
    s->SetUseCond(QStringLiteral("R=0"));
    s->SetColNumber(22);
    ASSERT_TRUE(sheets.Insert(*s));
    CSheetDAO::Ptr back;
    ASSERT_TRUE(sheets.SelectByPK(*s, back));
    ExpectSameStored(*back, *s);
    // Changing the clone must leave the record it came from as it was, so the two may not share
    // their field values.
    const auto copy = back->Clone();
    copy->SetSheetName(QStringLiteral("b"));
    EXPECT_EQ(back->SheetName(), "it's, WHERE x");

    // This condition contains the text R=0 searched for below but is longer, so a comparison by
    // part would return two rows instead of one.
    Exec(QStringLiteral("INSERT INTO Sheet(RSID,SheetID,UseCond) VALUES(1,15,'R=0 R=1')"));
    CSheet cond;
    cond.SetUseCond(QStringLiteral("R=0"));
    CSheetDAO::List rows;
    ASSERT_TRUE(sheets.Selects(cond, rows));
    ASSERT_EQ(rows.size(), 1u);  // the whole text, not a part of it
    // With nothing set, Selects returns every row, whereas Deletes with the same empty record is
    // refused further down.
    ASSERT_TRUE(sheets.Selects(CSheet(), rows));
    ASSERT_EQ(rows.size(), 2u);
    // Row 15 was inserted without these columns. The number reads as 0, while the name still
    // reports itself as unset.
    EXPECT_EQ(rows[1]->ColNumber(), 0);
    EXPECT_FALSE(rows[1]->IsSet(CSheet::kSheetName));

    const auto keys = Sheet(1, 15);
    // A record with just its keys assigns them to themselves, which changes nothing but runs.
    // Deletes fails because no statement is built, and the lookup by unset key fails because no
    // row matches. The single row left at the end shows that the refused Deletes removed nothing.
    EXPECT_TRUE(sheets.Update(*keys));
    EXPECT_FALSE(sheets.Deletes(CSheet()));
    EXPECT_TRUE(sheets.Delete(*keys));
    EXPECT_FALSE(sheets.SelectByPK(CSheet(), back));
    ASSERT_TRUE(sheets.SelectAll(rows));
    EXPECT_EQ(rows.size(), 1u);
}

TEST_F(SheetRecordsTest, GetSheetFillsTheListForTheCurrentSetAndMatchesSetAndSheet)
{
    // Sheet 14 exists in both sets with different column numbers, 22 and 30, so the value tells
    // which set was matched. Sheets 15 and 16 hold a negative number and none at all.
    Exec(QStringLiteral("INSERT INTO Sheet(RSID,SheetID,ColNumber) VALUES(1,14,22)"));
    Exec(QStringLiteral("INSERT INTO Sheet(RSID,SheetID,ColNumber) VALUES(1,15,-1)"));
    Exec(QStringLiteral("INSERT INTO Sheet(RSID,SheetID,ColNumber) VALUES(2,14,30)"));
    Exec(QStringLiteral("INSERT INTO Sheet(RSID,SheetID) VALUES(1,16)"));
    SetMaxCol(7);

    // Without a current report set: the error is logged and its words handed back, nothing is
    // filled.
    QString why;
    EXPECT_EQ(GetSheet(14, &why), nullptr);
    EXPECT_EQ(why, "[GetSheet]:91-对象变量或 With 块变量未设置");
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_TRUE(gSheets.empty());

    MakeCurrent(2);
    // The list is empty here, so the lookup loads the sheets of set 2, which has one, and answers
    // from it.
    const auto sheet = GetSheet(14);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->ColNumber(), 30);
    EXPECT_EQ(gSheets.size(), 1u);
    EXPECT_EQ(GetSheet(14), sheet);  // the record held in the list

    // A list that holds another set's sheets is not taken for the current set's.
    MakeCurrent(1);
    EXPECT_EQ(GetSheet(14), nullptr);
    // A filled list is not loaded again, even when it belongs to another set. Emptying it makes
    // the next lookup load the three sheets of set 1.
    SetSheets({});
    EXPECT_EQ(SheetColumnPairs(14), 22);
    EXPECT_EQ(gSheets.size(), 3u);
    // A sheet that is found with -1 or no number counts as 0. The maximum of 7 set above is used
    // just for sheet 99, which does not exist.
    EXPECT_EQ(SheetColumnPairs(15), 0);
    EXPECT_EQ(SheetColumnPairs(16), 0);
    EXPECT_EQ(SheetColumnPairs(99), 7);
    EXPECT_TRUE(messages.boxes.empty());
}

TEST(SheetTreeRecord, StatementTextsOfTheWorkedExamples)
{
    CSheetTree node;
    node.SetRsid(5);
    node.SetTreeName(QStringLiteral("负债"));
    // The clone takes over the number and name already set. The grade is added to the clone alone,
    // so the insert text of the first node must not mention it.
    const auto graded = node.Clone();
    graded->SetTreeGrade(2);
    CSheetTree keyed;
    keyed.SetRsid(5);
    // The quote inside the id has to be doubled wherever the key is written: 0'1 becomes '0''1' in
    // the assignments and in the conditions.
    keyed.SetTreeID(QStringLiteral("0'1"));
    CSheetTree father;
    father.SetTreeFatherID(QStringLiteral("01"));
    CSheetTree unsetId;
    unsetId.SetRsid(5);

    // An unset text key is written as '' where an unset integer key gets the smallest number. In
    // Selects the condition names its column without the alias a, although the ordering uses it;
    // the texts are compared exactly, so this difference has to be kept.
    ExpectTexts({
        {"insert", [&] { return EntitySql::Insert(node); }, "INSERT INTO SheetTree(RSID,TreeName) VALUES(5,'负债')"},
        {"insert, grade last", [&] { return EntitySql::Insert(*graded); },
         "INSERT INTO SheetTree(RSID,TreeName,TreeGrade) VALUES(5,'负债',2)"},
        {"key, quoted", [&] { return CSheetTreeDAO().getPKSql(keyed); }, "RSID=5 AND TreeID='0''1'"},
        {"key, unset id", [&] { return CSheetTreeDAO().getPKSql(unsetId); }, "RSID=5 AND TreeID=''"},
        {"update", [&] { return EntitySql::Update(keyed); },
         "UPDATE SheetTree SET RSID=5,TreeID='0''1' WHERE RSID=5 AND TreeID='0''1'"},
        {"update, nothing set", [&] { return EntitySql::Update(CSheetTree()); }, nullptr},
        {"delete", [&] { return EntitySql::Delete(keyed); }, "DELETE FROM SheetTree WHERE RSID=5 AND TreeID='0''1'"},
        {"deletes", [&] { return EntitySql::Deletes(father); }, "DELETE FROM SheetTree WHERE TreeFatherID='01' AND 1=1"},
        {"deletes, nothing set", [&] { return EntitySql::Deletes(CSheetTree()); }, nullptr},
        {"selects, terms without the alias", [&] { return EntitySql::Selects(father, QString()); },
         "SELECT * FROM SheetTree a WHERE TreeFatherID='01' AND 1=1 ORDER BY a.RSID,a.TreeGrade,a.TreeID"},
        {"select all", [&] { return EntitySql::SelectAll(CSheetTree::Description(), QString()); },
         "SELECT * FROM SheetTree ORDER BY RSID,TreeGrade,TreeID"},
        {"select by key", [&] { return EntitySql::SelectByPK(keyed); },
         "SELECT * FROM SheetTree WHERE RSID=5 AND TreeID='0''1'"},
    });
}

TEST_F(SheetRecordsTest, SheetTreeNodesRunAndAreFoundAgainByTheirKey)
{
    CSheetTree root;
    root.SetRsid(5);
    root.SetTreeID(QStringLiteral("01"));
    root.SetTreeName(QStringLiteral("资产, WHERE 'x'"));
    root.SetTreeGrade(1);
    ASSERT_TRUE(nodes.Insert(root));
    CSheetTree leaf;
    leaf.SetRsid(5);
    leaf.SetTreeID(QStringLiteral("0101"));
    leaf.SetTreeFatherID(QStringLiteral("01"));
    leaf.SetIsLeaf(QStringLiteral("Y"));
    leaf.SetToSheetId(QStringLiteral("14"));
    leaf.SetTreeGrade(2);
    ASSERT_TRUE(nodes.Insert(leaf));

    CSheetTreeDAO::Ptr back;
    ASSERT_TRUE(nodes.SelectByPK(leaf, back));
    ExpectSameStored(*back, leaf);
    // The root has no father id, so this filter finds the leaf alone.
    CSheetTree ofRoot;
    ofRoot.SetTreeFatherID(QStringLiteral("01"));
    CSheetTreeDAO::List rows;
    ASSERT_TRUE(nodes.Selects(ofRoot, rows));
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_TRUE(nodes.SelectAll(rows));
    ASSERT_EQ(rows.size(), 2u);
    // Rows come ordered by RSID, TreeGrade and TreeID, which puts the root with grade 1 ahead of
    // the leaf with grade 2.
    EXPECT_EQ(rows[0]->TreeName(), "资产, WHERE 'x'");

    leaf.SetTreeName(QStringLiteral("房屋"));
    ASSERT_TRUE(nodes.Update(leaf));
    EXPECT_EQ(Rows(QStringLiteral("SELECT TreeName FROM SheetTree WHERE TreeID='0101'")), QStringList({"房屋"}));
    EXPECT_TRUE(nodes.Delete(leaf));
    // Deletes takes the fields set in the root as its conditions, the name with its quotes among
    // them, so the row goes away just when that text is escaped as it was on insert.
    EXPECT_TRUE(nodes.Deletes(root));
    EXPECT_TRUE(Rows(QStringLiteral("SELECT TreeID FROM SheetTree")).isEmpty());
    EXPECT_TRUE(messages.boxes.empty());
}

TEST(RowRange, StartsAtZeroAndKeepsWhatItIsGiven)
{
    CRecInfo range;
    EXPECT_EQ(range.RowNum(), 0);
    EXPECT_EQ(range.MinRowPos(), 0);
    EXPECT_EQ(range.MaxRowPos(), 0);
    // A minimum of 9 above a maximum of 3 and a negative row number are all accepted. The setters
    // neither swap nor clamp, so callers must check the range themselves.
    range.SetMinRowPos(9);
    range.SetMaxRowPos(3);
    range.SetRowNum(-1);
    EXPECT_EQ(range.MinRowPos(), 9);
    EXPECT_EQ(range.MaxRowPos(), 3);
    EXPECT_EQ(range.RowNum(), -1);
}

}  // namespace
