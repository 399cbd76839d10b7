#include "db/DBTable.h"

#include "appcore/ErrorTrap.h"
#include "appcore/Globals.h"
#include "appcore/Messages.h"
#include "db/DbError.h"
#include "db/SqlText.h"
#include "db/SqliteStatement.h"
#include "platform/AmountReading.h"
#include "platform/FileProblem.h"
#include "platform/OdbcConnection.h"
#include "platform/PgConnection.h"
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>
#include <fcntl.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/stat.h>

DBTable gDBTable;

namespace {

const QString kConnection = QStringLiteral("quorvel");

// Why the server's connection is gone, in words, once a statement found it cut (the driver then
// closes it); empty while it holds, and after the gateway opened or closed it itself.
QString gConnectionLost;

QSqlDatabase OpenConnection()
{
    QSqlDatabase db = QSqlDatabase::database(kConnection, false);
    if (!db.isValid()) throw StandardError(kErrNoObject);
    if (!db.isOpen()) {
        if (!gConnectionLost.isEmpty()) throw RuntimeError(kErrObjectClosed, StandardErrorText(kErrObjectClosed), gConnectionLost);
        throw StandardError(kErrObjectClosed);
    }
    return db;
}

QString ConnectionLostText(bool write)
{
    return QStringLiteral("与") + PgDatabaseName(gServerName, gDBName) + QStringLiteral("的连接已断开") +
           (write ? QStringLiteral("，修改没有保存") : QString()) + QStringLiteral("。请检查网络和服务器，然后重新启动程序。");
}

// Closes db; its live statements end first, as the connection refuses to close while one is open.
void CloseConnection(QSqlDatabase& db)
{
    SqliteStatement::FinalizeAll();
    db.close();
}

// The client library's handle of a PostgreSQL connection; null for the other kinds.
PGconn* PgHandleOf(const QSqlDatabase& db)
{
    if (!db.isValid() || !db.isOpen() || db.driverName() != QLatin1String("QPSQL")) return nullptr;
    const QVariant h = db.driver()->handle();
    // The type's name as the driver registers it: PGconn is a name for struct pg_conn.
    if (!h.isValid() || (qstrcmp(h.typeName(), "pg_conn*") != 0 && qstrcmp(h.typeName(), "PGconn*") != 0)) return nullptr;
    return *static_cast<PGconn* const*>(h.constData());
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

QString DriverOf(int kind)
{
    switch (kind) {
    case 0: return QStringLiteral("QSQLITE");
    case kDBTypePostgreSql: return QStringLiteral("QPSQL");
    default: return QStringLiteral("QODBC");
    }
}

// A database error as the run-time error the traps report. A PostgreSQL code is a five-character
// state ("23505", "42P01"), not a number, even when it is all digits: it stays in the text.
RuntimeError DatabaseError(const QSqlError& error, const QString& userText)
{
    const RuntimeError e = SqlRuntimeError(error, userText);
    if (gDBType != kDBTypePostgreSql) return e;
    return RuntimeError(kErrUnspecified, e.Description(), userText);
}

// The TLS of the server's line as main.ini gives it; a relative root certificate lies in the
// program folder.
PgTls ServerTls()
{
    const QString root = gSSLRootCert.trimmed();
    return {gSSLMode, root.isEmpty() || QDir::isAbsolutePath(root) ? root : ProgramPath(root)};
}

// A value in libpq's connection text: quoted, its quotes and backslashes escaped.
QString ConninfoValue(const QString& value)
{
    QString quoted = value;
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The single table a "select ... from X ..." reads, for writing rows back.
QString SingleTableOf(const QString& sql)
{
    static const QRegularExpression re(QStringLiteral("\\bfrom\\s+([A-Za-z_][A-Za-z0-9_.]*)\\s*(?:where\\b|order\\b|$)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(sql.trimmed());
    return m.hasMatch() ? m.captured(1) : QString();
}

}  // namespace

QSqlDatabase DBTable::Connection() { return QSqlDatabase::database(kConnection, false); }

QString DBTable::LocalDatabaseFile() { return ProgramPath(QStringLiteral("db/") + gDBName + QStringLiteral(".db")); }

QString DBTable::OdbcConnectionString()
{
    return OdbcConnectionText(gDBType == 1 ? OdbcServer::SqlServer : OdbcServer::Oracle, gServerName, gDBName, gDBUser, gDBPwd);
}

bool DBTable::OpenDB()
{
    openProblem_.clear();
    openCause_ = DbCause::None;
    damaged_ = false;
    gConnectionLost.clear();
    return LoggedTrap(
        QStringLiteral("[OpenDB]:"), false,
        [this] {
            ForgetTransaction();
            auto fail = [this](const RuntimeError& e) {
                openProblem_ = e.UserText();
                throw e;
            };
            // A refusal by the local database file, with its cause in words.
            auto refused = [&](const QSqlError& error, const QString& file) {
                openCause_ = LocalDbCause(error, file, opened_);
                fail(SqlRuntimeError(error, DbCauseText(openCause_, file)));
            };
            QSqlDatabase db = QSqlDatabase::database(kConnection, false);
            bool wholeCheck = true;
            const QString driver = DriverOf(gDBType);
            if (db.isValid() && db.driverName() != driver) {
                CloseConnection(db);
                db = QSqlDatabase();
                QSqlDatabase::removeDatabase(kConnection);
            }
            if (!QSqlDatabase::contains(kConnection)) db = QSqlDatabase::addDatabase(driver, kConnection);
            else db = QSqlDatabase::database(kConnection, false);
            if (!db.isValid()) throw StandardError(kErrCannotCreateObject);
            if (db.isOpen()) CloseConnection(db);
            if (gDBType == 0) {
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
            } else if (gDBType == kDBTypePostgreSql) {
                // The client library tries the server first: it tells the causes apart by the server's
                // codes, where the driver only says that it could not connect. The attempt keeps to
                // the connection's time limit.
                const PgTls tls = ServerTls();
                // The driver's options are separated by ';', which no value can then hold.
                if (tls.rootCert.contains(QLatin1Char(';')))
                    fail(RuntimeError(kErrUnspecified, tls.rootCert,
                                      QStringLiteral("无法连接") + PgDatabaseName(gServerName, gDBName) +
                                          QStringLiteral("：根证书文件的路径“%1”含有分号，请把文件放到路径中没有分号的文件夹。")
                                              .arg(tls.rootCert)));
                const PgConnectProblem problem =
                    TryPgConnection(gServerName, gDBName, gDBUser, gDBPwd, gConnectionTimeout, tls);
                if (!problem.text.isEmpty()) fail(RuntimeError(kErrUnspecified, problem.detail, problem.text));
                const PgServer server = PgServerOf(gServerName);
                db.setHostName(server.host);
                db.setPort(server.port);
                db.setDatabaseName(gDBName);
                // Each value goes to the driver on its own, so a password may hold ';', braces or quotes.
                db.setUserName(gDBUser);
                db.setPassword(gDBPwd);
                QStringList options;
                if (gConnectionTimeout > 0) options << QStringLiteral("connect_timeout=") + QString::number(gConnectionTimeout);
                if (gCommandTimeout > 0)
                    options << QStringLiteral("options='-c statement_timeout=%1'").arg(qint64(gCommandTimeout) * 1000);
                for (const auto& [key, value] : PgTlsKeywords(tls))
                    options << QString::fromUtf8(key) + QLatin1Char('=') + ConninfoValue(QString::fromUtf8(value));
                db.setConnectOptions(options.join(QLatin1Char(';')));
                // Amounts come as their decimal digits, never through a double.
                db.setNumericalPrecisionPolicy(QSql::HighPrecision);
            } else {
                db.setDatabaseName(OdbcConnectionString());
                db.setConnectOptions(gConnectionTimeout > 0
                                         ? QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=") + QString::number(gConnectionTimeout)
                                         : QString());
            }
            if (!db.open()) {
                if (gDBType == 0) refused(db.lastError(), db.databaseName());
                if (gDBType == kDBTypePostgreSql)
                    fail(DatabaseError(db.lastError(), QStringLiteral("无法连接") + PgDatabaseName(gServerName, gDBName) +
                                                           QStringLiteral("：") + db.lastError().databaseText().trimmed()));
                ThrowSqlError(db.lastError());
            }
            if (gDBType == 0) {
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
                QSqlQuery check(db);
                const bool checked = check.exec(QStringLiteral("PRAGMA quick_check(1)")) && check.next();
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

bool DBTable::TransactionStatement(QSqlDatabase& db, const char* what, QSqlError& error)
{
    // The SQLite driver's own calls drop the database's result code, which names the cause.
    if (db.driverName() == QLatin1String("QSQLITE")) {
        QSqlQuery q(db);
        if (q.exec(QLatin1String(what))) return true;
        error = q.lastError();
        return false;
    }
    const QByteArray w(what);
    const bool done = w == "BEGIN" ? db.transaction() : w == "COMMIT" ? db.commit() : db.rollback();
    if (!done) error = db.lastError();
    return done;
}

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
    inTransaction_ = false;
    ended_ = false;
    endedError_.clear();
    endedProblem_.clear();
}

void DBTable::RequireWritable()
{
    if (damaged_) {
        lastUpdateProblem_ =
            DbCauseText(DbCause::Corrupt, Connection().databaseName()) + QStringLiteral("修改没有保存。");
        throw RuntimeError(kErrUnspecified, QStringLiteral("数据库文件已损坏，不再写入"), lastUpdateProblem_);
    }
    RequireLiveTransaction();
}

void DBTable::RequireLiveTransaction()
{
    if (!inTransaction_ || !ended_) return;
    lastUpdateProblem_ = endedProblem_;
    throw RuntimeError(kErrUnspecified, QStringLiteral("事务已因错误中止，语句未执行：") + endedError_, endedProblem_);
}

QString DBTable::LastQueryReason() const { return lastUpdateProblem_.isEmpty() ? gErrMsg : lastUpdateProblem_; }

void DBTable::Fail(const QSqlError& error, bool write)
{
    DbCause cause = DbCause::None;
    QString problem;
    lastUpdateDenied_ = gDBType == kDBTypePostgreSql && error.nativeErrorCode() == QLatin1String("42501");
    if (gDBType == 0) {
        const QString file = Connection().databaseName();
        cause = LocalDbCause(error, file, opened_);
        problem = DbCauseText(cause, file);
        if (!problem.isEmpty() && write) problem += QStringLiteral("修改没有保存。");
    } else if (gDBType == kDBTypePostgreSql) {
        // The driver closes a connection it finds cut.
        const QSqlDatabase db = Connection();
        PGconn* pg = PgHandleOf(db);
        if (!db.isOpen() || (pg && PQstatus(pg) == CONNECTION_BAD)) {
            problem = ConnectionLostText(write);
            gConnectionLost = ConnectionLostText(false);
        }
    }
    // A statement the server cancelled for its wait or its time: the figures are not at fault, and
    // the clerk is told which limit ended it and what to do.
    const bool waited = problem.isEmpty() && !(problem = ServerWaitText(gDBType, error, gCommandTimeout, write)).isEmpty();
    lastUpdateProblem_ = problem;
    damaged_ = damaged_ || cause == DbCause::Corrupt;
    const RuntimeError e = DatabaseError(error, problem);
    // Going on would run the next statements in a transaction that cannot be committed, or, where
    // the database has ended it, each on its own, committed at once. A deadlock's loser has lost
    // its transaction on every server.
    if (inTransaction_ && !ended_ && (cause != DbCause::None || waited || !DatabaseKeepsWork())) {
        ended_ = true;
        endedError_ = QString::number(e.Number()) + QLatin1Char('-') + e.Description();
        endedProblem_ = problem;
    }
    throw e;
}

// ODBC drivers begin by switching auto-commit off, which never fails twice and makes a commit
// with nothing open a success; so the gateway refuses those itself, on every kind alike, as the
// original databases did: a nested begin would let the inner commit take the outer work along.
bool DBTable::BeginTrans(TrapReport report)
{
    return LoggedTrap(
        QStringLiteral("[BeginTrans]:"), false,
        [this] {
            QSqlDatabase db = OpenConnection();
            if (inTransaction_) throw StandardError(kErrTransactionOpen);
            lastUpdateProblem_.clear();
            RequireWritable();
            QSqlError error;
            if (!TransactionStatement(db, "BEGIN", error)) Fail(error, false);
            ForgetTransaction();
            inTransaction_ = true;
            return true;
        },
        TrapWhen::UnlessDebug, report);
}

bool DBTable::EndTransaction(bool commit)
{
    QSqlDatabase db = OpenConnection();
    if (!inTransaction_) throw StandardError(kErrNoTransaction);
    QSqlError error;
    if (ended_) {
        // Its work ended at a failure: what the database still holds of it goes.
        const RuntimeError refused(kErrUnspecified, QStringLiteral("事务已因错误中止，修改没有提交：") + endedError_,
                                   endedProblem_);
        if (DatabaseInTransaction()) TransactionStatement(db, "ROLLBACK", error);
        ForgetTransaction();
        if (commit) throw refused;
        return true;
    }
    // A transaction the database has ended itself has nothing left to roll back.
    if (!commit && !DatabaseInTransaction()) {
        ForgetTransaction();
        return true;
    }
    if (TransactionStatement(db, commit ? "COMMIT" : "ROLLBACK", error)) {
        ForgetTransaction();
        return true;
    }
    // A refused commit is rolled back: the session must be able to begin the next one.
    QSqlError ignored;
    if (DatabaseInTransaction()) TransactionStatement(db, "ROLLBACK", ignored);
    ForgetTransaction();
    Fail(error, commit);
}

bool DBTable::CommitTrans(TrapReport report)
{
    return LoggedTrap(
        QStringLiteral("[EndTrans]:"), false, [this] { return EndTransaction(true); }, TrapWhen::UnlessDebug, report);
}

bool DBTable::RollbackTrans(TrapReport report)
{
    return LoggedTrap(
        QStringLiteral("[CancelTrans]:"), false, [this] { return EndTransaction(false); }, TrapWhen::UnlessDebug,
        report);
}

// Hands the text to the SQL-log hook and gives the text to run; false when it was refused.
// Only the local database has a translation: the servers, PostgreSQL among them, take the
// caller's text, which the caller has written for their kind.
bool DBTable::Translate(const QString& sql, QString& run)
{
    // Every statement starts here: the cause in words of an earlier failure is not this one's.
    lastUpdateProblem_.clear();
    switch (gDBType) {
    case 1:
    case 2:
    case kDBTypePostgreSql:
        LogSql(sql);
        run = sql;
        return true;
    default: break;
    }
    if (!TransSql(sql, run)) return false;
    LogSql(sql + QStringLiteral("\r\naccess: ") + run);
    return true;
}

namespace {

const QString kRefusedText = QStringLiteral("ACCESS不支持的语法");

// Runs a step of a write that reports by result: false with the reason in `error` instead of an
// exception ("number-description" for a run-time error).
// A run-time error's words for the user go to `problem` when it is given.
template <typename F>
bool Reported(QString& error, F step, QString* problem = nullptr)
{
    error.clear();
    try {
        if (step()) return true;
        error = kRefusedText;
    } catch (const RuntimeError& e) {
        error = QString::number(e.Number()) + QLatin1Char('-') + e.Description();
        if (problem) *problem = e.UserText();
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
    }
    return false;
}

}  // namespace

bool DBTable::ExecUpdate(const QString& sql)
{
    lastUpdateProblem_.clear();
    lastUpdateDenied_ = false;
    lastUpdateRows_ = -1;
    return Reported(
        lastUpdateError_,
        [&] {
            QString run;
            if (!Translate(sql, run)) return false;
            RequireWritable();
            QSqlQuery q(OpenConnection());
            if (!q.exec(run)) Fail(q.lastError(), true);
            lastUpdateRows_ = q.numRowsAffected();
            return true;
        },
        &lastUpdateProblem_);
}

bool DBTable::MayFail(const std::function<bool()>& statement)
{
    if (gDBType != kDBTypePostgreSql || !inTransaction_ || ended_) return statement();
    QSqlQuery mark(OpenConnection());
    if (!mark.exec(QStringLiteral("SAVEPOINT quorvel_may_fail"))) return statement();
    lastUpdateProblem_.clear();
    if (statement()) {
        QSqlQuery(OpenConnection()).exec(QStringLiteral("RELEASE SAVEPOINT quorvel_may_fail"));
        return true;
    }
    // A lost connection or a local cause keeps the transaction ended: only the statement's own
    // refusal is undone.
    QSqlQuery back(OpenConnection());
    if (lastUpdateProblem_.isEmpty() && back.exec(QStringLiteral("ROLLBACK TO SAVEPOINT quorvel_may_fail")) &&
        DatabaseKeepsWork()) {
        ended_ = false;
        endedError_.clear();
        endedProblem_.clear();
    }
    return false;
}

bool DBTable::ExecUpdateMayFail(const QString& sql)
{
    return MayFail([&] { return ExecUpdate(sql); });
}

void DBTable::WriteRow(const QString& sql, const QVariantList& binds)
{
    lastUpdateProblem_.clear();
    QString run;
    if (!Translate(sql, run)) throw StandardError(kErrInvalidCall, sql);
    RequireWritable();
    QSqlQuery q(OpenConnection());
    if (!q.prepare(run)) Fail(q.lastError(), false);
    for (const QVariant& b : binds) q.addBindValue(b);
    if (!q.exec()) Fail(q.lastError(), true);
}

bool DBTable::Run(const QString& sql, QSqlQuery& q, QString& run)
{
    if (!Translate(sql, run)) return false;
    RequireLiveTransaction();
    q = QSqlQuery(OpenConnection());
    // PostgreSQL's driver reads a forward-only result a row at a time and drops what is left of it
    // when the next statement starts: a reader that runs other statements between its rows would
    // lose rows without a word. Its results are read whole when the statement runs.
    q.setForwardOnly(gDBType != kDBTypePostgreSql);
    if (!q.exec(run)) Fail(q.lastError(), false);
    return true;
}

bool DBTable::Query(const QString& sql, RecordsetPtr& rs, bool updatable)
{
    QString run;
    QSqlQuery q;
    if (!Run(sql, q, run)) return false;
    const QSqlRecord rec = q.record();
    QStringList names;
    for (int i = 0; i < rec.count(); ++i) names << rec.fieldName(i);
    std::vector<std::vector<QVariant>> rows;
    while (q.next()) {
        std::vector<QVariant> row;
        row.reserve(rec.count());
        for (int i = 0; i < rec.count(); ++i) row.push_back(q.value(i));
        rows.push_back(std::move(row));
    }
    if (q.lastError().isValid()) Fail(q.lastError(), false);
    auto result = std::make_shared<Recordset>(std::move(names), std::move(rows));
    if (updatable) {
        const QString table = SingleTableOf(run);
        if (!table.isEmpty()) result->MakeUpdatable(table);
    }
    rs = std::move(result);
    return true;
}

bool DBTable::ExecQuery(const QString& sql, RecordsetPtr& rs, int)
{
    return LoggedTrap(QStringLiteral("[ExecQuery]:"), false, [&] { return Query(sql, rs, false); }, TrapWhen::Always);
}

bool DBTable::ExecQueryRows(const QString& sql, DBCursor& cursor)
{
    return LoggedTrap(
        QStringLiteral("[ExecQuery]:"), false,
        [&] {
            cursor = DBCursor();
            QString run;
            if (sqlite3* handle = SqliteStatement::HandleOf(Connection())) {
                if (!Translate(sql, run)) return false;
                RequireLiveTransaction();
                auto direct = std::make_unique<SqliteStatement>();
                if (!direct->Prepare(handle, run)) Fail(direct->Error(), false);
                // The first row is fetched here, so that a query that fails at once is reported now.
                cursor.pending_ = direct->Step();
                if (direct->Failed()) Fail(direct->Error(), false);
                cursor.done_ = !cursor.pending_;
                for (int i = 0; i < direct->Columns(); ++i) cursor.names_ << direct->ColumnName(i);
                cursor.direct_ = std::move(direct);
                return true;
            }
            auto q = std::make_unique<QSqlQuery>();
            if (!Run(sql, *q, run)) return false;
            const QSqlRecord rec = q->record();
            for (int i = 0; i < rec.count(); ++i) cursor.names_ << rec.fieldName(i);
            cursor.q_ = std::move(q);
            return true;
        },
        TrapWhen::Always);
}

bool DBTable::ExecQueryRowsMayFail(const QString& sql, DBCursor& cursor)
{
    // The server's rows are all read when the query runs, so the savepoint can go before they are.
    return MayFail([&] { return ExecQueryRows(sql, cursor); });
}

DBCursor::DBCursor() = default;
DBCursor::~DBCursor() = default;
DBCursor& DBCursor::operator=(DBCursor&&) noexcept = default;

bool DBCursor::Next()
{
    if (direct_) {
        if (pending_) {
            pending_ = false;
            return true;
        }
        if (done_) return false;
        if (direct_->Step()) return true;
        done_ = true;
        if (direct_->Failed()) gDBTable.Fail(direct_->Error(), false);
        return false;
    }
    if (!q_) return false;
    if (q_->next()) return true;
    if (q_->lastError().isValid()) gDBTable.Fail(q_->lastError(), false);
    return false;
}

Field DBCursor::Fields(int column) const { return Field(names_.value(column), Value(column)); }

QVariant DBCursor::Value(int column) const { return direct_ ? direct_->Value(column) : q_->value(column); }

StoredField DBCursor::Stored(int column) const { return direct_ ? direct_->Stored(column) : StoredField(); }

DBCursor::Holds DBCursor::Kind(int column) const
{
    if (direct_) {
        switch (direct_->Stored(column).kind) {
        case StoredField::Kind::Null: return Holds::Null;
        case StoredField::Kind::Integer:
        case StoredField::Kind::Real: return Holds::Number;
        default: return Holds::Text;
        }
    }
    const QVariant v = q_->value(column);
    if (v.isNull()) return Holds::Null;
    return IsNumberValue(v) ? Holds::Number : Holds::Text;
}

double DBCursor::Number(int column) const
{
    if (!direct_) return q_->value(column).toDouble();
    const StoredField f = direct_->Stored(column);
    switch (f.kind) {
    case StoredField::Kind::Integer: return double(f.integer);
    case StoredField::Kind::Real: return f.real;
    case StoredField::Kind::Text: return f.bytes.toByteArray().trimmed().toDouble();
    default: return 0;
    }
}

qint64 DBCursor::Integer(int column) const
{
    if (!direct_) return q_->value(column).toLongLong();
    const StoredField f = direct_->Stored(column);
    switch (f.kind) {
    case StoredField::Kind::Integer: return f.integer;
    case StoredField::Kind::Real: return qint64(f.real);
    case StoredField::Kind::Text: return f.bytes.toByteArray().trimmed().toLongLong();
    default: return 0;
    }
}

QByteArrayView DBCursor::Utf8(int column) const
{
    StoredField f;
    if (direct_) {
        f = direct_->Stored(column);
        if (f.kind == StoredField::Kind::Text || f.kind == StoredField::Kind::Blob || f.kind == StoredField::Kind::Null)
            return f.bytes;
    }
    // A number read as a text, and every column of the server kinds, is kept for the row.
    if (utf8_.size() <= size_t(column)) utf8_.resize(size_t(column) + 1);
    QByteArray& text = utf8_[size_t(column)];
    if (!direct_) text = q_->value(column).toString().toUtf8();
    else text = f.kind == StoredField::Kind::Integer ? QByteArray::number(f.integer) : QByteArray::number(f.real, 'g', 15);
    return text;
}

QString DBCursor::Text(int column) const { return direct_ ? QString::fromUtf8(Utf8(column)) : q_->value(column).toString(); }

DBStatement::DBStatement() = default;
DBStatement::~DBStatement() = default;

bool DBStatement::Prepare(const QString& sql)
{
    sql_ = sql;
    direct_.reset();
    q_.reset();
    problem_.clear();
    return Reported(
        error_,
        [&] {
            QString run;
            if (!gDBTable.Translate(sql, run)) return false;
            gDBTable.RequireLiveTransaction();
            const QSqlDatabase db = OpenConnection();
            if (sqlite3* handle = SqliteStatement::HandleOf(db)) {
                auto direct = std::make_unique<SqliteStatement>();
                if (!direct->Prepare(handle, run)) gDBTable.Fail(direct->Error(), false);
                direct_ = std::move(direct);
                return true;
            }
            q_ = std::make_unique<QSqlQuery>(db);
            if (!q_->prepare(run)) gDBTable.Fail(q_->lastError(), false);
            return true;
        },
        &problem_);
}

void DBStatement::Bind(int index, const QVariant& value)
{
    if (direct_) direct_->Bind(index, value);
    else if (q_) q_->bindValue(index, value);
}

void DBStatement::BindText(int index, QStringView text)
{
    if (direct_) direct_->BindText(index, text);
    else if (q_) q_->bindValue(index, text.toString());
}

bool DBStatement::Exec()
{
    problem_.clear();
    return Reported(
        error_,
        [&] {
            gDBTable.RequireWritable();
            if (direct_) {
                if (direct_->Step()) direct_->Reset();
                if (direct_->Failed()) gDBTable.Fail(direct_->Error(), true);
                return true;
            }
            if (!q_) throw StandardError(kErrNoObject);
            if (!q_->exec()) gDBTable.Fail(q_->lastError(), true);
            return true;
        },
        &problem_);
}

pg_conn* DBTable::PgHandle() { return PgHandleOf(Connection()); }

namespace {

// A value in COPY's text form: backslash, tab, LF and CR escaped, as the server reads them back.
void AppendCopyValue(QByteArray& out, const QVariant& value)
{
    if (value.isNull()) {
        out += "\\N";
        return;
    }
    const QByteArray bytes = value.toString().toUtf8();
    for (const char c : bytes) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
}

// The row a refusal of COPY names in its context ("COPY tbldetail, line 3, column dpmoney: …").
qint64 CopyLineOf(const char* context)
{
    static const QRegularExpression line(QStringLiteral("^COPY [^,]+, line (\\d+)"));
    const QRegularExpressionMatch m = line.match(QString::fromUtf8(context ? context : ""));
    return m.hasMatch() ? m.captured(1).toLongLong() : 0;
}

// What the copy sends in one piece.
constexpr qsizetype kCopyChunk = 256 * 1024;

}  // namespace

DBCopy::~DBCopy()
{
    if (open_) Abandon();
}

bool DBCopy::Failed(const QString& message, const QString& state)
{
    open_ = false;
    buffer_.clear();
    problem_.clear();
    return Reported(
        error_,
        [&] {
            gDBTable.Fail(QSqlError(QString(), message.trimmed(), QSqlError::StatementError, state), true);
            return false;
        },
        &problem_);
}

bool DBCopy::Begin(const QString& table, const QStringList& columns)
{
    error_.clear();
    problem_.clear();
    refusedRow_ = 0;
    const bool ready = Reported(
        error_,
        [&] {
            gDBTable.RequireWritable();
            pg_ = gDBTable.PgHandle();
            if (!pg_) throw StandardError(kErrInvalidCall, QStringLiteral("COPY只用于PostgreSQL数据库"));
            return true;
        },
        &problem_);
    if (!ready) return false;
    columns_ = columns.join(QLatin1Char(','));
    target_.clear();
    staging_.clear();
    PGresult* guarded = PQexec(pg_, (QStringLiteral("select row_security_active(") + SqlQuote(table) + QLatin1Char(')')).toUtf8().constData());
    const bool rowSecurity = PQresultStatus(guarded) == PGRES_TUPLES_OK && PQntuples(guarded) == 1 &&
                             qstrcmp(PQgetvalue(guarded, 0, 0), "t") == 0;
    PQclear(guarded);
    if (rowSecurity) {
        target_ = table;
        staging_ = QStringLiteral("quorvel_copy_") + table.toLower();
        if (!Run(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS ") + staging_ + QStringLiteral(" (LIKE ") + table +
                     QStringLiteral(") ON COMMIT DELETE ROWS"),
                 PGRES_COMMAND_OK) ||
            !Run(QStringLiteral("TRUNCATE ") + staging_, PGRES_COMMAND_OK))
            return false;
    }
    open_ = Run(QStringLiteral("COPY ") + (rowSecurity ? staging_ : table) + QStringLiteral(" (") + columns_ +
                    QStringLiteral(") FROM STDIN"),
                PGRES_COPY_IN);
    return open_;
}

bool DBCopy::Put(const QVariantList& row)
{
    if (!open_) return false;
    for (qsizetype c = 0; c < row.size(); ++c) {
        if (c) buffer_ += '\t';
        AppendCopyValue(buffer_, row[c]);
    }
    buffer_ += '\n';
    return buffer_.size() < kCopyChunk || Flush();
}

bool DBCopy::Flush()
{
    if (buffer_.isEmpty()) return true;
    if (PQputCopyData(pg_, buffer_.constData(), int(buffer_.size())) != 1) {
        open_ = false;
        Finish();
        return Failed(QString::fromUtf8(PQerrorMessage(pg_)), QString());
    }
    buffer_.truncate(0);
    return true;
}

bool DBCopy::Finish()
{
    bool stored = true;
    QString message, state;
    while (PGresult* r = PQgetResult(pg_)) {
        if (stored && PQresultStatus(r) != PGRES_COMMAND_OK) {
            stored = false;
            message = QString::fromUtf8(PQresultErrorMessage(r));
            state = QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE));
            refusedRow_ = CopyLineOf(PQresultErrorField(r, PG_DIAG_CONTEXT));
        }
        PQclear(r);
    }
    if (stored) return true;
    return Failed(message, state);
}

bool DBCopy::Run(const QString& sql, int wanted)
{
    LogSql(sql);
    PGresult* r = PQexec(pg_, sql.toUtf8().constData());
    const bool done = PQresultStatus(r) == wanted;
    const QString message = QString::fromUtf8(r ? PQresultErrorMessage(r) : PQerrorMessage(pg_));
    const QString state = QString::fromLatin1(r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr);
    PQclear(r);
    return done || Failed(message, state);
}

bool DBCopy::End()
{
    if (!open_) return false;
    if (!Flush()) return false;
    open_ = false;
    if (PQputCopyEnd(pg_, nullptr) != 1) {
        Finish();
        return Failed(QString::fromUtf8(PQerrorMessage(pg_)), QString());
    }
    if (!Finish()) return false;
    return staging_.isEmpty() ||
           (Run(QStringLiteral("INSERT INTO ") + target_ + QStringLiteral(" (") + columns_ + QStringLiteral(") SELECT ") +
                    columns_ + QStringLiteral(" FROM ") + staging_,
                PGRES_COMMAND_OK) &&
            Run(QStringLiteral("TRUNCATE ") + staging_, PGRES_COMMAND_OK));
}

void DBCopy::Abandon()
{
    if (!open_) return;
    open_ = false;
    buffer_.clear();
    // The server ends the copy with an error, which ends the transaction's work: the gateway is
    // told, so that nothing more runs in it.
    if (PQputCopyEnd(pg_, "abandoned") == 1) Finish();
    else Failed(QString::fromUtf8(PQerrorMessage(pg_)), QString());
}

bool DBTable::ExecQueryForPage(const QString& sql, RecordsetPtr& rs)
{
    return LoggedTrap(QStringLiteral("[ExecQueryForPage]:"), false, [&] { return Query(sql, rs, false); });
}

bool DBTable::ExecQueryForUpdate(const QString& sql, RecordsetPtr& rs)
{
    return LoggedTrap(QStringLiteral("[ExecQueryForUpdate]:"), false, [&] { return Query(sql, rs, true); });
}

bool DBTable::TransSql(const QString& sql, QString& translated)
{
    return LoggedTrap(QStringLiteral("[TransSql]:"), false, [&] {
        // The local database understands substr, || and length itself, so nothing is rewritten;
        // only the Oracle forms it has no counterpart for are refused, in the statement's own text:
        // a value such as 'barcode decoder' is no syntax.
        const QString syntax = SqlOutsideLiterals(sql);
        if (syntax.contains(QLatin1String("(+)")) || syntax.contains(QLatin1String("decode"), Qt::CaseInsensitive)) {
            ShowMsg(QStringLiteral("ACCESS不支持的语法\r\n\r\n") + sql, kMsgKindError);
            return false;
        }
        translated = sql;
        return true;
    });
}

QVariant DBTable::GetFieldValue(const Field& field, const QString& kind)
{
    if (field.IsNull()) return kind == QLatin1String("N") ? QVariant() : QVariant(QStringLiteral("0"));
    return field.Value();
}

QString DBTable::GetSqlByPage(const QString& sql, int page, int size)
{
    return LoggedTrap(QStringLiteral("[GetSqlByPage]:"), QString(), [&] {
        if (sql.isEmpty() || page <= 0) return QString();
        const qint64 last = qint64(page) * size;
        const qint64 first = page == 1 ? 1 : qint64(page - 1) * size + 1;
        if (last > INT32_MAX || last < INT32_MIN || first > INT32_MAX || first < INT32_MIN)
            throw StandardError(kErrOverflow);
        switch (gDBType) {
        case 0: return QString();
        case kDBTypePostgreSql:
            // PostgreSQL has no row number column: the rows after the pages before, as many as a page.
            return QStringLiteral("SELECT * FROM ( ") + sql + QStringLiteral(" ) a1 LIMIT ") +
                   QString::number(last - first + 1) + QStringLiteral(" OFFSET ") + QString::number(first - 1);
        default: break;
        }
        return QStringLiteral("SELECT * FROM ( SELECT a1.*, rowNum rn FROM ( ") + sql +
               QStringLiteral(" ) a1 WHERE rownum<=") + QString::number(last) + QStringLiteral(" ) a2 WHERE rn>=") +
               QString::number(first);
    });
}

void DBTable::CloseDB()
{
    LoggedTrapVoid(QStringLiteral("[CloseDB]:"), [this] {
        ForgetTransaction();
        gConnectionLost.clear();
        QSqlDatabase db = QSqlDatabase::database(kConnection, false);
        if (!db.isValid() || !db.isOpen()) return;
        const bool local = db.driverName() == QLatin1String("QSQLITE");
        const QString file = db.databaseName();
        CloseConnection(db);
        // Only the file that was opened, and only when no statement met a damaged page in it.
        if (local && !damaged_ && IdentityOf(file) == opened_) MarkLeftSound(file);
    });
}

bool ExecLogged(const QString& tag, const QString& sql)
{
    if (gDBTable.ExecUpdate(sql)) return true;
    LogErr(tag + gDBTable.LastUpdateError() + QStringLiteral("\r\n") + sql);
    return false;
}

bool RunInTransaction(const std::function<bool()>& body, QString* why)
{
    // Inside another transaction the body joins it: the outermost one commits or rolls back all.
    static int depth = 0;
    if (depth > 0) return body();
    const TrapReport report = why ? TrapReport::LogOnly : TrapReport::LogAndShow;
    // A begin or commit that failed: its cause on this machine, else the database's words.
    const auto failed = [&] {
        if (why)
            *why = !gDBTable.LastUpdateProblem().isEmpty() ? gDBTable.LastUpdateProblem()
                                                           : QStringLiteral("数据库未能完成事务：") + gErrMsg;
        return false;
    };
    if (!gDBTable.BeginTrans(report)) return failed();
    struct Level {
        Level() { ++depth; }
        ~Level() { --depth; }
    };
    try {
        bool done = false;
        {
            Level inside;
            done = body();
        }
        if (done) return gDBTable.CommitTrans(report) || failed();
        gDBTable.RollbackTrans(report);
        if (why) *why = gDBTable.LastUpdateProblem();
        return false;
    } catch (...) {
        if (gDBTable.InTransaction()) gDBTable.RollbackTrans(report);
        throw;
    }
}
