#include "ChildProcess.h"
#include "FileSystemCalls.h"
#include "ProgramFolderFixture.h"
#include "ProgramGlobals.h"
#include "WithoutFileOverride.h"
#include "app/StartupWindow.h"
#include "appcore/Globals.h"
#include "appcore/Messages.h"
#include "appui/FormHelpers.h"
#include "db/DBTable.h"
#include "db/TableSetup.h"
#include "platform/CommandLine.h"
#include "platform/OwnedLock.h"
#include "platform/ProgramFolder.h"
#include "platform/SingleInstance.h"
#include "upgradecore/UpgradeJournal.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>

namespace {

class StartupTest : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        ResetGlobals();  // start-up begins before any setting is read
    }
    void TearDown() override
    {
        ReleaseSingleInstance();
        ProgramFolderTest::TearDown();
    }
    bool Start()
    {
        StartupWindow w;
        return w.InitSystem();
    }
    void CopyScript(const QString& text)
    {
        WriteFile(QStringLiteral("Script/Rpt/CreateTableLocalQV.sql"), text.toUtf8());
    }
    // A local folder as shipped: the project's table script and an empty database file.
    void ShippedLocalFolder()
    {
        WriteIni(iniLocal);
        QFile tables(QStringLiteral(QUORVEL_SOURCE_DIR "/programdir/Script/Rpt/CreateTableLocalQV.sql"));
        ASSERT_TRUE(tables.open(QIODevice::ReadOnly));
        WriteFile(QStringLiteral("Script/Rpt/CreateTableLocalQV.sql"), tables.readAll());
        WriteFile(QStringLiteral("db/Quorvel.db"), QByteArray());
    }
    const QString iniLocal = StandardIni(QStringLiteral("DBType=access\r\nDBName=Quorvel"));
};

TEST_F(StartupTest, SecondCopyIsRefusedAndACrashedCopysLockIsTakenOver)
{
    WriteIni(iniLocal);
    auto other = TakeOwnedLock(SingleInstanceLockPath(ProgramFolder()));
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(Start());
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.Last().text, "Lumbrix-Quorvel系统已经运行");
    EXPECT_EQ(messages.Last().style, kMsgOk);
    other.reset();

    // A lock whose process is gone does not block the start.
    QFile stale(SingleInstanceLockPath(ProgramFolder()));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("999999\nQuorvel\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    stale.close();
    EXPECT_TRUE(AcquireSingleInstance(ProgramFolder()));
}

// The lock lies in the program folder: a second copy started on the same folder under another
// spelling of its path, or with another temporary folder, is refused as well.
TEST_F(StartupTest, SecondCopyIsRefusedHoweverThePathIsSpeltAndWhateverTheTemporaryFolder)
{
    WriteIni(iniLocal);
    const auto first = TakeOwnedLock(SingleInstanceLockPath(ProgramFolder()));
    ASSERT_NE(first, nullptr);
    QTemporaryDir elsewhere;
    const QString link = elsewhere.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(Home(), link));
    const QByteArray tmp = qgetenv("TMPDIR");
    const struct {
        const char* what;
        QString home;
        QString tmpdir;
    } cases[] = {
        {"through a link", link, QString()},
        {"as a relative path", QDir::current().relativeFilePath(Home()), QString()},
        {"with another temporary folder", Home(), elsewhere.path()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.Clear();
        qputenv("QUORVEL_HOME", QFile::encodeName(c.home));
        if (!c.tmpdir.isEmpty()) qputenv("TMPDIR", QFile::encodeName(c.tmpdir));
        EXPECT_FALSE(Start());
        if (tmp.isNull()) qunsetenv("TMPDIR");
        else qputenv("TMPDIR", tmp);
        EXPECT_EQ(messages.Texts(), QStringList{"Lumbrix-Quorvel系统已经运行"});
    }
    qputenv("QUORVEL_HOME", QFile::encodeName(Home()));
}

