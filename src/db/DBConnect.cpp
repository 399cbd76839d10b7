#include "db/DBTable.h"
#include "db/DialectLink.h"

#include "appcore/ErrorTrap.h"
#include "appcore/Globals.h"
#include "appcore/Settings.h"
#include "db/DBTableInternal.h"
#include "db/DbError.h"
#include "db/PgQueryRows.h"
#include "db/Dialect.h"
#include "db/ServerAdministration.h"
#include "db/ServerConnection.h"
#include "db/SqliteStatement.h"
#include "platform/FileProblem.h"
#include "platform/OdbcConnection.h"
#include "platform/PgConnection.h"
#include "platform/ProgressText.h"
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlQuery>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/stat.h>

namespace {

const QString kConnection = QStringLiteral("quorvel");

// Closes db; its live statements end first, as the connection refuses to close while one is open.
void CloseConnection(QSqlDatabase& db)
{
    SqliteStatement::FinalizeAll();
    db.close();
}

// The whole check of a local file reads every page: at the province's size it is most of the
// start-up. It is needed only when the file may have changed since the program last left it
// sound, and that is what a marker beside the file tells: at a clean close the program writes there
// the file's identity, size and time of last change, and the next start reads the whole file only
// when the file no longer matches it. A crash, a lost journal, a copy or any other hand that
// writes the file changes its time or size, and a marker that was never written (the program
// killed, the file brought from elsewhere) vouches for nothing.
QString ClosedMarker(const QString& file) { return file + QStringLiteral("-closed"); }

// The file's device, inode, size and time of last change to the nanosecond; empty when it is not there.
QByteArray FileStamp(const QString& file)
{
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0) return {};
    return QByteArray::number(quint64(st.st_dev)) + ' ' + QByteArray::number(quint64(st.st_ino)) + ' ' +
           QByteArray::number(qint64(st.st_size)) + ' ' + QByteArray::number(qint64(st.st_mtim.tv_sec)) + ' ' +
           QByteArray::number(qint64(st.st_mtim.tv_nsec));
}

bool LeftSoundAtClose(const QString& file)
{
    QFile marker(ClosedMarker(file));
    if (!marker.open(QIODevice::ReadOnly)) return false;
    const QByteArray stamp = FileStamp(file);
    return !stamp.isEmpty() && marker.readAll() == stamp;
}

// A write stamps the file with the clock's time, which stays the same for some milliseconds: a
// write just after the close could leave the time the marker holds. The file's time is set two
// seconds back first (a whole step of the coarsest file systems), so that any later write shows.
void MarkLeftSound(const QString& file)
{
    const QByteArray path = QFile::encodeName(file);
    QFile::remove(ClosedMarker(file));
    struct stat st {};
    if (::stat(path.constData(), &st) != 0) return;
    timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    times[1].tv_sec -= 2;
    if (::utimensat(AT_FDCWD, path.constData(), times, 0) != 0) return;
    struct stat after {};
    if (::stat(path.constData(), &after) != 0 || after.st_mtim.tv_sec >= st.st_mtim.tv_sec) return;
    QFile marker(ClosedMarker(file));
    const QByteArray stamp = FileStamp(file);
    if (!marker.open(QIODevice::WriteOnly | QIODevice::Truncate) || marker.write(stamp) != stamp.size())
        QFile::remove(ClosedMarker(file));
}

QString DriverOf(Dialect::Connection connection)
{
    switch (connection) {
    case Dialect::Connection::File: return QStringLiteral("QSQLITE");
    case Dialect::Connection::Odbc: return QStringLiteral("QODBC");
    case Dialect::Connection::Libpq: return QStringLiteral("QPSQL");
    }
    return QString();
}

// A value in libpq's connection text: quoted, its quotes and backslashes escaped.
QString ConninfoValue(const QString& value)
{
    QString quoted = value;
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString OdbcText(const DbSettings& s)
{
    return OdbcConnectionText(OdbcServerOf(DialectOfKind(s.kind)).value_or(OdbcServer::Oracle), s.serverName, s.dbName,
                              s.user, s.password);
}

}  // namespace

bool NamesLocalFile(const DbSettings& settings)
{
    return ConnectionOf(DialectOfKind(settings.kind)) == Dialect::Connection::File;
}

