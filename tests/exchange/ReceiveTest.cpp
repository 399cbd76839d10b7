#include "ExchangeFixture.h"
#include "appcore/Globals.h"
#include "exchange/BulkImport.h"
#include "exchange/PackageReceive.h"
#include "platform/AnsiText.h"

// Packages taken in by a supervising unit and by a restore: written by the upload or the backup,
// checked whole, loaded in one transaction.
class ReceiveTest : public ExchangeTest {
protected:
    QString Scratch() const { return PathIn(QStringLiteral("log/Tmp")); }

    QString Upload(const QString& code, const QString& rptType = QString())
    {
        PackageSpec spec = Spec(PackageKind::Upload, code);
        spec.rptType = rptType;
        const QString path = PathIn(QStringLiteral("up.KX"));
        EXPECT_EQ(WritePackage(spec, path, {}), QString());
        return path;
    }

    // Reads and loads a package; the empty text when both worked.
    QString Receive(const QString& path, PackageKind kind, const QString& current = QStringLiteral("1101"))
    {
        ReceivedPackage p;
        if (QString e = ReadReceivedPackage(path, Scratch(), kind, p); !e.isEmpty()) return e;
        return LoadReceivedPackage(p, Scratch(), current);
    }

    static QStringList Flags() { return Rows(QStringLiteral("SELECT UNITID,UNITFLAG,XCHECKFLAG,SCHECKFLAG FROM TBLUNIT ORDER BY UNITID")); }
    static QStringList State() { return Declarations() + Details() + Flags(); }
};

// An upload collected into a second database brings the figures row for row, flags the units as
// collected and clears the audit flags of the uploading unit's ancestors only.
TEST_F(ReceiveTest, UploadIsCollectedIntoAnotherDatabaseRowForRow)
{
    const QString package = Upload(QStringLiteral("110100"));
    const QStringList declarations = Declarations().filter(QStringLiteral("110100|"));
    const QStringList details = Details().filter(QStringLiteral("|110100|"));

    CreateDatabase(QStringLiteral("Supervisor"));
    LoadDemoDatabase();
    FillUnitsFromInventory();
    Exec(QStringLiteral("UPDATE TBLUNIT SET XCHECKFLAG=1, SCHECKFLAG=1, UNITFLAG=0"));
    Exec(QStringLiteral("INSERT INTO TBLASDE VALUES ('110100',0,'9',1,1,1,1,1,1,1,1,1)"));
    ASSERT_EQ(Receive(package, PackageKind::Upload), QString());

    EXPECT_EQ(Declarations(), declarations);
    EXPECT_EQ(Details(), details);
    const QStringList flags = Flags();
    EXPECT_TRUE(flags.contains(QStringLiteral("110100|1|1|1")));
    EXPECT_TRUE(flags.contains(QStringLiteral("1101|0|0|0")));
    EXPECT_TRUE(flags.contains(QStringLiteral("110110|0|1|1")));
    bool collected = false;
    QString error;
    ASSERT_TRUE(CollectedBefore(QStringLiteral("110100"), collected, error));
    EXPECT_TRUE(collected);
}

// A package of one kind replaces only that kind's rows and clears only that kind's flag.
TEST_F(ReceiveTest, KindOfTheHeaderLimitsWhatIsReplaced)
{
    const QString package = Upload(QStringLiteral("110100"), QStringLiteral("0"));
    Exec(QStringLiteral("UPDATE TBLASDE SET BOOKVALUE=0"));
    ASSERT_EQ(Receive(package, PackageKind::Upload), QString());
    EXPECT_EQ(Rows(QStringLiteral("SELECT UNITID,RPTTYPE,BOOKVALUE FROM TBLASDE ORDER BY UNITID,RPTTYPE")),
              (QStringList{QStringLiteral("110100|0|100.25"), QStringLiteral("110100|1|0"), QStringLiteral("110110|0|0")}));
    EXPECT_TRUE(Flags().contains(QStringLiteral("1101|0|0|1")));
}