TEST_F(StartupTest, ProgramFolderThatTakesNoLockIsNamed)
{
    WriteIni(iniLocal);
    QFile::setPermissions(Home(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    {
        WithoutFileOverride asUser;
        EXPECT_FALSE(Start());
    }
    QFile::setPermissions(Home(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(messages.Texts(),
              QStringList{"程序文件夹“" + Home() + "”不能写入：所在文件夹只读，没有写入权限。系统不能启动。"});
}

// Where files cannot be locked the start stops at once, before the database (whose locks would fail
// too), naming the folder; what a refused or killed run left on the folder blocks no later start.
TEST_F(StartupTest, AFolderWithoutFileLockingIsNamedAndLeavesNothingThatBlocks)
{
    WriteIni(iniLocal);
    {
        const NoFileLocks noLocks;
        EXPECT_FALSE(Start());
    }
    EXPECT_EQ(messages.Texts(),
              QStringList{"文件夹“" + ProgramFolder() +
                          "”所在的磁盘不支持文件锁定（常见于网络共享文件夹），请把系统安装到本机磁盘上。"
                          "系统不能启动。"});

    messages.Clear();
    QFile script(QStringLiteral(QUORVEL_SOURCE_DIR "/programdir/Script/Rpt/CreateTableLocalQV.sql"));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    CopyScript(QString::fromUtf8(script.readAll()));
    WriteFile(QStringLiteral("db/Quorvel.db"), QByteArray());
    for (const QString& lock : {SingleInstanceLockPath(ProgramFolder()), UpgradeLockPath(ProgramFolder())}) {
        QFile stale(lock);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("999999\nQuorvel\nhost\n");
    }
    EXPECT_TRUE(Start()) << messages.Texts().join(QLatin1Char('|')).toStdString();
}

// A start-up in a process of its own, on the screen its platform gives it; its boxes' texts on the output.
const ChildPartRegistration kStartOnItsScreen("start-on-its-screen", [](const QStringList&) {
    RecordingPresenter boxes;
    const bool started = StartupWindow().InitSystem();
    std::fputs(boxes.Texts().join(QLatin1Char('|')).toUtf8().constData(), stdout);
    return started ? 0 : 1;
});

TEST_F(StartupTest, ScreenLowerThan600IsRefused)
{
    WriteIni(iniLocal);
    // A screen of 1024x576, as the window system of the child reports it.
    WriteFile(QStringLiteral("screen.json"),
              R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": 1024, "height": 576, "logicalDpi": 96}]})");
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(PathIn(QStringLiteral("screen.json"))));
    const ChildEnd end = RunChildPart(QStringLiteral("start-on-its-screen"));
    qputenv("QT_QPA_PLATFORM", platform);
    ASSERT_TRUE(end.started);
    EXPECT_EQ(end.exitCode, 1) << end.output.toStdString();
    EXPECT_TRUE(end.output.contains("Lumbrix-Quorvel系统不能在640x480模式下运行")) << end.output.toStdString();
}

TEST_F(StartupTest, SettingsFileThatCannotServeTheStartUpIsNamedWithItsKeyAndLogged)
{
    const QString file = PathIn(QStringLiteral("main.ini"));
    const QString missingKey = QStringLiteral("设置文件“") + file + QStringLiteral("”缺少[WindowInfo]节的%1项。系统不能启动。");
    const QString malformed =
        QStringLiteral("设置文件“") + file + QStringLiteral("”中[WindowInfo]节的%1项“%2”不是用逗号分开的红、绿、蓝三个整数。系统不能启动。");
    const struct {
        const char* what;
        std::function<void()> make;
        QString text;
        const char* logged;
    } cases[] = {
        {"no file", [] {}, QStringLiteral("无法读取设置文件“") + file + QStringLiteral("”：文件不存在。系统不能启动。"), "main.ini"},
        {"a folder", [&] { QDir().mkpath(file); },
         QStringLiteral("无法读取设置文件“") + file + QStringLiteral("”：这是一个文件夹，不是文件。系统不能启动。"), "main.ini"},
        {"empty", [&] { WriteIni(QString()); }, missingKey.arg("CellBorderColor"), "CellBorderColor"},
        {"random bytes", [&] { WriteFile(QStringLiteral("main.ini"), QByteArray("\x8f\x01\xfe[\xa0=\xff\x00\x13", 9)); },
         missingKey.arg("CellBorderColor"), "CellBorderColor"},
        {"key missing", [&] { WriteIni(QString(iniLocal).remove(QStringLiteral("CellBKColor8=225,235,255\r\n"))); },
         missingKey.arg("CellBKColor8"), "CellBKColor8"},
        {"two numbers", [&] { WriteIni(QString(iniLocal).replace(QStringLiteral("FgColor=0,0,128"), QStringLiteral("FgColor=12,34"))); },
         malformed.arg("FgColor", "12,34"), "FgColor"},
        {"not a number", [&] { WriteIni(QString(iniLocal).replace(QStringLiteral("FgColor=0,0,128"), QStringLiteral("FgColor=1,x,3"))); },
         malformed.arg("FgColor", "1,x,3"), "FgColor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(file).removeRecursively();
        QFile::remove(file);
        QFile::remove(ErrLogFile());
        messages.Clear();
        c.make();
        EXPECT_FALSE(Start());
        ASSERT_EQ(messages.boxes.size(), 1u);
        EXPECT_EQ(messages.Last().text, c.text);
        EXPECT_EQ(messages.Last().style, kMsgCritical);
        EXPECT_EQ(messages.Last().title, "提示");
        EXPECT_TRUE(ErrorLogText().contains("[InitSystem]:")) << ErrorLogText().toStdString();
        EXPECT_TRUE(ErrorLogText().contains(QLatin1String(c.logged)));
        EXPECT_FALSE(DBTable::Connection().isOpen());
        ReleaseSingleInstance();
    }
}

TEST_F(StartupTest, UnreadableSettingsFileAndTheLogSwitch)
{
    WriteIni(iniLocal);
    const QString file = PathIn(QStringLiteral("main.ini"));
    QFile::setPermissions(file, QFileDevice::WriteOwner);
    {
        WithoutFileOverride asUser;
        EXPECT_FALSE(Start());
    }
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.Last().text, "无法读取设置文件“" + file + "”：没有读取权限。系统不能启动。");

    // A file that switches the log off is obeyed although its colours fail.
    ReleaseSingleInstance();
    QFile::remove(ErrLogFile());
    WriteIni(QString(iniLocal).remove(QStringLiteral("FgColor=0,0,128\r\n")) + QStringLiteral("[debug]\r\nErrLogFlag=false\r\n"));
    EXPECT_FALSE(Start());
    EXPECT_EQ(messages.boxes.size(), 2u);
    EXPECT_FALSE(QFileInfo::exists(ErrLogFile()));
}

TEST_F(StartupTest, FailedStartUpEndsTheProgramWithAFailureCode)
{
    QString ini = iniLocal;
    ini.remove(QStringLiteral("CellBKColor8=225,235,255\r\n"));
    WriteIni(ini);
    StartupWindow w;
    bool handedOver = false;
    w.SetHandOver([&] { handedOver = true; });
    w.show();
    // Only the watchdog would end a run that the failed start-up left going. It counts turns of
    // the event loop, not time: the start-up's two turns come first however slow the machine. Its
    // turns still waiting when the test ends go with their context, not to a later event loop.
    QObject turnsOf;
    std::function<void(int)> watchdog = [&watchdog, &turnsOf](int turns) {
        if (turns == 0) QCoreApplication::exit(99);
        else QTimer::singleShot(0, &turnsOf, [&watchdog, turns] { watchdog(turns - 1); });
    };
    watchdog(100);
    EXPECT_EQ(QCoreApplication::exec(), kStartupFailed);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(handedOver);
    EXPECT_EQ(messages.boxes.size(), 1u);
}

TEST_F(StartupTest, ConnectionFailureMessageDependsOnDBTypeAndNamesTheFile)
{
    WriteIni(StandardIni(QString()));
    EXPECT_FALSE(Start());
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.Last().text, "首次登录请先系统配置!\r\n\r\n数据库文件“" + PathIn(QStringLiteral("db/.db")) + "”不存在。");
    EXPECT_EQ(messages.Last().style, kMsgCritical);
    EXPECT_EQ(messages.Last().title, "提示");
    EXPECT_TRUE(ErrorLogText().contains("[OpenDB]:"));

    // A server's refusal has no file to name: its reason is in the log.
    messages.Clear();
    WriteIni(StandardIni(QStringLiteral("DBType=sqlserver\r\nservername=127.0.0.1\r\nConnectionTimeout=1")));
    EXPECT_FALSE(Start());
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.Last().text, "登录失败，请检查系统配置，确认数据库存在或网络畅通！");
    EXPECT_EQ(gDBType, 1);

    // A refusal of the line's TLS begins with its cause; the settings to check come after it.
    messages.Clear();
    WriteIni(StandardIni(QStringLiteral("DBType=postgresql\r\nservername=127.0.0.1\r\nConnectionTimeout=1\r\n"
                                        "SSLMode=verify-full\r\nSSLRootCert=nosuch.crt")));
    EXPECT_FALSE(Start());
    ASSERT_EQ(messages.boxes.size(), 1u);
    const QString tls = messages.Last().text;
    EXPECT_TRUE(tls.startsWith(QStringLiteral("无法连接服务器“127.0.0.1”上的数据库")) && tls.contains(QStringLiteral("nosuch.crt")) &&
                tls.endsWith(QStringLiteral("\r\n\r\n登录失败，请检查系统配置，确认数据库存在或网络畅通！")))
        << tls.toStdString();
}

TEST_F(StartupTest, FileThatIsNotADatabaseIsNamedOnceWithoutItsStatements)
{
    WriteIni(iniLocal);
    QFile script(QStringLiteral(QUORVEL_SOURCE_DIR "/programdir/Script/Rpt/CreateTableLocalQV.sql"));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    CopyScript(QString::fromUtf8(script.readAll()));
    const QString db = PathIn(QStringLiteral("db/Quorvel.db"));
    WriteFile(QStringLiteral("db/Quorvel.db"), QByteArray("a spreadsheet saved under the database's name\n").repeated(40));
    EXPECT_FALSE(Start());
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.Last().text,
              "登录失败，请检查系统配置，确认数据库存在或网络畅通！\r\n\r\n文件“" + db + "”不是数据库，可能已损坏，或是别的文件。");
    EXPECT_TRUE(ErrorLogText().contains("[OpenDB]:26-file is not a database")) << ErrorLogText().toStdString();
    EXPECT_FALSE(DBTable::Connection().isOpen());
}

