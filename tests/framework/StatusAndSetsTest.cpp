/*
 * Covers the data status and report set records, the table prefix and the holder of the current
 * report set. Statement texts are compared first without a database; the fixture tests then
 * insert, change, select and delete real rows through the DAOs. Together they fix the difference
 * between a field that is unset, one that is zero and one that is empty text, since this decides
 * which columns a statement names. The prefix and the current report set are global state, so the
 * tests that use them also put them back.
 */
#include "FrameworkFixture.h"
#include "ThrownError.h"
#include "framework/DataStatus.h"
#include "framework/FrameworkGlobals.h"
#include "framework/ReportSets.h"

namespace {

// Fills the three key fields and leaves the flags unset, so a test sees just the flags it adds in
// its statements.
std::shared_ptr<CDataStatus> Status(const char* unit, const char* dept, qint32 rsid)
{
    auto s = std::make_shared<CDataStatus>();
    s->SetUnitID(QString::fromUtf8(unit));
    s->SetDeptid(QString::fromUtf8(dept));
    s->SetRsid(rsid);
    return s;
}

class StatusAndSetsTest : public FrameworkTest {
protected:
    CDataStatusDAO statuses;
    CReportSetDAO sets;
};

TEST(DataStatusRecord, StatementTextsOfTheWorkedExamples)
{
    const auto key = Status("001", "00", 1);
    const auto checked = Status("001", "00", 1);
    checked->SetCheckFlag(1);
    const auto data = Status("001", "00", 1);
    data->SetHaveDataFlag(QStringLiteral("1"));
    data->SetTranFlag(0);
    CDataStatus tranOnly;
    tranOnly.SetTranFlag(2);
    CDataStatus checkZero;
    // Zero is a value like any other: once assigned, the flag counts as set and becomes the
    // condition CheckFlag=0.
    checkZero.SetCheckFlag(0);
    CDataStatus state;
    state.SetUState(QStringLiteral("A"));
    CDataStatus numberText;
    // The column holds text, so the number 5 is converted and must appear in quotes, as '5'.
    numberText.SetHaveSheetFlag(5);

    // Unlike the sheet records, Update leaves the key columns out of its assignments, so a record
    // with just its key has nothing to assign and gives no statement. Insert has no such refusal
    // and builds one with empty lists. The ordering spells DeptId where the conditions spell
    // DeptID; the comparison is by exact text, so both spellings must stay.
    ExpectTexts({
        {"insert, key", [&] { return EntitySql::Insert(*key); },
         "INSERT INTO DataStatus(UnitID,DeptID,RSID) VALUES('001','00',1)"},
        {"insert, last only", [&] { return EntitySql::Insert(tranOnly); }, "INSERT INTO DataStatus(TranFlag) VALUES(2)"},
        {"insert, number in a text", [&] { return EntitySql::Insert(numberText); },
         "INSERT INTO DataStatus(HaveSheetFlag) VALUES('5')"},
        {"insert, nothing set", [&] { return EntitySql::Insert(CDataStatus()); }, "INSERT INTO DataStatus() VALUES()"},
        {"update", [&] { return EntitySql::Update(*checked); },
         "UPDATE DataStatus SET CheckFlag=1 WHERE UnitID='001' AND DeptID='00' AND RSID=1"},
        {"update, two", [&] { return EntitySql::Update(*data); },
         "UPDATE DataStatus SET HaveDataFlag='1',TranFlag=0 WHERE UnitID='001' AND DeptID='00' AND RSID=1"},
        {"update, key only", [&] { return EntitySql::Update(*key); }, nullptr},
        {"delete", [&] { return EntitySql::Delete(*key); },
         "DELETE FROM DataStatus WHERE UnitID='001' AND DeptID='00' AND RSID=1"},
        {"delete, unset key", [&] { return EntitySql::Delete(CDataStatus()); },
         "DELETE FROM DataStatus WHERE UnitID='' AND DeptID='' AND RSID=-2147483648"},
        {"deletes", [&] { return EntitySql::Deletes(checkZero); }, "DELETE FROM DataStatus WHERE CheckFlag=0 AND 1=1"},
        {"deletes, nothing set", [&] { return EntitySql::Deletes(CDataStatus()); }, nullptr},
        {"selects", [&] { return EntitySql::Selects(state, QString()); },
         "SELECT * FROM DataStatus a WHERE a.UState='A' AND 1=1 ORDER BY a.UnitID,a.DeptId,a.RSID"},
        {"select all", [&] { return EntitySql::SelectAll(CDataStatus::Description(), QStringLiteral("RSID")); },
         "SELECT * FROM DataStatus ORDER BY RSID"},
        {"select by key", [&] { return EntitySql::SelectByPK(*key); },
         "SELECT * FROM DataStatus WHERE UnitID='001' AND DeptID='00' AND RSID=1"},
    });
}

TEST_F(StatusAndSetsTest, TheTablePrefixStandsInFrontOfTheTableInEveryStatement)
{
    // The prefix is read when a statement is built, so records made before or after this call are
    // treated alike.
    SetTablePrefix(QStringLiteral("Y2007"));
    const auto key = Status("001", "00", 1);
    key->SetCheckFlag(1);
    EXPECT_EQ(EntitySql::Insert(*key), "INSERT INTO Y2007DataStatus(UnitID,DeptID,RSID,CheckFlag) VALUES('001','00',1,1)");
    // Update returns an optional. A missing statement turns into empty text here and fails the
    // comparison instead of being dereferenced.
    EXPECT_EQ(EntitySql::Update(*key).value_or(""),
              "UPDATE Y2007DataStatus SET CheckFlag=1 WHERE UnitID='001' AND DeptID='00' AND RSID=1");
    EXPECT_EQ(EntitySql::Delete(*key), "DELETE FROM Y2007DataStatus WHERE UnitID='001' AND DeptID='00' AND RSID=1");
    // The first 33 characters end with the W of WHERE, which covers the table name and its alias
    // and leaves the conditions to the other tests.
    EXPECT_EQ(EntitySql::Selects(*key, QString()).left(33), "SELECT * FROM Y2007DataStatus a W");
    EXPECT_EQ(EntitySql::SelectAll(CDataStatus::Description(), QString()),
              "SELECT * FROM Y2007DataStatus ORDER BY UnitID,DeptId,RSID");

    // On the plain table once the prefix is empty again.
    SetTablePrefix(QString());
    // The query names the table without a prefix, so the row is found there just when the insert
    // has dropped the prefix as well.
    ASSERT_TRUE(statuses.Insert(*key));
    EXPECT_EQ(Rows(QStringLiteral("SELECT UnitID,CheckFlag FROM DataStatus")), QStringList({"001|1"}));
}

TEST_F(StatusAndSetsTest, DataStatusRunsAndReadsBackEqual)
{
    const auto s = Status("110100", "00", 1);
    s->SetSumFlag(-1);
    s->SetUState(QStringLiteral("it's, WHERE"));
    // QString("") is empty but set, so it is written as '' and has to be told apart from a field
    // that was never assigned.
    s->SetHaveDataFlag(QString(""));
    ASSERT_TRUE(statuses.Insert(*s));
    CDataStatusDAO::Ptr back;
    ASSERT_TRUE(statuses.SelectByPK(*s, back));
    ExpectSameStored(*back, *s);

    // A second record with the same key carries one flag. The update must touch that column alone,
    // which is why the UState stored earlier is still expected below.
    const auto change = Status("110100", "00", 1);
    change->SetTranFlag(3);
    ASSERT_TRUE(statuses.Update(*change));
    // This row has nothing but its key. Ordering by UnitID places 110110 after 110100, so it is
    // rows[1].
    Exec(QStringLiteral("INSERT INTO DataStatus(UnitID,DeptID,RSID) VALUES('110110','00',1)"));
    CDataStatus ofSet;
    ofSet.SetRsid(1);
    CDataStatusDAO::List rows;
    ASSERT_TRUE(statuses.Selects(ofSet, rows));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->TranFlag(), 3);
    EXPECT_EQ(rows[0]->UState(), "it's, WHERE");
    // A number that was not inserted reads as 0, while the text field remains unset.
    EXPECT_EQ(rows[1]->CheckFlag(), 0);
    EXPECT_FALSE(rows[1]->IsSet(CDataStatus::kUState));

