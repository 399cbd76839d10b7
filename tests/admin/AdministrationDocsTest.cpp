#include "../windows/DemoRoadFixture.h"
#include "PgTestServer.h"
#include "ServerRightsSupport.h"
#include "TestCertificates.h"
#include "WaitFor.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <atomic>
#include <libpq-fe.h>
#include <sys/resource.h>
#include <thread>

// The province's server as docs/administration.md has an administrator set it up, run from the
// page itself: each block the page marks with "<!-- admin-block: NAME -->" is taken as printed.
// The test stands in only for what a test machine must: the machines' names and addresses (the
// server and the pooler are 127.0.0.1, their certificates issued to it), the ports and the folders
// (kStandIns), and a clean-up bound of a second. Each printed text it replaces must be in its
// block, so a changed page is run as changed or fails here.

namespace {

const QString kDocsDatabase = QStringLiteral("quorvel");
const QString kLookUpRole = QStringLiteral("pgbouncer_auth");

QString Page()
{
    QFile f(QStringLiteral(QUORVEL_SOURCE_DIR "/docs/administration.md"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The fenced lines after the block's marker, without the marker's indentation; empty when the
// page has no such block.
QString DocBlock(const QString& name)
{
    const QStringList lines = Page().split(QLatin1Char('\n'));
    const QString marker = QStringLiteral("<!-- admin-block: %1 -->").arg(name);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed() != marker) continue;
        const qsizetype indent = lines[i].indexOf(QLatin1Char('<'));
        if (i + 1 >= lines.size() || lines[i + 1].trimmed() != QLatin1String("```")) return QString();
        QStringList block;
        for (qsizetype j = i + 2; j < lines.size() && lines[j].trimmed() != QLatin1String("```"); ++j)
            block << lines[j].mid(indent);
        return block.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    return QString();
}

using StandIns = QList<std::pair<QString, QString>>;

// The block with the test's stand-ins; the test fails when the page lacks the block or a text to
// stand in for.
QString AsTested(const QString& name, const StandIns& standIns = {})
{
    QString block = DocBlock(name);
    EXPECT_FALSE(block.isEmpty()) << "docs/administration.md has no block " << name.toStdString();
    for (const auto& [printed, tested] : standIns) {
        EXPECT_TRUE(block.contains(printed)) << name.toStdString() << " no longer holds " << printed.toStdString();
        block.replace(printed, tested);
    }
    return block;
}

// A systemd limit of a block ("LimitAS=1G"), in its units (K, M, G of 1024).
qint64 SystemdLimit(const QString& block, const QString& key)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^\\[Service\\][\\s\\S]*^%1=(\\d+)([KMG]?)$").arg(key),
                           QRegularExpression::MultilineOption)
            .match(block);
    EXPECT_TRUE(m.hasMatch()) << "no " << key.toStdString() << " in the [Service] block:\n" << block.toStdString();
    const qint64 unit = QStringLiteral(" KMG").indexOf(m.captured(2).isEmpty() ? QStringLiteral(" ") : m.captured(2));
    return m.captured(1).toLongLong() << (10 * unit);
}

// The clerks' passwords, given as the owner gives them when he makes a clerk.
QString PasswordOf(const QString& clerk) { return QStringLiteral("pw-") + clerk; }

// The process's own limit of open files, raised to what the system allows it.
rlim_t RaiseOpenFiles()
{
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    return files.rlim_cur;
}

// The test server's socket folder, and its port (which names its socket).
QString SocketFolder() { return TestPgSocket(nullptr).section(QLatin1Char(':'), 0, 0); }
QString SocketPort() { return TestPgSocket(nullptr).section(QLatin1Char(':'), 1); }

// The server and the pooler of the page, for the whole process.
struct DocsMachines {
    QTemporaryDir folder;
    TestCertificates certificates;
    int serverPort = 0;
    QString pooler;  // the pooler's servername over TCP ("127.0.0.1:<port>"), once started
    QString poolerLog;
};
DocsMachines* gMachines = nullptr;

}  // namespace

