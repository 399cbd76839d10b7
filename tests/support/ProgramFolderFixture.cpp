/*
 * Gives each test a program folder of its own in a temporary directory, with a fixed clock and
 * freshly reset globals, and takes it all down again afterwards. A test writes its settings and
 * files into that folder, then makes a database of the kind it wants. The Use functions only point
 * the globals at a database, apart from the PostgreSQL one, which also creates it; CreateDatabase
 * fills it through a separate connection and then opens it through gDBTable. Exec and Rows work on
 * that open connection, and TearDown closes it before anything beneath it is removed.
 */
#include "ProgramFolderFixture.h"

#include "PgTestServer.h"
#include "ProgramGlobals.h"
#include "appcore/Globals.h"
#include "appcore/Messages.h"
#include "appcore/Settings.h"
#include "db/DBTable.h"
#include "db/ServerMove.h"
#include "framework/FrameworkGlobals.h"
#include "platform/AnsiText.h"
#include "platform/TempFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

// The names become part of the test names, where googletest takes only letters, digits and
// underscores. Every value other than 0, 1 and 2 is named PostgreSql.
std::string DatabaseKindName(const ::testing::TestParamInfo<int>& info)
{
    switch (info.param) {
    case 0: return "Local";
    case 1: return "SqlServerOdbc";
    case 2: return "OracleOdbc";
    default: return "PostgreSql";
    }
}

// Both driver names lead to the SQLite ODBC driver, so the program's ODBC paths run without a
// server. The static folder lives until the process ends, because the driver manager finds
// odbcinst.ini there through ODBCSYSINI.
void RegisterOdbcTestDriver()
{
    static QTemporaryDir config;
    // Written once per process; a failure is remembered too, and the check below then fails in
    // each test that calls this.
    static const bool registered = [] {
        QFile ini(config.path() + QStringLiteral("/odbcinst.ini"));
        if (!ini.open(QIODevice::WriteOnly)) return false;
        for (const char* name : {"FreeTDS", "Oracle"})
            ini.write(QByteArray("[") + name + "]\nDescription=SQLite in place of the server\nDriver=libsqlite3odbc.so\n\n");
        ini.close();
        qputenv("ODBCSYSINI", QFile::encodeName(config.path()));
        return true;
    }();
    ASSERT_TRUE(registered) << config.path().toStdString();
}

void ProgramFolderTest::SetUp()
{
    clock.emplace(QDateTime(kTestDay, QTime(9, 30, 15)));
    dir_ = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(dir_->isValid());
    qputenv("QUORVEL_HOME", dir_->path().toLocal8Bit());
    ResetGlobals();
    ResetFrameworkGlobals();
    // The values InitParam assigns first, so that boxes shown by a test carry titles.
    gMsgStyleInfo = 64;
    gMsgStyleYesNo = 36;
    gMsgStyleYesNoCancel = 35;
    gMsgStyleError = 16;
    gMsgTitle = QStringLiteral("操作提示");
    gErrTitle = QStringLiteral("错误提示");
    gErrLogFlag = true;
    // Only the name is set; the file exists once a test calls WriteIni.
    gIniFile = PathIn(QStringLiteral("main.ini"));
}

void ProgramFolderTest::TearDown()
{
    // Closed first, so that the program holds no database open while the databases and the folder
    // are removed.
    gDBTable.CloseDB();
    for (const QString& name : pgDatabases_) {
        // Dropped from the administrator's connection, as PostgreSQL does not drop the database a
        // session is connected to. FORCE ends sessions that a test left open.
        QSqlQuery drop(TestPgAdmin());
        EXPECT_TRUE(drop.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + name + QStringLiteral(" WITH (FORCE)")))
            << drop.lastError().text().toStdString();
    }
    pgDatabases_.clear();
    // Only UseOdbcDatabase fills workingDir_. The process leaves the test's folder here, before
    // dir_.reset() deletes it.
    if (!workingDir_.isEmpty()) QDir::setCurrent(workingDir_);
    ResetGlobals();
    ResetFrameworkGlobals();
    ReleaseScratchFolder();
    clock.reset();
    dir_.reset();
    qunsetenv("QUORVEL_HOME");
}