    // The unset key matches no row, and the statement still runs.
    EXPECT_TRUE(statuses.Delete(CDataStatus()));
    EXPECT_FALSE(statuses.SelectByPK(CDataStatus(), back));
    // Removes the row by key; the other unit's row is the one still counted below.
    EXPECT_TRUE(statuses.Delete(*s));
    ASSERT_TRUE(statuses.SelectAll(rows));
    EXPECT_EQ(rows.size(), 1u);
    // The statement with empty column and value lists is built but does not run, so the failure
    // shows up here and not in the text test.
    EXPECT_FALSE(statuses.Insert(CDataStatus()));
}

TEST(ReportSetRecord, StatementTextsOfTheWorkedExamples)
{
    CReportSet seven;
    seven.SetRsid(7);
    CReportSet full;
    full.SetRsid(7);
    // An empty name counts as set: it is inserted as '' and assigned on update, which overwrites a
    // name already stored.
    full.SetRSName(QString(""));
    full.SetSheetNo(-3);
    full.SetFilename(QStringLiteral("rs7.cll"));
    CReportSet fileOnly;
    fileOnly.SetFilename(QStringLiteral("a.cll"));

    // As with the data status, the key is not assigned on update, so the record with just its
    // number gives none. Deletes without a field gives no statement, whereas Selects falls back to
    // 1=1 and reads the whole table. Selecting by key has the alias a after the table but does not
    // use it in the condition.
    ExpectTexts({
        {"insert, key", [&] { return EntitySql::Insert(seven); }, "INSERT INTO ReportSet(RSID) VALUES(7)"},
        {"insert, file only", [&] { return EntitySql::Insert(fileOnly); }, "INSERT INTO ReportSet(FileName) VALUES('a.cll')"},
        {"insert, all", [&] { return EntitySql::Insert(full); },
         "INSERT INTO ReportSet(RSID,RSName,SheetNo,FileName) VALUES(7,'',-3,'rs7.cll')"},
        {"update", [&] { return EntitySql::Update(full); },
         "UPDATE ReportSet SET RSName='',SheetNo=-3,FileName='rs7.cll' WHERE RSID=7"},
        {"update, key only", [&] { return EntitySql::Update(seven); }, nullptr},
        {"delete", [&] { return EntitySql::Delete(seven); }, "DELETE FROM ReportSet WHERE RSID=7"},
        {"deletes", [&] { return EntitySql::Deletes(seven); }, "DELETE FROM ReportSet WHERE RSID=7 AND 1=1"},
        {"deletes, nothing set", [&] { return EntitySql::Deletes(CReportSet()); }, nullptr},
        {"selects, nothing set", [&] { return EntitySql::Selects(CReportSet(), QString()); },
         "SELECT * FROM ReportSet a WHERE 1=1 ORDER BY a.RSID"},
        {"selects", [&] { return EntitySql::Selects(fileOnly, QString()); },
         "SELECT * FROM ReportSet a WHERE a.FileName='a.cll' AND 1=1 ORDER BY a.RSID"},
        {"select all", [&] { return EntitySql::SelectAll(CReportSet::Description(), QString()); },
         "SELECT * FROM ReportSet ORDER BY RSID"},
        {"select by key", [&] { return EntitySql::SelectByPK(seven); }, "SELECT * FROM ReportSet a WHERE RSID=7"},
    });
}