// The demo on the database quorvel of a server set up as the page says, shared by two counties'
// clerks (north's role has 1101, south's 1201), each with a password; the pooler as the page
// configures it in front of it.
class AdministrationDocsTest : public OnSharedServer<DemoRoadTest> {
protected:
    static void SetUpTestSuite()
    {
        gMachines = new DocsMachines;
        QString why;
        ASSERT_TRUE(MakeTestCertificates(gMachines->folder.path(), QStringLiteral("docs-"), "DNS:localhost,IP:127.0.0.1",
                                         gMachines->certificates, &why))
            << why.toStdString();
        gMachines->serverPort = FreeTcpPort();
        PgServerOptions server;
        server.tcpPort = gMachines->serverPort;
        server.certificate = gMachines->certificates.server;
        server.key = gMachines->certificates.serverKey;
        server.settings = AsTested(QStringLiteral("server-settings"));
        server.hbaRules = AsTested(QStringLiteral("server-hba"), {{QStringLiteral("10.0.0.2/32"), QStringLiteral("127.0.0.1/32")}});
        server.addressSpace = SystemdLimit(AsTested(QStringLiteral("server-memory")), QStringLiteral("LimitAS"));
        SetTestPgServerOptions(server);
    }
    static void TearDownTestSuite()
    {
        delete gMachines;
        gMachines = nullptr;
    }

    void SetUp() override
    {
        if (PgPoolerProgram().isEmpty())
            GTEST_SKIP() << "no pooler (pgbouncer) on this machine; scripts/install-deps.sh installs it";
        pgName = kDocsDatabase;
        OnSharedServer<DemoRoadTest>::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(PgExec(kTestPgUser, AsTested(QStringLiteral("superuser-setup"))), QString());
        for (const QString& clerk : {kClerkNorth, kClerkSouth})
            ASSERT_EQ(PgExec(kTestPgUser, QStringLiteral("alter role %1 password '%2'").arg(clerk, PasswordOf(clerk))),
                      QString());
        if (gMachines->pooler.isEmpty()) StartPooler();
    }
    void TearDown() override
    {
        OnSharedServer<DemoRoadTest>::TearDown();
        // The database went with the test; the look-up login, the server's own, goes too, so that
        // the next test's set-up makes it as the page does.
        QSqlQuery drop(TestPgAdmin());
        EXPECT_TRUE(drop.exec(QStringLiteral("DROP ROLE IF EXISTS ") + kLookUpRole)) << drop.lastError().text().toStdString();
    }