ScriptStatement OwnersStatementOf(const DbSettings& settings) { return DialectOfKind(settings.kind).ownersStatement; }

QString ServerDriver(const DbSettings& settings) { return DriverOf(ConnectionOf(DialectOfKind(settings.kind))); }

// A relative root certificate lies in the program folder.
PgTls ServerTls(const DbSettings& settings, const QString& folder)
{
    const QString root = settings.sslRootCert.trimmed();
    return {settings.sslMode,
            root.isEmpty() || QDir::isAbsolutePath(root) ? root : FolderPath(folder, root)};
}

PgConnectProblem PrepareServerConnection(QSqlDatabase& db, const DbSettings& s, const QString& folder)
{
    if (ConnectionOf(DialectOfKind(s.kind)) != Dialect::Connection::Libpq) {
        db.setDatabaseName(OdbcText(s));
        db.setConnectOptions(s.connectionTimeout > 0
                                 ? QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=") + QString::number(s.connectionTimeout)
                                 : QString());
        return {};
    }
    // The client library tries the server first: it tells the causes apart by the server's codes,
    // where the driver only says that it could not connect. The attempt keeps to the connection's
    // time limit.
    const PgTls tls = ServerTls(s, folder);
    // The driver's options are separated by ';', which no value can then hold.
    if (tls.rootCert.contains(QLatin1Char(';')))
        return {QStringLiteral("无法连接") + PgDatabaseName(s.serverName, s.dbName) +
                    QStringLiteral("：根证书文件的路径“%1”含有分号，请把文件放到路径中没有分号的文件夹。").arg(tls.rootCert),
                tls.rootCert};
    const PgConnectProblem problem = TryPgConnection(s.serverName, s.dbName, s.user, s.password, s.connectionTimeout, tls);
    if (!problem.text.isEmpty()) return problem;
    const PgServer server = PgServerOf(s.serverName);
    db.setHostName(server.host);
    db.setPort(server.port);
    db.setDatabaseName(s.dbName);
    // Each value goes to the driver on its own, so a password may hold ';', braces or quotes.
    db.setUserName(s.user);
    db.setPassword(s.password);
    QStringList options;
    if (s.connectionTimeout > 0) options << QStringLiteral("connect_timeout=") + QString::number(s.connectionTimeout);
    // The program's name in the server's list of sessions (在线用户), unless the environment names another.
    options << QStringLiteral("fallback_application_name=Quorvel");
    for (const auto& [key, value] : PgTlsKeywords(tls) + PgLineKeywords() + PgServerKeywords(server))
        options << QString::fromUtf8(key) + QLatin1Char('=') + ConninfoValue(QString::fromUtf8(value));
    db.setConnectOptions(options.join(QLatin1Char(';')));
    // Amounts come as their decimal digits, never through a double.
    db.setNumericalPrecisionPolicy(QSql::HighPrecision);
    return {};
}

QString OpenRefusal(const QSqlDatabase& db, const DbSettings& s)
{
    if (ConnectionOf(DialectOfKind(s.kind)) != Dialect::Connection::Libpq) return db.lastError().text();
    return QStringLiteral("无法连接") + PgDatabaseName(s.serverName, s.dbName) + QStringLiteral("：") +
           db.lastError().databaseText().trimmed();
}

ServerLine& TheServerLine()
{
    static ServerLine line;
    return line;
}

namespace {

// Whether the server or the line has already ended the idle connection: a server that restarts,
// fails over or is told to end it sends its notice and closes the connection, and the keepalives
// mark a dead line. What has come on the socket is read without waiting.
bool EndedWhileIdle(PGconn* pg)
{
    if (PQstatus(pg) == CONNECTION_BAD) return true;
    if (PQtransactionStatus(pg) != PQTRANS_IDLE) return false;
    // The notice and the end of the connection may come in two reads.
    for (int reads = 0; reads < 4; ++reads) {
        pollfd socket{PQsocket(pg), POLLIN, 0};
        if (::poll(&socket, 1, 0) <= 0 || socket.revents == 0) break;
        if (!PQconsumeInput(pg)) return true;
    }
    return PQstatus(pg) == CONNECTION_BAD;
}

// The connection opened again for the action, or its failure, told once an action.
QSqlDatabase Reconnected()
{
    ServerLine& line = TheServerLine();
    const quint64 action = CurrentAction();
    if (line.FailedIn(action)) throw line.Gone().AlreadyTold();
    if (!gDBTable.OpenDB()) {
        line.MarkFailedIn(action);
        throw line.Gone();
    }
    line.MarkReconnected();
    return QSqlDatabase::database(kConnection, false);
}

}  // namespace