// A database left damaged (a crash whose journal was lost) still opens and answers on its sound
// pages: it is found at start and refused, naming the file and what to do, and nothing is read
// from it or written to it.
TEST_F(StartupTest, DatabaseWithDamagedPagesIsNamedAtStart)
{
    WriteIni(iniLocal);
    CreateDatabase(QStringLiteral("Quorvel"),
                   {QStringLiteral("CREATE TABLE SPARE (A INTEGER)"), QStringLiteral("INSERT INTO SPARE VALUES (1)")});
    const int page = Rows(QStringLiteral("PRAGMA page_size")).value(0).toInt();
    const int root = Rows(QStringLiteral("select rootpage from sqlite_master where name='SPARE'")).value(0).toInt();
    ASSERT_GT(root, 1);
    gDBTable.CloseDB();
    const QString db = PathIn(QStringLiteral("db/Quorvel.db"));
    {
        QFile f(db);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(qint64(root - 1) * page));
        ASSERT_EQ(f.write(QByteArray(64, '\xEE')), 64);  // no page type, no cell count
    }
    EXPECT_FALSE(Start());
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.Last().text,
              "数据库文件“" + db + "”已损坏，不能再使用。请退出程序，用这个文件的备份替换它后再启动。");
    EXPECT_EQ(messages.Last().style, kMsgCritical);
    EXPECT_EQ(gDBTable.OpenCause(), DbCause::Corrupt);
    EXPECT_TRUE(ErrorLogText().contains("[OpenDB]:-2147467259-数据库文件检查未通过：")) << ErrorLogText().toStdString();
    EXPECT_FALSE(DBTable::Connection().isOpen());
}

