/*
 * Checks the cell definition record from its unset state through the statements built from it to
 * rows stored and read back. A property is either unset, and then left out of inserts, updates and
 * filters, or set, where empty text and zero count as values. The database tests also fix what a
 * failed read does: the caller's record or list stays as it was. Total supplies the common example
 * that the tests vary.
 */
#include "FrameworkFixture.h"
#include "framework/CellRecords.h"

namespace {

// The worked example: B5 of sheet 2 of report set 1, in row 5, captioned Total.
std::shared_ptr<CCell> Total()
{
    auto c = std::make_shared<CCell>();
    c->SetRsid(1);
    c->SetSheetid(2);
    c->SetCell(QStringLiteral("B5"));
    c->SetRowPos(5);
    c->SetCaption(QStringLiteral("Total"));
    return c;
}

class CellRecordsTest : public FrameworkTest {
protected:
    CCellDAO dao;
};

TEST(CellRecord, StartsUnsetAndClonesKeepEmptyTextApartFromUnset)
{
    CCell c;
    // Walks the properties by index. The count below pins the number of columns, so adding a
    // property to CCell means changing it here too.
    for (int i = 0; i < c.PropCount(); ++i) EXPECT_FALSE(c.IsSet(i)) << i;
    EXPECT_EQ(c.PropCount(), 33);
    EXPECT_EQ(c.MaxAmt(), kUnsetDouble);
    // An invalid QVariant marks an unset text. QString("") is a valid one and so counts as set.
    EXPECT_FALSE(c.Formula().isValid());

    c.SetFormula(QString(""));
    c.SetFormulaOrder(0);
    c.SetCaption(QStringLiteral("a"));
    const auto copy = c.Clone();
    EXPECT_TRUE(copy->IsSet(CCell::kFormula));
    EXPECT_EQ(copy->Formula(), QString(""));
    EXPECT_FALSE(copy->IsSet(CCell::kUnitExtField));
    EXPECT_EQ(copy->FormulaOrder(), 0);
    // Equal insert texts show that the clone carries over which properties are set, and not just
    // their values.
    EXPECT_EQ(EntitySql::Insert(*copy), EntitySql::Insert(c));
    copy->SetCaption(QStringLiteral("b"));
    EXPECT_EQ(c.Caption(), "a");

    c.Reset();
    EXPECT_FALSE(c.IsSet(CCell::kFormula));
}

TEST(CellRecord, StatementTextsOfTheWorkedExamples)
{
    // The owner is kept in a named variable because a reference bound to *Total() would dangle as
    // soon as the temporary pointer was gone.
    const auto totalOwner = Total();
    const CCell& total = *totalOwner;
    CCell byType;
    byType.SetRsid(1);
    byType.SetCellType(QStringLiteral("N"));
    const auto quotedOwner = Total();
    CCell& quoted = *quotedOwner;
    quoted.SetCell(QStringLiteral("B'5"));
    quoted.SetCaption(QStringLiteral("it's"));
    CCell lastOnly;
    lastOnly.SetCellFormulaConn(QStringLiteral("sheet2!B5|C6"));
    const auto keyOnlyOwner = Total();
    CCell& keyOnly = *keyOnlyOwner;
    // Giving the unset marker, or an invalid QVariant for a text, takes a property back to unset.
    // What remains is the key, so Update has nothing to set and yields no statement.
    keyOnly.SetRowPos(kUnsetInt32);
    keyOnly.SetCaption(QVariant());
    CCell amounts;
    amounts.SetMaxAmt(1234.5);
    amounts.SetMinAmt(-0.25);
    CCell emptyText;
    emptyText.SetIsInput(QString(""));

    // The lambdas capture by reference and use the records above. Key columns go into the WHERE
    // part of an update and never into SET. An unset key part still appears in the key condition,
    // as the number marker or as empty text.
    ExpectTexts({
        {"insert", [&] { return EntitySql::Insert(total); },
         "INSERT INTO Cell(RSID,SheetID,Cell,RowPos,Caption) VALUES(1,2,'B5',5,'Total')"},
        {"insert, rsid only", [&] { CCell c; c.SetRsid(1); return EntitySql::Insert(c); }, "INSERT INTO Cell(RSID) VALUES(1)"},
        {"insert, last column only", [&] { return EntitySql::Insert(lastOnly); },
         "INSERT INTO Cell(CellFormulaConn) VALUES('sheet2!B5|C6')"},
        {"insert, nothing set", [&] { return EntitySql::Insert(CCell()); }, "INSERT INTO Cell() VALUES()"},
        {"insert, amounts", [&] { return EntitySql::Insert(amounts); }, "INSERT INTO Cell(maxAmt,minAmt) VALUES(1234.5,-0.25)"},
        {"insert, empty text", [&] { return EntitySql::Insert(emptyText); }, "INSERT INTO Cell(IsInput) VALUES('')"},
        {"update", [&] { return EntitySql::Update(total); },
         "UPDATE Cell SET RowPos=5,Caption='Total' WHERE RSID=1 AND SheetID=2 AND Cell='B5'"},
        {"update, key only", [&] { return EntitySql::Update(keyOnly); }, nullptr},
        {"update, quotes", [&] { return EntitySql::Update(quoted); },
         "UPDATE Cell SET RowPos=5,Caption='it''s' WHERE RSID=1 AND SheetID=2 AND Cell='B''5'"},
        {"delete", [&] { return EntitySql::Delete(total); }, "DELETE FROM Cell WHERE RSID=1 AND SheetID=2 AND Cell='B5'"},
        {"deletes", [&] { return EntitySql::Deletes(byType); }, "DELETE FROM Cell WHERE RSID=1 AND CellType='N' AND 1=1"},
        {"deletes, nothing set", [&] { return EntitySql::Deletes(CCell()); }, nullptr},
        {"selects", [&] { return EntitySql::Selects(byType, QString()); },
         "SELECT * FROM Cell a WHERE a.RSID=1 AND a.CellType='N' AND 1=1 ORDER BY a.RSID,a.SheetID,a.Cell"},
        {"select all", [&] { return EntitySql::SelectAll(CCell::Description(), QString()); },
         "SELECT * FROM Cell ORDER BY RSID,SheetID,Cell"},
        {"select by key", [&] { return EntitySql::SelectByPK(total); },
         "SELECT * FROM Cell WHERE RSID=1 AND SheetID=2 AND Cell='B5'"},
        {"key of a new record", [&] { return CCellDAO().getPKSql(CCell()); },
         "RSID=-2147483648 AND SheetID=-2147483648 AND Cell=''"},
    });
}

TEST_F(CellRecordsTest, WorkedExampleRunsAndReadsBackEqual)
{
    const auto totalOwner = Total();
    CCell& total = *totalOwner;
    total.SetMaxAmt(1234.5);
    total.SetFormula(QStringLiteral("sheet1!C7+C8"));
    // Empty text has to come back as empty text and not as NULL.
    total.SetIsFloatRow(QString(""));
    ASSERT_TRUE(dao.Insert(total));
    CCellDAO::Ptr back;
    ASSERT_TRUE(dao.SelectByPK(total, back));
    ExpectSameStored(*back, total);

    // This copy has no formula set, so the update must leave the stored one alone; the row below
    // still shows sheet1!C7+C8.
    const auto changeOwner = Total();
    CCell& change = *changeOwner;
    change.SetRowPos(6);
    change.SetCaption(QStringLiteral("Sum"));
    ASSERT_TRUE(dao.Update(change));
    EXPECT_EQ(Rows(QStringLiteral("SELECT RSID,SheetID,Cell,RowPos,Caption,Formula FROM Cell")),
              QStringList({"1|2|B5|6|Sum|sheet1!C7+C8"}));

    CCell other;
    other.SetRsid(1);
    other.SetSheetid(3);
    other.SetCell(QStringLiteral("A1"));
    other.SetCellType(QStringLiteral("N"));
    ASSERT_TRUE(dao.Insert(other));

    CCell byType;
    // The stored type is an upper-case N, so the filter finds it without regard to case. Deletes
    // further down uses the same pattern and removes A1 alone, as B5 has no type.
    byType.SetCellType(QStringLiteral("n"));
    CCellDAO::List rows;
    ASSERT_TRUE(dao.Selects(byType, rows));
    ASSERT_EQ(rows.size(), 1u);
    // RowPos was never set in other and reads back as 0, so this comparison has to allow for
    // numbers stored as NULL.
    ExpectSameStored(*rows[0], other);
    ASSERT_TRUE(dao.SelectAll(rows));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->sheetid(), 2);
    ASSERT_TRUE(dao.SelectSql(QStringLiteral("RowPos=6"), rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->Caption(), "Sum");

    EXPECT_TRUE(dao.Deletes(byType));
    EXPECT_TRUE(dao.Delete(*Total()));
    EXPECT_TRUE(Rows(QStringLiteral("SELECT Cell FROM Cell")).isEmpty());
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(CellRecordsTest, QuotesAndStatementWordsInValuesRoundTrip)
{
    const auto cOwner = Total();
    CCell& c = *cOwner;
    c.SetCell(QStringLiteral("B'5"));
    // These values contain commas, a closing bracket, a quote and the word WHERE, all of which
    // also mark the borders of a statement's parts. Building an insert or update must not cut the
    // text at them.
    c.SetCaption(QStringLiteral("x, WHERE 1=1"));
    c.SetCellFormulaConn(QStringLiteral("it's,)"));
    ASSERT_TRUE(dao.Insert(c));
    c.SetFormula(QStringLiteral("a, WHERE b"));
    ASSERT_TRUE(dao.Update(c));
    CCellDAO::Ptr back;
    ASSERT_TRUE(dao.SelectByPK(c, back));
    ExpectSameStored(*back, c);
    CCellDAO::List rows;
    // Every set property becomes a condition here, so each awkward value must also match itself in
    // a filter.
    ASSERT_TRUE(dao.Selects(c, rows));
    EXPECT_EQ(rows.size(), 1u);
}

TEST_F(CellRecordsTest, NullColumnsReadAsZeroOrUnsetAndFailuresLeaveResultsAlone)
{
    // Just the key is stored. NULL numbers are read as 0 while NULL texts leave the property
    // unset.
    Exec(QStringLiteral("INSERT INTO Cell(RSID,SheetID,Cell) VALUES(1,2,'B5')"));
    CCellDAO::Ptr back;
    ASSERT_TRUE(dao.SelectByPK(*Total(), back));
    EXPECT_EQ(back->RowPos(), 0);
    EXPECT_EQ(back->MaxAmt(), 0.0);
    EXPECT_FALSE(back->IsSet(CCell::kCaption));

    // The same variable as key and result: kept when no row matches.
    CCellDAO::Ptr same = std::make_shared<CCell>();
    same->SetRsid(9);
    EXPECT_FALSE(dao.SelectByPK(*same, same));
    EXPECT_EQ(same->rsid(), 9);

    // The list starts with one record, so a call that cleared it before failing would be noticed.
    // An empty condition is refused, not taken as a request for all rows.
    CCellDAO::List rows{back};
    EXPECT_FALSE(dao.SelectSql(QString(), rows));
    EXPECT_EQ(rows.size(), 1u);
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_TRUE(messages.boxes[0].text.startsWith("[ExecQuery]:"));

    // A text in a number column cannot be read into the record.
    Exec(QStringLiteral("UPDATE Cell SET RowPos='five'"));
    // Unlike a refused query, this failure arises while a fetched row is being read into a record,
    // and the list must still keep its earlier content.
    EXPECT_FALSE(dao.SelectAll(rows));
    EXPECT_EQ(rows.size(), 1u);
    EXPECT_TRUE(gErrMsg.startsWith("[SelectAll]:13-")) << gErrMsg.toStdString();
    EXPECT_TRUE(ErrLog().contains("[SelectAll]:13-"));
}

}  // namespace