QSqlDatabase OpenConnection()
{
    QSqlDatabase db = QSqlDatabase::database(kConnection, false);
    if (!db.isValid()) throw StandardError(kErrNoObject);
    // A server's connection that is gone (cut, ended by the server, or not had again at the last
    // try) is made again at the next action outside a transaction, within ConnectionTimeout: the
    // clerk goes on without restarting the program. Inside a transaction the work was lost with
    // the connection, and its statements fail until it is rolled back.
    if (!gDBTable.InTransaction()) {
        PGconn* pg = PgHandleOf(db);
        if (TheServerLine().Lost() || (pg && EndedWhileIdle(pg))) db = Reconnected();
    }
    if (!db.isOpen()) {
        if (TheServerLine().Lost()) throw TheServerLine().Gone();
        throw StandardError(kErrObjectClosed);
    }
    return db;
}

bool EndedBeforeItRan()
{
    // A connection not had again in this action is not tried twice.
    if (!TheServerLine().Lost() || gDBTable.InTransaction() || ServerWaitStopped() || ServerWaitCutTheLine() ||
        TheServerLine().FailedIn(CurrentAction()))
        return false;
    const QSqlDatabase db = QSqlDatabase::database(kConnection, false);
    const PGconn* pg = PgHandleOf(db);
    return !pg || PQstatus(pg) == CONNECTION_BAD;
}

PGconn* PgHandleOf(const QSqlDatabase& db)
{
    if (!db.isValid() || !db.isOpen() || db.driverName() != QLatin1String("QPSQL")) return nullptr;
    const QVariant h = db.driver()->handle();
    // The type's name as the driver registers it: PGconn is a name for struct pg_conn.
    if (!h.isValid() || (qstrcmp(h.typeName(), "pg_conn*") != 0 && qstrcmp(h.typeName(), "PGconn*") != 0)) return nullptr;
    return *static_cast<PGconn* const*>(h.constData());
}

PGconn* OpenCompanionConnection()
{
    if (!PgHandleOf(QSqlDatabase::database(kConnection, false))) return nullptr;
    const DbSettings s = CurrentDbSettings();
    return OpenPgConnection(s.serverName, s.dbName, s.user, s.password, s.connectionTimeout, ServerTls(s, ProgramFolder()));
}

QString PgTransactionBegin(int serverVersion)
{
    // In the same message as the begin, so that a pooler hands both to the same server connection.
    QString sql = QStringLiteral("BEGIN");
    if (gCommandTimeout > 0)
        sql += QStringLiteral("; SET LOCAL statement_timeout = ") + QString::number(qint64(gCommandTimeout) * 1000);
    // A transaction whose connection the program cut (a stop the server did not answer, a line
    // given up) ends on the server within a second instead of holding its units until its
    // statement ends: the clerk's next save must not wait for his last one. Servers from 14 on.
    if (serverVersion >= 140000) sql += QStringLiteral("; SET LOCAL client_connection_check_interval = 1000");
    return sql;
}

sqlite3* OpenLocalCompanion()
{
    sqlite3* gateway = SqliteStatement::HandleOf(QSqlDatabase::database(kConnection, false));
    const char* file = gateway ? sqlite3_db_filename(gateway, "main") : nullptr;
    if (!file || !*file) return nullptr;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    // It waits for the gateway's commit as the gateway waits for other programs.
    if (gCommandTimeout > 0) sqlite3_busy_timeout(db, gCommandTimeout * 1000);
    // Its statements read their pages once: a cache of a few hundred kilobytes keeps the index's
    // upper pages, and the system keeps the file's, where the usual two megabytes would only add
    // to the program's peak.
    sqlite3_exec(db, "PRAGMA cache_size=-256", nullptr, nullptr, nullptr);
    return db;
}

QSqlDatabase DBTable::Connection() { return QSqlDatabase::database(kConnection, false); }

