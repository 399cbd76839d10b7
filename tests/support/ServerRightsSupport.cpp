/*
 * Prepares a PostgreSQL database that several roles share, and lets a test act as any of them.
 * Each role has one named session, opened on demand by PgSession and reused by PgExec and PgRows,
 * while the program's own connection is switched separately by ConnectProgramAs. Server errors
 * come back as text, an empty text meaning success, so tests can check refusals as well as
 * results. The sessions live in Qt's process-wide connection list until CloseRightsSessions
 * removes them.
 */
#include "ServerRightsSupport.h"

#include "PgTestServer.h"
#include "ProgramFolderFixture.h"
#include "appcore/Globals.h"
#include "db/DBTable.h"
#include "platform/AnsiText.h"

#include <QFile>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>
#include <libpq-fe.h>

namespace {

// The prefix marks the sessions made here; CloseRightsSessions finds them by the same text, so the
// two must change together.
QString SessionName(const QString& role) { return QStringLiteral("rights-") + role; }

QString gProgramServer;  // the road's servername; empty: the test server's socket

// The server's own message, without the driver's text around it.
QString Refusal(const QSqlQuery& q) { return q.lastError().databaseText().trimmed(); }

}  // namespace

void AddSouthCounty()
{
    // Order matters: TBLUNIT is filled by selecting the 12% rows from Unit, so the Unit rows must
    // go in first. The loop stops at the first refused statement.
    const QStringList statements{
        QStringLiteral("INSERT INTO Unit (UnitID, UnitName, UnitType, Grade, CGrade, FatherID, IsValid) VALUES "
                       "('1201', '江南省教育厅汇总', '1', 0, 0, NULL, 1), "
                       "('120100', '江南省教育厅机关', '0', 1, 1, '1201', 1), "
                       "('120110', '江南省教育考试院', '0', 1, 1, '1201', 1)"),
        QStringLiteral("INSERT INTO TBLUNIT(UNITID,UNITNAME,UNITTYPE,GRADE,FATHERID,UNITFLAG,XCHECKFLAG,SCHECKFLAG) "
                       "SELECT UnitID,UnitName,UnitType,Grade,FatherID,0,1,1 FROM Unit WHERE UnitID LIKE '12%'"),
        QStringLiteral("INSERT INTO TBLASDE (UNITID,RPTTYPE,PJPOS,BOOKVALUE) VALUES ('120100',0,'1',100.00)"),
        QStringLiteral("INSERT INTO TBLDETAIL (PJID,UNITID,RPTTYPE,PJNAME,DPMONEY,PALTYPE,ASSETSTYPE,DPLTYPE) "
                       "VALUES (1,'120100',0,'南方的计算机',5000.00,'1','0201',1)"),
        QStringLiteral(
            "INSERT INTO Y2007FixReportData (UnitID, DeptID, RSID, SheetID, Cell, DataValue, RowPos, ColPos) "
            "VALUES ('120100', '00', 3, 1, 'C7', 1000.00, 7, 3)"),
    };
    for (const QString& sql : statements)
        ASSERT_TRUE(gDBTable.ExecUpdate(sql)) << sql.toStdString() << ": " << gDBTable.LastUpdateError().toStdString();
}

QSqlDatabase PgSession(const QString& role)
{
    const QString name = SessionName(role);
    if (QSqlDatabase::contains(name)) {
        // Passing false looks the connection up without opening it. A session is reused only while
        // it is open on the current gDBName; one left from another database is replaced.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen() && db.databaseName() == gDBName) return db;
        db.close();
        // Qt wants no handle left on a connection when it is removed, so the local one is emptied
        // first.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    EnsurePgLogin(role);
    return TestPgConnection(name, role);
}

void WatchCatalogueCommands()
{
    // The function runs with its owner's rights, so a command by a role without access to the
    // watch table can still be noted. For the same reason it records session_user, the role that
    // logged in, since current_user would be the function's owner. Calling this again replaces the
    // trigger but keeps rows already noted.
    ASSERT_EQ(PgExec(kTestPgUser,
                     QStringLiteral(
                         "create schema if not exists quorvel_test_watch; "
                         "create table if not exists quorvel_test_watch.commands (command text, by_role name); "
                         "create or replace function quorvel_test_watch.note() returns event_trigger language plpgsql "
                         "security definer set search_path = pg_catalog as $$ begin "
                         "insert into quorvel_test_watch.commands select command_tag, session_user "
                         "from pg_event_trigger_ddl_commands(); end $$; "
                         "drop event trigger if exists quorvel_test_watch; "
                         "create event trigger quorvel_test_watch on ddl_command_end "
                         "execute function quorvel_test_watch.note()")),
              QString());
}

QStringList CatalogueCommands()
{
    return PgRows(kTestPgUser, QStringLiteral("select command, by_role from quorvel_test_watch.commands"));
}

QString PgExec(const QString& role, const QString& sql)
{
    // The statements as psql -f sends a script, in one piece, through the session's own handle.
    const QVariant handle = PgSession(role).driver()->handle();
    // The driver's QVariant holds the PGconn pointer itself, so constData points at that pointer
    // and is dereferenced once. The connection still belongs to the driver and must not be closed
    // here.
    PGconn* pg = handle.isValid() ? *static_cast<PGconn* const*>(handle.constData()) : nullptr;
    if (!pg) return QStringLiteral("no session of ") + role;
    // PQexec sends all statements in one message; without transaction commands of their own they
    // run as one transaction, so a failure undoes the earlier ones. Only the last result is
    // returned.
    PGresult* result = PQexec(pg, sql.toUtf8().constData());
    const ExecStatusType status = PQresultStatus(result);
    const QString refusal = QString::fromUtf8(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY)).trimmed();
    PQclear(result);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return QString();
    // A refused script leaves its transaction open: the session goes on without it.
    if (PQtransactionStatus(pg) == PQTRANS_INERROR) PQclear(PQexec(pg, "ROLLBACK"));
    // The fallback keeps a failure without a message from looking like success, which is the empty
    // text.
    return refusal.isEmpty() ? QStringLiteral("refused") : refusal;
}