// A database that is there but whose full path is longer than the local database can open is
// named with the lengths; the settings are not blamed.
TEST_F(StartupTest, DatabaseBeyondThePathLimitIsNamedNotTheSettings)
{
    WriteIni(iniLocal);
    CreateDatabase();
    gDBTable.CloseDB();
    QString home = Home();  // a program folder of 532 bytes
    while (QFile::encodeName(home).size() < 532 - 101) home += QLatin1Char('/') + QString(100, QLatin1Char('p'));
    home += QLatin1Char('/') + QString(532 - QFile::encodeName(home).size() - 1, QLatin1Char('q'));
    ASSERT_EQ(QFile::encodeName(home).size(), 532);
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/db")));
    ASSERT_TRUE(QFile::copy(PathIn(QStringLiteral("main.ini")), home + QStringLiteral("/main.ini")));
    ASSERT_TRUE(QFile::copy(PathIn(QStringLiteral("db/Quorvel.db")), home + QStringLiteral("/db/Quorvel.db")));
    qputenv("QUORVEL_HOME", QFile::encodeName(home));
    EXPECT_FALSE(Start());
    ASSERT_EQ(messages.boxes.size(), 1u);
    const QString db = QFileInfo(home + QStringLiteral("/db/Quorvel.db")).canonicalFilePath();
    EXPECT_EQ(messages.Last().text,
              QStringLiteral("数据库文件的路径“%1”太长（%2字节，最多504字节），请把程序文件夹移到路径较短的位置。")
                  .arg(db)
                  .arg(QFile::encodeName(db).size()));
}

