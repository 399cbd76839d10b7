#include "DeadLineReconnect.h"
#include "LineProxy.h"
#include "PgTestServer.h"
#include "ProgramFolderFixture.h"
#include "appcore/Globals.h"
#include "appcore/Settings.h"
#include "db/DBRowSet.h"
#include "db/DBTable.h"
#include "db/UnitWorkLock.h"
#include "db/ReadAhead.h"
#include "db/StoredField.h"
#include "db/TableSetup.h"
#include "platform/Cipher.h"
#include "platform/PgConnection.h"
#include "platform/ProgressText.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QFile>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimer>
#include <QtTest/qtestspontaneevent.h>
#include <functional>
#include <libpq-fe.h>
#include <csignal>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The gateway on a real PostgreSQL server, where it meets what the local file and the ODBC
// stand-ins never show: a server that is down or refuses, transactions the server ends, a
// connection that is cut.
class PostgreSqlGatewayTest : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        CreateDatabase(QStringLiteral("Quorvel"),
                       {QStringLiteral("CREATE TABLE TBLUNIT (UNITID VARCHAR(20) PRIMARY KEY, UNITNAME VARCHAR(100))"),
                        QStringLiteral("INSERT INTO TBLUNIT VALUES ('101', '财政厅')"),
                        QStringLiteral("INSERT INTO TBLUNIT VALUES ('102', '教育厅')")},
                       kDBTypePostgreSql);
    }
    static void Admin(const QString& sql)
    {
        QSqlQuery q(TestPgAdmin());
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }
    // The login that must give its password, with this one.
    static void PasswordLogin(const QString& password)
    {
        QString literal = password;
        literal.replace(QLatin1Char('\''), QLatin1String("''"));
        // Roles belong to the server, not to the test's database: an earlier test may have made it.
        QSqlQuery known(TestPgAdmin());
        ASSERT_TRUE(known.exec(QStringLiteral("select 1 from pg_roles where rolname='%1'").arg(kTestPgPasswordUser)));
        Admin(QStringLiteral("%1 ROLE %2 LOGIN PASSWORD '%3'")
                  .arg(known.next() ? QStringLiteral("ALTER") : QStringLiteral("CREATE"), kTestPgPasswordUser, literal));
    }
    static QString Unreached(const QString& cause)
    {
        return QStringLiteral("无法连接") + PgDatabaseName(gServerName, gDBName) + QStringLiteral("：") + cause +
               QStringLiteral("。");
    }
};

// A unix socket that takes connections (the system does, into its queue) and never answers.
class SilentSocket {
public:
    ~SilentSocket()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    bool Listen(const QString& path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        if (size_t(name.size()) >= sizeof address.sun_path) return false;
        qstrcpy(address.sun_path, name.constData());
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        return fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
               ::listen(fd_, 4) == 0;
    }

private:
    int fd_ = -1;
};

TEST(PgServerTest, ServerNameGivesHostAndPort)
{
    const struct {
        const char* setting;
        const char* host;
        int port;
    } cases[] = {
        {"db.example", "db.example", -1},
        {"db.example:5433", "db.example", 5433},
        {" 10.0.0.7:6543 ", "10.0.0.7", 6543},
        {"/run/postgresql", "/run/postgresql", -1},
        {"/run/postgresql:5433", "/run/postgresql", 5433},
        {"[::1]:5433", "::1", 5433},
        {"[::1]", "::1", -1},
        {"fe80::1", "fe80::1", -1},  // a bare IPv6 address: its last group is no port
        {"host:99999", "host:99999", -1},
        {"", "", -1},
    };
    for (const auto& c : cases) {
        const PgServer server = PgServerOf(QString::fromUtf8(c.setting));
        EXPECT_EQ(server.host, QString::fromUtf8(c.host)) << c.setting;
        EXPECT_EQ(server.port, c.port) << c.setting;
    }
    EXPECT_EQ(PgDatabaseName(QString(), QStringLiteral("q")), "服务器“本机”上的数据库“q”");
}