TEST_F(StatusAndSetsTest, ReportSetsRunAndReadBackEqual)
{
    CReportSet set;
    set.SetRsid(7);
    set.SetRSName(QStringLiteral("资产清查, WHERE '07'"));
    set.SetSheetNo(40);
    ASSERT_TRUE(sets.Insert(set));
    CReportSetDAO::Ptr back;
    ASSERT_TRUE(sets.SelectByPK(set, back));
    ExpectSameStored(*back, set);

    // Only the number is stored, so the name column stays null. The record read back must remember
    // this, because the update further down would otherwise write an empty name over it.
    Exec(QStringLiteral("INSERT INTO ReportSet(RSID) VALUES(8)"));
    CReportSetDAO::List rows;
    ASSERT_TRUE(sets.Selects(CReportSet(), rows));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1]->SheetNo(), 0);
    EXPECT_FALSE(rows[1]->IsSet(CReportSet::kRSName));
    // An update of that record leaves the name alone.
    rows[1]->SetFilename(QStringLiteral("8.cll"));
    ASSERT_TRUE(sets.Update(*rows[1]));
    // The name is still null and not '', which proves that the unset field took no part in the
    // update.
    EXPECT_EQ(Rows(QStringLiteral("SELECT RSID,RSName,SheetNo,FileName FROM ReportSet WHERE RSID=8")),
              QStringList({"8|<null>|0|8.cll"}));

    CReportSet missing;
    missing.SetRsid(9);
    // A lookup that finds nothing returns false and leaves the caller's pointer alone, so back
    // still holds set 7. Callers must test the result and not the pointer.
    EXPECT_FALSE(sets.SelectByPK(missing, back));
    EXPECT_EQ(back->rsid(), 7);
    EXPECT_TRUE(sets.Delete(set));
    ASSERT_TRUE(sets.SelectAll(rows));
    EXPECT_EQ(rows.size(), 1u);
}

TEST_F(StatusAndSetsTest, TheCurrentReportSetIsAnErrorToReadUntilOneIsSet)
{
    EXPECT_FALSE(gCurReportSet.IsSet());
    // Going through the arrow without a set raises a numbered error instead of following a null
    // pointer. IsSet asks the same question without raising anything.
    EXPECT_EQ(ErrorNumber([] { (void)gCurReportSet->rsid(); }), kErrNoObject);
    auto set = std::make_shared<CReportSet>();
    set->SetRsid(3);
    SetCurReportSet(set);
    EXPECT_EQ(gCurReportSet->rsid(), 3);
    // Setting a null pointer is the way to clear the current set, and it also keeps set 3 from
    // staying behind in the global.
    SetCurReportSet(nullptr);
    EXPECT_FALSE(gCurReportSet.IsSet());
}

}  // namespace