TEST_F(StartupTest, ReadOnlyEmptyDatabaseIsNamedInsteadOfAStatement)
{
    WriteIni(iniLocal);
    QFile script(QStringLiteral(QUORVEL_SOURCE_DIR "/programdir/Script/Rpt/CreateTableLocalQV.sql"));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    CopyScript(QString::fromUtf8(script.readAll()));
    CreateDatabase();
    gDBTable.CloseDB();
    const QString db = PathIn(QStringLiteral("db/Quorvel.db"));
    QFile::setPermissions(db, QFileDevice::ReadOwner);
    {
        WithoutFileOverride asUser;
        EXPECT_FALSE(Start());
        gDBTable.CloseDB();
    }
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.Last().text,
              "创建数据表失败，系统不能启动。\r\n\r\n数据库文件“" + db + "”不能写入：只读，没有写入权限。修改没有保存。");
    EXPECT_TRUE(ErrorLogText().contains("[createTable]:8-attempt to write a readonly database"));
}

TEST_F(StartupTest, FreshFolderWithEmptyDatabaseGetsEveryTable)
{
    ASSERT_NO_FATAL_FAILURE(ShippedLocalFolder());

    EXPECT_TRUE(Start());
    EXPECT_TRUE(messages.boxes.empty());
    for (const char* table : {"TBLUNIT", "TMPTBLUNIT", "TBLASDE", "TMPTBLASDE", "TBLDETAIL", "TMPTBLDETAIL",
                              "CodeInfoTable", "CodeTable", "GlobalSysConfig"})
        EXPECT_TRUE(ChkTable(QString::fromLatin1(table))) << table;
    EXPECT_EQ(gDBName, "Quorvel");
    EXPECT_EQ(gCellBKColor2, 255 + 256 * 255 + 65536 * 225);
    EXPECT_EQ(gCellFixedColor, 212 + 256 * 208 + 65536 * 200);

    // A second start finds the tables and runs no script.
    ReleaseSingleInstance();
    gDBTable.CloseDB();
    QFile::remove(PathIn(QStringLiteral("Script/Rpt/CreateTableLocalQV.sql")));
    EXPECT_TRUE(Start());
    EXPECT_TRUE(messages.boxes.empty());
}

