/*
 * Runs DelUnit and SyncTblUnit against a tree in which every unit has declaration rows of both
 * kinds and all flags set, so a change shows up in a flag or a row count. DelUnit clears the data
 * of the reporting units at or below a unit; SyncTblUnit rebuilds TBLUNIT from the valid rows of
 * the inventory table Unit, carrying the flags of units that stay by way of TMPTBLUNIT. Both are
 * expected to act as a whole: after a failure, ExpectCleared with an empty list or an equal
 * Snapshot shows that nothing was changed.
 */
#include "UnitsFixture.h"
#include "appcore/Globals.h"
#include "units/UnitData.h"
#include "units/UnitTree.h"

namespace {

// The demo tree with declaration rows of both kinds for every unit, summary units included, and
// all three flags set.
class UnitDataTest : public UnitsTest {
protected:
    void SetUp() override
    {
        UnitsTest::SetUp();
        // 11'0 must exist before the inserts below, since they take their units from TBLUNIT. No
        // valid inventory unit has this code, so a synchronisation removes it unless a test adds
        // it there. Its quote also tries the escaping in the statements.
        AddUnit(QStringLiteral("11'0"), QStringLiteral("0"), 1, QStringLiteral("1101"));
        Exec(QStringLiteral("INSERT INTO TBLASDE(UNITID,RPTTYPE,PJPOS,BOOKVALUE) SELECT UNITID,0,'01',100 FROM TBLUNIT"));
        Exec(QStringLiteral("INSERT INTO TBLASDE(UNITID,RPTTYPE,PJPOS,BOOKVALUE) SELECT UNITID,1,'02',200 FROM TBLUNIT"));
        Exec(QStringLiteral("INSERT INTO TBLDETAIL(PJID,UNITID,RPTTYPE,PJNAME) SELECT 1,UNITID,0,'a' FROM TBLUNIT"));
        Exec(QStringLiteral("INSERT INTO TBLDETAIL(PJID,UNITID,RPTTYPE,PJNAME) SELECT 1,UNITID,1,'b' FROM TBLUNIT"));
        Exec(QStringLiteral("UPDATE TBLUNIT SET UNITFLAG=1,XCHECKFLAG=1,SCHECKFLAG=1"));
    }

    // The current unit without its level: these tests load gUnits themselves where they need it.
    static void MakeCurrent(const QString& code) { DemoDatabaseTest::MakeCurrent(code, false); }

    // The units whose declaration rows are gone and whose flags are 0, and the units untouched.
    void ExpectCleared(const QStringList& cleared)
    {
        // Each row reads code, three flags, count in TBLASDE, count in TBLDETAIL: 110120|1|1|1|2|2
        // is untouched and 110120|0|0|0|0|0 cleared, the 2 being one row per kind. Every unit in
        // TBLUNIT is compared, so an empty list demands that none was touched.
        for (const QString& row : Rows(QStringLiteral("SELECT UNITID,UNITFLAG,XCHECKFLAG,SCHECKFLAG,"
                                                      "(SELECT COUNT(*) FROM TBLASDE a WHERE a.UNITID=u.UNITID),"
                                                      "(SELECT COUNT(*) FROM TBLDETAIL d WHERE d.UNITID=u.UNITID) "
                                                      "FROM TBLUNIT u"))) {
            const QString code = row.section(QLatin1Char('|'), 0, 0);
            EXPECT_EQ(row, code + (cleared.contains(code) ? QStringLiteral("|0|0|0|0|0") : QStringLiteral("|1|1|1|2|2")));
        }
    }

    QString refusal;  // what a synchronisation hands the window