QString DBTable::LocalDatabaseFile() { return ProgramPath(QStringLiteral("db/") + gDBName + QStringLiteral(".db")); }

QString DBTable::OdbcConnectionString()
{
    return OdbcText(CurrentDbSettings());
}

bool DBTable::OpenDB()
{
    openProblem_.clear();
    openCause_ = DbCause::None;
    openRefusedByTheLine_ = false;
    damaged_ = false;
    TheServerLine().MarkAlive();
    ++sessions_;
    return LoggedTrap(
        QStringLiteral("[OpenDB]:"), false,
        [this] {
            ForgetTransaction();
            auto fail = [this](const RuntimeError& e) {
                SetConnectionDialect(nullptr);
                openProblem_ = e.UserText();
                // A server's connection that could not be had is tried again at the next action.
                if (!NamesLocalFile(CurrentDbSettings()))
                    TheServerLine().MarkLost(openProblem_.isEmpty() ? e.Description() : openProblem_);
                throw e;
            };
            // A refusal by the local database file, with its cause in words.
            auto refused = [&](const QSqlError& error, const QString& file) {
                openCause_ = LocalDbCause(error, file, opened_);
                fail(SqlRuntimeError(error, DbCauseText(openCause_, file)));
            };
            QSqlDatabase db = QSqlDatabase::database(kConnection, false);
            bool wholeCheck = true;
            // The connection's dialect is the settings' kind once it opens, whatever they say later.
            SetConnectionDialect(nullptr);
            const DbSettings settings = CurrentDbSettings();
            const Dialect& dialect = DialectOfKind(settings.kind);
            const Dialect::Connection connection = ConnectionOf(dialect);
            const QString driver = DriverOf(connection);
            if (db.isValid() && db.driverName() != driver) {
                CloseConnection(db);
                db = QSqlDatabase();
                QSqlDatabase::removeDatabase(kConnection);
            }
            if (!QSqlDatabase::contains(kConnection)) db = QSqlDatabase::addDatabase(driver, kConnection);
            else db = QSqlDatabase::database(kConnection, false);
            if (!db.isValid()) throw StandardError(kErrCannotCreateObject);
            if (db.isOpen()) CloseConnection(db);
            if (connection == Dialect::Connection::File) {
                SqliteStatement::ConfigureLibrary();
                // Opening never creates the file: a missing database is an error.
                const QString file = LocalDatabaseFile();
                if (!QFileInfo(file).isFile())
                    fail(RuntimeError(kErrUnspecified, QStringLiteral("找不到文件“%1”。").arg(file),
                                      QStringLiteral("数据库文件“%1”不存在。").arg(file)));
                const QString unreadable = WhyNotReadable(file);
                if (!unreadable.isEmpty())
                    fail(RuntimeError(kErrUnspecified, QStringLiteral("不能打开文件“%1”。").arg(file),
                                      QStringLiteral("无法打开数据库文件“%1”：%2。").arg(file, unreadable)));
                // The library resolves links and cannot open a file whose full path is longer.
                const QString real = QFileInfo(file).canonicalFilePath();
                if (QFile::encodeName(real).size() > LocalDbPathLimit()) {
                    openCause_ = DbCause::PathTooLong;
                    fail(RuntimeError(kErrUnspecified, QStringLiteral("路径过长，不能打开文件“%1”。").arg(real),
                                      DbCauseText(DbCause::PathTooLong, real)));
                }
                opened_ = IdentityOf(file);
                wholeCheck = !LeftSoundAtClose(file);
                db.setDatabaseName(file);
                db.setConnectOptions(gCommandTimeout > 0
                                         ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=") + QString::number(gCommandTimeout * 1000)
                                         : QString());
            } else {
                const PgConnectProblem problem = PrepareServerConnection(db, settings, ProgramFolder());
                openRefusedByTheLine_ = problem.tls;
                if (!problem.text.isEmpty()) fail(RuntimeError(kErrUnspecified, problem.detail, problem.text));
            }
            bool opened = false;
            // The driver connects again after the client library's try, blocking: on a long line that
            // is a good part of a second, which the windows spend repainting. Nothing else uses the
            // connection meanwhile.
            if (connection == Dialect::Connection::Libpq) RunWhileRepainting([&] { opened = db.open(); });
            else opened = db.open();
            if (!opened) {
                if (connection == Dialect::Connection::File) refused(db.lastError(), db.databaseName());
                if (connection == Dialect::Connection::Libpq)
                    fail(DatabaseError(db.lastError(), OpenRefusal(db, settings)));
                fail(SqlRuntimeError(db.lastError()));
            }
            SetConnectionDialect(&dialect);
            if (connection == Dialect::Connection::Libpq) NoteServerConnection(PgHandleOf(db));
            if (connection == Dialect::Connection::File) {
                if (sqlite3* handle = SqliteStatement::HandleOf(db)) SqliteStatement::RepaintDuringStatements(handle);
                // SQLite reads the file only when first asked; a file that is no database is found here
                // rather than by the first statement of the start-up.
                QSqlQuery probe(db);
                if (!probe.exec(QStringLiteral("select count(*) from sqlite_master"))) {
                    const QSqlError error = probe.lastError();
                    probe = QSqlQuery();
                    db.close();
                    refused(error, db.databaseName());
                }
                // A file damaged by a crash whose journal was lost reads and takes writes on its
                // sound pages: it is refused here, before anything is shown from it or written to it.
                if (!wholeCheck) return true;
                // The check is one step of the library, a second or more on a province's file: it
                // runs beside the windows, which repaint meanwhile.
                QSqlQuery check(db);
                bool checked = false;
                RunWhileRepainting([&] { checked = check.exec(QStringLiteral("PRAGMA quick_check(1)")) && check.next(); });
                const QString verdict = checked ? check.value(0).toString() : QString();
                const QSqlError error = check.lastError();
                check = QSqlQuery();
                if (verdict != QLatin1String("ok")) {
                    db.close();
                    if (!checked) refused(error, db.databaseName());
                    openCause_ = DbCause::Corrupt;
                    fail(RuntimeError(kErrUnspecified, QStringLiteral("数据库文件检查未通过：") + verdict,
                                      DbCauseText(DbCause::Corrupt, db.databaseName())));
                }
            }
            return true;
        },
        TrapWhen::Always, TrapReport::LogOnly);
}

