#include "ExchangeFixture.h"
#include "ChildProcess.h"
#include "FakeLoader.h"
#include "PgTestServer.h"
#include "ServerRightsSupport.h"
#include "WaitFor.h"
#include "appcore/Globals.h"
#include "db/DBTable.h"
#include "db/SqlText.h"
#include "db/UnitWorkLock.h"
#include "exchange/ZipArchive.h"
#include "exchange/BulkImport.h"
#include "exchange/CollectionFlag.h"
#include "exchange/PackageReceive.h"
#include "platform/AnsiText.h"
#include "platform/PgConnection.h"
#include "cell/CellBook.h"
#include "cell/io/CellTemplate.h"
#include "platform/ProgramFolder.h"
#include "platform/TempFiles.h"
#include "sheets/DeclarationSave.h"
#include "sheets/SheetLayout.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>
#include <thread>

// Packages taken in by a supervising unit and by a restore: written by the upload or the backup,
// checked whole, loaded in one transaction.
class ReceiveTest : public ExchangeTest {
protected:
    // The run's own scratch folder: log/Tmp holds the claims of whoever else runs.
    static QString Scratch() { return ScratchFolder(); }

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
        return LoadReceivedPackage(p, Scratch(), current, {}, nullptr, *loader_);
    }
    // What loads the members on Oracle.
    const BulkLoader* loader_ = &SqlLoader();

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

// The row of an ancestor whose flags are reset already is not written: on a server its lock would
// make the collections of every unit below it wait for each other.
TEST_F(ReceiveTest, ACollectionWritesAnAncestorsRowOnlyWhileAFlagIsSet)
{
    const QString package = Upload(QStringLiteral("110100"));
    Exec(QStringLiteral("CREATE TABLE written(UNITID)"));
    Exec(QStringLiteral("CREATE TRIGGER written AFTER UPDATE ON TBLUNIT BEGIN INSERT INTO written VALUES(NEW.UNITID); END"));
    const struct {
        const char* flags;
        bool written;
    } cases[] = {{"0, SCHECKFLAG=0", false}, {"0, SCHECKFLAG=1", true}, {"NULL, SCHECKFLAG=0", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        Exec(QStringLiteral("UPDATE TBLUNIT SET XCHECKFLAG=%1 WHERE UNITID='1101'").arg(QLatin1String(c.flags)));
        Exec(QStringLiteral("DELETE FROM written"));
        ASSERT_EQ(Receive(package, PackageKind::Upload), QString());
        EXPECT_EQ(Rows(QStringLiteral("SELECT UNITID FROM written WHERE UNITID='1101'")).size(), c.written ? 1 : 0);
        EXPECT_EQ(Rows(QStringLiteral("SELECT XCHECKFLAG, SCHECKFLAG FROM TBLUNIT WHERE UNITID='1101'")),
                  QStringList{QStringLiteral("0|0")});
    }
}

// The lines of the package's units end as the package has them, whatever the database held: a line
// both hold takes the package's values where it stands (its row is not deleted and written anew),
// a line only the database holds goes, whatever its line number, one only the package holds comes.
TEST_F(ReceiveTest, LinesEndAsThePackageHasThemOverWhatTheDatabaseHeld)
{
    ManyDetails(QStringLiteral("110100"), 40);  // the package holds most of the lines the database will
    const QString package = Upload(QStringLiteral("110100"));
    const QStringList details = Details();
    ASSERT_GE(details.filter(QStringLiteral("|110100|")).size(), 2);
    const QString first = QStringLiteral("SELECT ROWID FROM TBLDETAIL WHERE UNITID='110100' ORDER BY RPTTYPE,PJID LIMIT 1");
    const QStringList kept = Rows(first);
    Exec(QStringLiteral("UPDATE TBLDETAIL SET PJNAME='改过', DPMONEY=1, PMEMO=NULL WHERE UNITID='110100'"));
    Exec(QStringLiteral("DELETE FROM TBLDETAIL WHERE ROWID=(SELECT MAX(ROWID) FROM TBLDETAIL WHERE UNITID='110100')"));
    Exec(QStringLiteral("INSERT INTO TBLDETAIL (PJID,UNITID,RPTTYPE,PJNAME) VALUES (99,'110100',0,'多出的'), "
                        "(98,'110100',1,'多出的'), ('x','110100',0,'文字行号'), (4294967297,'110100',0,'超出行号')"));
    ASSERT_EQ(Receive(package, PackageKind::Upload), QString());
    EXPECT_EQ(Details(), details);
    EXPECT_EQ(Rows(first), kept);
}

// Over many more lines than the package brings (an upload of some handling types), the lines of
// its units and kinds end as the package has them all the same, and the others stay.
TEST_F(ReceiveTest, LinesEndAsThePackageHasThemOverManyMoreLines)
{
    for (const QString kind : {"", "0"}) {
        const QString carried =
            kind.isEmpty() ? QStringLiteral("UNITID='110100'") : QStringLiteral("UNITID='110100' AND RPTTYPE=") + kind;
        const auto lines = [&](bool inPackage) {
            return Rows(QStringLiteral("SELECT * FROM TBLDETAIL WHERE ") +
                        (inPackage ? QString() : QStringLiteral("NOT ")) + QLatin1Char('(') + carried +
                        QStringLiteral(") ORDER BY UNITID,RPTTYPE,PJID"));
        };
        Exec(QStringLiteral("DELETE FROM TBLDETAIL WHERE PJID >= 1000"));
        const QString package = Upload(QStringLiteral("110100"), kind);
        const QStringList packaged = lines(true);
        ManyDetails(QStringLiteral("110100"), 40);
        Exec(QStringLiteral("INSERT INTO TBLDETAIL (PJID,UNITID,RPTTYPE,PJNAME) VALUES ('x','110100',0,'文字行号')"));
        const QStringList others = lines(false);
        ASSERT_EQ(Receive(package, PackageKind::Upload), QString()) << kind.toStdString();
        EXPECT_EQ(lines(true), packaged) << kind.toStdString();
        EXPECT_EQ(lines(false), others) << kind.toStdString();
    }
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
        const QStringList missing = error.isEmpty() ? MissingUnits(p) : QStringList();
        if (error.isEmpty() && missing.isEmpty()) {
            // Bad data lines are found while loading: the whole load rolls back.
            ReadFault fault = ReadFault::None;
            EXPECT_NE(LoadReceivedPackage(p, Scratch(), QStringLiteral("1101"), {}, &fault), QString());
            EXPECT_EQ(fault, ReadFault::Package);
        }
        EXPECT_EQ(State(), before);
    }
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
    EXPECT_EQ(Rows(QStringLiteral("SELECT count(*) FROM TBLCOLLECT")), QStringList{"0"});  // no collection
    // Where the tables hold the rows of no other unit they are cleared at once; rows of a unit
    // outside the backup stay all the same.
    Exec(QStringLiteral("INSERT INTO TBLUNIT VALUES ('9901','别的单位','0',0,NULL,0,1,1)"));
    Exec(QStringLiteral("INSERT INTO TBLASDE VALUES ('9901',0,'1',5,5,5,5,5,5,5,5,5)"));
    Exec(QStringLiteral("INSERT INTO TBLDETAIL VALUES (1,'9901',0,'x',1,'0','01','x',NULL,'1','',0)"));
    const QStringList withOther = State();
    Exec(QStringLiteral("UPDATE TBLASDE SET BOOKVALUE=0 WHERE UNITID<>'9901'"));
    Exec(QStringLiteral("INSERT INTO TBLDETAIL VALUES (9,'110110',1,'x',1,'0','01','x',NULL,'1','',0)"));
    ASSERT_EQ(Receive(path, PackageKind::Backup), QString());
    EXPECT_EQ(State(), withOther);
    // An upload package is no backup: its header has three lines.
    EXPECT_EQ(Receive(Upload(QStringLiteral("110100")), PackageKind::Backup), QStringLiteral("文件头不完整"));
}

// A backup of more units than one statement lists, in an order of its own that their codes'
// order breaks and a code spelled in other letters than stored: each member holds the units'
// lines in the backup's order of units; restored over rows changed, dropped and added on both
// sides of the statements' bound, the rows are as backed up; an upload of them flags every unit.
TEST_F(ReceiveTest, ManyUnitsTravelInTheirOrderAndComeBackOverChangedRows)
{
    constexpr int kUnits = 1005;
    Exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                        "INSERT INTO TBLUNIT (UNITID, UNITNAME, UNITTYPE, GRADE, FATHERID, UNITFLAG, XCHECKFLAG, "
                        "SCHECKFLAG) SELECT printf('T%04d', i), '单位' || i, '0', 4, '1101', 0, 1, 1 FROM n")
             .arg(kUnits - 1));
    Exec(QStringLiteral("INSERT INTO TBLDETAIL SELECT k.k * 10 + l.l, u.UNITID, k.k, '项目' || l.l, 1.5, '0', '01', "
                        "NULL, NULL, '1', NULL, 1 FROM TBLUNIT u, (SELECT 0 AS k UNION SELECT 1) k, (SELECT 2 AS l "
                        "UNION SELECT 1) l WHERE u.UNITID LIKE 'T%'"));
    Exec(QStringLiteral("INSERT INTO TBLASDE SELECT UNITID, 1, '1', 1, 1, 1, 1, 1, 1, 1, 1, 1 FROM TBLUNIT "
                        "WHERE UNITID LIKE 'T%'"));
    PackageSpec spec = Spec(PackageKind::Backup, QStringLiteral("1101"));
    spec.units.erase(std::remove_if(spec.units.begin(), spec.units.end(),
                                    [](const auto& u) { return u[0].startsWith(QLatin1Char('T')); }),
                     spec.units.end());
    // Three units against the codes' order, then the rest in it, one of them in small letters.
    QStringList order;
    for (int i : {7, 5, 6}) order << QStringLiteral("T%1").arg(i, 4, 10, QLatin1Char('0'));
    for (int i = 0; i < kUnits; ++i)
        if (i < 5 || i > 7) order << QStringLiteral("T%1").arg(i, 4, 10, QLatin1Char('0'));
    order[500] = order[500].toLower();
    for (const QString& code : order) spec.units.push_back({code, QString()});
    const QString path = PathIn(QStringLiteral("many.VJ"));
    ASSERT_EQ(WritePackage(spec, path, {}), QString());

    const QString dir = Unpack(path);
    QStringList expected, written;
    for (const QString& code : order)
        for (const char* line : {"0|1", "0|2", "1|11", "1|12"})
            expected << code.toUpper() + QLatin1Char('|') + QLatin1String(line);
    for (const QVariantList& row : MemberRows(dir + QLatin1Char('/') + kFloatMember))
        if (row[1].toString().startsWith(QLatin1Char('T')))
            written << row[1].toString() + QLatin1Char('|') + row[2].toString() + QLatin1Char('|') + row[0].toString();
    EXPECT_EQ(written, expected);
    QStringList units;
    for (const QVariantList& row : MemberRows(dir + QLatin1Char('/') + kUnitMember))
        if (row[0].toString().startsWith(QLatin1Char('T'))) units << row[0].toString().toLower();
    EXPECT_EQ(units, QStringList(order).replaceInStrings(QStringLiteral("T"), QStringLiteral("t")));

    const QStringList before = State();
    Exec(QStringLiteral("UPDATE TBLDETAIL SET PJNAME='改过' WHERE UNITID IN ('T0003','T1003')"));
    Exec(QStringLiteral("DELETE FROM TBLDETAIL WHERE UNITID IN ('T0010','T1004') AND PJID=11"));
    Exec(QStringLiteral("INSERT INTO TBLDETAIL (PJID,UNITID,RPTTYPE,PJNAME) VALUES (99,'T0002',0,'多出的'), "
                        "(98,'T1002',1,'多出的'), ('x','T1001',1,'文字行号')"));
    Exec(QStringLiteral("DELETE FROM TBLASDE WHERE UNITID='T1000'"));
    Exec(QStringLiteral("INSERT INTO TBLASDE VALUES ('T1001',0,'1',1,1,1,1,1,1,1,1,1)"));
    ASSERT_EQ(Receive(path, PackageKind::Backup), QString());
    EXPECT_EQ(State(), before);

    const QString above = QStringLiteral("11");
    Exec(QStringLiteral("INSERT INTO TBLUNIT (UNITID, UNITNAME, UNITTYPE, GRADE, XCHECKFLAG, SCHECKFLAG) "
                        "VALUES ('11', '上级', '1', 0, 1, 1)"));
    Exec(QStringLiteral("UPDATE TBLUNIT SET FATHERID='11' WHERE UNITID='1101'"));
    MakeCurrent(above);
    spec.kind = PackageKind::Upload;
    const QString upload = PathIn(QStringLiteral("many.KX"));
    ASSERT_EQ(WritePackage(spec, upload, {}), QString());
    ASSERT_EQ(Receive(upload, PackageKind::Upload, above), QString());
    EXPECT_EQ(Rows(QStringLiteral("SELECT COUNT(*) FROM TBLUNIT WHERE UNITID LIKE 'T%' AND UNITFLAG=1")),
              QStringList{QString::number(kUnits)});
    EXPECT_EQ(Rows(QStringLiteral("SELECT XCHECKFLAG, SCHECKFLAG FROM TBLUNIT WHERE UNITID='11'")),
              QStringList{QStringLiteral("0|0")});
}