    // Everything the synchronisation may change.
    static QStringList Snapshot()
    {
        return Rows(QStringLiteral("SELECT * FROM TBLUNIT ORDER BY UNITID")) +
               Rows(QStringLiteral("SELECT UNITID,RPTTYPE FROM TBLASDE ORDER BY 1,2")) +
               Rows(QStringLiteral("SELECT UNITID,RPTTYPE FROM TBLDETAIL ORDER BY 1,2"));
    }
};

TEST_F(UnitDataTest, DelUnitClearsTheReportingUnitsAtOrBelowTheCurrentUnit)
{
    // A summary unit loses nothing itself: 110141 keeps its own flags and rows while 11014110 and
    // 11014120 are cleared, and 1101 clears the seven reporting units among the nine.
    struct Case {
        QString current;
        QStringList cleared;
    } cases[] = {
        {"110120", {"110120"}},
        {"11'0", {"11'0"}},
        {"110141", {"11014110", "11014120"}},
        {"1101", {"110100", "110110", "110120", "110130", "11014110", "11014120", "11'0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current.toStdString());
        // Each case needs the full data again, as the one before deleted some. gtest has already
        // called SetUp once and calls TearDown after the test, so tearing down first keeps the two
        // in pairs.
        TearDown();
        SetUp();
        messages.Clear();
        MakeCurrent(c.current);
        QString why;
        EXPECT_TRUE(DelUnit(c.current, why));
        EXPECT_TRUE(why.isEmpty());
        ExpectCleared(c.cleared);
        EXPECT_EQ(gCurUnit->UnitFlag(), 1);  // the record in memory is not read again
        EXPECT_TRUE(messages.boxes.empty());
    }
}

// The statements go by lists of codes; a summary unit with more units than one list holds loses
// the data of every one of them and of nothing else.
TEST_F(UnitDataTest, DelUnitAndSyncReachEveryUnitOfALargeLevel)
{
    AddChildren(QStringLiteral("110141"), 2, QStringLiteral("y"), 2500);
    Exec(QStringLiteral("INSERT INTO TBLASDE(UNITID,RPTTYPE,PJPOS) SELECT UNITID,0,'01' FROM TBLUNIT WHERE UNITID LIKE 'y%'"));
    // The LIKE yields 1 for names ending in 7 and 0 for the rest, so both values of XCHECKFLAG
    // have to be carried: one name in ten gives 250 against 2250. SCHECKFLAG starts as NULL and is
    // expected as 0.
    Exec(QStringLiteral("UPDATE TBLUNIT SET UNITFLAG=1,XCHECKFLAG=UNITNAME LIKE '%7',SCHECKFLAG=NULL WHERE UNITID LIKE 'y%'"));
    // Without valid inventory rows the synchronisation would drop the added units as no longer
    // valid.
    Exec(QStringLiteral("INSERT INTO Unit(UnitID,UnitName,UnitType,Grade,FatherID,IsValid) "
                        "SELECT UNITID,UNITNAME,UNITTYPE,GRADE,FATHERID,1 FROM TBLUNIT WHERE UNITID LIKE 'y%'"));
    const QString flags = QStringLiteral("SELECT UNITFLAG,XCHECKFLAG,SCHECKFLAG,COUNT(*) FROM TBLUNIT WHERE UNITID LIKE 'y%' "
                                         "GROUP BY 1,2,3 ORDER BY 1,2,3");
    ASSERT_TRUE(SyncTblUnit(refusal));
    EXPECT_EQ(Rows(flags), QStringList({"1|0|0|2250", "1|1|0|250"}));

    QString why;
    ASSERT_TRUE(DelUnit(QStringLiteral("110141"), why));
    EXPECT_EQ(Rows(flags), QStringList({"0|0|0|2500"}));
    EXPECT_EQ(Rows(QStringLiteral("SELECT COUNT(*) FROM TBLASDE WHERE UNITID LIKE 'y%'")), QStringList({"0"}));
    // 11'0 is missing here because the synchronisation removed it, and 11014110 and 11014120
    // because DelUnit cleared them along with the y units. The summary unit 110141 itself keeps
    // its flag.
    EXPECT_EQ(Rows(QStringLiteral("SELECT UNITID FROM TBLUNIT WHERE UNITFLAG=1 AND UNITID NOT LIKE 'y%' ORDER BY 1")),
              QStringList({"1101", "110100", "110110", "110120", "110130", "110141"}));
}

TEST_F(UnitDataTest, DelUnitReportsARefusedStatementAndUndoesTheOthers)
{
    // In SQLite RAISE(ABORT) undoes only the failing statement and leaves the transaction open, so
    // bringing back what earlier statements did takes a rollback of the whole transaction.
    Exec(QStringLiteral("CREATE TRIGGER keep BEFORE UPDATE OF UNITFLAG ON TBLUNIT WHEN OLD.UNITID='11014120' "
                        "BEGIN SELECT RAISE(ABORT, 'unit locked'); END"));
    QString why;
    EXPECT_FALSE(DelUnit(QStringLiteral("110141"), why));
    // The words go to the window that asked; the deletion itself shows nothing.
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_TRUE(why.startsWith("[DelUnit]:")) << why.toStdString();
    EXPECT_TRUE(why.contains("unit locked"));
    EXPECT_TRUE(ErrorLogText().contains(why));
    ExpectCleared({});  // 11014110 was done first and is back as it was
}

TEST_F(UnitDataTest, DelUnitWithoutReportingUnitsFails)
{
    // 110161 is a summary unit with nothing below it. With no reporting unit to clear, the
    // deletion fails with error 9 instead of passing as done.
    AddUnit(QStringLiteral("110161"), QStringLiteral("1"), 1, QStringLiteral("1101"));
    const QStringList before = Snapshot();
    QString why;
    EXPECT_FALSE(DelUnit(QStringLiteral("110161"), why));
    EXPECT_EQ(why, "[DelUnit]:9-下标越界");
    EXPECT_TRUE(messages.boxes.empty());

    // An unknown unit is told by the look-up of units itself.
    EXPECT_FALSE(DelUnit(QStringLiteral("999"), why));
    EXPECT_EQ(why, "[DelUnit]:9-下标越界");
    EXPECT_EQ(messages.Texts(), QStringList({"取单位信息出错"}));
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(UnitDataTest, SyncRebuildsTheRegistryKeepingTheFlagsOfUnitsThatStay)
{
    // TBLUNIT holds 110150, no longer valid, and misses 110160, new in the inventory; flags differ.
    AddUnit(QStringLiteral("110150"), QStringLiteral("0"), 1, QStringLiteral("1101"));
    // 110150 joins after SetUp filled the tables, so these two rows are its only declarations, and
    // both must go with it.
    Exec(QStringLiteral("INSERT INTO TBLASDE(UNITID,RPTTYPE,PJPOS) VALUES('110150',0,'01')"));
    Exec(QStringLiteral("INSERT INTO TBLDETAIL(PJID,UNITID,RPTTYPE) VALUES(1,'110150',1)"));
    Exec(QStringLiteral("INSERT INTO Unit(UnitID,UnitName,UnitType,Grade,FatherID,IsValid) VALUES('110160','新单位','0',1,'1101',1)"));
    // Two quotes in an SQL literal stand for one: this is 11'0, which now stays and takes the
    // inventory's name.
    Exec(QStringLiteral("INSERT INTO Unit(UnitID,UnitName,UnitType,Grade,FatherID,IsValid) VALUES('11''0','引号单位','0',1,'1101',1)"));
    Exec(QStringLiteral("UPDATE Unit SET UnitName='江北省教育考试中心' WHERE UnitID='110120'"));
    Exec(QStringLiteral("UPDATE TBLUNIT SET UNITFLAG=NULL,XCHECKFLAG=NULL,SCHECKFLAG=NULL WHERE UNITID='110110'"));
    Exec(QStringLiteral("UPDATE TBLUNIT SET XCHECKFLAG=0 WHERE UNITID='11''0'"));
    Exec(QStringLiteral("UPDATE TBLUNIT SET UNITNAME='旧名',GRADE=5,FATHERID='x' WHERE UNITID='110130'"));
    // Nine units with two rows each make 18. The total after the run must be the same, as 110150
    // loses its row and 110160 brings none.
    const QStringList declarationsBefore = Rows(QStringLiteral("SELECT COUNT(*) FROM TBLASDE WHERE UNITID<>'110150'"));

    ASSERT_TRUE(SyncTblUnit(refusal));
    EXPECT_EQ(Rows(QStringLiteral("SELECT * FROM TBLUNIT ORDER BY UNITID")),
              QStringList({"11'0|引号单位|0|1|1101|1|0|1",
                           "1101|江北省教育厅汇总|1|0|<null>|1|1|1",
                           "110100|江北省教育厅机关|0|1|1101|1|1|1",
                           "110110|江北省人民政府教育督导室|0|1|1101|0|0|0",
                           "110120|江北省教育考试中心|0|1|1101|1|1|1",
                           "110130|江北省电化教育馆|0|1|1101|1|1|1",
                           "110141|江北省教育厅直属学校汇总|1|1|1101|1|1|1",
                           "11014110|江北省实验中学|0|2|110141|1|1|1",
                           "11014120|江北省特殊教育学校|0|2|110141|1|1|1",
                           "110160|新单位|0|1|1101|<null>|<null>|<null>"}));
    EXPECT_EQ(Rows(QStringLiteral("SELECT COUNT(*) FROM TBLASDE WHERE UNITID='110150' UNION ALL "
                                  "SELECT COUNT(*) FROM TBLDETAIL WHERE UNITID='110150'")),
              QStringList({"0", "0"}));
    EXPECT_EQ(Rows(QStringLiteral("SELECT COUNT(*) FROM TBLASDE")), declarationsBefore);
    EXPECT_TRUE(messages.boxes.empty());

    // A second run gives the same units; the new unit's NULL flags become 0.
    ASSERT_TRUE(SyncTblUnit(refusal));
    // After the first run 110160 is in TBLUNIT, so the second treats it as a unit that stays and
    // carries NULL as 0, as the first did for 110110.
    EXPECT_EQ(Rows(QStringLiteral("SELECT UNITFLAG,XCHECKFLAG,SCHECKFLAG FROM TBLUNIT WHERE UNITID='110160'")),
              QStringList({"0|0|0"}));
    EXPECT_EQ(Rows(QStringLiteral("SELECT COUNT(*) FROM TBLUNIT")), QStringList({"10"}));
}

TEST_F(UnitDataTest, SyncIntoAnEmptyRegistryTakesTheValidUnits)
{
    Exec(QStringLiteral("DELETE FROM TBLUNIT"));
    ASSERT_TRUE(SyncTblUnit(refusal));
    // With nothing to carry flags from, every unit counts as new and gets NULL flags.
    EXPECT_EQ(Rows(QStringLiteral("SELECT UNITID,UNITFLAG FROM TBLUNIT WHERE UNITID LIKE '1101%' ORDER BY UNITID")),
              QStringList({"1101|<null>", "110100|<null>", "110110|<null>", "110120|<null>", "110130|<null>",
                           "110141|<null>", "11014110|<null>", "11014120|<null>"}));
}

// The flags are carried as small whole numbers: one beyond their range stops the run.
TEST_F(UnitDataTest, SyncCarriesFlagsOnlyWithinTheirRange)
{
    // These are the limits of a signed 16-bit number; one step further, 32768 or -32769, gives the
    // overflow error 6.
    Exec(QStringLiteral("UPDATE TBLUNIT SET UNITFLAG=32767,XCHECKFLAG=-32768 WHERE UNITID='110120'"));
    ASSERT_TRUE(SyncTblUnit(refusal));
    EXPECT_EQ(Rows(QStringLiteral("SELECT UNITFLAG,XCHECKFLAG FROM TBLUNIT WHERE UNITID='110120'")),
              QStringList({"32767|-32768"}));

    for (const char* flag : {"UNITFLAG=32768", "SCHECKFLAG=-32769"}) {
        SCOPED_TRACE(flag);
        messages.Clear();
        Exec(QStringLiteral("UPDATE TBLUNIT SET %1 WHERE UNITID='110130'").arg(QLatin1String(flag)));
        // Taken after the flag is set, so an equal snapshot means the failed run left even the
        // out-of-range value in place.
        const QStringList before = Snapshot();
        EXPECT_FALSE(SyncTblUnit(refusal));
        EXPECT_TRUE(refusal.isEmpty());
        EXPECT_EQ(Snapshot(), before);
        EXPECT_TRUE(ErrorLogText().contains("[SyncTblUnit]:6-溢出")) << ErrorLogText().toStdString();
        EXPECT_TRUE(messages.boxes.empty());
        // Both flags go back into range, or the next turn could fail on the flag of this one.
        Exec(QStringLiteral("UPDATE TBLUNIT SET UNITFLAG=1,SCHECKFLAG=1 WHERE UNITID='110130'"));
    }
}

// Words of the Oracle forms that the local database refuses are values here, not syntax.
TEST_F(UnitDataTest, SyncTakesUnitsWhoseCodeOrNameHoldsTheRefusedWords)
{
    Exec(QStringLiteral("INSERT INTO Unit(UnitID,UnitName,UnitType,Grade,FatherID,IsValid) "
                        "VALUES('DECODE1','barcode decoder (+) works','0',1,'1101',1)"));
    // The first run adds DECODE1 as a new unit; the second finds it in TBLUNIT and carries its
    // flags, so the words pass through both paths.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(SyncTblUnit(refusal));
        EXPECT_EQ(Rows(QStringLiteral("SELECT UNITID,UNITNAME FROM TBLUNIT WHERE UNITID='DECODE1'")),
                  QStringList({"DECODE1|barcode decoder (+) works"}));
    }
    EXPECT_TRUE(messages.boxes.empty());
}

// Every refusal and failure leaves the registry, its flags and the declarations as they were.
TEST_F(UnitDataTest, SyncFailuresChangeNothing)
{
    // Each case fills exactly one of refusal and logged: unfit inventory content is told to the
    // window, a failing statement goes to the log. A name that cannot be stored is reported by the
    // unit's code, and such a code by the unit's name.
    struct Case {
        const char* name;
        QString breakIt;
        QString refusal;  // the words it hands the window, if any
        QString logged;   // in the error log
    } cases[] = {
        {"no valid inventory unit", "UPDATE Unit SET IsValid=0", kNoValidInventoryUnit, QString()},
        {"no inventory table", "DROP TABLE Unit", QString(), "[SyncTblUnit]:"},
        {"flags cannot be carried",
         "CREATE TRIGGER t BEFORE UPDATE ON TMPTBLUNIT WHEN NEW.UNITID='110130' BEGIN SELECT RAISE(ABORT, 'no flags'); END",
         QString(), "no flags"},
        {"registry cannot be filled",
         "CREATE TRIGGER t BEFORE INSERT ON TBLUNIT WHEN NEW.UNITID='11014120' BEGIN SELECT RAISE(ABORT, 'no insert'); END",
         QString(), "no insert"},
        {"declarations cannot be deleted",
         "CREATE TRIGGER t BEFORE DELETE ON TBLDETAIL BEGIN SELECT RAISE(ABORT, 'kept'); END", QString(), "kept"},
        {"a name the database cannot store", "UPDATE Unit SET UnitName='考试'||char(0)||'院' WHERE UnitID='110120'",
         QStringLiteral("清查系统单位110120的“单位名称”含有数据库不能保存的字符（空字符或不成对的代理字符）。"), QString()},
        {"a code the database cannot store", "UPDATE Unit SET UnitID='110120'||char(0) WHERE UnitID='110120'",
         QStringLiteral("清查系统单位“江北省教育考试院”的“单位代码”含有数据库不能保存的字符（空字符或不成对的代理字符）。"),
         QString()},
    };
    // 11'0 is no longer valid, so a successful run would delete it and its declarations.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        messages.Clear();
        const QStringList before = Snapshot();
        const QStringList work = Rows(QStringLiteral("SELECT * FROM TMPTBLUNIT"));
        Exec(c.breakIt);
        EXPECT_FALSE(SyncTblUnit(refusal));
        // refusal is a member and keeps its value from case to case. The second case expects it
        // empty after the first filled it, so each run has to reset it.
        EXPECT_EQ(refusal, c.refusal);
        EXPECT_EQ(Snapshot(), before);
        // The work table counts as well: what a failed run put into TMPTBLUNIT must not stay
        // there.
        if (!c.breakIt.startsWith(QLatin1String("DROP"))) {
            EXPECT_EQ(Rows(QStringLiteral("SELECT * FROM TMPTBLUNIT")), work);
        }
        EXPECT_TRUE(messages.boxes.empty());
        if (!c.logged.isEmpty()) {
            EXPECT_TRUE(ErrorLogText().contains(c.logged)) << ErrorLogText().toStdString();
        }
    }
}

}  // namespace