// Packages that must change nothing: each is refused with its reason and the database stays.
TEST_F(ReceiveTest, BadPackagesChangeNothing)
{
    const QString package = Upload(QStringLiteral("110100"));
    const QByteArray header = ToAnsi(QStringLiteral("单位编码:110100\r\n单位名称:江北省教育厅机关\r\n"));
    Unpack(package, QStringLiteral("good"));
    // Every declaration and all but the last detail are already inserted when the bad line comes.
    const QByteArray lastLineBad = ReadFile(QStringLiteral("good/") + kFloatMember) + "9|110100|0|x|\r\n";
    struct Case {
        const char* what;
        std::vector<std::pair<QString, QByteArray>> members;
    };
    const std::vector<Case> cases = {
        {"short line in the declarations", {{kFixMember, "110100|0|1|\r\n"}}},
        {"foreign unit's rows", {{kFixMember, "110110|0|1|1|1|1|1|1|1|1|1|1|\r\n"}}},
        {"wrong kinds line", {{kHeadMember, header + ToAnsi(QStringLiteral("上报套表类型:行政事业\r\n"))}}},
        {"header of two lines", {{kHeadMember, header}}},
        {"quote in a unit code",
         {{kUnitMember, "1' or unitid<>'x|x|\r\n"}, {kFixMember, "1' or unitid<>'x|0|1|1|1|1|1|1|1|1|1|1|\r\n"}, {kFloatMember, ""}}},
        {"bad last detail line", {{kFloatMember, lastLineBad}}},
        {"unknown unit", {{kUnitMember, ToAnsi(QStringLiteral("110100|a|\r\n999|外单位|\r\n"))}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList before = State();
        const QString bad = Tampered(package, c.members);
        ReceivedPackage p;
        QString error = ReadReceivedPackage(bad, Scratch(), PackageKind::Upload, p);
        QStringList missing;
        if (error.isEmpty()) {
            ASSERT_TRUE(MissingUnits(p, missing, error));
        }
        if (error.isEmpty() && missing.isEmpty()) {
            // Bad data lines are found while loading: the whole load rolls back.
            bool badPackage = false;
            EXPECT_NE(LoadReceivedPackage(p, Scratch(), QStringLiteral("1101"), {}, &badPackage), QString());
            EXPECT_TRUE(badPackage);
        }
        EXPECT_EQ(State(), before);
    }
}

// The bulk loader cannot check lines: on Oracle a bad line refuses the package before it runs.
TEST_F(ReceiveTest, OracleChecksTheLinesBeforeTheLoader)
{
    struct CountingLoader : BulkLoader {
        int runs = 0;
        bool Run(const QString&, QString&) override { return ++runs > 0; }
    };
    const QString bad = Tampered(Upload(QStringLiteral("110100")), {{kFloatMember, "9|110100|0|x|\r\n"}});
    ReceivedPackage p;
    ASSERT_EQ(ReadReceivedPackage(bad, Scratch(), PackageKind::Upload, p), QString());
    auto loader = std::make_unique<CountingLoader>();
    CountingLoader* counting = loader.get();
    auto previous = SetBulkLoader(std::move(loader));
    const int type = gDBType;
    gDBType = 2;
    bool badPackage = false;
    const QString error = LoadReceivedPackage(p, Scratch(), QStringLiteral("1101"), {}, &badPackage);
    gDBType = type;
    EXPECT_EQ(error, QStringLiteral("TBLDETAIL.txt第1行的字段数不对"));
    EXPECT_TRUE(badPackage);
    EXPECT_EQ(counting->runs, 0);
    SetBulkLoader(std::move(previous));
}

// A package without one of its members is refused before anything is read.
TEST_F(ReceiveTest, MissingMemberIsRefused)
{
    WriteFile(QStringLiteral("h/TAVO.inf"), ToAnsi(QStringLiteral("单位编码:110100\r\n单位名称:a\r\n上报套表类型:行政\r\n")));
    ASSERT_EQ(ArchiveFiles({PathIn(QStringLiteral("h/TAVO.inf"))}, PathIn(QStringLiteral("h.KX")), true), QString());
    ReceivedPackage p;
    EXPECT_TRUE(ReadReceivedPackage(PathIn(QStringLiteral("h.KX")), Scratch(), PackageKind::Upload, p).contains(kUnitMember));
}

// A refused import rolls the deletions and the flags back: the database is as it was.
TEST_F(ReceiveTest, FailedImportRollsBack)
{
    const QString package = Upload(QStringLiteral("110100"));
    const QStringList before = Declarations() + Flags();
    ReceivedPackage p;
    ASSERT_EQ(ReadReceivedPackage(package, Scratch(), PackageKind::Upload, p), QString());
    Exec(QStringLiteral("DROP TABLE TBLDETAIL"));
    Exec(QStringLiteral("CREATE TABLE TBLDETAIL (PJID INTEGER)"));
    EXPECT_NE(LoadReceivedPackage(p, Scratch(), QStringLiteral("1101")), QString());
    EXPECT_EQ(Declarations() + Flags(), before);
}

// A backup is restored: every row of its units is replaced whatever its kind, flags untouched.
TEST_F(ReceiveTest, BackupIsRestored)
{
    PackageSpec spec = Spec(PackageKind::Backup, QStringLiteral("1101"));
    const QString path = PathIn(QStringLiteral("b.VJ"));
    ASSERT_EQ(WritePackage(spec, path, {}), QString());
    const QStringList before = State();
    Exec(QStringLiteral("UPDATE TBLASDE SET BOOKVALUE=0"));
    Exec(QStringLiteral("DELETE FROM TBLDETAIL WHERE PJID=3"));
    Exec(QStringLiteral("INSERT INTO TBLDETAIL VALUES (9,'110110',1,'x',1,'0','01','x',NULL,'1','',0)"));
    ASSERT_EQ(Receive(path, PackageKind::Backup), QString());
    EXPECT_EQ(State(), before);
    // An upload package is no backup: its header has three lines.
    EXPECT_EQ(Receive(Upload(QStringLiteral("110100")), PackageKind::Backup), QStringLiteral("文件头不完整"));
}

// Only the four members reach the scratch folder, whatever else the archive holds, and clearing
// it leaves nothing behind, links removed but not followed.
TEST_F(ReceiveTest, OnlyTheKnownMembersAreExtracted)
{
    const QString dir = Unpack(Upload(QStringLiteral("110100")), QStringLiteral("extra"));
    QStringList files;
    for (const QString& m : PackageMembers()) files << dir + QLatin1Char('/') + m;
    WriteFile(QStringLiteral("extra/Quorvel.db"), "not the database");
    WriteFile(QStringLiteral("extra/UpgradeSql.sql"), "drop table TBLUNIT;");
    ASSERT_EQ(ArchiveFiles(files + QStringList{dir + QStringLiteral("/Quorvel.db"), dir + QStringLiteral("/UpgradeSql.sql")},
                           PathIn(QStringLiteral("x.KX")), true),
              QString());
    WriteFile(QStringLiteral("log/Tmp/left/over.txt"), "from before");
    ReceivedPackage p;
    ASSERT_EQ(ReadReceivedPackage(PathIn(QStringLiteral("x.KX")), Scratch(), PackageKind::Upload, p), QString());
    QStringList expected = PackageMembers();
    expected.sort();
    EXPECT_EQ(QDir(Scratch()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name), expected);

    WriteFile(QStringLiteral("keep/mine.txt"), "kept");
    ASSERT_TRUE(QFile::link(PathIn(QStringLiteral("keep")), Scratch() + QStringLiteral("/link")));
    ClearScratch(Scratch());
    EXPECT_TRUE(QDir(Scratch()).isEmpty());
    EXPECT_EQ(ReadFile(QStringLiteral("keep/mine.txt")), "kept");
}