// A newer program's upgrade script for its own database runs at the first start after it and is
// told once; a statement it refuses stops the start naming the cause, and the next start goes on
// from there, the statements already taken not run again.
TEST_F(StartupTest, TheShippedUpgradeScriptRunsOnceOnTheOwnDatabase)
{
    ASSERT_NO_FATAL_FAILURE(ShippedLocalFolder());
    const auto start = [&] {
        ReleaseSingleInstance();
        gDBTable.CloseDB();
        messages.Clear();
        return Start();
    };
    WriteFile(QStringLiteral("Script/Rpt/UpgradeSql.sql"),
              "CREATE TABLE UPGRADED(N INT);\r\nINSERT INTO UPGRADED VALUES (1);\r\nINSERT INTO LATER VALUES (2);\r\n");
    EXPECT_FALSE(start());
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_TRUE(messages.Last().text.startsWith(QStringLiteral("数据库升级失败：")) && messages.Last().text.contains("LATER"))
        << messages.Last().text.toStdString();

    // What the refused statement lacked is mended; the next start goes on from it.
    ASSERT_TRUE(gDBTable.OpenDB());
    ASSERT_TRUE(gDBTable.ExecUpdate(QStringLiteral("CREATE TABLE LATER(N INT)")));
    ASSERT_TRUE(start()) << messages.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("数据库已升级到%1版。").arg(ProgramVersion())});
    EXPECT_EQ(Rows(QStringLiteral("select N from UPGRADED union all select N from LATER")), QStringList({"1", "2"}));
    ASSERT_TRUE(start());
    EXPECT_TRUE(messages.boxes.empty()) << messages.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Rows(QStringLiteral("select N from UPGRADED union all select N from LATER")), QStringList({"1", "2"}));
}

// A database made before the table script gained a table or an index gets them at the next start,
// without a word, the table's rows kept where it has one.
TEST_F(StartupTest, AnOlderDatabaseGainsTheScriptsTablesAndIndexesSilently)
{
    ASSERT_NO_FATAL_FAILURE(ShippedLocalFolder());
    ASSERT_TRUE(Start());
    const QString indexes = QStringLiteral("select name from sqlite_master where type='index' and name like 'IX_%' order by name");
    const QStringList made = Rows(indexes);
    ASSERT_TRUE(made.contains(QStringLiteral("IX_TBLUNIT_GRADE")));

    ASSERT_TRUE(gDBTable.ExecUpdate(QStringLiteral("DROP INDEX IX_TBLUNIT_GRADE")));
    ASSERT_TRUE(gDBTable.ExecUpdate(QStringLiteral("DROP TABLE TBLCOLLECT")));
    ASSERT_TRUE(gDBTable.ExecUpdate(QStringLiteral("INSERT INTO TMPTBLUNIT (UNITID) VALUES ('kept')")));
    ReleaseSingleInstance();
    gDBTable.CloseDB();
    messages.Clear();
    ASSERT_TRUE(Start());
    EXPECT_TRUE(messages.boxes.empty()) << messages.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Rows(indexes), made);
    EXPECT_EQ(Rows(QStringLiteral("SELECT count(*) FROM TBLCOLLECT")), QStringList{"0"});
    EXPECT_EQ(Rows(QStringLiteral("SELECT UNITID FROM TMPTBLUNIT")), QStringList{"kept"});
    EXPECT_FALSE(ErrorLogText().contains(QStringLiteral("[AddMissingIndexes]:")));
    EXPECT_FALSE(ErrorLogText().contains(QStringLiteral("[AddMissingTables]:")));
}