void DBTable::CloseDB()
{
    LoggedTrapVoid(QStringLiteral("[CloseDB]:"), [this] {
        ForgetTransaction();
        SetConnectionDialect(nullptr);
        ++sessions_;
        TheServerLine().MarkAlive();
        QSqlDatabase db = QSqlDatabase::database(kConnection, false);
        if (!db.isValid() || !db.isOpen()) return;
        const bool local = db.driverName() == QLatin1String("QSQLITE");
        const QString file = db.databaseName();
        CloseConnection(db);
        // Only the file that was opened, and only when no statement met a damaged page in it.
        if (local && !damaged_ && IdentityOf(file) == opened_) MarkLeftSound(file);
    }, TrapWhen::UnlessDebug, TrapReport::LogAndShow);
}

pg_conn* DBTable::PgHandle() { return PgHandleOf(Connection()); }

bool DBTable::DatabaseInTransaction()
{
    const QSqlDatabase db = Connection();
    if (sqlite3* handle = SqliteStatement::HandleOf(db)) return sqlite3_get_autocommit(handle) == 0;
    // A transaction that failed is still open there, until it is rolled back.
    if (PGconn* pg = PgHandleOf(db)) return PQtransactionStatus(pg) != PQTRANS_IDLE && PQtransactionStatus(pg) != PQTRANS_UNKNOWN;
    return true;
}

bool DBTable::DatabaseKeepsWork()
{
    const QSqlDatabase db = Connection();
    if (sqlite3* handle = SqliteStatement::HandleOf(db)) return sqlite3_get_autocommit(handle) == 0;
    // PostgreSQL ends a transaction's work at any statement that fails in it: it refuses every
    // later one and turns the commit into a rollback.
    if (PGconn* pg = PgHandleOf(db)) return PQtransactionStatus(pg) == PQTRANS_INTRANS || PQtransactionStatus(pg) == PQTRANS_ACTIVE;
    return true;
}

void DBTable::ForgetTransaction()
{
    ++transactions_;
    pgPrepared_.clear();
    inTransaction_ = false;
    ended_ = false;
    endedError_.clear();
    endedProblem_.clear();
}