    static void StartPooler()
    {
        PgPoolerOptions options;
        options.ini = AsTested(QStringLiteral("pooler-ini"),
                               {{QStringLiteral("host=db.example port=5432"),
                                 QStringLiteral("host=127.0.0.1 port=%1").arg(gMachines->serverPort)},
                                {QStringLiteral("listen_addr = *"), QStringLiteral("listen_addr = 127.0.0.1")},
                                {QStringLiteral("listen_port = 6432"), QStringLiteral("listen_port = @PORT@")},
                                {QStringLiteral("/etc/pgbouncer/"), QStringLiteral("@FOLDER@/")}});
        const auto read = [](const QString& file) {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        options.files = {{QStringLiteral("userlist.txt"), AsTested(QStringLiteral("pooler-auth-file")).toUtf8()},
                         {QStringLiteral("pool.example.crt"), read(gMachines->certificates.server)},
                         {QStringLiteral("pool.example.key"), read(gMachines->certificates.serverKey)},
                         {QStringLiteral("root.crt"), read(gMachines->certificates.root)}};
        // A machine that lets this process hold fewer files than the page's service gives the
        // pooler gives it what it has.
        options.openFiles = int(std::min<qint64>(
            SystemdLimit(AsTested(QStringLiteral("pooler-open-files")), QStringLiteral("LimitNOFILE")), qint64(RaiseOpenFiles())));
        QString failure;
        const QString pooler = StartPgPooler(SocketFolder(), options, &failure);
        ASSERT_FALSE(pooler.isEmpty()) << failure.toStdString();
        gMachines->poolerLog = pooler.section(QLatin1Char(':'), 0, 0) + QStringLiteral("/pooler.log");
        gMachines->pooler = QStringLiteral("127.0.0.1:") + pooler.section(QLatin1Char(':'), 1);
    }

    // The libpq connection text of a clerk's client of the pooler, over TLS.
    static QByteArray PoolerClient(const QString& clerk)
    {
        return QStringLiteral("host=127.0.0.1 port=%1 dbname=%2 user=%3 password=%4 sslmode=verify-full sslrootcert=%5 "
                              "connect_timeout=30")
            .arg(gMachines->pooler.section(QLatin1Char(':'), 1), kDocsDatabase, clerk, PasswordOf(clerk),
                 gMachines->certificates.root)
            .toUtf8();
    }

    // The clerk's program connected through the pooler as his main.ini gives it.
    void ConnectProgramThroughPooler(const QString& clerk)
    {
        gDBTable.CloseDB();
        gServerName = gMachines->pooler;
        gDBUser = clerk;
        gDBPwd = PasswordOf(clerk);
        gSSLMode = QStringLiteral("verify-full");
        gSSLRootCert = gMachines->certificates.root;
        ASSERT_TRUE(gDBTable.OpenDB()) << gDBTable.OpenProblem().toStdString() << "\n" << PoolerLog().toStdString();
    }

    // Line 1 of the unit's administrative detail sheet renamed in 数据录入 and saved; what the clerk
    // is told, and the name the server then holds.
    QStringList SaveDetail(const QString& unit, const QString& name)
    {
        OpenDataEntry(unit);
        EXPECT_EQ(entry->ChangeTab(1), 1);
        sheet.SetCellString(SBFloatSheet::kNameCol, SBFloatSheet::RowOfLine(1), 0, name);
        messages.Clear();
        entry->Save();
        entry.reset();
        return messages.Texts() << PgRows(kPgOwner, QStringLiteral("select pjname from tbldetail where unitid = '%1' "
                                                                   "and rpttype = 0 and pjid = 1")
                                                        .arg(unit));
    }

    static QString PoolerLog()
    {
        QFile f(gMachines->poolerLog);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll().right(3000)) : QString();
    }
};

// The owner runs the rights script as printed, from the program folder; then a clerk's program
// logs in through the pooler (TLS, his SCRAM password checked by the pooler with the secret its
// look-up login reads) and saves, on a server session of his own role.
TEST_F(AdministrationDocsTest, AClerkLogsInThroughTheDocumentedPoolerAndSaves)
{
    QStringList command = QProcess::splitCommand(
        AsTested(QStringLiteral("rights-script"), {{QStringLiteral("db.example"), SocketFolder()}}).trimmed());
    ASSERT_FALSE(command.isEmpty());
    QProcess psql;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PGPORT"), SocketPort());
    psql.setProcessEnvironment(environment);
    psql.setWorkingDirectory(QStringLiteral(QUORVEL_SOURCE_DIR "/programdir"));
    psql.setProcessChannelMode(QProcess::MergedChannels);
    psql.start(command.takeFirst(), command << QStringLiteral("-v") << QStringLiteral("ON_ERROR_STOP=1"));
    ASSERT_TRUE(psql.waitForFinished(-1));
    EXPECT_EQ(psql.exitCode(), 0) << psql.readAll().toStdString();
    EXPECT_EQ(PgRows(kPgOwner, QStringLiteral("select has_database_privilege('%1', 'quorvel', 'connect')").arg(kLookUpRole)),
              QStringList{"true"});

    // Nobody but a clerk: the owner, with a password of his own, does not log in through it.
    ASSERT_EQ(PgExec(kTestPgUser, QStringLiteral("alter role %1 password '%2'").arg(kPgOwner, PasswordOf(kPgOwner))),
              QString());
    PGconn* owner = PQconnectdb(PoolerClient(kPgOwner).constData());
    EXPECT_NE(PQstatus(owner), CONNECTION_OK);
    PQfinish(owner);

    ConnectProgramThroughPooler(kClerkNorth);
    EXPECT_EQ(SaveDetail(QStringLiteral("110160"), QStringLiteral("经过连接池")),
              (QStringList{"数据保存成功", "经过连接池"}));
    EXPECT_EQ(PgRows(kTestPgUser, QStringLiteral("select distinct usename, ssl from pg_stat_activity join pg_stat_ssl "
                                                 "using (pid) where usename = '%1'")
                                      .arg(kClerkNorth)),
              QStringList{kClerkNorth + QStringLiteral("|true")});
}