TEST_F(StartupTest, RefusedScriptEndsStartUpNamingTheStatement)
{
    WriteIni(iniLocal);
    CreateDatabase();
    gDBTable.CloseDB();
    CopyScript(QStringLiteral("CREATE TABLE OTHER(A INT);\r\nCREATE TABLE\r\nTBLUNIT(UNITID VARCHAR(20)) NONSENSE;\r\n"));
    EXPECT_FALSE(Start());
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_TRUE(messages.Last().text.contains("CREATE TABLE\nTBLUNIT(UNITID VARCHAR(20)) NONSENSE")) << messages.Last().text.toStdString();
    EXPECT_TRUE(ChkTable(QStringLiteral("other")));
    EXPECT_TRUE(ErrorLogText().contains("[createTable]:"));
}

TEST_F(StartupTest, MissingScriptIsReported)
{
    WriteIni(iniLocal);
    CreateDatabase();
    gDBTable.CloseDB();
    EXPECT_FALSE(Start());
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.Last().text, "建库脚本不存在，请重新安装或升级");
    EXPECT_EQ(messages.Last().title, "错误提示");

    // One that is there but cannot be read is named with the cause.
    ReleaseSingleInstance();
    messages.Clear();
    CopyScript(QStringLiteral("CREATE TABLE TBLUNIT(UNITID VARCHAR(20));\r\n"));
    const QString script = PathIn(QStringLiteral("Script/Rpt/CreateTableLocalQV.sql"));
    QFile::setPermissions(script, QFileDevice::WriteOwner);
    {
        WithoutFileOverride asUser;
        EXPECT_FALSE(Start());
    }
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.Last().text, "无法读取建库脚本“" + script + "”：没有读取权限。");
    EXPECT_EQ(messages.Last().style, kMsgExclamation);
}

class OldUnitTest : public ProgramFolderTest {};

TEST_F(OldUnitTest, ReadsTheInventoryUnit)
{
    CreateDatabase(QStringLiteral("Quorvel"),
                   {QStringLiteral("CREATE TABLE Unit (UnitID VARCHAR(20), UnitName VARCHAR(100), UnitType INT)"),
                    QStringLiteral("INSERT INTO Unit VALUES ('001', '省财政厅', 1)"),
                    QStringLiteral("INSERT INTO Unit VALUES ('002''x', '引号', 0)")});
    QString name = QStringLiteral("kept");
    short type = 9;
    EXPECT_FALSE(getOldUnit(QStringLiteral("404"), name, type));
    EXPECT_EQ(name, "kept");
    EXPECT_EQ(type, 9);
    EXPECT_TRUE(getOldUnit(QStringLiteral("001"), name, type));
    EXPECT_EQ(name, "省财政厅");
    EXPECT_EQ(type, 1);
    EXPECT_TRUE(getOldUnit(QStringLiteral("002'x"), name, type));
    EXPECT_EQ(name, "引号");
    EXPECT_TRUE(messages.boxes.empty());

    gDBTable.ExecUpdate(QStringLiteral("DROP TABLE Unit"));
    EXPECT_FALSE(getOldUnit(QStringLiteral("001"), name, type));
    ASSERT_EQ(messages.boxes.size(), 2u);
    EXPECT_TRUE(messages.boxes[0].text.startsWith("[ExecQuery]:"));
    EXPECT_EQ(messages.boxes[1].text, "执行脚本getOldUnit遇到问题，请联系技术支持");
    EXPECT_EQ(messages.boxes[1].style, kMsgExclamation);
}

}  // namespace