// Each failure to connect names server, database and cause, within the connection's time limit,
// and shows nothing itself: the start-up shows it.
TEST_F(PostgreSqlGatewayTest, FailureToConnectNamesServerDatabaseAndCause)
{
    const QString socket = gServerName, database = gDBName;
    gDBTable.CloseDB();
    PasswordLogin(QStringLiteral("right"));
    SilentSocket silent;
    const struct {
        const char* what;
        std::function<void()> set;
        QString cause;
    } cases[] = {
        {"server down", [&] { gServerName = Home(); },
         QStringLiteral("服务器没有应答（服务器没有启动、地址不对或网络不通）")},
        {"another port", [&] { gServerName = socket + QStringLiteral(":5439"); },
         QStringLiteral("服务器没有应答（服务器没有启动、地址不对或网络不通）")},
        {"missing database", [&] { gDBName = QStringLiteral("no_such_database"); },
         QStringLiteral("服务器上没有这个数据库")},
        {"wrong password",
         [&] {
             gDBUser = kTestPgPasswordUser;
             gDBPwd = QStringLiteral("secret-wrong");
         },
         QStringLiteral("用户名或密码不对")},
        {"no password", [&] { gDBUser = kTestPgPasswordUser; }, QStringLiteral("用户名或密码不对")},
        {"no answer in time",
         [&] {
             ASSERT_TRUE(silent.Listen(PathIn(QStringLiteral(".s.PGSQL.5432"))));
             gServerName = Home();
             gConnectionTimeout = 2;
         },
         QStringLiteral("服务器在2秒内没有应答（服务器没有启动、地址不对或网络不通）")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gServerName = socket;
        gDBName = database;
        gDBUser = kTestPgUser;
        gDBPwd.clear();
        gConnectionTimeout = 0;
        c.set();
        gErrMsg.clear();
        EXPECT_FALSE(gDBTable.OpenDB());
        EXPECT_EQ(gDBTable.OpenProblem(), Unreached(c.cause));
        EXPECT_TRUE(gErrMsg.startsWith("[OpenDB]:-2147467259-")) << gErrMsg.toStdString();
        EXPECT_FALSE(ErrorLogText().contains("secret-wrong"));
    }
    EXPECT_TRUE(messages.boxes.empty());
}

// The settings reach the server as the clerk wrote them: an enciphered password with every
// character a connection text would take for its own, and the server's port.
TEST_F(PostgreSqlGatewayTest, SettingsConnectWithAnyPasswordAndPort)
{
    const QString socket = gServerName, database = gDBName;
    gDBTable.CloseDB();
    const QString password = QStringLiteral("p;w{d}} 'q' \\x=1 密");
    PasswordLogin(password);
    WriteIni(StandardIni(QStringLiteral("DBType=postgresql\r\nservername=%1:5432\r\nDBName=%2\r\nUser=%3\r\n"
                                        "CryptoFlag=true\r\nPwd=%4\r\nCommandTimeout=3\r\n")
                             .arg(socket, database, kTestPgPasswordUser, EncryptText(CryptoKey(), password))));
    InitParam();
    ASSERT_EQ(gDBType, kDBTypePostgreSql);
    ASSERT_TRUE(gDBTable.OpenDB()) << gErrMsg.toStdString();
    EXPECT_EQ(DBTable::Connection().driverName(), "QPSQL");
    // The time limit goes with each transaction; the connection's start carries no setting, which
    // a pooler would refuse.
    const QVariant handle = DBTable::Connection().driver()->handle();
    EXPECT_EQ(QByteArray(PQoptions(*static_cast<PGconn* const*>(handle.constData()))), QByteArray());
    EXPECT_EQ(Rows(QStringLiteral("select current_user, current_setting('statement_timeout')")),
              QStringList{kTestPgPasswordUser + QStringLiteral("|0")});
    QStringList inTransaction;
    EXPECT_TRUE(RunInTransaction([&] {
        inTransaction = Rows(QStringLiteral("select current_setting('statement_timeout')"));
        return true;
    }));
    EXPECT_EQ(inTransaction, QStringList{QStringLiteral("3s")});
}

// PostgreSQL has no row numbers: a page is cut by LIMIT and OFFSET.
TEST_F(PostgreSqlGatewayTest, PagesAreCutFromTheRowsInOrder)
{
    Exec(QStringLiteral("insert into TBLUNIT (UNITID) values ('103')"));
    const QString sql = QStringLiteral("select UNITID from TBLUNIT order by UNITID");
    EXPECT_EQ(Rows(gDBTable.GetSqlByPage(sql, 1, 2)), QStringList({"101", "102"}));
    EXPECT_EQ(Rows(gDBTable.GetSqlByPage(sql, 2, 2)), QStringList({"103"}));
    EXPECT_EQ(Rows(gDBTable.GetSqlByPage(sql, 3, 2)), QStringList());
    EXPECT_TRUE(messages.boxes.empty());
}

// A reader of many rows takes the server's rows on the client library's handle itself: each value
// is the one the driver gives a whole read, of the same type, NULL too; its bytes are the server's
// text, a whole number and a real also parsed; read inside a transaction, its rows are the
// transaction's.
TEST_F(PostgreSqlGatewayTest, AReadersValuesAreTheDriversAndItsBytesTheServers)
{
    const QString sql = QStringLiteral(
        "select 1::smallint, -2, 3::bigint, -4::bigint, 12.50::numeric(18,2), 1.5::float8, 'é|x'::varchar(10), true, "
        "null::int, null::numeric, null::varchar, date '2026-12-16', UNITNAME from TBLUNIT where UNITID in ('101', '103') "
        "order by UNITID");
    ASSERT_TRUE(gDBTable.BeginTrans());
    Exec(QStringLiteral("insert into TBLUNIT values ('103', '税务局')"));
    RecordsetPtr whole;
    ASSERT_TRUE(gDBTable.ExecQuery(sql, whole));
    ASSERT_EQ(whole->RecordCount(), 2);
    DBCursor rows;
    ASSERT_TRUE(gDBTable.ExecQueryRows(sql, rows));
    for (int r = 0; r < 2; ++r, whole->MoveNext()) {
        ASSERT_TRUE(rows.Next());
        ASSERT_TRUE(rows.Typed());
        for (int c = 0; c < whole->FieldCount(); ++c) {
            const QVariant driver = whole->Fields(c).Value(), read = rows.Value(c);
            EXPECT_EQ(read.metaType(), driver.metaType()) << c;
            EXPECT_EQ(read.isNull(), driver.isNull()) << c;
            EXPECT_EQ(read, driver) << c;
            EXPECT_EQ(rows.Text(c), driver.toString()) << c;
        }
    }
    EXPECT_EQ(rows.Stored(0).kind, StoredField::Kind::Integer);
    EXPECT_EQ(rows.Stored(3).integer, -4);
    EXPECT_EQ(rows.Stored(4).kind, StoredField::Kind::Text);
    EXPECT_EQ(rows.Utf8(4), QByteArrayView("12.50"));
    EXPECT_EQ(rows.Stored(5).kind, StoredField::Kind::Real);
    EXPECT_EQ(rows.Utf8(6), QByteArrayView("é|x"));
    EXPECT_EQ(rows.Stored(8).kind, StoredField::Kind::Null);
    EXPECT_EQ(rows.Text(12), QStringLiteral("税务局"));
    EXPECT_FALSE(rows.Next());
    ASSERT_TRUE(gDBTable.RollbackTrans());
    EXPECT_TRUE(messages.boxes.empty());
}

// The windows repaint while the server works on a reader's query, a write or a commit: what was
// due meanwhile has run by the time the server answers. A commit the server refuses is told in its
// words and keeps nothing.
TEST_F(PostgreSqlGatewayTest, TheWindowsRepaintWhileTheServerWorks)
{
    // Each row's check waits at the commit, and refuses a row so named.
    ASSERT_TRUE(gDBTable.ExecUpdate(QStringLiteral(
        "create function at_commit() returns trigger language plpgsql as $$ begin perform pg_sleep(0.3); "
        "if new.UNITNAME = 'refused' then raise exception 'refused at commit'; end if; return null; end $$")));
    ASSERT_TRUE(gDBTable.ExecUpdate(
        QStringLiteral("create constraint trigger at_commit after insert on TBLUNIT deferrable initially deferred "
                       "for each row execute function at_commit()")));
    // Whether the work succeeded, and whether the event due 10 ms after its start ran before its end.
    const auto repainting = [](const std::function<bool()>& work) {
        bool ran = false;
        QTimer::singleShot(10, [&] { ran = true; });
        const bool done = work();
        return std::pair{done, ran};
    };
    const std::pair done{true, true};
    DBCursor rows;
    EXPECT_EQ(repainting([&] { return gDBTable.ExecQueryRows(QStringLiteral("select 1 from pg_sleep(0.3)"), rows); }), done);
    EXPECT_TRUE(rows.Next());
    EXPECT_EQ(repainting([&] { return gDBTable.ExecUpdate(QStringLiteral("select pg_sleep(0.3)")); }), done);
    ASSERT_TRUE(gDBTable.BeginTrans());
    ASSERT_TRUE(gDBTable.ExecUpdate(QStringLiteral("insert into TBLUNIT values ('201', 'kept')")));
    EXPECT_EQ(gDBTable.LastUpdateRows(), 1);
    EXPECT_EQ(repainting([&] { return gDBTable.CommitTrans(); }), done);
    EXPECT_TRUE(messages.boxes.empty());

    ASSERT_TRUE(gDBTable.BeginTrans());
    ASSERT_TRUE(gDBTable.ExecUpdate(QStringLiteral("insert into TBLUNIT values ('202', 'refused')")));
    EXPECT_FALSE(gDBTable.CommitTrans());
    EXPECT_FALSE(gDBTable.InTransaction());
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_TRUE(messages.Last().text.contains("refused at commit")) << messages.Last().text.toStdString();
    EXPECT_EQ(Rows(QStringLiteral("select UNITID from TBLUNIT order by UNITID")), QStringList({"101", "102", "201"}));
}

// A query asked ahead runs on a connection of its own and gives its reader what the gateway would
// give, once; a query not asked runs on the gateway; one refused there is run again by the gateway,
// which refuses it as it refuses any read, and a reader that lets it pass keeps its transaction.
TEST_F(PostgreSqlGatewayTest, RowsAskedAheadAreTheGatewaysRowsReadOnAnotherConnection)
{
    const std::unique_ptr<ReadAhead> ahead = ReadAhead::Open(2);
    ASSERT_TRUE(ahead);
    const QString gateway = Rows(QStringLiteral("select pg_backend_pid()")).value(0);
    const QString sql = QStringLiteral("select pg_backend_pid(), UNITID, UNITNAME from TBLUNIT order by UNITID");
    const QString refused = QStringLiteral("select UNITID from TBLUNIT where UNITID = 101");
    ahead->Ask(sql);
    ahead->Ask(refused);
    ahead->Ask(QStringLiteral("select 2"));
    ahead->Forget(QStringLiteral("select 2"));
    const auto read = [&](const QString& query) {
        DBCursor rows;
        QStringList got;
        EXPECT_TRUE(gDBTable.ExecQueryRowsAsked(query, rows, ahead.get(), false));
        while (rows.Next())
            got << QStringList{rows.Text(0) == gateway ? "gateway" : "ahead", rows.Text(1), rows.Text(2)}.join('|');
        return got;
    };
    EXPECT_EQ(read(sql), QStringList({"ahead|101|财政厅", "ahead|102|教育厅"}));
    EXPECT_EQ(read(sql), QStringList({"gateway|101|财政厅", "gateway|102|教育厅"}));
    EXPECT_EQ(read(QStringLiteral("select pg_backend_pid(), 2, ''")), QStringList{"gateway|2|"});

    ASSERT_TRUE(gDBTable.BeginTrans());
    DBCursor rows;
    EXPECT_FALSE(gDBTable.ExecQueryRowsAsked(refused, rows, ahead.get(), true));
    EXPECT_TRUE(gDBTable.ExecUpdate(QStringLiteral("delete from TBLUNIT where UNITID='102'")));
    ASSERT_TRUE(gDBTable.CommitTrans());
    EXPECT_EQ(Rows(QStringLiteral("select UNITID from TBLUNIT")), QStringList{"101"});
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_TRUE(messages.Last().text.contains("character varying = integer")) << messages.Last().text.toStdString();
}

// A query read ahead hands every row to its reader on the connection's own thread, as the server
// gives it; Read waits for the last, and is false for a query refused there or not asked.
TEST_F(PostgreSqlGatewayTest, RowsReadAheadGoToTheirReaderOnAnotherConnection)
{
    const std::unique_ptr<ReadAhead> ahead = ReadAhead::Open(2);
    ASSERT_TRUE(ahead);
    const QString gateway = Rows(QStringLiteral("select pg_backend_pid()")).value(0);
    const QString sql = QStringLiteral("select pg_backend_pid(), UNITID, UNITNAME from TBLUNIT order by UNITID");
    const QString refused = QStringLiteral("select UNITID from TBLUNIT where UNITID = 101");
    const auto got = std::make_shared<QStringList>();
    const auto reader = [got, gateway](const ReadAhead::Row& row) {
        const StoredField pid = row.Stored(0);
        *got << QStringList{pid.kind == StoredField::Kind::Integer && QString::number(pid.integer) != gateway
                                ? "ahead"
                                : "gateway",
                            QString::fromUtf8(row.Stored(1).bytes), QString::fromUtf8(row.Stored(2).bytes)}
                    .join('|');
    };
    ahead->AskRead(sql, reader);
    ahead->AskRead(refused, reader);
    EXPECT_TRUE(ahead->Read(sql));
    EXPECT_EQ(*got, QStringList({"ahead|101|财政厅", "ahead|102|教育厅"}));
    EXPECT_FALSE(ahead->Read(refused));
    EXPECT_FALSE(ahead->Read(sql));
    EXPECT_TRUE(messages.boxes.empty());
}

// The server ends a transaction's work at any statement that fails in it: what follows is refused
// unrun with the first cause, the commit is refused naming it, and the session goes on.
TEST_F(PostgreSqlGatewayTest, FailedStatementEndsTheTransactionsWork)
{
    ASSERT_TRUE(gDBTable.BeginTrans());
    ASSERT_TRUE(gDBTable.ExecUpdate(QStringLiteral("delete from TBLUNIT where UNITID='102'")));
    EXPECT_FALSE(gDBTable.ExecUpdate(QStringLiteral("insert into TBLUNIT (UNITID) values ('101')")));
    EXPECT_TRUE(gDBTable.LastUpdateError().contains("23505")) << gDBTable.LastUpdateError().toStdString();
    EXPECT_FALSE(gDBTable.ExecUpdate(QStringLiteral("delete from TBLUNIT")));
    EXPECT_TRUE(gDBTable.LastUpdateError().startsWith(
        "-2147467259-事务已因错误中止，语句未执行：-2147467259-ERROR:  duplicate key"))
        << gDBTable.LastUpdateError().toStdString();
    EXPECT_FALSE(gDBTable.CommitTrans());
    EXPECT_FALSE(gDBTable.InTransaction());
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_TRUE(messages.Last().text.startsWith("[EndTrans]:-2147467259-事务已因错误中止，修改没有提交："))
        << messages.Last().text.toStdString();
    EXPECT_TRUE(messages.Last().text.contains("23505"));
    EXPECT_EQ(Rows(QStringLiteral("select UNITID from TBLUNIT order by UNITID")), QStringList({"101", "102"}));

    messages.Clear();
    EXPECT_TRUE(
        RunInTransaction([] { return gDBTable.ExecUpdate(QStringLiteral("delete from TBLUNIT where UNITID='102'")); }));
    EXPECT_EQ(Rows(QStringLiteral("select UNITID from TBLUNIT")), QStringList({"101"}));
    EXPECT_TRUE(messages.boxes.empty());
}

// A connection the server cuts mid-run: every later statement says so, naming server and database.
TEST_F(PostgreSqlGatewayTest, ConnectionLostMidRunIsNamed)
{
    Admin(QStringLiteral(
              "select pg_terminate_backend(pid) from pg_stat_activity where datname='%1' and pid<>pg_backend_pid()")
              .arg(gDBName));
    const QString lost = QStringLiteral("与") + PgDatabaseName(gServerName, gDBName) + QStringLiteral("的连接已断开");
    EXPECT_FALSE(gDBTable.ExecUpdate(QStringLiteral("delete from TBLUNIT")));
    EXPECT_EQ(gDBTable.LastUpdateProblem(), lost + QStringLiteral("，修改没有保存，请再做一次（程序会重新连接）。"));
    // The next action connects again and runs; nothing of the cut one was kept.
    EXPECT_EQ(Rows(QStringLiteral("select UNITID from TBLUNIT order by UNITID")), QStringList({"101", "102"}));
    EXPECT_TRUE(messages.boxes.empty());
    // Inside a transaction the cut work stays lost until it is rolled back; the next one connects again.
    ASSERT_TRUE(gDBTable.BeginTrans());
    ASSERT_TRUE(gDBTable.ExecUpdate(QStringLiteral("update TBLUNIT set UNITNAME = 'x'")));
    Admin(QStringLiteral(
              "select pg_terminate_backend(pid) from pg_stat_activity where datname='%1' and pid<>pg_backend_pid()")
              .arg(gDBName));
    RecordsetPtr rs;
    EXPECT_FALSE(gDBTable.ExecQuery(QStringLiteral("select * from TBLUNIT"), rs, 3));
    EXPECT_FALSE(gDBTable.ExecUpdate(QStringLiteral("delete from TBLUNIT")));
    EXPECT_FALSE(gDBTable.CommitTrans(TrapReport::LogOnly));
    EXPECT_TRUE(RunInTransaction([] { return gDBTable.ExecUpdate(QStringLiteral("update TBLUNIT set UNITNAME = 'y' where UNITID = '101'")); }));
    EXPECT_EQ(Rows(QStringLiteral("select UNITNAME from TBLUNIT order by UNITID")), QStringList({"y", "教育厅"}));
}

// A server that stops answering (its process stopped, as a line that drops every packet looks from
// here) never starts its own time limit: the program's wait is bounded all the same, for a read and
// for a write in a transaction, the connection then given up and the clerk told once.
TEST_F(PostgreSqlGatewayTest, AServerThatStopsAnsweringEndsTheWaitAtItsBound)
{
    gCommandTimeout = 1;
    ASSERT_TRUE(gDBTable.OpenDB());
    const QString lost = QStringLiteral("与") + PgDatabaseName(gServerName, gDBName) + QStringLiteral("的连接已断开");
    for (const bool write : {false, true}) {
        SCOPED_TRACE(write ? "write" : "read");
        RecordsetPtr rs;
        ASSERT_TRUE(gDBTable.ExecQuery(QStringLiteral("select pg_backend_pid()"), rs, 3));
        const pid_t server = pid_t(rs->Fields(0).Value().toLongLong());
        messages.Clear();
        if (write) {
            ASSERT_TRUE(gDBTable.BeginTrans());
        }
        ASSERT_EQ(::kill(server, SIGSTOP), 0);
        if (write) {
            EXPECT_FALSE(gDBTable.ExecUpdate(QStringLiteral("update TBLUNIT set UNITNAME = 'x'")));
            EXPECT_TRUE(gDBTable.LastUpdateProblem().startsWith(lost + QStringLiteral("，修改没有保存")))
                << gDBTable.LastUpdateProblem().toStdString();
            gDBTable.RollbackTrans(TrapReport::LogOnly);
        } else {
            EXPECT_FALSE(gDBTable.ExecQuery(QStringLiteral("select * from TBLUNIT"), rs, 3));
            ASSERT_EQ(messages.boxes.size(), 1u);
            EXPECT_TRUE(messages.Last().text.startsWith(lost)) << messages.Last().text.toStdString();
        }
        ::kill(server, SIGCONT);
    }
    // Nothing of the cut transaction was kept; the next action connects again.
    EXPECT_EQ(Rows(QStringLiteral("select UNITNAME from TBLUNIT order by UNITID")), QStringList({"财政厅", "教育厅"}));
}

// The clerk stops a long wait on the server, with Esc or with the control shown for it once the wait
// has lasted a moment: the server cancels the statement, the transaction's work is not kept, and
// the words say so; the program goes on.
TEST_F(PostgreSqlGatewayTest, TheClerkStopsAWaitOnTheServer)
{
    gCommandTimeout = 60;
    ASSERT_TRUE(gDBTable.OpenDB());
    struct Window : QWidget {
        int closes = 0;
        void closeEvent(QCloseEvent* event) override
        {
            ++closes;
            event->accept();
        }
    } window;
    QPushButton control(QStringLiteral("取消"));
    control.setProperty(kStopsWaitProperty, true);
    control.resize(80, 30);
    QObject::connect(&control, &QPushButton::clicked, [] { StopTheWait(); });
    const QString stopped = QStringLiteral("按您的要求停止了在%1上的操作，修改没有保存。").arg(PgDatabaseName(gServerName, gDBName));
    enum By { kEsc, kControl, kClose };
    for (const By by : {kEsc, kControl, kClose}) {
        const bool byKey = by != kControl;  // the control is not clicked
        SCOPED_TRACE(by == kEsc ? "Esc" : by == kControl ? "the control" : "the window's close");
        bool shown = false;
        SetStopControlShown([&](bool show) {
            shown = shown || show;
            control.setVisible(show);
            if (!show || byKey) return;
            const QPointF at(10, 10);
            for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
                QCoreApplication::postEvent(&control,
                                            new QMouseEvent(type, at, control.mapToGlobal(at), Qt::LeftButton,
                                                            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                            Qt::NoModifier));
        });
        ASSERT_TRUE(gDBTable.BeginTrans());
        ASSERT_TRUE(gDBTable.ExecUpdate(QStringLiteral("update TBLUNIT set UNITNAME = 'x'")));
        if (by == kEsc) QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        // As the window system closes a window, once the wait takes its input (before, the event
        // loop leaves it queued with the rest of its input).
        if (by == kClose)
            QTimer::singleShot(1200, &window, [&window] {
                QCloseEvent close;
                QSpontaneKeyEvent::setSpontaneous(&close);
                QCoreApplication::instance()->notify(&window, &close);
            });
        EXPECT_FALSE(gDBTable.ExecUpdate(QStringLiteral("select pg_sleep(60)")));
        EXPECT_EQ(gDBTable.LastUpdateProblem(), stopped);
        // The rows it changed are free at once, before the clerk has read the box.
        const QByteArray conninfo = "host=" + QFile::encodeName(gServerName) + " dbname=" + gDBName.toUtf8() +
                                    " user=" + kTestPgUser.toUtf8();
        PGconn* other = PQconnectdb(conninfo.constData());
        PGresult* free = PQexec(other, "select UNITID from TBLUNIT for update nowait");
        EXPECT_EQ(PQresultStatus(free), PGRES_TUPLES_OK) << PQresultErrorMessage(free);
        PQclear(free);
        PQfinish(other);
        EXPECT_FALSE(gDBTable.CommitTrans(TrapReport::LogOnly));
        EXPECT_EQ(shown, by != kEsc);
        EXPECT_FALSE(control.isVisible());
        // The close comes once the operation is over, never beneath it, the operation's later
        // repaints included.
        RepaintDuringWork();
        EXPECT_EQ(window.closes, 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(window.closes, by == kClose ? 1 : 0);
    }
    SetStopControlShown({});
    EXPECT_EQ(Rows(QStringLiteral("select UNITNAME from TBLUNIT order by UNITID")), QStringList({"财政厅", "教育厅"}));
}

// A save stopped while the server works on it, and the clerk's next save at once, straight and
// through the pooler: the stop leaves nothing of the first on the server (its unit free again)
// and the connection usable, so the second is stored as if nothing had happened.
TEST_F(PostgreSqlGatewayTest, ASaveRightAfterAStoppedOneIsStored)
{
    gCommandTimeout = 60;
    const auto save = [](const QString& name, const QString& wait) {
        return RunInTransaction(
            [&] {
                return LockUnitWork({QStringLiteral("101")}).isEmpty() &&
                       gDBTable.ExecUpdate(QStringLiteral("update TBLUNIT set UNITNAME = '%1' where UNITID = '101'").arg(name)) &&
                       (wait.isEmpty() || gDBTable.ExecUpdate(wait));
            },
            nullptr);
    };
    for (const bool pooled : {false, true}) {
        SCOPED_TRACE(pooled ? "through the pooler" : "straight");
        QString missing;
        ASSERT_NO_FATAL_FAILURE(ConnectProgramOnRoad(pooled, &missing));
        if (!missing.isEmpty()) GTEST_SKIP() << missing.toStdString();
        for (const bool answers : {true, false}) {
            SCOPED_TRACE(answers ? "the server answers" : "the server's process stopped");
            // The clerk stops the save once the server has begun its wait; a server that no longer
            // answers takes neither the cancel nor the end of the line until it goes on.
            pid_t worker = 0;
            QTimer stop;
            QObject::connect(&stop, &QTimer::timeout, [&] {
                if (!answers && !worker) {
                    QSqlQuery q(TestPgAdmin());
                    if (!q.exec(QStringLiteral("select pid from pg_stat_activity where query like '%pg_sleep(60)%' and pid <> pg_backend_pid()")) ||
                        !q.next())
                        return;
                    worker = pid_t(q.value(0).toLongLong());
                    ::kill(worker, SIGSTOP);
                }
                StopTheWait();
            });
            stop.start(200);
            EXPECT_FALSE(save(QStringLiteral("stopped"), QStringLiteral("select pg_sleep(60)")));
            stop.stop();
            if (worker) ::kill(worker, SIGCONT);
            messages.Clear();
            EXPECT_TRUE(save(QStringLiteral("saved%1").arg(answers), QString()));
            EXPECT_TRUE(messages.boxes.empty()) << messages.Texts().join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(Rows(QStringLiteral("select UNITNAME from TBLUNIT where UNITID = '101'")),
                      QStringList{QStringLiteral("saved%1").arg(answers)});
        }
    }
}

// The line to the pooler dead when an action would connect again: the clerk stops the wait with
// the control shown for it, is told so in his words, and the first action once the line carries
// again connects through the pooler and runs.
TEST_F(PostgreSqlGatewayTest, TheClerkStopsAReconnectThroughThePoolerOnADeadLine)
{
    QString missing;
    const QString pooler = TestPgPooler({kTestPgUser}, &missing);
    if (pooler.isEmpty()) GTEST_SKIP() << missing.toStdString();
    LineProxy line(PgServerOf(pooler).port);
    ASSERT_GT(line.Port(), 0);
    gServerName = QStringLiteral("127.0.0.1:%1").arg(line.Port());
    gConnectionTimeout = 600;
    gDBTable.CloseDB();
    ASSERT_TRUE(gDBTable.OpenDB()) << gDBTable.OpenProblem().toStdString();
    StopTheReconnectOnADeadLine(
        line, messages, [] { return Rows(QStringLiteral("select UNITNAME from TBLUNIT where UNITID = '101'")); },
        {QStringLiteral("财政厅")});
    gDBTable.CloseDB();
}

// A reader's rows come from a cursor of the server in blocks, which the server computes as they
// are fetched, outside a transaction too (in one of the cursor's own). A failure the server meets
// only in a later block is the gateway's error there: inside a transaction it ends the work as any
// failed statement does; outside one the cursor's own transaction goes with it and the next
// statement runs as before. No cursor is left open either way.
TEST_F(PostgreSqlGatewayTest, AFailureInALaterBlockOfRowsIsTheGatewaysError)
{
    const QString sql = QStringLiteral("select 1 / (25000 - i) from generate_series(1, 30000) as i");
    // The rows read before the failure, which Next raises.
    const auto readToFailure = [&] {
        DBCursor rows;
        EXPECT_TRUE(gDBTable.ExecQueryRowsInBlocks(sql, rows));
        int read = 0;
        try {
            while (rows.Next()) ++read;
            ADD_FAILURE() << "every row read";
        } catch (const RuntimeError& e) {
            EXPECT_TRUE(e.Description().contains("division by zero")) << e.Description().toStdString();
        }
        return read;
    };
    const int outside = readToFailure();
    EXPECT_GT(outside, 10000);
    EXPECT_LT(outside, 25000);
    EXPECT_FALSE(gDBTable.InTransaction());
    EXPECT_TRUE(gDBTable.ExecUpdate(QStringLiteral("update TBLUNIT set UNITNAME = UNITNAME")));

    ASSERT_TRUE(gDBTable.BeginTrans());
    const int inside = readToFailure();
    EXPECT_GT(inside, 10000);
    EXPECT_LT(inside, 25000);
    EXPECT_FALSE(gDBTable.ExecUpdate(QStringLiteral("delete from TBLUNIT")));
    EXPECT_TRUE(gDBTable.LastUpdateError().contains("division by zero")) << gDBTable.LastUpdateError().toStdString();
    EXPECT_FALSE(gDBTable.CommitTrans(TrapReport::LogOnly));
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from pg_cursors")), QStringList{"0"});
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from TBLUNIT")), QStringList{"2"});
    EXPECT_TRUE(messages.boxes.empty());
}

// A copy's binary form stores what its text form stores, rounding and all, from rows of texts
// and of values alike; a field with no binary form in its column's type is refused by the copy,
// naming the column, and leaves nothing; a table with a column of another type takes the text form.
// The work memory the copies lower for themselves is the transaction's own again after them.
TEST_F(PostgreSqlGatewayTest, ACopysBinaryFormStoresWhatItsTextFormStores)
{
    const QString columns = QStringLiteral("(k int4, s int2, l int8, a numeric(18,2), f numeric, v varchar(20), c char(3), t text)");
    Exec(QStringLiteral("create table tb ") + columns);
    Exec(QStringLiteral("create table tt ") + columns);
    const QStringList names{"k", "s", "l", "a", "f", "v", "c", "t"};
    const std::vector<std::vector<const char16_t*>> rows{
        {u"1", u"-32768", u"-9223372036854775808", u"0.005", u"0.00005", u"财政厅", u"ab", u"a\tb\nc\\d"},
        {u"2", u"32767", u"9223372036854775807", u"-0.005", u"-123456789.123456789", u"", u"", u""},
        {u"3", u" +7 ", u"0", u"-0.00", u"10000", u"x y ", u"x", u"é"},
        {u"4", u"-0", u"-1", u"9999999999999999.99", u"0.0001", u"1", u"1", u"1"},
        {u"5", u"0", u"100000000", u".5", u"5.", u"a", u"a", u"a"},
        {u"6", u"1", u"2", u" 1234567.8949 ", u"1500", u"a", u"a", u"a"},
        {u"7", u"1", u"2", u"100000000.00", u"-000120.0100", nullptr, nullptr, nullptr},
        {u"8", nullptr, nullptr, nullptr, nullptr, u"z", u"z", u"z"},
    };
    ASSERT_TRUE(gDBTable.BeginTrans());
    Exec(QStringLiteral("set local work_mem = '3MB'"));
    for (const auto& [table, form] : {std::pair{"tb", DBCopy::Form::Binary}, std::pair{"tt", DBCopy::Form::Text}}) {
        DBCopy copy;
        ASSERT_TRUE(copy.Begin(QString::fromLatin1(table), names, form)) << copy.LastError().toStdString();
        for (size_t r = 0; r < rows.size(); ++r) {
            std::vector<QStringView> texts;
            QVariantList values;
            for (const char16_t* field : rows[r]) {
                texts.push_back(field ? QStringView(field) : QStringView());
                values << (field ? QVariant(QString::fromUtf16(field)) : QVariant());
            }
            // Every other row as values, with a number as a number.
            if (r % 2) values[0] = QVariant(qint64(r + 1));
            ASSERT_TRUE(r % 2 ? copy.Put(values) : copy.Put(texts)) << r << ": " << copy.Reason().toStdString();
        }
        ASSERT_TRUE(copy.End()) << table << ": " << copy.Reason().toStdString();
    }
    const QStringList stored = Rows(QStringLiteral("select * from tb order by k"));
    EXPECT_EQ(stored, Rows(QStringLiteral("select * from tt order by k")));
    EXPECT_EQ(stored.value(0), QStringLiteral("1|-32768|-9223372036854775808|0.01|0.00005|财政厅|ab |a\tb\nc\\d"));
    EXPECT_EQ(stored.value(1).section(QLatin1Char('|'), 3, 4), QStringLiteral("-0.01|-123456789.123456789"));
    EXPECT_EQ(stored.value(5).section(QLatin1Char('|'), 3, 4), QStringLiteral("1234567.89|1500"));
    EXPECT_EQ(Rows(QStringLiteral("select current_setting('work_mem')")), QStringList{"3MB"});
    ASSERT_TRUE(gDBTable.CommitTrans());

    const struct {
        const char* column;
        const char16_t* value;
    } unwritable[] = {{"s", u"32768"}, {"l", u"9223372036854775808"}, {"s", u"1.0"}, {"a", u"1,5"}, {"a", u"abc"},
                      {"f", u""}, {"f", u"."}, {"a", u"NaN"}, {"f", u"1.5e3"}, {"a", u"--1"}};
    for (const auto& c : unwritable) {
        SCOPED_TRACE(QString::fromUtf16(c.value).toStdString());
        ASSERT_TRUE(gDBTable.BeginTrans());
        DBCopy copy;
        ASSERT_TRUE(copy.Begin(QStringLiteral("tb"), {QStringLiteral("k"), QString::fromLatin1(c.column)}, DBCopy::Form::Binary));
        ASSERT_TRUE(copy.Put(std::vector<QStringView>{u"9", u"1"}));
        EXPECT_FALSE(copy.Put(std::vector<QStringView>{u"10", c.value}));
        EXPECT_EQ(copy.Reason(), QStringLiteral("“%1”列的值“%2”不是这一列能存的数")
                                     .arg(QString::fromLatin1(c.column), QString::fromUtf16(c.value)));
        copy.Abandon();
        gDBTable.RollbackTrans();
        EXPECT_EQ(Rows(QStringLiteral("select count(*) from tb where k >= 9")), QStringList{"0"});
    }

    Exec(QStringLiteral("create table td (k int4, d date)"));
    ASSERT_TRUE(gDBTable.BeginTrans());
    DBCopy copy;
    ASSERT_TRUE(copy.Begin(QStringLiteral("td"), {QStringLiteral("k"), QStringLiteral("d")}, DBCopy::Form::Binary));
    ASSERT_TRUE(copy.Put(std::vector<QStringView>{u"1", u"2026-12-16"}));
    ASSERT_TRUE(copy.End());
    ASSERT_TRUE(gDBTable.CommitTrans());
    EXPECT_EQ(Rows(QStringLiteral("select * from td")), QStringList{"1|2026-12-16"});
    messages.boxes.clear();  // the refused copies' reports
}

// A statement prepared once on the server stores every value as the driver's own prepared query
// stores it, a "?" inside a quoted text staying text; so does a set of rows inserted at once.
TEST_F(PostgreSqlGatewayTest, AStatementStoresEveryValueAsTheDriverDoes)
{
    Exec(QStringLiteral("create table pv (k int4, i int8, n numeric(18,2), d float8, f boolean, t text, y bytea, "
                        "dt date, ts timestamp)"));
    const QStringList columns{"i", "n", "d", "f", "t", "y", "dt", "ts"};
    const std::vector<std::pair<int, QVariant>> values{
        {0, QVariant(qint64(1) << 40)},
        {0, QVariant(-7)},
        {1, QVariant(QStringLiteral("12345678.905"))},
        {1, QVariant(0.1)},
        {2, QVariant(0.1)},
        {2, QVariant(-1.5e-300)},
        {3, QVariant(true)},
        {3, QVariant(false)},
        {4, QVariant(QStringLiteral("资产 a'b ? $1 \\ \"x\""))},
        {4, QVariant(QStringLiteral(""))},
        {4, QVariant(QString())},
        {4, QVariant(QStringLiteral("\x01a\tb\nc\rd\x1f/é"))},
        {5, QVariant(QByteArray("\0\1\\b'", 5))},
        {6, QVariant(QDate(2026, 12, 17))},
        {7, QVariant(QDateTime(QDate(2026, 12, 17), QTime(8, 30, 1, 5)))},
    };
    for (size_t v = 0; v < values.size(); ++v) {
        const auto& [column, value] = values[v];
        SCOPED_TRACE(v);
        const QString sql = QStringLiteral("insert into pv (k, %1) values (?, ?)").arg(columns[column]);
        DBStatement ours;
        ASSERT_TRUE(ours.Prepare(sql)) << ours.LastError().toStdString();
        ours.Bind(0, int(v));
        ours.Bind(1, value);
        ASSERT_TRUE(ours.Exec()) << ours.LastError().toStdString();
        QSqlQuery driver(DBTable::Connection());
        ASSERT_TRUE(driver.prepare(sql));
        driver.bindValue(0, int(1000 + v));
        driver.bindValue(1, value);
        ASSERT_TRUE(driver.exec()) << driver.lastError().text().toStdString();
    }
    // The same values as one set of rows, in one statement.
    DBRowSet set(QStringLiteral("pv"), QStringList{"k"} + columns);
    for (size_t v = 0; v < values.size(); ++v) {
        QVariantList row(columns.size() + 1);
        row[0] = int(2000 + v);
        row[values[v].first + 1] = values[v].second;
        set.Add(row);
    }
    ASSERT_TRUE(set.Insert()) << set.LastError().toStdString();
    EXPECT_EQ(set.Rows(), 0);
    for (const int other : {1000, 2000})
        EXPECT_EQ(Rows(QStringLiteral("select a.k from pv a join pv b on b.k = a.k + %1 where "
                                      "(a.i, a.n, a.d, a.f, a.t, a.y, a.dt, a.ts) is distinct from "
                                      "(b.i, b.n, b.d, b.f, b.t, b.y, b.dt, b.ts)")
                           .arg(other)),
                  QStringList{})
            << other;
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from pv")), QStringList{QString::number(3 * values.size())});
    EXPECT_EQ(Rows(QStringLiteral("select t from pv where k = 8")), QStringList{QStringLiteral("资产 a'b ? $1 \\ \"x\"")});

    // An updatable result's write goes the same road.
    RecordsetPtr rs;
    ASSERT_TRUE(gDBTable.ExecQueryForUpdate(QStringLiteral("select * from TBLUNIT where UNITID='101'"), rs));
    rs->SetValue(QStringLiteral("UNITNAME"), QStringLiteral("a?b'c"));
    ASSERT_NO_THROW(rs->Update());
    EXPECT_EQ(Rows(QStringLiteral("select UNITNAME from TBLUNIT where UNITID='101'")), QStringList{"a?b'c"});
}

// A reader read to its end, stopped early or opened again leaves no cursor open on the server,
// and outside a transaction no transaction either; one that has gone with its transaction is let
// go without a statement that would harm the next transaction.
TEST_F(PostgreSqlGatewayTest, CursorsOfReadersAreClosedWhenTheyEndOrStop)
{
    const QString sql = QStringLiteral("select i from generate_series(1, 30000) as i");
    const auto open = [] { return Rows(QStringLiteral("select count(*) from pg_cursors")); };
    {
        DBCursor rows;
        ASSERT_TRUE(gDBTable.ExecQueryRowsInBlocks(sql, rows));
        ASSERT_TRUE(rows.Next());
        EXPECT_EQ(open(), QStringList{"1"});
        EXPECT_TRUE(gDBTable.InTransaction());
        while (rows.Next()) {}
        EXPECT_EQ(open(), QStringList{"0"});
        EXPECT_FALSE(gDBTable.InTransaction());
        ASSERT_TRUE(gDBTable.ExecQueryRowsInBlocks(sql, rows));
        ASSERT_TRUE(rows.Next());
    }
    EXPECT_EQ(open(), QStringList{"0"});
    EXPECT_FALSE(gDBTable.InTransaction());

    ASSERT_TRUE(gDBTable.BeginTrans());
    DBCursor rows;
    ASSERT_TRUE(gDBTable.ExecQueryRowsInBlocks(sql, rows));
    ASSERT_TRUE(gDBTable.ExecQueryRowsInBlocks(sql, rows));
    ASSERT_TRUE(rows.Next());
    EXPECT_EQ(open(), QStringList{"1"});
    ASSERT_TRUE(gDBTable.CommitTrans());
    ASSERT_TRUE(gDBTable.BeginTrans());
    rows = DBCursor();
    ASSERT_TRUE(gDBTable.ExecUpdate(QStringLiteral("delete from TBLUNIT where UNITID='102'")));
    ASSERT_TRUE(gDBTable.CommitTrans());
    EXPECT_EQ(Rows(QStringLiteral("select UNITID from TBLUNIT")), QStringList{"101"});
    EXPECT_EQ(open(), QStringList{"0"});
    EXPECT_TRUE(messages.boxes.empty());
}

// A statement the server ends for its wait — past the server's limit on a wait for a lock, or as
// the loser of a deadlock — is told so, with what to do; the other client's work goes on.
TEST_F(PostgreSqlGatewayTest, AStatementTheServerEndsForItsWaitIsToldSo)
{
    const QByteArray conninfo = "host=" + QFile::encodeName(gServerName) + " dbname=" + gDBName.toUtf8() +
                                " user=" + kTestPgUser.toUtf8();
    PGconn* other = PQconnectdb(conninfo.constData());
    ASSERT_EQ(PQstatus(other), CONNECTION_OK) << PQerrorMessage(other);
    const auto run = [&](const char* sql) {
        PGresult* r = PQexec(other, sql);
        EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << sql << ": " << PQresultErrorMessage(r);
        PQclear(r);
    };
    // The other client finds no deadlock of its own before this connection does.
    run("set deadlock_timeout = '10min'");
    run("begin");
    run("update TBLUNIT set UNITNAME = 'x' where UNITID = '101'");
    const QString notSaved = QStringLiteral("，被服务器取消。修改没有保存。");
    const QString ask = QStringLiteral("update TBLUNIT set UNITNAME = 'y' where UNITID = '101'");

    ASSERT_TRUE(gDBTable.ExecUpdate(QStringLiteral("set lock_timeout = '50ms'")));
    ASSERT_TRUE(gDBTable.BeginTrans());
    EXPECT_FALSE(gDBTable.ExecUpdate(ask));
    EXPECT_EQ(gDBTable.LastUpdateProblem(),
              QStringLiteral("数据库服务器上的一条语句等待其他用户正在处理的数据，超过了服务器的等待时限") + notSaved +
                  QStringLiteral("请稍后再试。"));
    EXPECT_FALSE(gDBTable.CommitTrans(TrapReport::LogOnly));

    ASSERT_TRUE(gDBTable.ExecUpdate(QStringLiteral("set lock_timeout = 0")));
    ASSERT_TRUE(gDBTable.BeginTrans());
    ASSERT_TRUE(gDBTable.ExecUpdate(QStringLiteral("update TBLUNIT set UNITNAME = 'y' where UNITID = '102'")));
    ASSERT_EQ(PQsendQuery(other, "update TBLUNIT set UNITNAME = 'x' where UNITID = '102'"), 1) << PQerrorMessage(other);
    EXPECT_FALSE(gDBTable.ExecUpdate(ask));
    EXPECT_EQ(gDBTable.LastUpdateProblem(),
              QStringLiteral("数据库服务器上的一条语句与其他用户的处理互相等待（死锁）") + notSaved +
                  QStringLiteral("请再试一次。"));
    EXPECT_FALSE(gDBTable.CommitTrans(TrapReport::LogOnly));
    PGresult* theirs = PQgetResult(other);
    EXPECT_EQ(PQresultStatus(theirs), PGRES_COMMAND_OK) << PQresultErrorMessage(theirs);
    PQclear(theirs);
    while (PGresult* r = PQgetResult(other)) PQclear(r);
    run("commit");
    PQfinish(other);
    EXPECT_EQ(Rows(QStringLiteral("select UNITNAME from TBLUNIT order by UNITID")), QStringList({"x", "x"}));
}

// Start-up on an empty database creates the tables from the SQL Server script as it stands.
TEST_F(PostgreSqlGatewayTest, StartUpCreatesTheTablesOnAnEmptyDatabase)
{
    gDBTable.CloseDB();
    ASSERT_FALSE(UsePgDatabase().isEmpty());
    ASSERT_TRUE(gDBTable.OpenDB()) << gErrMsg.toStdString();
    QDir().mkpath(PathIn(QStringLiteral("Script/Rpt")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_SOURCE_DIR "/programdir/Script/Rpt/CreateTableServerQV.sql"),
                            PathIn(QStringLiteral("Script/Rpt/CreateTableServerQV.sql"))));
    EXPECT_FALSE(ChkTable(QStringLiteral("tblunit")));
    EXPECT_TRUE(createTable());
    EXPECT_TRUE(RefusedStatements().isEmpty()) << RefusedStatements().value(0).reason.toStdString();
    for (const char* table : {"tblunit", "TMPTBLUNIT", "TBLASDE", "TMPTBLASDE", "TBLDETAIL", "TMPTBLDETAIL",
                              "CodeInfoTable", "CodeTable", "GlobalSysConfig"})
        EXPECT_TRUE(ChkTable(QString::fromLatin1(table))) << table;
    EXPECT_EQ(DBTable::Connection().record(QStringLiteral("tbldetail")).count(), 12);
    EXPECT_TRUE(messages.boxes.empty());
}

}  // namespace