// One clerk opens 3,000 connections through the pooler with his own password and keeps some of them
// asking; he holds no more than his two of the server's connections, and the other clerk still
// logs in and saves.
TEST_F(AdministrationDocsTest, OneClerksThousandsOfConnectionsLeaveTheOthersTheirPlaces)
{
    // Each connection is a file of this process too.
    const int wanted = 3000;
    const int flood = int(std::min<rlim_t>(wanted, RaiseOpenFiles() > 200 ? RaiseOpenFiles() - 200 : 0));
    if (flood < wanted)
        std::printf("this machine lets the test hold %d files: the clerk opens %d connections\n", int(RaiseOpenFiles()), flood);
    std::vector<PGconn*> held(size_t(flood), nullptr);
    std::atomic<int> refused{0};
    std::string firstRefusal;
    {
        const QByteArray conninfo = PoolerClient(kClerkSouth);
        std::vector<std::thread> openers;
        for (int t = 0; t < 4; ++t)
            openers.emplace_back([&, t] {
                for (int i = t; i < flood; i += 4) {
                    held[size_t(i)] = PQconnectdb(conninfo.constData());
                    if (PQstatus(held[size_t(i)]) != CONNECTION_OK && refused++ == 0)
                        firstRefusal = PQerrorMessage(held[size_t(i)]);
                }
            });
        for (std::thread& t : openers) t.join();
    }
    EXPECT_EQ(refused.load(), 0) << firstRefusal << PoolerLog().toStdString();
    // Twenty of them ask the server for a while at once.
    for (int i = 0; i < 20 && i < flood; ++i) PQsendQuery(held[size_t(i)], "select pg_sleep(1)");
    QSqlQuery admin(TestPgAdmin());
    ASSERT_TRUE(WaitFor("the clerk's asking connections reach the server", [&] {
        return admin.exec(QStringLiteral("select count(*) from pg_stat_activity where usename = '%1' and state = 'active'")
                              .arg(kClerkSouth)) &&
               admin.next() && admin.value(0).toInt() > 0;
    }));

    ConnectProgramThroughPooler(kClerkNorth);
    EXPECT_EQ(SaveDetail(QStringLiteral("110160"), QStringLiteral("别人占满之时")),
              (QStringList{"数据保存成功", "别人占满之时"}));
    ASSERT_TRUE(admin.exec(QStringLiteral("select count(*) from pg_stat_activity where usename = '%1'").arg(kClerkSouth)) &&
                admin.next());
    EXPECT_LE(admin.value(0).toInt(), 2);
    for (PGconn* c : held) PQfinish(c);
}

// What a clerk could keep outside his rights is refused him: large objects, temporary tables, the
// server's other databases.
TEST_F(AdministrationDocsTest, NoClerkKeepsObjectsOutsideHisRights)
{
    const struct {
        const char* statement;
        const char* refusal;
    } cases[] = {
        {"select lo_create(0)", "permission denied for function lo_create"},
        {"select lo_creat(-1)", "permission denied for function lo_creat"},
        {"select lo_from_bytea(0, 'x')", "permission denied for function lo_from_bytea"},
        {"create temp table kept (a int)", "permission denied to create temporary tables in database \"quorvel\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PgExec(kClerkNorth, QString::fromLatin1(c.statement)), QString::fromUtf8(c.refusal)) << c.statement;
    for (const QString& other : {QStringLiteral("postgres"), QStringLiteral("template1")}) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("rights-other"));
        db.setHostName(SocketFolder());
        db.setPort(SocketPort().toInt());
        db.setDatabaseName(other);
        db.setUserName(kClerkNorth);
        EXPECT_FALSE(db.open());
        EXPECT_TRUE(db.lastError().databaseText().contains(QStringLiteral("permission denied for database \"%1\"").arg(other)))
            << db.lastError().text().toStdString();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("rights-other"));
    }
    // The owner's work is untouched by it.
    EXPECT_EQ(PgRows(kPgOwner, QStringLiteral("select count(*) > 0 from tblunit")), QStringList{"true"});
}