// A text the member format cannot carry (the word "null", which stands for NULL, and the bytes
// 0x01 to 0x03, which stand for "|", LF and CR) or that has no GBK form stops the backup, named
// by unit, sheet, line and column, whichever way the row is written: on its bytes, or on its
// values when another field leaves it to that road (a handling type held as a blob). A text the
// format carries comes back from the restore as it was.
TEST_F(ReceiveTest, TextsTravelUnchangedOrStopTheWriteNamingTheirPlace)
{
    const QString place = QStringLiteral("单位110100（江北省教育厅机关）“行政单位申报处理明细表”第2行的");
    const struct Case {
        const char* what;
        QString column, value;  // an SQL expression
        QStringList refusal;    // what the refusal holds after the row's place; none: carried
    } cases[] = {
        {"the name null", "PJNAME", "'null'", {"“项目名称”列", "“null”"}},
        {"the evidence number null", "EVIDENCEID", "'null'", {"“证据编号”列", "“null”"}},
        {"U+0001", "PJNAME", "'甲' || char(1) || '乙'", {"“项目名称”列", "U+0001"}},
        {"U+0002", "PMEMO", "char(2)", {"“备注”列", "U+0002"}},
        {"U+0003", "ASSETSTYPENAME", "'类' || char(3)", {"“资产分类或会计科目”列", "U+0003"}},
        {"no GBK form", "PMEMO", "'笑😀'", {"“备注”列“笑😀”含有GBK编码以外的字符"}},
        {"a tab inside", "PJNAME", "'甲' || char(9) || '乙'", {}},
        {"tabs at both ends", "EVIDENCEID", "char(9) || 'E-1' || char(9)", {}},
        {"bars and line breaks", "PMEMO", "'a|b' || char(13) || char(10) || 'c'", {}},
        {"NULL in capitals", "PJNAME", "'NULL'", {}},
    };
    const QString sound = PathIn(QStringLiteral("sound.VJ")), backup = PathIn(QStringLiteral("b.VJ"));
    ASSERT_EQ(WritePackage(Spec(PackageKind::Backup, QStringLiteral("110100")), sound, {}), QString());
    for (const auto& [road, blob] : {std::pair{"on the row's bytes", ""}, std::pair{"on its values", "x'30'"}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(road) + ", " + c.what);
            Exec("UPDATE TBLDETAIL SET " + c.column + "=" + c.value + " WHERE PJID=2");
            if (*blob) Exec(QStringLiteral("UPDATE TBLDETAIL SET DPLTYPE=%1 WHERE PJID=2").arg(QLatin1String(blob)));
            const QString stored = "SELECT " + c.column + " FROM TBLDETAIL WHERE PJID=2";
            const QStringList before = Rows(stored);
            const QString error = WritePackage(Spec(PackageKind::Backup, QStringLiteral("110100")), backup, {});
            if (c.refusal.isEmpty()) {
                ASSERT_EQ(error, QString());
                Exec("UPDATE TBLDETAIL SET " + c.column + "='x'");
                ASSERT_EQ(Receive(backup, PackageKind::Backup), QString());
                EXPECT_EQ(Rows(stored), before);
                QFile::remove(backup);
            } else {
                EXPECT_TRUE(error.startsWith(place + c.refusal[0])) << error.toStdString();
                for (const QString& part : c.refusal) EXPECT_TRUE(error.contains(part)) << error.toStdString();
                EXPECT_TRUE(error.endsWith(QStringLiteral("，请在数据录入中改正后再备份"))) << error.toStdString();
                EXPECT_FALSE(QFile::exists(backup));
            }
            ASSERT_EQ(Receive(sound, PackageKind::Backup), QString());  // as it was for the next case
        }
    }
    // A unit's name without a GBK form is named with its unit.
    Exec(QStringLiteral("UPDATE TBLUNIT SET UNITNAME='机关😀' WHERE UNITID='110100'"));
    const QString error = WritePackage(Spec(PackageKind::Backup, QStringLiteral("110100")), backup, {});
    EXPECT_TRUE(error.startsWith(QStringLiteral("单位110100的“单位名称”“机关😀”含有GBK编码以外的字符")))
        << error.toStdString();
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
    WriteFile(QDir(Home()).relativeFilePath(Scratch()) + QStringLiteral("/left/over.txt"), "from before");
    ReceivedPackage p;
    ASSERT_EQ(ReadReceivedPackage(PathIn(QStringLiteral("x.KX")), Scratch(), PackageKind::Upload, p), QString());
    for (const QString& m : {kFixMember, kFloatMember}) ASSERT_EQ(p.dataMembers->Wait(m), QString());
    QStringList expected = PackageMembers();
    expected.sort();
    EXPECT_EQ(QDir(Scratch()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name), expected);

    WriteFile(QStringLiteral("keep/mine.txt"), "kept");
    ASSERT_TRUE(QFile::link(PathIn(QStringLiteral("keep")), Scratch() + QStringLiteral("/link")));
    ClearScratch(Scratch());
    EXPECT_TRUE(QDir(Scratch()).isEmpty());
    EXPECT_EQ(ReadFile(QStringLiteral("keep/mine.txt")), "kept");
}