QStringList PgRows(const QString& role, const QString& sql)
{
    QSqlQuery q(PgSession(role));
    // A refusal becomes a single row, so a test can compare it like data. A query that finds
    // nothing gives an empty list.
    if (!q.exec(sql)) return {QStringLiteral("refused: ") + Refusal(q)};
    QStringList rows;
    while (q.next()) {
        QStringList fields;
        for (int i = 0; i < q.record().count(); ++i)
            fields << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
        rows << fields.join(QLatin1Char('|'));
    }
    return rows;
}

// Reads the script from the source tree fixed at build time, not from the test's program folder. A
// file that cannot be opened is reported the same way as a refusal.
QString RunRightsScript(const QString& role)
{
    QFile f(QStringLiteral(QUORVEL_SOURCE_DIR "/programdir/Script/Rpt/ServerRights.sql"));
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("cannot read ") + f.fileName();
    return PgExec(role, DecodeFileText(f.readAll()));
}

void SetUpServerRights()
{
    // The owner limits the clerks' connections when it assigns their units.
    QSqlQuery grant(TestPgAdmin());
    // The owner needs CREATEROLE before it runs the statements below, so the administrator's
    // connection grants it first.
    ASSERT_TRUE(grant.exec(QStringLiteral("ALTER ROLE %1 CREATEROLE").arg(kPgOwner))) << grant.lastError().text().toStdString();
    ASSERT_EQ(RunRightsScript(), QString());
    for (const QString& role : {kClerkNorth, kClerkSouth, kClerkWithout}) EnsurePgLogin(role);
    // The clerks' logins must exist by now. All three calls go in one select, so a refusal of one
    // leaves none in effect.
    ASSERT_EQ(PgExec(kPgOwner, QStringLiteral("select quorvel_assign_unit('%1', '%2'), quorvel_assign_unit('%3', '%4'), "
                                              "quorvel_make_clerk('%5')")
                                   .arg(kClerkNorth, kNorth, kClerkSouth, kSouth, kClerkWithout)),
              QString());
}

// GoogleTest builds test names from these, so they must be distinct and hold no spaces or hyphens.
std::string ServerRoadName(const ::testing::TestParamInfo<ServerRoad>& info)
{
    return info.param == ServerRoad::Pooler ? "ThroughPooler" : "Straight";
}

QString UseServerRoad(ServerRoad road, QString* missing)
{
    gProgramServer = road == ServerRoad::Pooler
                         ? TestPgPooler({kTestPgUser, kPgOwner, kClerkNorth, kClerkSouth, kClerkWithout}, missing)
                         : QString();
    return ProgramServerName();
}

QString ProgramServerName() { return gProgramServer.isEmpty() ? TestPgSocket(nullptr) : gProgramServer; }

void ConnectProgramAs(const QString& role)
{
    EnsurePgLogin(role);
    // Only the user and the server change; gDBName stays, so the program opens the same database
    // under another role.
    gDBUser = role;
    gServerName = ProgramServerName();
    ASSERT_TRUE(gDBTable.OpenDB()) << gDBTable.OpenProblem().toStdString();
}

void CloseRightsSessions()
{
    // connectionNames returns a list of its own, so removing connections does not disturb the
    // loop. PostgreSQL by default refuses to drop a database that still has sessions, so this
    // belongs before the database is dropped.
    for (const QString& name : QSqlDatabase::connectionNames()) {
        if (!name.startsWith(QStringLiteral("rights-"))) continue;
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
}