// The page's clean-up, with its bound shortened to a second, ends every clerk's transaction that has
// held his units longer, inside a statement of his own or idle, and his units are free again.
TEST_F(AdministrationDocsTest, TheCleanUpEndsAClerkHoldingHisUnitsWhateverHeDoes)
{
    const struct {
        QString clerk, unit, holding, state;
    } holders[] = {
        {kClerkNorth, QStringLiteral("110160"), QStringLiteral("select pg_sleep(600)"), QStringLiteral("active")},
        {kClerkSouth, kSouthUnit, QStringLiteral("select 1"), QStringLiteral("idle in transaction")},
    };
    std::vector<PGconn*> sessions;
    for (const auto& h : holders) {
        PGconn* c = PQconnectdb(QStringLiteral("host=%1 port=%2 dbname=%3 user=%4")
                                    .arg(SocketFolder(), SocketPort(), kDocsDatabase, h.clerk)
                                    .toUtf8());
        ASSERT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
        PGresult* locked = PQexec(c, QStringLiteral("begin; select * from quorvel_lock_units('{%1}', false)").arg(h.unit).toUtf8());
        ASSERT_EQ(PQresultStatus(locked), PGRES_TUPLES_OK) << PQerrorMessage(c);
        ASSERT_EQ(PQntuples(locked), 0);
        PQclear(locked);
        ASSERT_EQ(PQsendQuery(c, h.holding.toUtf8().constData()), 1);
        sessions.push_back(c);
    }
    QSqlQuery admin(TestPgAdmin());
    ASSERT_TRUE(WaitFor("both clerks hold their units past a second", [&] {
        return admin.exec(QStringLiteral("select count(*) from pg_stat_activity where usename in ('%1', '%2') and "
                                         "xact_start < now() - interval '1 second' and state in ('active', "
                                         "'idle in transaction')")
                              .arg(kClerkNorth, kClerkSouth)) &&
               admin.next() && admin.value(0).toInt() == 2;
    }));

    QStringList ended = PgRows(kPgOwner, AsTested(QStringLiteral("clean-up"), {{QStringLiteral("interval '15 minutes'"),
                                                                                QStringLiteral("interval '1 second'")}}));
    for (QString& row : ended) row = row.section(QLatin1Char('|'), 1);  // the pid varies
    ended.sort();
    EXPECT_EQ(ended, (QStringList{kClerkNorth + QStringLiteral("|active|true"),
                                  kClerkSouth + QStringLiteral("|idle in transaction|true")}));
    for (PGconn* c : sessions) {
        EXPECT_TRUE(WaitFor("the clerk's session is ended", [&] {
            PQconsumeInput(c);
            while (!PQisBusy(c)) {
                PGresult* r = PQgetResult(c);
                if (!r) break;
                PQclear(r);
            }
            return PQstatus(c) == CONNECTION_BAD;
        }));
        PQfinish(c);
    }
    for (const auto& h : holders)
        EXPECT_EQ(PgRows(h.clerk, QStringLiteral("select count(*) from quorvel_lock_units('{%1}', false)").arg(h.unit)),
                  QStringList{"0"});
}

// A clerk who raises work_mem as far as he likes and sorts more than the bound is refused that
// statement; the server and his own next statement go on.
TEST_F(AdministrationDocsTest, OneSessionTakesNoMoreMemoryThanTheBound)
{
    ASSERT_EQ(PgExec(kClerkNorth, QStringLiteral("set work_mem = '20GB'; set hash_mem_multiplier = 10")), QString());
    const QStringList refused = PgRows(kClerkNorth, QStringLiteral("select count(*) from (select g, md5(g::text) m from "
                                                                   "generate_series(1, 30000000) g order by m) s"));
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(refused.first().contains(QLatin1String("ERROR:  out of memory"))) << refused.first().toStdString();
    EXPECT_EQ(PgRows(kClerkNorth, QStringLiteral("select count(*) > 0 from tbldetail")), QStringList{"true"});
    EXPECT_EQ(PgRows(kClerkSouth, QStringLiteral("select 1")), QStringList{"1"});
}