// Writes the main.ini that SetUp put in gIniFile, replacing an earlier one.
void ProgramFolderTest::WriteIni(const QString& text, bool gbk)
{
    WriteFile(QStringLiteral("main.ini"), gbk ? ToAnsi(text) : text.toUtf8());
}

// Makes the folders on the way and replaces a file already there.
void ProgramFolderTest::WriteFile(const QString& relative, const QByteArray& bytes)
{
    const QString path = PathIn(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

void ProgramFolderTest::CopyShipped(const QString& relative)
{
    QDir().mkpath(QFileInfo(PathIn(relative)).absolutePath());
    // QFile::copy does not overwrite, so a file already at that place fails the test.
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_SOURCE_DIR "/programdir/") + relative, PathIn(relative))) << relative.toStdString();
}

// A file that cannot be opened gives the same empty result as an empty one.
QByteArray ProgramFolderTest::ReadFile(const QString& relative) const
{
    QFile f(PathIn(relative));
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

QString ProgramFolderTest::ErrorLogText() const
{
    QFile f(ErrLogFile());
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return FromAnsi(f.readAll());
}

// Opens and creates nothing; CreateDatabase calls it once the file is filled.
void ProgramFolderTest::UseLocalDatabase(const QString& name)
{
    gDBType = 0;
    gDBName = name;
}

// Returns the path of the SQLite file that the driver will open for this kind, so that the caller
// can fill it beforehand.
QString ProgramFolderTest::UseOdbcDatabase(int kind, const QString& name)
{
    RegisterOdbcTestDriver();
    QDir().mkpath(PathIn(QStringLiteral("db")));
    gDBType = kind;
    if (kind == 1) {
        // The SQLite driver reads the file from DATABASE, where SQL Server takes the database name.
        gDBName = PathIn(QStringLiteral("db/") + name + QStringLiteral(".db"));
        return gDBName;
    }
    // The driver reads no DBQ: given no DATABASE it opens the file named by the whole connection
    // text in the working directory, so the test runs in its own folder.
    gDBName = name;
    // Kept only the first time: a second call in the same test would otherwise take the test's
    // folder for the original one.
    if (workingDir_.isEmpty()) workingDir_ = QDir::currentPath();
    QDir::setCurrent(Home());
    // The file name is the connection text itself, so it is asked for after gDBType and gDBName
    // are set. A later change to a setting that enters the text would lead to another file.
    return PathIn(DBTable::OdbcConnectionString());
}

// Creates a database and points the globals at it, without opening it. An empty result means the
// test was already skipped or failed, and the caller must return at once.
QString ProgramFolderTest::UsePgDatabase()
{
    QString missing;
    const QString socket = TestPgSocket(&missing);
    if (socket.isEmpty()) {
        // A server that did not start is a failure of every test that needs it, and ends the test.
        if (!missing.isEmpty()) [&] { GTEST_SKIP() << missing.toStdString(); }();
        else [] { FAIL() << "the test PostgreSQL server is not running (its start failed above)"; }();
        return QString();
    }
    // Counts through the whole process, so successive tests get quorvel_1, quorvel_2 and so on
    // unless pgName is set.
    static int made = 0;
    const QString name = pgName.isEmpty() ? QStringLiteral("quorvel_") + QString::number(++made) : pgName;
    // The login must exist before CREATE DATABASE can name it as owner.
    if (!pgOwner.isEmpty()) EnsurePgLogin(pgOwner);
    QSqlQuery create(TestPgAdmin());
    // The name stands unquoted, so PostgreSQL folds it to lower case, while gDBName keeps it as
    // written: pgName should be in lower case.
    if (!create.exec(QStringLiteral("CREATE DATABASE ") + name +
                     (pgOwner.isEmpty() ? QString() : QStringLiteral(" OWNER ") + pgOwner))) {
        [&] { FAIL() << create.lastError().text().toStdString(); }();
        return QString();
    }
    // Noted only once created, for TearDown to drop.
    pgDatabases_ << name;
    gDBType = kDBTypePostgreSql;
    gServerName = socket;
    gDBName = name;
    gDBUser = pgOwner.isEmpty() ? kTestPgUser : pgOwner;
    gDBPwd.clear();
    return name;
}

// For PostgreSQL the name is not used, as UsePgDatabase chooses it. For the other kinds the
// statements run on a SQLite file, which the program then opens directly or through ODBC.
void ProgramFolderTest::CreateDatabase(const QString& name, const QStringList& statements, int kind)
{
    if (kind == kDBTypePostgreSql) {
        if (UsePgDatabase().isEmpty()) return;
        {
            // Connected as gDBUser, so that the tables belong to the login the program will use.
            QSqlDatabase db = TestPgConnection(QStringLiteral("fixture"), gDBUser);
            ASSERT_TRUE(db.isOpen());
            QSqlQuery q(db);
            for (const QString& s : statements)
                ASSERT_TRUE(q.exec(ForPostgreSql(s))) << s.toStdString() << ": " << q.lastError().text().toStdString();
            q.finish();
            db.close();
        }
        // The block above has ended, so no query or handle still uses the connection that is
        // removed here.
        QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
        ASSERT_TRUE(gDBTable.OpenDB()) << gErrMsg.toStdString();
        return;
    }
    QDir().mkpath(PathIn(QStringLiteral("db")));
    const QString file = kind == 0 ? PathIn(QStringLiteral("db/") + name + QStringLiteral(".db")) : UseOdbcDatabase(kind, name);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        QSqlQuery q(db);
        for (const QString& s : statements) ASSERT_TRUE(q.exec(s)) << s.toStdString() << ": " << q.lastError().text().toStdString();
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    // The ODBC kinds had their globals set by UseOdbcDatabase above.
    if (kind == 0) UseLocalDatabase(name);
    ASSERT_TRUE(gDBTable.OpenDB()) << gErrMsg.toStdString();
}

void ProgramFolderTest::Exec(const QString& sql)
{
    ASSERT_TRUE(gDBTable.ExecUpdate(sql)) << sql.toStdString() << ": " << gDBTable.LastUpdateError().toStdString();
}

// Each row is one string, its columns joined by a bar: 1, null and abc give 1|<null>|abc. A failed
// query gives the single entry <query failed>, which tells it from a query without rows, whose
// list is empty.
QStringList ProgramFolderTest::Rows(const QString& sql)
{
    RecordsetPtr rs;
    QStringList rows;
    if (!gDBTable.ExecQuery(sql, rs)) return {QStringLiteral("<query failed>")};
    for (; !rs->Eof(); rs->MoveNext()) {
        QStringList cols;
        for (int i = 0; i < rs->FieldCount(); ++i)
            cols << (rs->Fields(i).IsNull() ? QStringLiteral("<null>") : rs->Fields(i).Text());
        rows << cols.join(QLatin1Char('|'));
    }
    return rows;
}

// Only builds the text; WriteIni stores it. dbSection holds the lines below [db], parted by CRLF
// but without one at the end, as it is added here.
QString StandardIni(const QString& dbSection)
{
    return QStringLiteral("[db]\r\n") + dbSection +
           QStringLiteral("\r\n[WindowInfo]\r\n"
                          "CellBorderColor=192,192,192\r\nCellErrBorderColor=255,0,0\r\nCellForeColor=0,0,0\r\n"
                          "CellReadOnlyColor=236,233,216\r\nCellWndBkColor=255,255,255\r\nCellFixedColor=212,208,200\r\n"
                          "CellGridLineColor=192,192,192\r\nFgColor=0,0,128\r\nCellCollectFontColor=0,0,255\r\n"
                          "CellDefaultFontColor=0,0,0\r\nCellBKColor1=255,255,255\r\nCellBKColor2=255,255,225\r\n"
                          "CellBKColor4=225,255,225\r\nCellBKColor8=225,235,255\r\n");
}
