/*
 * Checks the counters that hand out formula numbers and the two kinds of formula records that take
 * their keys from them. sysRecNum holds one row per counter: type 1 serves check formulas and type
 * 2 rounding formulas. Inserting a record without a key draws the next number, stores it in the
 * record and then writes the row, so a failed draw stops the insert. The text tests compare the
 * SQL built from set fields, and the fixture tests run the same operations on a database and read
 * the results back.
 */
#include "FrameworkFixture.h"
#include "framework/CheckFormulas.h"
#include "framework/RoundFormulas.h"
#include "framework/Sequence.h"

namespace {

class FormulaRecordsTest : public FrameworkTest {
protected:
    // Puts the last number already given out, not the next one, into the counter. The value goes
    // into the statement as it stands, without quotes.
    static void Counter(int type, const char* value)
    {
        Exec(QStringLiteral("INSERT INTO sysRecNum(RecType,RecNum) VALUES(%1,%2)").arg(type).arg(QString::fromLatin1(value)));
    }
    CCheckFormulaDAO checks;
    CRoundFormulaDAO rounds;
};

TEST_F(FormulaRecordsTest, DrawsAreConsecutiveAndAMissingCounterStartsAtOne)
{
    // The stored 41 is the last number used, so the draws give 42 and 43 and leave 43 in the
    // table.
    Counter(1, "41");
    EXPECT_EQ(gSequence.GetNextCheckFormulaSeq(), 42);
    EXPECT_EQ(gSequence.GetNextCheckFormulaSeq(), 43);
    // No row for type 2 yet: it is created and counts on from there.
    EXPECT_EQ(gSequence.GetNextRoundFormulaSeq(), 1);
    EXPECT_EQ(gSequence.GetNextRoundFormulaSeq(), 2);
    EXPECT_EQ(Rows(QStringLiteral("SELECT RecType,RecNum FROM sysRecNum ORDER BY RecType")), QStringList({"1|43", "2|2"}));

    // A counter that is NULL counts as 0, so the next draw is 1, just as for a missing row.
    Exec(QStringLiteral("UPDATE sysRecNum SET RecNum=NULL WHERE RecType=1"));
    EXPECT_EQ(gSequence.GetNextCheckFormulaSeq(), 1);
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(FormulaRecordsTest, AFailedDrawGivesZeroChangesNothingAndRefusesTheInsert)
{
    // The largest qint32, so the next number would not fit.
    Counter(1, "2147483647");
    QString why;
    // Draws start at 1, which leaves 0 free to mean failure. The reason is handed back through the
    // argument and no message box appears.
    EXPECT_EQ(gSequence.GetNextCheckFormulaSeq(&why), 0);
    EXPECT_EQ(why, "[GetNextCheckFormulaSeq]:6-溢出");
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(Rows(QStringLiteral("SELECT RecNum FROM sysRecNum")), QStringList({"2147483647"}));

    // The key is unset, so the insert has to draw and gets 0. It must stop there and leave the key
    // unset, otherwise a row with FormulaID 0 would be stored.
    CCheckFormula f;
    EXPECT_FALSE(checks.Insert(f));
    EXPECT_FALSE(f.IsSet(CCheckFormula::kFormulaID));
    EXPECT_TRUE(Rows(QStringLiteral("SELECT FormulaID FROM CheckFormula")).isEmpty());

    // A missing counter table is another way for the draw to fail, and the rounding formulas must
    // refuse their insert in the same way.
    Exec(QStringLiteral("DROP TABLE sysRecNum"));
    CRoundFormula r;
    EXPECT_FALSE(rounds.Insert(r));
    EXPECT_TRUE(Rows(QStringLiteral("SELECT ID FROM RoundFormula")).isEmpty());
}

TEST(CheckFormulaRecord, StatementTextsOfTheWorkedExamples)
{
    CCheckFormula full;
    full.SetFormulaID(7);
    full.SetRsid(1);
    full.SetSheetid(2);
    full.SetCondition(QStringLiteral("R=0"));
    full.SetFormula(QStringLiteral("C7=C8+C9"));
    full.SetErrLevel(1);
    full.SetErrMessage(QStringLiteral("不平"));
    full.SetCellString(QStringLiteral("C7"));
    full.SetCellType(QStringLiteral("N"));
    // Held in memory only: in no statement.
    full.SetUnitID(QStringLiteral("110100"));
    full.SetRowPos(5);
    // The clone is taken before FormulaType is set on the original. An invalid QVariant counts as
    // unset, so the clone's insert ends with CellType.
    const auto partial = full.Clone();
    partial->SetFormulaType(QVariant());
    full.SetFormulaType(QStringLiteral("1"));
    // A key with nothing else: enough for a delete or a read, but an update has no column to set
    // and gives no text.
    CCheckFormula idOnly;
    idOnly.SetFormulaID(7);
    CCheckFormula byLevel;
    byLevel.SetErrLevel(2);
    byLevel.SetCellType(QStringLiteral("N"));

    // Delete prints an unset key as the reserved number, which keeps it from matching a whole
    // table. Deletes with nothing set gives no text at all instead of a bare 1=1, which would
    // empty the table.
    ExpectTexts({
        {"insert", [&] { return EntitySql::Insert(full); },
         "INSERT INTO CheckFormula(FormulaID,RSID,SheetID,Condition,Formula,ErrLevel,ErrMessage,CellString,CellType,"
         "FormulaType) VALUES(7,1,2,'R=0','C7=C8+C9',1,'不平','C7','N','1')"},
        {"insert, last unset", [&] { return EntitySql::Insert(*partial); },
         "INSERT INTO CheckFormula(FormulaID,RSID,SheetID,Condition,Formula,ErrLevel,ErrMessage,CellString,CellType) "
         "VALUES(7,1,2,'R=0','C7=C8+C9',1,'不平','C7','N')"},
        {"update", [&] { return EntitySql::Update(full); },
         "UPDATE CheckFormula SET RSID=1,SheetID=2,Condition='R=0',Formula='C7=C8+C9',ErrLevel=1,ErrMessage='不平',"
         "CellString='C7',CellType='N',FormulaType='1' WHERE FormulaID=7"},
        {"update, key only", [&] { return EntitySql::Update(idOnly); }, nullptr},
        {"delete", [&] { return EntitySql::Delete(idOnly); }, "DELETE FROM CheckFormula WHERE FormulaID=7"},
        {"delete, unset key", [&] { return EntitySql::Delete(CCheckFormula()); },
         "DELETE FROM CheckFormula WHERE FormulaID=-2147483648"},
        {"deletes", [&] { return EntitySql::Deletes(idOnly); }, "DELETE FROM CheckFormula WHERE FormulaID=7 AND 1=1"},
        {"deletes, nothing set", [&] { return EntitySql::Deletes(CCheckFormula()); }, nullptr},
        {"selects", [&] { return EntitySql::Selects(byLevel, QString()); },
         "SELECT * FROM CheckFormula a WHERE a.ErrLevel=2 AND a.CellType='N' AND 1=1 ORDER BY a.FormulaID"},
        {"select all", [&] { return EntitySql::SelectAll(CCheckFormula::Description(), QStringLiteral("SheetID")); },
         "SELECT * FROM CheckFormula ORDER BY SheetID"},
        {"select by key", [&] { return EntitySql::SelectByPK(idOnly); }, "SELECT * FROM CheckFormula WHERE FormulaID=7"},
    });
}

TEST_F(FormulaRecordsTest, CheckFormulasRunAndReadBackEqual)
{
    Counter(1, "41");
    CCheckFormula f;
    f.SetRsid(1);
    // The comma, the word WHERE and the quote are there to show that text which looks like SQL is
    // stored and read back unchanged.
    f.SetFormula(QStringLiteral("C7>=0, WHERE it's"));
    f.SetErrMessage(QStringLiteral("it's wrong"));
    // UnitID has no column, so the record read back does not have it, while a clone made in memory
    // keeps it.
    f.SetUnitID(QStringLiteral("110100"));
    ASSERT_TRUE(checks.Insert(f));
    EXPECT_EQ(f.FormulaID(), 42);

    CCheckFormulaDAO::Ptr back;
    ASSERT_TRUE(checks.SelectByPK(f, back));
    ExpectSameStored(*back, f);
    EXPECT_FALSE(back->IsSet(CCheckFormula::kUnitID));
    EXPECT_EQ(f.Clone()->UnitID(), "110100");

    // A number given by the caller is used as it is; the sequence is not asked.
    CCheckFormula given;
    given.SetFormulaID(100);
    given.SetErrLevel(2);
    ASSERT_TRUE(checks.Insert(given));
    // Still 42 after inserting number 100: a given key does not move the counter.
    EXPECT_EQ(Rows(QStringLiteral("SELECT RecNum FROM sysRecNum WHERE RecType=1")), QStringList({"42"}));

    // The number drawn stays with the record when the insert fails.
    CCheckFormula duplicate;
    // Number 42 is already taken by the first record, so the insert fails.
    duplicate.SetFormulaID(42);
    EXPECT_FALSE(checks.Insert(duplicate));
    CCheckFormula refused;
    refused.SetRsid(1);
    // The trigger is created only now because the first record also has RSID 1 and had to get in.
    // It rejects the row after 43 has been drawn, so the record keeps a number that no stored row
    // has.
    Exec(QStringLiteral("CREATE TRIGGER no_rsid1 BEFORE INSERT ON CheckFormula WHEN NEW.RSID=1 BEGIN SELECT RAISE(ABORT,'no'); END"));
    EXPECT_FALSE(checks.Insert(refused));
    EXPECT_EQ(refused.FormulaID(), 43);

    // Only ErrLevel is set beside the key, so the update must leave the other columns alone; the
    // formula text read back below confirms it.
    CCheckFormula change;
    change.SetFormulaID(42);
    change.SetErrLevel(3);
    ASSERT_TRUE(checks.Update(change));
    CCheckFormula byLevel;
    byLevel.SetErrLevel(3);
    CCheckFormulaDAO::List rows;
    ASSERT_TRUE(checks.Selects(byLevel, rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->Formula(), "C7>=0, WHERE it's");
    ASSERT_TRUE(checks.SelectAll(rows));
    // Records 42 and 100. The two failed inserts left no rows.
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_TRUE(checks.Deletes(byLevel));
    EXPECT_TRUE(checks.Delete(given));
    EXPECT_TRUE(Rows(QStringLiteral("SELECT FormulaID FROM CheckFormula")).isEmpty());
}

TEST(RoundFormulaRecord, StatementTextsOfTheWorkedExamples)
{
    CRoundFormula r;
    r.SetId(7);
    r.SetRsid(3);
    r.SetSheetid(2);
    r.SetCell(QStringLiteral("B5"));
    r.SetPriority(1);
    // The clone adds Cell1 without touching the original, so both insert texts can be compared:
    // Cell1 comes after Priority and is left out when unset.
    const auto withCell1 = r.Clone();
    withCell1->SetCell1(QStringLiteral("C6"));
    // A negative priority is an ordinary value and is written as -2. The same record serves the
    // delete, where Priority plays no part because the key decides.
    CRoundFormula priority;
    priority.SetId(7);
    priority.SetPriority(-2);
    CRoundFormula example;
    example.SetRsid(3);
    example.SetCell(QStringLiteral("B5"));
    CRoundFormula sheetOf;
    sheetOf.SetRsid(3);
    sheetOf.SetSheetid(2);

    ExpectTexts({
        {"insert", [&] { return EntitySql::Insert(r); },
         "INSERT INTO RoundFormula(ID,RSID,SheetID,Cell,Priority) VALUES(7,3,2,'B5',1)"},
        {"insert, second cell", [&] { return EntitySql::Insert(*withCell1); },
         "INSERT INTO RoundFormula(ID,RSID,SheetID,Cell,Priority,Cell1) VALUES(7,3,2,'B5',1,'C6')"},
        {"update", [&] { return EntitySql::Update(priority); }, "UPDATE RoundFormula SET Priority=-2 WHERE ID=7"},
        {"delete", [&] { return EntitySql::Delete(priority); }, "DELETE FROM RoundFormula WHERE ID=7"},
        {"deletes", [&] { return EntitySql::Deletes(example); },
         "DELETE FROM RoundFormula WHERE RSID=3 AND Cell='B5' AND 1=1"},
        {"selects", [&] { return EntitySql::Selects(sheetOf, QString()); },
         "SELECT * FROM RoundFormula a WHERE a.RSID=3 AND a.SheetID=2 AND 1=1 ORDER BY a.ID"},
        {"select all", [&] { return EntitySql::SelectAll(CRoundFormula::Description(), QString()); },
         "SELECT * FROM RoundFormula ORDER BY ID"},
        {"select by key", [&] { return EntitySql::SelectByPK(r); }, "SELECT * FROM RoundFormula WHERE ID=7"},
    });
}

TEST_F(FormulaRecordsTest, RoundFormulasRunAndReadBackEqual)
{
    CRoundFormula r;
    r.SetRsid(3);
    r.SetCell(QStringLiteral("B'5"));
    r.SetOperator(QStringLiteral(", WHERE"));
    // An empty text is a set value, not an unset one, and has to survive the round trip as such.
    r.SetCell1(QString(""));
    ASSERT_TRUE(rounds.Insert(r));
    // No counter row was made for type 2, so the first draw creates it and gives 1.
    EXPECT_EQ(r.id(), 1);
    CRoundFormulaDAO::Ptr back;
    ASSERT_TRUE(rounds.SelectByPK(r, back));
    ExpectSameStored(*back, r);

    // Written past the data access object to get a row with most columns missing. It sorts second
    // by ID and reads back with Priority 0, while Cell stays unset.
    Exec(QStringLiteral("INSERT INTO RoundFormula(ID,RSID) VALUES(5,3)"));
    CRoundFormula ofSet;
    ofSet.SetRsid(3);
    CRoundFormulaDAO::List rows;
    ASSERT_TRUE(rounds.Selects(ofSet, rows));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1]->Priority(), 0);
    EXPECT_FALSE(rows[1]->IsSet(CRoundFormula::kCell));

    CRoundFormula change;
    change.SetId(5);
    change.SetPriority(2);
    ASSERT_TRUE(rounds.Update(change));
    EXPECT_TRUE(rounds.Delete(r));
    EXPECT_EQ(Rows(QStringLiteral("SELECT ID,Priority FROM RoundFormula")), QStringList({"5|2"}));
    // A record with nothing set is refused as a delete condition.
    EXPECT_FALSE(rounds.Deletes(CRoundFormula()));
}

}  // namespace