// A line that cannot be placed on a sheet (its unit code a listed code only once trimmed, its kind
// none, its key no line number) refuses the whole package as a damaged file, naming member, line
// and column. A value its column cannot hold refuses it too, but the file is whole: it is named
// as its sender finds it, by unit, sheet, item or line and column. As a collected upload and as a
// restored backup; the database stays as it was.
TEST_F(ReceiveTest, FieldsTheirColumnsCannotHoldRefuseThePackage)
{
    const QString upload = Upload(QStringLiteral("110100"));
    Unpack(upload, QStringLiteral("good"));
    PackageSpec spec = Spec(PackageKind::Backup, QStringLiteral("110100"));
    ASSERT_EQ(WritePackage(spec, PathIn(QStringLiteral("b.VJ")), {}), QString());
    const QString backup = PathIn(QStringLiteral("b.VJ"));
    const QByteArray fix = ReadFile(QStringLiteral("good/") + kFixMember);
    const QByteArray floating = ReadFile(QStringLiteral("good/") + kFloatMember);
    const auto detail = [](const QByteArray& pjid, const QByteArray& unit, const QByteArray& name) {
        return pjid + "|" + unit + "|0|" + name + "|1|0|01|x|null|1||0|\r\n";
    };
    // 202 bytes in GBK: the servers' columns count bytes.
    const QString name101(101, QChar(u'名'));
    const QString kBeyondRange = QStringLiteral("超出金额的范围（最多13位整数，即±9,999,999,999,999.99）");
    const QString kBeyondDetailRange = QStringLiteral("超出金额的范围（最多12位整数，即±999,999,999,999.99）");
    // Where the sender finds the bad lines: item 9 of the declaration, and PJID 9 follows the
    // unit's administrative lines 1 and 2 on the detail sheet.
    const QString kItemNine = QStringLiteral("单位110100（江北省教育厅机关）“行政单位资产核实申报表”第9项（固定资产）");
    const QString kLineThree = QStringLiteral("单位110100（江北省教育厅机关）“行政单位申报处理明细表”第3行");
    struct Case {
        const char* what;
        QString member;
        QByteArray line;
        QString error;  // after the member's name and the line, or the row's place
        ReadFault fault = ReadFault::Package;
    } cases[] = {
        {"leading blank", kFloatMember, detail("9", " 110100", "x"), "的单位编码“ 110100”不是文件所列的单位"},
        {"trailing blank", kFloatMember, detail("9", "110100 ", "x"), "的单位编码“110100 ”不是文件所列的单位"},
        {"trailing tab", kFloatMember, detail("9", "110100\t", "x"), "的单位编码“110100\t”不是文件所列的单位"},
        {"trailing full-width blank", kFloatMember, detail("9", ToAnsi(QStringLiteral("110100\u3000")), "x"),
         QStringLiteral("的单位编码“110100\u3000”不是文件所列的单位")},
        {"trailing blank, declarations", kFixMember, "110100 |0|9|1|1|1|1|1|1|1|1|1|\r\n",
         "的单位编码“110100 ”不是文件所列的单位"},
        {"report kind 7", kFixMember, "110100|7|9|1|1|1|1|1|1|1|1|1|\r\n", "的“套表类型”列“7”不在0到1之间"},
        {"report kind x", kFloatMember, "9|110100|x|n|1|0|01|x|null|1||0|\r\n", "的“套表类型”列“x”不是整数"},
        {"1e999", kFixMember, "110100|0|9|1e999|1|1|1|1|1|1|1|1|\r\n", "的“账面数”列“1e999”不是数值", ReadFault::Value},
        {"NaN", kFixMember, "110100|0|9|1|NaN|1|1|1|1|1|1|1|\r\n", "的“清查变动增加数”列“NaN”不是数值", ReadFault::Value},
        {"abc", kFloatMember, "9|110100|0|n|abc|0|01|x|null|1||0|\r\n", "的“申报损益金额”列“abc”不是数值", ReadFault::Value},
        {"a 40-digit key", kFloatMember, detail("1234567890123456789012345678901234567890", "110100", "x"),
         "的“序号”列“1234567890123456789012345678901234567890”不在-2147483648到2147483647之间"},
        {"a 40-digit amount", kFixMember, "110100|0|9|1234567890123456789012345678901234567890|1|1|1|1|1|1|1|1|\r\n",
         "的“账面数”列“1234567890123456789012345678901234567890”" + kBeyondRange, ReadFault::Value},
        {"16 digits before the point", kFixMember, "110100|0|9|9999999999999999.99|1|1|1|1|1|1|1|1|\r\n",
         "的“账面数”列“9999999999999999.99”" + kBeyondRange, ReadFault::Value},
        {"14 digits before the point", kFixMember, "110100|0|9|1|99999999999999.99|1|1|1|1|1|1|1|\r\n",
         "的“清查变动增加数”列“99999999999999.99”" + kBeyondRange, ReadFault::Value},
        {"rounding up to 14 digits before the point", kFixMember, "110100|0|9|9999999999999.995|1|1|1|1|1|1|1|1|\r\n",
         "的“账面数”列“9999999999999.995”" + kBeyondRange, ReadFault::Value},
        {"a detail amount of 13 digits", kFloatMember, "9|110100|0|n|-9999999999999.99|0|01|x|null|1||0|\r\n",
         "的“申报损益金额”列“-9999999999999.99”" + kBeyondDetailRange, ReadFault::Value},
        {"a detail amount rounding up to 13 digits", kFloatMember,
         "9|110100|0|n|999999999999.995|0|01|x|null|1||0|\r\n",
         "的“申报损益金额”列“999999999999.995”" + kBeyondDetailRange, ReadFault::Value},
        {"NUL in a name", kFloatMember, detail("9", "110100", QByteArray("a\0b", 3)),
         "的“项目名称”列含有数据库不能保存的字符（空字符或不成对的代理字符）", ReadFault::Value},
        {"a name longer than its column", kFloatMember, detail("9", "110100", ToAnsi(name101)),
         "的“项目名称”列超过200个字节（一个汉字占两个字节）", ReadFault::Value},
        {"handling type 3", kFloatMember, "9|110100|0|n|1|0|01|x|null|1||3|\r\n", "的“处理类型”列“3”不在0到2之间", ReadFault::Value},
        {"14 digits in a line of an unlisted unit", kFixMember, "110110|0|9|99999999999999.99|1|1|1|1|1|1|1|1|\r\n",
         "的单位编码“110110”不是文件所列的单位"},
        {"an item with a trailing blank", kFixMember, "110100|0|2 |1|1|1|1|1|1|1|1|1|\r\n",
         "的“项目”列“2 ”不是“行政单位资产核实申报表”的项目"},
        {"an item with a leading zero", kFixMember, "110100|0|02|1|1|1|1|1|1|1|1|1|\r\n",
         "的“项目”列“02”不是“行政单位资产核实申报表”的项目"},
        {"item 99", kFixMember, "110100|1|99|1|1|1|1|1|1|1|1|1|\r\n",
         "的“项目”列“99”不是“事业单位资产核实申报表”的项目"},
        {"item 31 of the administrative sheet", kFixMember, "110100|0|31|1|1|1|1|1|1|1|1|1|\r\n",
         "的“项目”列“31”不是“行政单位资产核实申报表”的项目"},
        {"item abc", kFixMember, "110100|0|abc|1|1|1|1|1|1|1|1|1|\r\n",
         "的“项目”列“abc”不是“行政单位资产核实申报表”的项目"},
        {"an item twice", kFixMember, "110100|0|1|5|5|5|5|5|5|5|5|5|\r\n",
         "与第1行的“单位代码”、“套表类型”、“项目”都相同，同是单位110100（江北省教育厅机关）“行政单位资产核实申报表”第1项（资产合计）"},
        {"a detail line twice", kFloatMember, floating.left(floating.indexOf("\r\n") + 2),
         "与第1行的“单位代码”、“套表类型”、“序号”都相同，同是单位110100（江北省教育厅机关）“行政单位申报处理明细表”第1行"},
        {"a detail line's key once more with a leading zero", kFloatMember, detail("01", "110100", "x"),
         "与第1行的“单位代码”、“套表类型”、“序号”都相同，同是单位110100（江北省教育厅机关）“行政单位申报处理明细表”第1行"},
    };
    const QByteArray* sound[] = {&fix, &floating};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The bad line follows the sound ones: they are in when it comes.
        const QByteArray member = *sound[c.member == kFloatMember] + c.line;
        const int line = int(member.count("\r\n"));
        const QString expected =
            c.fault == ReadFault::Value ? (c.member == kFixMember ? kItemNine : kLineThree) + c.error
                                        : c.member + QStringLiteral("第") + QString::number(line) + QStringLiteral("行") + c.error;
        for (const auto& [path, kind] :
             {std::pair{upload, PackageKind::Upload}, std::pair{backup, PackageKind::Backup}}) {
            const QStringList before = State();
            const QString bad = Tampered(path, {{c.member, member}}, kind == PackageKind::Upload ? "bad.KX" : "bad.VJ");
            ReceivedPackage p;
            ASSERT_EQ(ReadReceivedPackage(bad, Scratch(), kind, p), QString());
            ReadFault fault = ReadFault::None;
            EXPECT_EQ(LoadReceivedPackage(p, Scratch(), QStringLiteral("1101"), {}, &fault), expected);
            EXPECT_EQ(fault, c.fault);
            EXPECT_EQ(State(), before);
        }
    }
    // The sound lines alone are taken in.
    EXPECT_EQ(Receive(Tampered(upload, {{kFixMember, fix}}), PackageKind::Upload), QString());
}

// Line numbers far apart, below zero or near the 32-bit bound are told apart as the database
// tells them: distinct ones are all taken in, a repeated one is named with its first line.
TEST_F(ReceiveTest, RepeatedLineNumbersAreFoundWhereverTheyLie)
{
    const QString upload = Upload(QStringLiteral("110100"));
    Unpack(upload, QStringLiteral("sound"));
    const QByteArray floating = ReadFile(QStringLiteral("sound/") + kFloatMember);
    const int sound = int(floating.count("\r\n"));
    const auto lines = [](std::initializer_list<const char*> ids) {
        QByteArray bytes;
        for (const char* id : ids) bytes += QByteArray(id) + "|110100|0|x|1|0|01|x|null|1||0|\r\n";
        return bytes;
    };
    struct Case {
        const char* what;
        QByteArray added;
        int repeatedFrom;  // the added line repeated, from 1; 0: none
    } cases[] = {
        {"far apart and below zero", lines({"70000", "5000000", "-7", "64", "2147483647", "-2147483648", "3", "128"}), 0},
        {"a far one twice", lines({"5000000", "64", "5000000"}), 1},
        {"one below zero twice", lines({"-7", "4", "-7"}), 1},
        {"the largest twice", lines({"9", "2147483647", "2147483647"}), 2},
        {"a near one after far ones", lines({"900", "65", "66", "65"}), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString package = Tampered(upload, {{kFloatMember, floating + c.added}});
        const QString result = Receive(package, PackageKind::Upload);
        if (c.repeatedFrom == 0) {
            EXPECT_EQ(result, QString());
            EXPECT_EQ(Rows(QStringLiteral("SELECT COUNT(*) FROM TBLDETAIL WHERE UNITID='110100'")),
                      QStringList{QString::number(sound + int(c.added.count("\r\n")))});
        } else {
            EXPECT_TRUE(result.contains(QStringLiteral("与第%1行的“单位代码”、“套表类型”、“序号”都相同").arg(sound + c.repeatedFrom)))
                << result.toStdString();
        }
    }
}

// Packages that cannot be read say why, and whose the fault is: the sender's package, a member
// it lacks, or this machine. A member name held twice is refused before anything is extracted.
TEST_F(ReceiveTest, UnreadablePackagesNameTheirCause)
{
    const QString good = Upload(QStringLiteral("110100"));
    const QString dir = Unpack(good, QStringLiteral("members"));
    QByteArray zip = ReadFile(QStringLiteral("up.KX"));
    WriteFile(QStringLiteral("cut.KX"), zip.left(zip.size() / 2));
    WriteFile(QStringLiteral("note.KX"), "not a zip");
    WriteFile(QStringLiteral("empty.KX"), "");
    // Twice TBLDETAIL.txt: a fifth member renamed in the archive's bytes, once exactly and once
    // in other letters.
    QStringList files;
    for (const QString& m : PackageMembers()) files << dir + QLatin1Char('/') + m;
    WriteFile(QStringLiteral("members/TBLDETAIX.txt"), "1|110100|0|x|1|0|01|x|null|1||0|\r\n");
    ASSERT_EQ(ArchiveFiles(files + QStringList{dir + QStringLiteral("/TBLDETAIX.txt")},
                           PathIn(QStringLiteral("twice.KX")), true),
              QString());
    zip = ReadFile(QStringLiteral("twice.KX"));
    WriteFile(QStringLiteral("twice.KX"), QByteArray(zip).replace("TBLDETAIX.txt", "TBLDETAIL.txt"));
    WriteFile(QStringLiteral("case.KX"), QByteArray(zip).replace("TBLDETAIX.txt", "tbldetail.txt"));
    ASSERT_EQ(ArchiveFiles(files.mid(0, 3), PathIn(QStringLiteral("three.KX")), true), QString());
    WriteFile(QStringLiteral("scratch-file"), "a file where the folder belongs");

    struct Case {
        const char* package;
        QString scratch;
        ReadFault fault;
        QString error;
    } cases[] = {
        {"note.KX", Scratch(), ReadFault::Package, "不是zip压缩文件"},
        {"empty.KX", Scratch(), ReadFault::Package, "不是zip压缩文件"},
        {"cut.KX", Scratch(), ReadFault::Package, "压缩文件已损坏："},
        {"twice.KX", Scratch(), ReadFault::Package, "压缩包中的成员TBLDETAIL.txt出现了不止一次"},
        {"case.KX", Scratch(), ReadFault::Package, "压缩包中的成员tbldetail.txt出现了不止一次"},
        {"three.KX", Scratch(), ReadFault::MissingMember, "文件缺失TAVO.inf"},
        {"up.KX", PathIn(QStringLiteral("scratch-file")), ReadFault::Local,
         "临时文件夹" + PathIn(QStringLiteral("scratch-file")) + "不能建立或写入"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.package);
        ClearScratch(Scratch());
        ReceivedPackage p;
        ReadFault fault = ReadFault::None;
        const QString error =
            ReadReceivedPackage(PathIn(QString::fromLatin1(c.package)), c.scratch, PackageKind::Upload, p, &fault);
        EXPECT_TRUE(error.startsWith(c.error)) << error.toStdString();
        EXPECT_EQ(fault, c.fault);
        // Refused before a member is extracted (the members of the one that lacks a member are).
        if (c.fault != ReadFault::MissingMember) {
            EXPECT_TRUE(QDir(Scratch()).isEmpty());
        }
    }
}

// Members made to hold their reader: a few megabytes that expand to gigabytes of blank lines, of
// one endless line, or past the size their archive gives them. Each is refused at its first sign,
// by what a real package can hold, and names the member; nothing of the package is taken in.
TEST_F(ReceiveTest, MembersBeyondWhatAPackageHoldsAreRefused)
{
    const QString good = Upload(QStringLiteral("110100"));
    const QByteArray blankLines = QByteArray("\r\n").repeated(512 * 1024);  // 1 MB
    const QByteArray blanks(1024 * 1024, ' ');
    const struct Case {
        const char* what;
        RepeatedMember member;
        QString refusal;
    } cases[] = {
        {"2 GB of blank lines",
         {kFloatMember, blankLines, 2048},
         QStringLiteral("TBLDETAIL.txt超过%1行，多于数据包能容纳的行数，不能接收").arg(kMaxDetailLines)},
        {"a unit list of blank lines",
         {kUnitMember, blankLines, 1},
         QStringLiteral("TBLUNIT.txt超过%1行，多于数据包能容纳的行数，不能接收").arg(kMaxPackageUnits)},
        {"a header of 1 GB",
         {kHeadMember, blankLines, 1024},
         QStringLiteral("TAVO.inf解压后超过%1字节，大于数据包能容纳的大小，不能接收").arg(kMaxHeaderBytes)},
        {"one line of 2 GB", {kFixMember, blanks, 2048}, QStringLiteral("TBLASDE.txt第1行过长")},
        {"2 GB declared as 1 MB",
         {kFloatMember, blankLines, 2048, 1024 * 1024},
         QStringLiteral("TBLDETAIL.txt解压后大于压缩包记录的大小")},
    };
    const QStringList before = State();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReceivedPackage p;
        ReadFault fault = ReadFault::None;
        const QString bomb = WithRepeatedMember(good, c.member, PathIn(QStringLiteral("bomb.KX")));
        QString refusal = ReadReceivedPackage(bomb, Scratch(), PackageKind::Upload, p, &fault);
        // The data members inflate while the package is checked: the load meets their refusal.
        if (refusal.isEmpty()) refusal = LoadReceivedPackage(p, Scratch(), QStringLiteral("1101"), {}, &fault);
        EXPECT_EQ(refusal, c.refusal);
        EXPECT_EQ(fault, ReadFault::Package);
        EXPECT_EQ(State(), before);
    }
}

