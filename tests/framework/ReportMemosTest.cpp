/*
 * Tests report memos, whose key has five parts: two numbers and three texts. The first test fixes
 * the texts of the key condition and the deletes; the others run CReportMemoDAO on the fixture's
 * tables. Update acts as a save, adding the row if its key is missing and otherwise replacing only
 * the text, so the way unset key parts are stored decides whether a memo is found again. The table
 * name carries a global prefix, which the last test changes.
 */
#include "FrameworkFixture.h"
#include "framework/FrameworkGlobals.h"
#include "framework/ReportMemos.h"

namespace {

// Four key parts are fixed, so memos made here differ by number alone. The text setter is called
// even when no text is given, with an invalid variant.
std::shared_ptr<CReportMemo> Memo(const char* no, const QVariant& text = QVariant())
{
    auto m = std::make_shared<CReportMemo>();
    m->SetRsid(1);
    m->SetSheetid(14);
    m->SetUnitID(QStringLiteral("110100"));
    m->SetDeptid(QStringLiteral("00"));
    m->SetMemoNo(QString::fromUtf8(no));
    m->SetMemoInfo(text);
    return m;
}

class ReportMemosTest : public FrameworkTest {
protected:
    // Names the table without a prefix and sorts by memo number, so index 1 is memo 2 in the tests
    // below.
    QStringList Stored() { return Rows(QStringLiteral("SELECT RSID,Sheetid,UnitID,DeptID,MemoNo,MemoInfo FROM ReportMemo ORDER BY MemoNo")); }
    CReportMemoDAO dao;
};

TEST(ReportMemoRecord, StatementTextsOfTheWorkedExamples)
{
    CReportMemo textOnly;
    textOnly.SetMemoInfo(QStringLiteral("说明"));
    // All five key parts appear even when unset, the numbers as -2147483648 and the texts as ''. A
    // key condition therefore cannot lose a part and match more rows than meant.
    ExpectTexts({
        {"key", [&] { return CReportMemoDAO().getPKSql(*Memo("1")); },
         "RSID=1 AND sheetid=14 AND UnitID='110100' AND DeptID='00' AND MemoNo='1'"},
        {"key, unset", [&] { return CReportMemoDAO().getPKSql(CReportMemo()); },
         "RSID=-2147483648 AND sheetid=-2147483648 AND UnitID='' AND DeptID='' AND MemoNo=''"},
        {"delete", [&] { return EntitySql::Delete(*Memo("1")); },
         "DELETE FROM ReportMemo WHERE RSID=1 AND sheetid=14 AND UnitID='110100' AND DeptID='00' AND MemoNo='1'"},
        {"deletes, text only", [&] { return EntitySql::Deletes(textOnly); },
         "DELETE FROM ReportMemo WHERE MemoInfo='说明' AND 1=1"},
        {"deletes, nothing set", [&] { return EntitySql::Deletes(CReportMemo()); }, nullptr},
    });
}

TEST_F(ReportMemosTest, UpdateAddsAMissingMemoAndOtherwiseChangesOnlyItsText)
{
    // 70011 characters, past the 65535 that 16 bits can count, with a quote, a comma and an SQL
    // word at the end to show that the text is stored as data.
    const QString longText = QString(70000, QChar(u'注')) + QStringLiteral("it's, WHERE");
    ASSERT_TRUE(dao.Update(*Memo("1", longText)));
    ASSERT_TRUE(dao.Insert(*Memo("2", QStringLiteral("b"))));
    EXPECT_EQ(Stored().size(), 2);
    EXPECT_EQ(Stored()[1], "1|14|110100|00|2|b");

    CReportMemoDAO::Ptr back;
    ASSERT_TRUE(dao.SelectByPK(*Memo("1"), back));
    EXPECT_EQ(back->memoInfo().toString(), longText);
    EXPECT_EQ(back->MemoNo(), "1");

    // Memo 2 exists now, so this takes the other path of Update: the text changes from b to c and
    // no row is added.
    ASSERT_TRUE(dao.Update(*Memo("2", QStringLiteral("c"))));
    EXPECT_EQ(Stored()[1], "1|14|110100|00|2|c");
    // A memo without text reads back as the empty text.
    ASSERT_TRUE(dao.Insert(*Memo("3")));
    ASSERT_TRUE(dao.SelectByPK(*Memo("3"), back));
    EXPECT_EQ(back->memoInfo(), QString());
    EXPECT_TRUE(back->IsSet(CReportMemo::kMemoInfo));

    CReportMemo byText;
    byText.SetMemoInfo(QStringLiteral("c"));
    // Finds memo 2 by its text alone; memo 3 then goes by key, which leaves memo 1.
    EXPECT_TRUE(dao.Deletes(byText));
    EXPECT_TRUE(dao.Delete(*Memo("3")));
    EXPECT_EQ(Stored().size(), 1);
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(ReportMemosTest, AMissingMemoIsNotFoundAndAStoredKeyIsNotInsertedTwice)
{
    // Preset with another memo, so that the check below can tell that a failed read does not touch
    // it.
    CReportMemoDAO::Ptr back = Memo("x");
    EXPECT_FALSE(dao.SelectByPK(*Memo("9"), back));
    EXPECT_EQ(back->MemoNo(), "x");

    ASSERT_TRUE(dao.Insert(*Memo("1", QStringLiteral("a"))));
    EXPECT_FALSE(dao.Insert(*Memo("1", QStringLiteral("b"))));
    // The failure is reported through the global message and the log, without a box, and the first
    // text stays in place.
    EXPECT_TRUE(gErrMsg.startsWith("[Insert]:")) << gErrMsg.toStdString();
    EXPECT_TRUE(ErrLog().contains("[Insert]:"));
    EXPECT_EQ(Stored(), QStringList({"1|14|110100|00|1|a"}));
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(ReportMemosTest, UnsetKeyPartsAreStoredSoThatTheMemoIsFoundAgain)
{
    // Unit, department and memo number stay unset. The key condition compares them with '', which
    // never matches NULL in SQL, so they must be stored as empty texts. Stored as NULL, the row
    // would not be found and the second Update would add another.
    CReportMemo partial;
    partial.SetRsid(1);
    partial.SetSheetid(14);
    partial.SetMemoInfo(QStringLiteral("a"));
    ASSERT_TRUE(dao.Update(partial)) << gErrMsg.toStdString();
    partial.SetMemoInfo(QStringLiteral("b"));
    ASSERT_TRUE(dao.Update(partial));
    EXPECT_EQ(Stored(), QStringList({"1|14||||b"}));
    CReportMemoDAO::Ptr back;
    ASSERT_TRUE(dao.SelectByPK(partial, back));
    EXPECT_EQ(back->memoInfo(), "b");
}

TEST_F(ReportMemosTest, TheTablePrefixNamesTheTable)
{
    // Copies the columns of the still empty table, which gives the prefixed name a table to work
    // on.
    Exec(QStringLiteral("CREATE TABLE Y2007ReportMemo AS SELECT * FROM ReportMemo"));
    // The DAO was constructed before this call, so the prefix has to be picked up when a statement
    // is made, not at construction.
    SetTablePrefix(QStringLiteral("Y2007"));
    ASSERT_TRUE(dao.Update(*Memo("1", QStringLiteral("a"))));
    CReportMemoDAO::Ptr back;
    ASSERT_TRUE(dao.SelectByPK(*Memo("1"), back));
    // The table without the prefix must stay empty, which proves that the write went to the
    // prefixed one.
    EXPECT_TRUE(Stored().isEmpty());
    EXPECT_EQ(Rows(QStringLiteral("SELECT MemoInfo FROM Y2007ReportMemo")), QStringList({"a"}));
    EXPECT_TRUE(dao.Delete(*Memo("1")));
    EXPECT_TRUE(Rows(QStringLiteral("SELECT MemoInfo FROM Y2007ReportMemo")).isEmpty());
}

}  // namespace