// The server path through the stand-ins: the SQLite ODBC driver in place of SQL Server and
// Oracle, and for Oracle the loader script that fills the work tables of its file with the sqlite3
// shell, a session of its own that waits on no lock and keeps the blanks around a field.
class ServerReceiveTest : public ReceiveTest {
protected:
    virtual int Kind() const { return 2; }
    void SetUp() override
    {
        ReceiveTest::SetUp();
        package_ = Upload(QStringLiteral("110100"));
        declarations_ = Declarations().filter(QStringLiteral("110100|"));
        details_ = Details().filter(QStringLiteral("|110100|"));
        CreateDatabase(QStringLiteral("Supervisor"), {}, Kind());
        LoadDemoDatabase();
        FillUnitsFromInventory();
        Exec(QStringLiteral("UPDATE TBLUNIT SET XCHECKFLAG=1, SCHECKFLAG=1, UNITFLAG=0"));
        Exec(QStringLiteral("INSERT INTO TBLASDE VALUES ('110100',0,'9',1,1,1,1,1,1,1,1,1)"));
        WriteFile(QStringLiteral("fake/sqlldr"), kFakeLoader);
        QFile::setPermissions(PathIn(QStringLiteral("fake/sqlldr")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QDir().mkpath(PathIn(QStringLiteral("seen")));
        qputenv("FAKE_LOADER_OUT", PathIn(QStringLiteral("seen")).toLocal8Bit());
        qputenv("FAKE_LOADER_DB", DatabaseFile().toLocal8Bit());
        fake_.emplace(PathIn(QStringLiteral("fake/sqlldr")));
        loader_ = &*fake_;
    }
    void TearDown() override
    {
        for (const char* name : {"FAKE_LOADER_OUT", "FAKE_LOADER_DB", "FAKE_LOADER_EXIT", "FAKE_LOADER_KILL"})
            qunsetenv(name);
        ReceiveTest::TearDown();
    }
    // The SQLite file behind the connection.
    QString DatabaseFile() const
    {
        return Kind() == 0   ? DBTable::LocalDatabaseFile()
               : Kind() == 1 ? gDBName
                             : PathIn(DBTable::OdbcConnectionString());
    }
    // Rows of a collection's loads still in the work tables: their kinds are marked.
    static QStringList MarkedRows()
    {
        return Rows(QStringLiteral("SELECT UNITID, RPTTYPE FROM TMPTBLASDE WHERE RPTTYPE > 1 UNION ALL "
                                   "SELECT UNITID, RPTTYPE FROM TMPTBLDETAIL WHERE RPTTYPE > 1"));
    }
    QString package_;
    QStringList declarations_, details_;
    std::optional<LoaderProcess> fake_;  // the stand-in for SQL*Loader
};

// The bulk loader cannot check lines: on Oracle a bad line refuses the package before it runs.
TEST_F(ServerReceiveTest, OracleChecksTheLinesBeforeTheLoader)
{
    struct CountingLoader : BulkLoader {
        mutable int runs = 0;
        bool Run(const QString&, QString&) const override { return ++runs > 0; }
    };
    const QString bad = Tampered(package_, {{kFloatMember, "9|110100|0|x|\r\n"}});
    ReceivedPackage p;
    ASSERT_EQ(ReadReceivedPackage(bad, Scratch(), PackageKind::Upload, p), QString());
    const CountingLoader counting;
    ReadFault fault = ReadFault::None;
    const QString error = LoadReceivedPackage(p, Scratch(), QStringLiteral("1101"), {}, &fault, counting);
    EXPECT_EQ(error, QStringLiteral("TBLDETAIL.txt第1行的字段数不对"));
    EXPECT_EQ(fault, ReadFault::Package);
    EXPECT_EQ(counting.runs, 0);
}

// The loader fills the work tables, then the program's transaction replaces the unit's rows from
// them; collecting the unit again does not wait on the program's own locks. What the saves keep in
// the work tables stays, and nothing of the loads.
TEST_F(ServerReceiveTest, LoaderFillsTheWorkTablesAndTheTransactionMovesTheRows)
{
    Exec(QStringLiteral("INSERT INTO TMPTBLASDE VALUES ('110110',0,'1',5,5,5,5,5,5,5,5,5)"));
    Exec(QStringLiteral("INSERT INTO TMPTBLDETAIL VALUES (1,'110110',0,'上次保存',1,'0','01','x',NULL,'1','',0)"));
    const QStringList saved =
        Rows(QStringLiteral("SELECT * FROM TMPTBLASDE UNION ALL SELECT UNITID FROM TMPTBLDETAIL"));
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(Receive(package_, PackageKind::Upload), QString());
        EXPECT_EQ(Declarations(), declarations_);
        EXPECT_EQ(Details(), details_);
        EXPECT_TRUE(Flags().contains(QStringLiteral("1101|0|0|0")));
        EXPECT_EQ(Rows(QStringLiteral("SELECT * FROM TMPTBLASDE UNION ALL SELECT UNITID FROM TMPTBLDETAIL")), saved);
    }
}

// A loader that fails at its login or is killed leaves every row and flag as it was, and says so.
TEST_F(ServerReceiveTest, FailedOrKilledLoaderLeavesTheRows)
{
    const QStringList before = State();
    for (const char* variable : {"FAKE_LOADER_EXIT", "FAKE_LOADER_KILL"}) {
        SCOPED_TRACE(variable);
        qputenv(variable, "1");
        const QString error = Receive(package_, PackageKind::Upload);
        qunsetenv(variable);
        EXPECT_TRUE(error.contains(QStringLiteral("未能装入表tblasde"))) << error.toStdString();
        EXPECT_EQ(State(), before);
        EXPECT_EQ(MarkedRows(), QStringList());
    }
}

namespace {

// Runs the loader, then, once both members are loaded and before the program moves their rows,
// the work of another client.
struct LoaderThenOtherWork : BulkLoader {
    std::function<void()> between;
    mutable int runs = 0;
    bool Run(const QString& parameterFile, QString& error) const override
    {
        LoaderProcess loader(ProgramPath(QStringLiteral("fake/sqlldr")));
        if (!loader.Run(parameterFile, error)) return false;
        if (++runs == 2 && between) between();
        return true;
    }
};

// A detail sheet of the kind with the lines' names, each of amount 1; false when the template
// could not be read.
bool DetailSheet(CellBook& book, int kind, const QStringList& names)
{
    if (!LoadCellTemplate(book, QStringLiteral(QUORVEL_SOURCE_DIR "/programdir/") + SBFloatSheet::TemplatePath(kind)))
        return false;
    book.InsertRow(book.GetRows(0), SBFloatSheet::RowOfLine(int(names.size())) + 1 - book.GetRows(0), 0);
    for (int i = 0; i < names.size(); ++i) {
        book.SetCellString(SBFloatSheet::kNameCol, SBFloatSheet::RowOfLine(i + 1), 0, names[i]);
        book.SetCellString(SBFloatSheet::kAmountCol, SBFloatSheet::RowOfLine(i + 1), 0, QStringLiteral("1"));
    }
    return true;
}

// Such a sheet saved for the unit.
void SaveDetail(const QString& unit, int kind, const QStringList& names)
{
    QString words;  // what a saver hands the window
    CellBook book;
    ASSERT_TRUE(DetailSheet(book, kind, names));
    ASSERT_TRUE(SaveSBFloat2(unit, book, qint16(kind), words));
}

}  // namespace

// Another client saves a detail sheet, or empties the work table as only the detail saves of old
// did, while the loaded rows wait for their move: the collection brings exactly the package's rows
// and the other client's save stays whole, or it is refused with every row as it was, says why,
// leaves nothing in the work tables and succeeds when run again.
TEST_F(ServerReceiveTest, OtherClientsBetweenTheLoadAndTheMoveCannotChangeWhatIsCollected)
{
    const QString file = DatabaseFile();
    LoaderThenOtherWork otherWork;
    LoaderThenOtherWork* other = &otherWork;
    loader_ = other;
    // As many lines for the package's unit as the package has: counting alone cannot tell them.
    QStringList sameCount;
    for (int i = 1; i <= details_.size(); ++i) sameCount << QStringLiteral("另一台计算机%1").arg(i);
    struct Case {
        const char* what;
        std::function<void()> work;
        QStringList otherDetails;  // the other client's lines that stay in TBLDETAIL
        bool refused;
    } cases[] = {
        {"a detail save of another unit",
         [] { SaveDetail(QStringLiteral("110110"), 0, {QStringLiteral("督导室的")}); },
         {QStringLiteral("110110|督导室的")},
         false},
        {"a detail save of the package's unit with as many lines",
         [&] { SaveDetail(QStringLiteral("110100"), 0, sameCount); },
         {},
         false},
        {"a client that empties the whole work table",
         [&] {
             QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other client"));
             db.setDatabaseName(file);
             ASSERT_TRUE(db.open());
             QSqlQuery q(db);
             EXPECT_TRUE(q.exec(QStringLiteral("DELETE FROM TMPTBLDETAIL")));
             EXPECT_TRUE(q.exec(QStringLiteral("INSERT INTO TMPTBLDETAIL (PJID, UNITID, RPTTYPE, PJNAME) "
                                               "VALUES (1, '110100', 0, '另一台计算机')")));
             q = QSqlQuery();
             db.close();
         },
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Exec(QStringLiteral("DELETE FROM TBLDETAIL WHERE UNITID <> '110100'"));
        const QStringList before = State();
        other->runs = 0;
        other->between = c.work;
        const QString error = Receive(package_, PackageKind::Upload);
        QSqlDatabase::removeDatabase(QStringLiteral("other client"));
        other->between = {};
        EXPECT_EQ(MarkedRows(), QStringList());
        if (c.refused) {
            EXPECT_TRUE(error.startsWith(QStringLiteral("装入表tbldetail时数据库上有其他操作同时进行：")))
                << error.toStdString();
            EXPECT_TRUE(error.endsWith(QStringLiteral("数据没有改动，可以重新收集或恢复。"))) << error.toStdString();
            EXPECT_EQ(State(), before);
            ASSERT_EQ(Receive(package_, PackageKind::Upload), QString());
        } else {
            EXPECT_EQ(error, QString());
        }
        EXPECT_EQ(Declarations(), declarations_);
        EXPECT_EQ(Details().filter(QStringLiteral("|110100|")), details_);
        EXPECT_EQ(Rows(QStringLiteral("SELECT UNITID, PJNAME FROM TBLDETAIL WHERE UNITID <> '110100'")),
                  c.otherDetails);
    }
}

// The same package on every kind: the SQLite file itself and both server kinds through ODBC.
class ReceiveOnEveryKind : public ServerReceiveTest, public ::testing::WithParamInterface<int> {
protected:
    int Kind() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Kinds, ReceiveOnEveryKind, ::testing::Values(0, 1, 2, kDBTypePostgreSql), DatabaseKindName);

// Each kind stores a line exactly as it was checked, or refuses it naming member, line and column,
// or a value its column cannot hold by its sender's unit, sheet, item or line and column: a blank
// or TAB before a line goes with the line's outer blanks, one before a unit code inside the line
// makes it no listed code; a name's width counts the bytes of its GBK form.
TEST_P(ReceiveOnEveryKind, LinesAreStoredAsCheckedOrRefused)
{
    Unpack(package_, QStringLiteral("good"));
    const QByteArray fix = ReadFile(QStringLiteral("good/") + kFixMember);
    const QByteArray floating = ReadFile(QStringLiteral("good/") + kFloatMember);
    const auto detail = [](const QByteArray& head, const QByteArray& unit, const QString& name) {
        return head + "9|" + unit + "|0|" + ToAnsi(name) + "|1|0|01|x|null|1||0|\r\n";
    };
    const QString name100(100, QChar(u'名')), name101(101, QChar(u'名'));
    const QString declared = QStringLiteral("SELECT UNITID FROM TBLASDE WHERE PJPOS='8'");
    const QString detailed = QStringLiteral("SELECT UNITID, PJNAME FROM TBLDETAIL WHERE PJID=9");
    struct Case {
        const char* what;
        QString member;
        QByteArray line;
        QString error;  // after the member's name and the line, or place; empty when taken in
        QString query;
        QStringList stored;
        QString place = {};  // of a value the sender must correct
    } cases[] = {
        {"blank before a declaration line", kFixMember, " 110100|0|8|1|1|1|1|1|1|1|1|1|\r\n", {}, declared, {"110100"}},
        {"TAB before a declaration line", kFixMember, "\t110100|0|8|1|1|1|1|1|1|1|1|1|\r\n", {}, declared, {"110100"}},
        {"blank before a detail line", kFloatMember, detail(" ", "110100", "x"), {}, detailed, {"110100|x"}},
        {"blank before a detail's unit",
         kFloatMember,
         detail("", " 110100", "x"),
         "的单位编码“ 110100”不是文件所列的单位",
         {},
         {}},
        {"TAB before a detail's unit",
         kFloatMember,
         detail("", "\t110100", "x"),
         "的单位编码“\t110100”不是文件所列的单位",
         {},
         {}},
        {"a name of 100 Chinese characters",
         kFloatMember,
         detail("", "110100", name100),
         {},
         detailed,
         {"110100|" + name100}},
        {"a name of 101 Chinese characters",
         kFloatMember,
         detail("", "110100", name101),
         "的“项目名称”列超过200个字节（一个汉字占两个字节）",
         {},
         {},
         "单位110100（江北省教育厅机关）“行政单位申报处理明细表”第3行"},
        {"empty fields of a detail line",
         kFloatMember,
         "9|110100|0||||01|||||0|\r\n",
         {},
         "SELECT PJNAME, DPMONEY, PALTYPE, ASSETSTYPENAME, EVIDENCEID, EVIDENCECNT, PMEMO FROM TBLDETAIL WHERE PJID=9",
         {"<null>|<null>|<null>|<null>|<null>|<null>|<null>"}},
        {"empty amounts of a declaration line",
         kFixMember,
         "110100|0|8||1|1|1|1|1|1|1||\r\n",
         {},
         "SELECT BOOKVALUE, VERDPL FROM TBLASDE WHERE PJPOS='8'",
         {"<null>|<null>"}},
        {"an amount of 14 digits",
         kFixMember,
         "110100|0|8|12345678901234.00|0|0|0|0|0|0|0|0|\r\n",
         "的“账面数”列“12345678901234.00”超出金额的范围（最多13位整数，即±9,999,999,999,999.99）",
         {},
         {},
         "单位110100（江北省教育厅机关）“行政单位资产核实申报表”第8项（库存材料）"},
    };
    const QByteArray* sound[] = {&fix, &floating};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray member = *sound[c.member == kFloatMember] + c.line;
        const QStringList before = State();
        const QString error = Receive(Tampered(package_, {{c.member, member}}), PackageKind::Upload);
        if (c.error.isEmpty()) {
            ASSERT_EQ(error, QString());
            EXPECT_EQ(Rows(c.query), c.stored);
            EXPECT_EQ(
                Rows(QStringLiteral("SELECT DISTINCT UNITID FROM TBLASDE UNION SELECT DISTINCT UNITID FROM TBLDETAIL")),
                QStringList{"110100"});
            EXPECT_EQ(Declarations().filter(QStringLiteral("110100|")).size(),
                      declarations_.size() + (c.member == kFixMember));
            EXPECT_EQ(Details().size(), details_.size() + (c.member == kFloatMember));
        } else {
            const QString where =
                c.place.isEmpty()
                    ? c.member + QStringLiteral("第") + QString::number(member.count("\r\n")) + QStringLiteral("行")
                    : c.place;
            EXPECT_EQ(error, where + c.error);
            EXPECT_EQ(State(), before);
        }
        EXPECT_EQ(MarkedRows(), QStringList());
    }
}

// The widest amounts travel with every cent on every kind: collected, backed up and restored,
// uploaded and collected again.
TEST_P(ReceiveOnEveryKind, WidestAmountsTravelWithEveryCent)
{
    Unpack(package_, QStringLiteral("good"));
    const QByteArray fix = ReadFile(QStringLiteral("good/") + kFixMember) +
                           "110100|0|8|9999999999999.99|-9999999999999.99|0.01|1234567890123.45|0|0|0|0|0|\r\n";
    const QByteArray floating =
        ReadFile(QStringLiteral("good/") + kFloatMember) + "9|110100|0|x|-999999999999.99|0|01|x|null|1||0|\r\n";
    const auto amounts = [] {
        return Rows(QStringLiteral("SELECT BOOKVALUE, CHKINCREASE, CHKREDUCE, UNITARDDPL FROM TBLASDE "
                                   "WHERE UNITID='110100' AND PJPOS='8'")) +
               Rows(QStringLiteral("SELECT DPMONEY FROM TBLDETAIL WHERE PJID=9"));
    };
    const QStringList sent{"9999999999999.99|-9999999999999.99|0.01|1234567890123.45", "-999999999999.99"};
    const auto spoil = [] {
        Exec(QStringLiteral("UPDATE TBLASDE SET BOOKVALUE=0, CHKINCREASE=0, CHKREDUCE=0, UNITARDDPL=0"));
        Exec(QStringLiteral("UPDATE TBLDETAIL SET DPMONEY=0"));
    };
    ASSERT_EQ(Receive(Tampered(package_, {{kFixMember, fix}, {kFloatMember, floating}}), PackageKind::Upload), QString());
    EXPECT_EQ(amounts(), sent);

    const QString backup = PathIn(QStringLiteral("b.VJ"));
    ASSERT_EQ(WritePackage(Spec(PackageKind::Backup, QStringLiteral("110100")), backup, {}), QString());
    spoil();
    ASSERT_EQ(Receive(backup, PackageKind::Backup), QString());
    EXPECT_EQ(amounts(), sent);

    const QString upload = Upload(QStringLiteral("110100"));
    spoil();
    ASSERT_EQ(Receive(upload, PackageKind::Upload), QString());
    EXPECT_EQ(amounts(), sent);
}

// A collection over the rows it brought before replaces the unit's lines however many old ones
// it holds, of either kind, more than one statement deletes among them; other units' lines stay.
TEST_P(ReceiveOnEveryKind, OldLinesOfThePackagesUnitsGoHoweverManyAndOthersStay)
{
    ASSERT_EQ(Receive(package_, PackageKind::Upload), QString());
    Exec(QStringLiteral("INSERT INTO TBLDETAIL (PJID,UNITID,RPTTYPE,PJNAME) VALUES (7,'110110',0,'别的单位')"));
    const QStringList collected = Details();
    struct Case {
        const char* what;
        int kind, lines;
    } cases[] = {
        {"one old line of the other kind", 1, 1},
        {"more old lines than one statement deletes", 0, 20001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                            "INSERT INTO TBLDETAIL (PJID,UNITID,RPTTYPE,PJNAME) SELECT 100000 + i, '110100', %2, '旧的' "
                            "FROM n")
                 .arg(c.lines)
                 .arg(c.kind));
        ASSERT_EQ(Receive(package_, PackageKind::Upload), QString());
        EXPECT_EQ(Details(), collected);
    }
}

// Each collection adds a row per collected unit to the collection record, in its own transaction:
// when, by whom, from which file with which checksum; collecting again adds rows, a refused
// collection adds none.
TEST_P(ReceiveOnEveryKind, EachCollectionAddsItsUnitsToTheCollectionRecord)
{
    QFile file(package_);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString checksum = QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
    const auto collect = [&](const QString& path, const QString& by) {
        ReceivedPackage p;
        if (QString e = ReadReceivedPackage(path, Scratch(), PackageKind::Upload, p); !e.isEmpty()) return e;
        p.takenBy = by;
        return LoadReceivedPackage(p, Scratch(), QStringLiteral("1101"), {}, nullptr, *loader_);
    };
    const QString record = QStringLiteral("SELECT UNITID, COLLECTUNIT, OPERATOR, PACKAGEFILE, CHECKSUM FROM TBLCOLLECT "
                                          "ORDER BY OPERATOR");
    const QString row = QStringLiteral("110100|1101|%1|up.KX|") + checksum;

    ASSERT_EQ(collect(package_, QStringLiteral("甲")), QString());
    EXPECT_EQ(Rows(record), QStringList{row.arg(QStringLiteral("甲"))});
    const QStringList times = Rows(QStringLiteral("SELECT COLLECTTIME FROM TBLCOLLECT"));
    ASSERT_EQ(times.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")).match(times[0]).hasMatch())
        << times[0].toStdString();

    ASSERT_EQ(collect(package_, QStringLiteral("乙")), QString());
    const QStringList twice{row.arg(QStringLiteral("乙")), row.arg(QStringLiteral("甲"))};
    EXPECT_EQ(Rows(record), twice);

    EXPECT_NE(collect(Tampered(package_, {{kFloatMember, "9|110100|0|x|\r\n"}}), QStringLiteral("丙")), QString());
    EXPECT_EQ(Rows(record), twice);
}

// Where the package's units hold every row of the tables, as when a province restores its own
// backup, a refused package keeps them all and a sound one replaces them all; a table with a
// trigger of its own (the server's record of changes) still sees each of its rows go.
TEST_P(ReceiveOnEveryKind, TablesHoldingOnlyThePackagesUnitsAreReplacedOrKeptWhole)
{
    Exec(QStringLiteral("DELETE FROM TBLASDE WHERE UNITID <> '110100'"));
    Exec(QStringLiteral("DELETE FROM TBLDETAIL WHERE UNITID <> '110100'"));
    ManyDetails(QStringLiteral("110100"), 30);
    const QStringList before = State();
    const QString held = Rows(QStringLiteral("SELECT count(*) FROM TBLDETAIL")).value(0);
    Unpack(package_, QStringLiteral("good"));
    const QByteArray refusedLast =
        ReadFile(QStringLiteral("good/") + kFloatMember) + "9|110199|0|x|1|0|01|x|null|1||0|\r\n";
    EXPECT_TRUE(Receive(Tampered(package_, {{kFloatMember, refusedLast}}), PackageKind::Upload)
                    .endsWith(QStringLiteral("不是文件所列的单位")));
    EXPECT_EQ(State(), before);

    const bool server = Kind() == kDBTypePostgreSql;
    if (server) {
        Exec(QStringLiteral("CREATE TABLE gone (n bigint)"));
        Exec(QStringLiteral("CREATE FUNCTION count_gone() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN INSERT INTO "
                            "gone SELECT count(*) FROM old_rows; RETURN NULL; END'"));
        Exec(QStringLiteral("CREATE TRIGGER count_gone AFTER DELETE ON TBLDETAIL REFERENCING OLD TABLE AS old_rows "
                            "FOR EACH STATEMENT EXECUTE FUNCTION count_gone()"));
    }
    ASSERT_EQ(Receive(package_, PackageKind::Upload), QString());
    EXPECT_EQ(Declarations(), declarations_);
    EXPECT_EQ(Details(), details_);
    if (server) {
        EXPECT_EQ(Rows(QStringLiteral("SELECT sum(n) FROM gone")), QStringList{held});
    }
}

// A detail sheet saved with empty text cells, backed up and restored into a fresh database of the
// same kind, is there row for row: an empty text is NULL whichever road stored it.
TEST_P(ReceiveOnEveryKind, ARestoredBackupHoldsTheSavedDetailRowForRow)
{
    QString words;  // what a saver hands the window
    using S = SBFloatSheet;
    CellBook book;
    ASSERT_TRUE(DetailSheet(book, 0, {QStringLiteral("有凭证号"), QStringLiteral("  ")}));
    book.SetCellString(S::kEvidenceIdCol, S::RowOfLine(1), 0, QStringLiteral("P-1"));
    book.SetCellString(S::kMemoCol, S::RowOfLine(2), 0, QStringLiteral("名称是空格"));
    ASSERT_TRUE(SaveSBFloat2(QStringLiteral("110100"), book, 0, words));
    const QStringList declarations = Declarations(), details = Details();
    ASSERT_EQ(details.size(), 2);
    EXPECT_TRUE(details[1].startsWith(QStringLiteral("2|110100|0|<null>|"))) << details[1].toStdString();
    const QString backup = PathIn(QStringLiteral("b.VJ"));
    ASSERT_EQ(WritePackage(Spec(PackageKind::Backup, QStringLiteral("110100")), backup, {}), QString());

    CreateDatabase(QStringLiteral("Fresh"), {}, Kind());
    LoadDemoDatabase();
    FillUnitsFromInventory();
    qputenv("FAKE_LOADER_DB", DatabaseFile().toLocal8Bit());
    ASSERT_EQ(Receive(backup, PackageKind::Backup), QString());
    EXPECT_EQ(Declarations(), declarations);
    EXPECT_EQ(Details(), details);
}

// A backup of units whose codes a database may order otherwise than the program (letters of either
// case, signs) holds each unit's lines once, unit after unit in the order of the unit member,
// however many units each of the writer's queries reads.
TEST_P(ReceiveOnEveryKind, UnitsOfCodesInEitherCaseAreWrittenInTheListsOrder)
{
    const QStringList codes{QStringLiteral("110199Ab"), QStringLiteral("110199aA"), QStringLiteral("110199B-"),
                            QStringLiteral("110199b_"), QStringLiteral("110199Z")};
    for (int i = 0; i < codes.size(); ++i) {
        Exec(QStringLiteral("INSERT INTO TBLUNIT (UNITID, UNITNAME, UNITTYPE, GRADE, FATHERID, UNITFLAG) "
                            "VALUES ('%1', '单位%2', '0', 2, '1101', 0)")
                 .arg(codes[i])
                 .arg(i));
        Exec(QStringLiteral("INSERT INTO TBLDETAIL VALUES (1, '%1', 0, '项目', 1.5, '0', '01', NULL, NULL, NULL, NULL, 1)")
                 .arg(codes[i]));
    }
    const QString backup = PathIn(QStringLiteral("cases.VJ"));
    ASSERT_EQ(WritePackage(Spec(PackageKind::Backup, QStringLiteral("1101")), backup, {}), QString());
    const QString dir = Unpack(backup, QStringLiteral("cases"));
    QStringList listed, detailed;
    for (const QVariantList& row : MemberRows(dir + QLatin1Char('/') + kUnitMember)) listed << row.value(0).toString();
    for (const QVariantList& row : MemberRows(dir + QLatin1Char('/') + kFloatMember))
        if (detailed.isEmpty() || detailed.back() != row.value(1).toString()) detailed << row.value(1).toString();
    for (const QString& code : codes) {
        EXPECT_EQ(listed.count(code), 1) << code.toStdString();
        EXPECT_EQ(detailed.count(code), 1) << code.toStdString();
    }
    QStringList inListOrder = listed;
    inListOrder.removeIf([&](const QString& code) { return !detailed.contains(code); });
    EXPECT_EQ(detailed, inListOrder);
}

// A code in other letters is the current unit only where the database takes it for the same: a
// backup of "ab1" restores where "AB1" is the current unit on the local file and SQL Server; on
// Oracle it names no unit, and on PostgreSQL, which holds both, another unit's.
TEST_P(ReceiveOnEveryKind, ACodeInOtherLettersIsTheCurrentUnitOnlyWhereTheDatabaseComparesSo)
{
    const QString insert = QStringLiteral("INSERT INTO TBLUNIT (UNITID, UNITNAME, UNITTYPE, GRADE, FATHERID, UNITFLAG) "
                                          "VALUES ('%1', 'x', '0', 2, '1101', 0)");
    Exec(insert.arg(QStringLiteral("AB1")));
    // The stand-ins of SQL Server and Oracle are SQLite files, whose codes compare without case.
    if (Kind() == kDBTypePostgreSql) Exec(insert.arg(QStringLiteral("ab1")));
    const QString backup = Tampered(package_, {{kHeadMember, "AB1\r\nx\r\n"},
                                               {kUnitMember, "ab1|y|\r\n"},
                                               {kFixMember, ""},
                                               {kFloatMember, ""}});
    const char* const refusals[] = {"", "", "单位ab1（y）在Quorvel系统中不存在", "单位ab1（y）不是当前单位AB1或其下级单位"};
    ReceivedPackage p;
    ASSERT_EQ(ReadReceivedPackage(backup, Scratch(), PackageKind::Backup, p), QString());
    EXPECT_EQ(CheckPackageOwner(p, QStringLiteral("AB1")), QString::fromUtf8(refusals[Kind()]));
}

namespace {

// The names of a clerk's detail lines: its mark and the line's number.
QStringList MarkedNames(const QString& mark, int lines)
{
    QStringList names;
    for (int i = 1; i <= lines; ++i) names << mark + QString::number(i);
    return names;
}

// In a child process: the program's connection to the test server's database, the first two of
// the arguments (socket folder, database).
bool ConnectAsOtherClerk(const QStringList& args)
{
    gDBType = kDBTypePostgreSql;
    gServerName = args[0];
    gDBName = args[1];
    gDBUser = kTestPgUser;
    return gDBTable.OpenDB();
}

// A second clerk on the PostgreSQL database, in a process of its own with its own connection:
// saves the administrative detail sheet of a unit again and again. Arguments: socket folder,
// database, unit, lines, saves, mark. Its exit code is the number of saves refused, each
// printed with its message.
const ChildPartRegistration kSaveAgain("save-detail-again", [](const QStringList& args) {
    if (args.size() != 6) return 100;
    RecordingPresenter messages;
    if (!ConnectAsOtherClerk(args)) return 101;
    CellBook book;
    if (!DetailSheet(book, 0, MarkedNames(args[5], args[3].toInt()))) return 102;
    int refused = 0;
    QString words;  // what a saver hands the window
    for (int i = 0; i < args[4].toInt(); ++i) {
        if (SaveSBFloat2(args[2], book, 0, words)) continue;
        ++refused;
        if (!words.isEmpty()) std::printf("refused: %s\n", qPrintable(words));
        for (const QString& text : messages.Texts()) std::printf("refused: %s\n", qPrintable(text));
        messages.Clear();
    }
    gDBTable.CloseDB();
    return refused;
});

// Another clerk's work on units, in a process of its own with its own connection: takes their
// locks in a transaction, says "held" (or "refused:" and why) and keeps them until its input ends.
// Arguments: socket folder, database, the units separated by commas.
const ChildPartRegistration kHoldUnits("hold-units", [](const QStringList& args) {
    if (args.size() != 3) return 100;
    RecordingPresenter messages;
    if (!ConnectAsOtherClerk(args) || !gDBTable.BeginTrans()) return 101;
    const QString why = LockUnitWork(args[2].split(QLatin1Char(',')));
    std::printf("%s\n", why.isEmpty() ? "held" : qPrintable(QStringLiteral("refused: ") + why));
    std::fflush(stdout);
    for (char line[64]; std::fgets(line, sizeof line, stdin);) {}
    gDBTable.RollbackTrans();
    gDBTable.CloseDB();
    return 0;
});

}  // namespace

// Two clerks on one PostgreSQL server, this process and a child with a connection of its own,
// working on the same unit: neither is refused, and a read sees one clerk's work whole.
class SharedServerTest : public ReceiveTest {
protected:
    void SetUp() override
    {
        ReceiveTest::SetUp();
        backup_ = PathIn(QStringLiteral("b.VJ"));
        ASSERT_EQ(WritePackage(Spec(PackageKind::Backup, QStringLiteral("110100")), backup_, {}), QString());
        upload_ = Upload(QStringLiteral("110100"));
        restored_ = Rows(kNames);
        CreateDatabase(QStringLiteral("Server"), {}, kDBTypePostgreSql);
        if (IsSkipped()) return;
        LoadDemoDatabase();
        FillUnitsFromInventory();
    }
    // The other clerk saving the unit's sheet of five lines marked "B" that many times.
    std::unique_ptr<QProcess> OtherClerkSaves(int saves)
    {
        return StartChildPart(QStringLiteral("save-detail-again"),
                              {gServerName, gDBName, QStringLiteral("110100"), QStringLiteral("5"),
                               QString::number(saves), QStringLiteral("B")});
    }
    // Repeats the work until it was done at least `times` and the other clerk has finished;
    // after each, the unit's lines must be one clerk's whole. The other clerk must not have been
    // refused either.
    void AlongsideTheOtherClerk(int times, const std::function<void()>& work, const QStringList& mine)
    {
        const std::unique_ptr<QProcess> other = OtherClerkSaves(times);
        const QStringList theirs = MarkedNames(QStringLiteral("B"), 5);
        QStringList mixed;
        int done = 0;
        // Bounded only against a loop that went wrong; the other clerk is waited for after it.
        while ((done < times || !other->waitForFinished(0)) && done < 50 * times) {
            work();
            ++done;
            const QStringList seen = Rows(kNames);
            if (seen != mine && seen != theirs) mixed << seen.join(QLatin1Char(','));
        }
        other->waitForFinished(-1);
        EXPECT_EQ(other->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(other->exitCode(), 0) << other->readAll().toStdString();
        EXPECT_EQ(mixed, QStringList());
    }

    // The program's statements wait at most that many seconds for another connection's locks: a
    // wait that should not happen then ends in a refusal instead of a hang.
    static void WaitAtMost(int seconds)
    {
        gCommandTimeout = seconds;
        gDBTable.CloseDB();
        ASSERT_TRUE(gDBTable.OpenDB());
    }

    static inline const QString kNames =
        QStringLiteral("SELECT PJNAME FROM TBLDETAIL WHERE UNITID='110100' AND RPTTYPE=0 ORDER BY PJID");
    QString backup_, upload_;
    QStringList restored_;  // the unit's administrative lines as the backup and the upload hold them
};

TEST_F(SharedServerTest, TwoClerksSavingOneUnitTakeTurns)
{
    QString words;  // what a saver hands the window
    CellBook mine;
    ASSERT_TRUE(DetailSheet(mine, 0, MarkedNames(QStringLiteral("A"), 3)));
    AlongsideTheOtherClerk(
        100, [&] { EXPECT_TRUE(SaveSBFloat2(QStringLiteral("110100"), mine, 0, words)) << words.toStdString(); },
        MarkedNames(QStringLiteral("A"), 3));
}

TEST_F(SharedServerTest, ARestoreWhileTheOtherClerkSavesSeesBeforeOrAfter)
{
    AlongsideTheOtherClerk(
        40, [&] { EXPECT_EQ(Receive(backup_, PackageKind::Backup), QString()); }, restored_);
}

// While another connection holds the unit, a save waits; when the command timeout ends the wait,
// the clerk is told who holds it and nothing of the save is stored.
TEST_F(SharedServerTest, AClerkWhoWaitsTooLongIsToldWhoHoldsTheUnit)
{
    QString words;  // what a saver hands the window
    SaveDetail(QStringLiteral("110100"), 0, {QStringLiteral("旧")});
    ASSERT_NO_FATAL_FAILURE(WaitAtMost(1));
    {
        QSqlDatabase other = TestPgConnection(QStringLiteral("other"));
        ASSERT_TRUE(other.isOpen());
        QSqlQuery hold(other);
        ASSERT_TRUE(hold.exec(QStringLiteral("BEGIN")));
        ASSERT_TRUE(hold.exec(UnitWorkLockSql(DialectOfKind(kDBTypePostgreSql), QStringLiteral("110100"))));
        CellBook book;
        ASSERT_TRUE(DetailSheet(book, 0, {QStringLiteral("新")}));
        EXPECT_FALSE(SaveSBFloat2(QStringLiteral("110100"), book, 0, words));
        EXPECT_TRUE(messages.boxes.empty());
        EXPECT_TRUE(words.contains(QStringLiteral("单位110100正由用户“quorvel”（本机）处理，没有等到处理结束")))
            << words.toStdString();
        EXPECT_EQ(Rows(kNames), QStringList{QStringLiteral("旧")});
        // Once the other work ends, the same save goes through.
        ASSERT_TRUE(hold.exec(QStringLiteral("COMMIT")));
        EXPECT_TRUE(SaveSBFloat2(QStringLiteral("110100"), book, 0, words));
        EXPECT_EQ(Rows(kNames), QStringList{QStringLiteral("新")});
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
}

// The work of many units locks them all, more than a transaction of the server may hold locks,
// in the order of their shares. While it waits for one that another connection holds, it holds
// the shares before that one and none after it (holding them while waiting could make two clerks
// wait on each other); at the end of the wait the clerk is told who holds the unit.
TEST_F(SharedServerTest, ManyUnitsAreLockedInOrderAndOnlyUpToOneAnotherHolds)
{
    ASSERT_NO_FATAL_FAILURE(WaitAtMost(5));
    QStringList many;
    for (int i = 20000; i > 0; --i) many << QStringLiteral("U%1").arg(i, 5, 10, QLatin1Char('0'));
    // A code with what an array's text and a statement's literal quote: its lock is the one its
    // own statement takes.
    const QString held = QStringLiteral("U\\\"'{,}700");
    many.insert(700, held);
    const QString ownSession = Rows(QStringLiteral("select pg_backend_pid()")).value(0);
    const QString share = Rows(QStringLiteral("select hashtext(%1) & 1023").arg(SqlQuote(held))).value(0);
    // The advisory locks this test's program connection holds, below and above the held unit's.
    const auto heldAround = [&](QSqlQuery& q) {
        return q.exec(QStringLiteral("select count(*) filter (where objid::int8 < %1), count(*) filter (where objid::int8 > %1) "
                                     "from pg_locks where locktype = 'advisory' and granted and pid = %2")
                          .arg(share, ownSession)) &&
                       q.next()
                   ? std::pair{q.value(0).toInt(), q.value(1).toInt()}
                   : std::pair{-1, -1};
    };
    {
        QSqlDatabase other = TestPgConnection(QStringLiteral("other"));
        ASSERT_TRUE(other.isOpen());
        QSqlQuery q(other);
        ASSERT_TRUE(gDBTable.BeginTrans());
        EXPECT_EQ(LockUnitWork(many), QString());
        const auto [below, above] = heldAround(q);
        EXPECT_GT(below, 0);
        EXPECT_GT(above, 0);
        EXPECT_LE(below + above, 1024);
        ASSERT_TRUE(gDBTable.RollbackTrans());
        EXPECT_EQ(heldAround(q), (std::pair{0, 0}));

        ASSERT_TRUE(q.exec(QStringLiteral("BEGIN")));
        ASSERT_TRUE(q.exec(UnitWorkLockSql(DialectOfKind(kDBTypePostgreSql), held)));
        // A third connection looks while this one waits.
        std::pair<int, int> whileWaiting{-1, -1};
        std::thread watcher([&] {
            {
                QSqlDatabase look = TestPgConnection(QStringLiteral("watcher"));
                QSqlQuery w(look);
                if (WaitFor("a session waiting for a unit's lock", [&] {
                        return w.exec(QStringLiteral("select count(*) from pg_locks where locktype = 'advisory' and not granted")) &&
                               w.next() && w.value(0).toInt() > 0;
                    }))
                    whileWaiting = heldAround(w);
                look.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("watcher"));
        });
        ASSERT_TRUE(gDBTable.BeginTrans());
        const QString why = LockUnitWork(many);
        watcher.join();
        EXPECT_TRUE(why.contains(QStringLiteral("正由用户“quorvel”（本机）处理"))) << why.toStdString();
        EXPECT_GT(whileWaiting.first, 0);
        EXPECT_EQ(whileWaiting.second, 0);
        gDBTable.RollbackTrans();
        ASSERT_TRUE(q.exec(QStringLiteral("COMMIT")));
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
}

// Two clerks' works on different units of one share of the units' locks: a work on few units takes
// each unit alone and the shares together with others, a work on many units (a collection) the
// shares alone. The other clerk holds its units while this one locks; where this one must wait, it
// is told who holds them.
TEST_F(SharedServerTest, WorksOnUnitsOfOneShareWaitOnlyForTheSameUnitOrAWorkOnMany)
{
    // Two codes in one share, as the server's hash puts them.
    const QStringList pair =
        Rows(QStringLiteral("with c(u) as (select 'P' || n from generate_series(1, 300) n) select a.u || ',' || b.u "
                            "from c a join c b on a.u < b.u and hashtext(a.u) & 1023 = hashtext(b.u) & 1023 limit 1"))
            .value(0)
            .split(QLatin1Char(','));
    ASSERT_EQ(pair.size(), 2);
    const QString a = pair[0], b = pair[1];
    // Far more units than a work on few, one of them of the pair.
    const auto many = [](const QString& mark, const QString& with) {
        QStringList units{with};
        for (int i = 1; i <= 300; ++i) units << mark + QString::number(i);
        return units;
    };
    const struct {
        const char* name;
        QStringList theirs, mine;
        bool waits;
    } cases[] = {
        {"two units of one share", {a}, {b}, false},
        {"few units each", {QStringLiteral("Q1"), a, QStringLiteral("Q2")}, {QStringLiteral("R1"), b}, false},
        {"the same unit", {a}, {QStringLiteral("R1"), a}, true},
        {"many after few", {a}, many(QStringLiteral("M"), b), true},
        {"few after many", many(QStringLiteral("M"), a), {b}, true},
        {"many after many", many(QStringLiteral("H"), a), many(QStringLiteral("M"), b), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A wait that should not happen is refused long before the other clerk lets go.
        ASSERT_NO_FATAL_FAILURE(WaitAtMost(c.waits ? 1 : 30));
        const auto other = StartChildPart(QStringLiteral("hold-units"), {gServerName, gDBName, c.theirs.join(QLatin1Char(','))});
        QByteArray said;
        while (!said.contains("held\n") && !said.contains("refused:") && other->waitForReadyRead(int(kWaitDeadline.count()))) said += other->readAll();
        ASSERT_TRUE(said.contains("held\n")) << said.toStdString();
        ASSERT_TRUE(gDBTable.BeginTrans());
        const QString why = LockUnitWork(c.mine);
        gDBTable.RollbackTrans();
        other->closeWriteChannel();
        ASSERT_TRUE(other->waitForFinished(int(kWaitDeadline.count())));
        if (c.waits)
            EXPECT_TRUE(why.contains(QStringLiteral("正由用户“quorvel”（本机）处理，没有等到处理结束"))) << why.toStdString();
        else
            EXPECT_EQ(why, QString());
    }
}

// The server restarted while a collection takes its package in (after its first member went in):
// the collection fails, naming the cut connection, and nothing of it is stored. The next action
// connects again, and the same collection goes through.
TEST_F(SharedServerTest, ACollectionCutByARestartOfTheServerKeepsNothingAndSucceedsAfterIt)
{
    ReceivedPackage package;
    ASSERT_EQ(ReadReceivedPackage(upload_, Scratch(), PackageKind::Upload, package), QString());
    const QStringList before = State();
    int steps = 0;
    bool own = true;
    const ProgressText restartAtTheSecondMember = [&](const QString&) {
        if (++steps == 2) own = RestartTestPgServer();
    };
    const QString refused = LoadReceivedPackage(package, Scratch(), QStringLiteral("1101"),
                                                ExchangeProgress{restartAtTheSecondMember, {}}, nullptr, *loader_);
    if (!own) GTEST_SKIP() << "the test server is not this program's own: it cannot be restarted";
    ASSERT_EQ(steps, 2);
    EXPECT_TRUE(refused.contains(QStringLiteral("与") + PgDatabaseName(gServerName, gDBName) + QStringLiteral("的连接已断开")))
        << refused.toStdString();
    EXPECT_TRUE(refused.contains(QStringLiteral("请再做一次"))) << refused.toStdString();
    // The program connects again by itself.
    EXPECT_EQ(State(), before);
    EXPECT_EQ(LoadReceivedPackage(package, Scratch(), QStringLiteral("1101"), {}, nullptr, *loader_), QString());
    EXPECT_EQ(Rows(kNames), restored_);
    EXPECT_NE(State(), before);
}

// A save's work tables are the connection's own: another clerk's unfinished work on the shared ones
// (here the delete of every row there, as saves of old did) keeps no save waiting, and no save
// touches their rows.
TEST_F(SharedServerTest, SavesShareNoWorkTable)
{
    QString words;  // what a saver hands the window
    // Far beyond what a save's statements take on a loaded machine.
    ASSERT_NO_FATAL_FAILURE(WaitAtMost(30));
    {
        QSqlDatabase other = TestPgConnection(QStringLiteral("other"));
        ASSERT_TRUE(other.isOpen());
        QSqlQuery q(other);
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO TMPTBLASDE (UNITID, RPTTYPE, PJPOS) VALUES ('110110', 0, '1')")));
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO TMPTBLDETAIL (PJID, UNITID, RPTTYPE, PJNAME) VALUES (1, '110110', 0, '他的')")));
        ASSERT_TRUE(q.exec(QStringLiteral("BEGIN")));
        ASSERT_TRUE(q.exec(QStringLiteral("DELETE FROM TMPTBLASDE")));
        ASSERT_TRUE(q.exec(QStringLiteral("DELETE FROM TMPTBLDETAIL")));
        CellBook fix;
        ASSERT_TRUE(LoadCellTemplate(fix, QStringLiteral(QUORVEL_SOURCE_DIR "/programdir/") + SBFixSheet::TemplatePath(0)));
        fix.SetCellDouble(3, 10, 0, 5);
        EXPECT_TRUE(SaveXZSBFix2(QStringLiteral("110100"), fix, words)) << words.toStdString();
        CellBook detail;
        ASSERT_TRUE(DetailSheet(detail, 0, {QStringLiteral("我的")}));
        EXPECT_TRUE(SaveSBFloat2(QStringLiteral("110100"), detail, 0, words)) << words.toStdString();
        EXPECT_EQ(Rows(kNames), QStringList{QStringLiteral("我的")});
        ASSERT_TRUE(q.exec(QStringLiteral("ROLLBACK")));
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT (SELECT count(*) FROM TMPTBLASDE) || '|' || (SELECT PJNAME FROM TMPTBLDETAIL)")));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("1|他的"));
        q.finish();
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
}

// A save on the server, refused or not, makes no table, not even a temporary one, and never reaches
// the shared work tables of the local file's saves, whose rows stay as they were.
TEST_F(SharedServerTest, ASaveMakesNoTableAndLeavesTheSharedWorkTablesAlone)
{
    QString words;  // what a saver hands the window
    WatchCatalogueCommands();
    const QString shared = QStringLiteral("select PJNAME from TMPTBLDETAIL union all select UNITID from TMPTBLASDE");
    Exec(QStringLiteral("INSERT INTO TMPTBLDETAIL (PJID, UNITID, RPTTYPE, PJNAME) VALUES (1, '110110', 0, '共用的')"));
    CellBook refused;
    ASSERT_TRUE(DetailSheet(refused, 0, {QString(5000, QLatin1Char('x'))}));
    EXPECT_FALSE(SaveSBFloat2(QStringLiteral("110100"), refused, 0, words));
    messages.boxes.clear();
    for (const QString& name : {QStringLiteral("我的"), QStringLiteral("又一次")}) {
        CellBook detail;
        ASSERT_TRUE(DetailSheet(detail, 0, {name}));
        EXPECT_TRUE(SaveSBFloat2(QStringLiteral("110100"), detail, 0, words)) << words.toStdString();
        EXPECT_EQ(Rows(kNames), QStringList{name});
    }
    CellBook fix;
    ASSERT_TRUE(LoadCellTemplate(fix, QStringLiteral(QUORVEL_SOURCE_DIR "/programdir/") + SBFixSheet::TemplatePath(0)));
    fix.SetCellDouble(3, 10, 0, 5);
    EXPECT_TRUE(SaveXZSBFix2(QStringLiteral("110100"), fix, words)) << words.toStdString();
    EXPECT_NE(Rows(QStringLiteral("select count(*) from TBLASDE where UNITID='110100' and RPTTYPE=0")), QStringList{"0"});
    EXPECT_EQ(CatalogueCommands(), QStringList());
    EXPECT_EQ(Rows(shared), QStringList{QStringLiteral("共用的")});
}

// A save on the server writes only what changed: a line as it was keeps its stored row (the same
// row version), a changed one is updated, a new one inserted and one no longer on the sheet deleted;
// the unit's lines are then the sheet's.
TEST_F(SharedServerTest, ASaveWritesOnlyTheLinesThatChanged)
{
    const auto stored = [] {
        return Rows(QStringLiteral("SELECT PJID || ':' || PJNAME, xmin FROM TBLDETAIL WHERE UNITID='110100' AND RPTTYPE=0 "
                                   "ORDER BY PJID"));
    };
    SaveDetail(QStringLiteral("110100"), 0, {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")});
    const QStringList first = stored();
    ASSERT_EQ(first.size(), 3);
    SaveDetail(QStringLiteral("110100"), 0, {QStringLiteral("甲"), QStringLiteral("乙改")});
    const QStringList second = stored();
    ASSERT_EQ(second.size(), 2);
    EXPECT_EQ(second[0], first[0]);
    EXPECT_TRUE(second[1].startsWith(QStringLiteral("2:乙改|"))) << second[1].toStdString();
    EXPECT_NE(second[1].section(QLatin1Char('|'), 1), first[1].section(QLatin1Char('|'), 1));
    SaveDetail(QStringLiteral("110100"), 0, {QStringLiteral("甲"), QStringLiteral("乙改"), QStringLiteral("丁")});
    const QStringList third = stored();
    ASSERT_EQ(third.size(), 3);
    EXPECT_EQ(third.mid(0, 2), second);
    EXPECT_TRUE(third[2].startsWith(QStringLiteral("3:丁|"))) << third[2].toStdString();
    SaveDetail(QStringLiteral("110100"), 0, {});
    EXPECT_EQ(stored(), QStringList());
}

// Two clerks saving two units at once, straight to the server and through a pooler in transaction
// mode, where each transaction may get another server connection: each unit holds its own clerk's
// lines whole after every save, and neither clerk is refused.
TEST_F(SharedServerTest, TwoClerksSavingTwoUnitsAtOnceKeepEachUnitsLinesWhole)
{
    QString words;  // what a saver hands the window
    const QStringList mine = MarkedNames(QStringLiteral("A"), 3);
    const QString myNames =
        QStringLiteral("SELECT PJNAME FROM TBLDETAIL WHERE UNITID='110110' AND RPTTYPE=0 ORDER BY PJID");
    CellBook book;
    ASSERT_TRUE(DetailSheet(book, 0, mine));
    for (const bool pooled : {false, true}) {
        SCOPED_TRACE(pooled ? "through the pooler" : "straight");
        QString missing;
        const QString server = pooled ? TestPgPooler({kTestPgUser}, &missing) : TestPgSocket(nullptr);
        if (server.isEmpty()) GTEST_SKIP() << missing.toStdString();
        gServerName = server;
        gDBTable.CloseDB();
        ASSERT_TRUE(gDBTable.OpenDB()) << gDBTable.OpenProblem().toStdString();
        QStringList mixed;
        const QStringList before = Rows(kNames);
        AlongsideTheOtherClerk(
            60,
            [&] {
                EXPECT_TRUE(SaveSBFloat2(QStringLiteral("110110"), book, 0, words)) << words.toStdString();
                if (const QStringList seen = Rows(myNames); seen != mine) mixed << seen.join(QLatin1Char(','));
            },
            before);
        EXPECT_EQ(mixed, QStringList());
        EXPECT_EQ(Rows(kNames), MarkedNames(QStringLiteral("B"), 5));
    }
}

// On SQL Server and Oracle the lock is an update of the unit's row that changes nothing: plain
// SQL that holds the row until the transaction ends, its code quoted as every value is.
TEST(UnitWorkLock, ServersLockTheUnitsRowAndTheLocalFileNothing)
{
    EXPECT_EQ(UnitWorkLockSql(DialectOfKind(0), QStringLiteral("110100")), QString());
    for (const int kind : {1, 2})
        EXPECT_EQ(UnitWorkLockSql(DialectOfKind(kind), QStringLiteral("11'01")),
                  QStringLiteral("update TBLUNIT set UNITID = UNITID where UNITID = '11''01'"));
}
