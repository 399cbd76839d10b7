#include "db/DBTable.h"

#include "appcore/ErrorTrap.h"
#include "appcore/Globals.h"
#include "appcore/Messages.h"
#include "db/DBTableInternal.h"
#include "db/Dialect.h"
#include "db/PgQueryRows.h"
#include "db/ReadAhead.h"
#include "db/SqlText.h"
#include "db/ServerRights.h"
#include "db/SqliteStatement.h"
#include "platform/ProgressText.h"

#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QSqlQuery>
#include <QSqlRecord>

DBTable gDBTable;

namespace {

// The single table a "select ... from X ..." reads, for writing rows back.
QString SingleTableOf(const QString& sql)
{
    static const QRegularExpression re(QStringLiteral("\\bfrom\\s+([A-Za-z_][A-Za-z0-9_.]*)\\s*(?:where\\b|order\\b|$)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(sql.trimmed());
    return m.hasMatch() ? m.captured(1) : QString();
}

// Runs a statement of the local file on a thread beside the windows, which repaint meanwhile, as
// they do while a server works: a commit, or a table whose pages go at once, is one long step of
// the library that calls nothing back. Nothing else uses the connection until it returns.
bool ExecAside(QSqlQuery& q, const QString& sql)
{
    bool done = false;
    RunWhileRepainting([&] { done = q.exec(sql); });
    return done;
}

}  // namespace

bool DBTable::TransactionStatement(QSqlDatabase& db, const char* what, QSqlError& error)
{
    // The SQLite driver's own calls drop the database's result code, which names the cause.
    if (db.driverName() == QLatin1String("QSQLITE")) {
        QSqlQuery q(db);
        // The commit of a large take-in writes and flushes a good part of the file; a begin
        // touches nothing and needs no thread.
        const QString sql = QLatin1String(what);
        if (qstrcmp(what, "BEGIN") == 0 ? q.exec(sql) : ExecAside(q, sql)) return true;
        error = q.lastError();
        return false;
    }
    const QByteArray w(what);
    // On the server awaited on the socket, the windows repainting and the wait bounded: a commit of
    // a province's collection takes a good part of a second (it removes the files of the tables it
    // cleared), and any of them may meet a line that has stopped.
    if (PGconn* pg = PgHandleOf(db)) {
        // The statements prepared in the transaction go before it ends, in the same message: a
        // pooler may hand the next transaction to another server connection, and this one's to
        // another client, whose names must find none of them.
        QString sql = w == "BEGIN" ? PgTransactionBegin(PQserverVersion(pg)) : QString::fromLatin1(w);
        QString deallocate;
        for (const QByteArray& name : std::as_const(gDBTable.pgPrepared_))
            deallocate += QStringLiteral("DEALLOCATE ") + QString::fromLatin1(name) + QStringLiteral("; ");
        gDBTable.pgPrepared_.clear();
        // Before a commit while the transaction takes statements; after a rollback, or a commit
        // that the server answers as one, where it takes none.
        if (!deallocate.isEmpty())
            sql = w == "COMMIT" && PQtransactionStatus(pg) == PQTRANS_INTRANS ? deallocate + sql
                                                                              : sql + QStringLiteral("; ") + deallocate;
        PgQueryRows done;
        // A transaction the server had ended answers its commit with a rollback.
        if (done.Exec(pg, sql) && (w != "COMMIT" || done.Status() == "COMMIT")) return true;
        error = done.Error().isValid() ? done.Error()
                                       : QSqlError(QStringLiteral("QPSQL: Could not commit transaction"), QString(),
                                                   QSqlError::TransactionError);
        return false;
    }
    const bool done = w == "BEGIN" ? db.transaction() : w == "COMMIT" ? db.commit() : db.rollback();
    if (!done) error = db.lastError();
    return done;
}

// ODBC drivers begin by switching auto-commit off, which never fails twice and makes a commit
// with nothing open a success; so the gateway refuses those itself, on every kind alike, as the
// original databases did: a nested begin would let the inner commit take the outer work along.
bool DBTable::BeginTrans(TrapReport report)
{
    return LoggedTrap(
        QStringLiteral("[BeginTrans]:"), false,
        [this] {
            if (inTransaction_) throw StandardError(kErrTransactionOpen);
            OnceMoreIfEndedBefore([this] {
                QSqlDatabase db = OpenConnection();
                ClearUpdateProblem();
                RequireWritable();
                QSqlError error;
                // A transaction is begun to change something: its failure leaves that unsaved.
                if (!TransactionStatement(db, "BEGIN", error)) Fail(error, true);
            });
            ForgetTransaction();
            inTransaction_ = true;
            return true;
        },
        TrapWhen::UnlessDebug, report);
}

bool DBTable::EndTransaction(bool commit)
{
    if (!inTransaction_) throw StandardError(kErrNoTransaction);
    // A server's connection lost inside the transaction took the work with it: the server has
    // rolled it back, and the next action connects again.
    if (TheServerLine().Lost()) {
        ForgetTransaction();
        if (!commit) return true;
        lastUpdateProblem_ = ConnectionLostText(true);
        throw RuntimeError(kErrUnspecified, QStringLiteral("连接已断开，修改没有提交"), lastUpdateProblem_);
    }
    QSqlDatabase db = OpenConnection();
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
    // A commit sent on a line that broke before its answer came may have reached the server after
    // all: the clerk is not told that nothing was kept.
    const QScopedValueRollback<bool> unanswered(commitUnanswered_, commit);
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
// Only the local database has a translation: the servers take the caller's text, which the
// caller has written for their kind.
bool DBTable::Translate(const QString& sql, QString& run)
{
    // Every statement starts here: the cause in words of an earlier failure is not this one's.
    ClearUpdateProblem();
    if (!CurrentDialect().refusesFormsItLacks) {
        LogSql(sql);
        run = sql;
        return true;
    }
    if (!TransSql(sql, run)) return false;
    LogSql(sql + QStringLiteral("\r\naccess: ") + run);
    return true;
}

bool DBTable::ExecUpdate(const QString& sql) { return RunUpdate(sql, false); }

bool DBTable::ExecLongUpdate(const QString& sql) { return RunUpdate(sql, true); }

bool DBTable::RunUpdate(const QString& sql, bool aside)
{
    ClearUpdateProblem();
    lastUpdateDenied_ = false;
    lastUpdateRows_ = -1;
    return Reported(
        lastUpdateError_,
        [&] {
            QString run;
            if (!Translate(sql, run)) return false;
            RequireWritable();
            // On the server the statement is awaited on the connection's socket, the windows
            // repainting: a delete of a thousand units' rows takes a good part of a second.
            if (PGconn* pg = PgHandleOf(OpenConnection())) {
                const QString guarded = AsGuarded(run);
                PgQueryRows done;
                if (!done.Exec(pg, guarded.isEmpty() ? run : guarded)) Fail(done.Error(), true);
                lastUpdateRows_ = guarded.isEmpty() ? done.RowsAffected() : done.Value(0, 0).toLongLong();
                return true;
            }
            QSqlQuery q(OpenConnection());
            if (!(aside ? ExecAside(q, run) : q.exec(run))) Fail(q.lastError(), true);
            lastUpdateRows_ = q.numRowsAffected();
            return true;
        },
        &lastUpdateProblem_);
}

bool DBTable::MayFail(const std::function<bool()>& statement)
{
    if (!CurrentDialect().failureEndsTransaction || !inTransaction_ || ended_) return statement();
    // The savepoint's statements on the server's own handle, their waits bounded as every other's.
    const auto run = [](const char* sql) {
        if (PGconn* pg = PgHandleOf(OpenConnection())) return PgQueryRows().Exec(pg, QString::fromLatin1(sql));
        return QSqlQuery(OpenConnection()).exec(QString::fromLatin1(sql));
    };
    if (!run("SAVEPOINT quorvel_may_fail")) return statement();
    ClearUpdateProblem();
    if (statement()) {
        run("RELEASE SAVEPOINT quorvel_may_fail");
        return true;
    }
    // A lost connection or a local cause keeps the transaction ended: only the statement's own
    // refusal is undone.
    if (lastUpdateProblem_.isEmpty() && run("ROLLBACK TO SAVEPOINT quorvel_may_fail") && DatabaseKeepsWork()) {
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
    ClearUpdateProblem();
    QString run;
    if (!Translate(sql, run)) throw StandardError(kErrInvalidCall, sql);
    RequireWritable();
    if (const QString guarded = AsGuarded(run); !guarded.isEmpty()) run = guarded;
    if (PGconn* pg = PgHandleOf(OpenConnection())) {
        PgParams params;
        for (const QVariant& b : binds) params.push_back(PgParamText(b));
        PgQueryRows done;
        if (!done.Exec(pg, SqlNumberedPlaces(run), params)) Fail(done.Error(), true);
        return;
    }
    QSqlQuery q(OpenConnection());
    if (!q.prepare(run)) Fail(q.lastError(), false);
    for (const QVariant& b : binds) q.addBindValue(b);
    if (!q.exec()) Fail(q.lastError(), true);
}

bool DBTable::Run(const QString& sql, QSqlQuery& q, QString& run, bool aside)
{
    if (!Translate(sql, run)) return false;
    RequireLiveTransaction();
    q = QSqlQuery(OpenConnection());
    // A driver that drops what is left of a forward-only result when the next statement starts
    // would lose a reader's rows without a word, where the reader runs other statements between
    // them: its results are read whole when the statement runs.
    q.setForwardOnly(CurrentDialect().readsForwardOnly);
    // The driver of the local file runs a query to its first row as it executes it.
    if (!(aside ? ExecAside(q, run) : q.exec(run))) Fail(q.lastError(), false);
    return true;
}

bool DBTable::Query(const QString& sql, RecordsetPtr& rs, bool updatable, bool aside)
{
    return OnceMoreIfEndedBefore([&] { return QueryOnce(sql, rs, updatable, aside); });
}

bool DBTable::QueryOnce(const QString& sql, RecordsetPtr& rs, bool updatable, bool aside)
{
    QString run;
    QStringList names;
    std::vector<std::vector<QVariant>> rows;
    if (PGconn* pg = PgHandleOf(OpenConnection())) {
        // On the client library's handle, so that the wait is bounded and the windows repaint;
        // its values are those Qt's driver would give.
        if (!Translate(sql, run)) return false;
        RequireLiveTransaction();
        PgQueryRows result;
        if (!result.Exec(pg, run)) Fail(result.Error(), false);
        for (int c = 0; c < result.Columns(); ++c) names << result.ColumnName(c);
        rows.reserve(size_t(result.Rows()));
        // A province's units are tens of thousands of rows, each field made a variant: the windows
        // repaint meanwhile, as during the server's wait for them.
        for (int r = 0; r < result.Rows(); ++r) {
            RepaintWhenDue();
            std::vector<QVariant> row;
            row.reserve(size_t(result.Columns()));
            for (int c = 0; c < result.Columns(); ++c) row.push_back(result.Value(r, c));
            rows.push_back(std::move(row));
        }
    } else {
        QSqlQuery q;
        if (!Run(sql, q, run, aside)) return false;
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i) names << rec.fieldName(i);
        while (q.next()) {
            RepaintWhenDue();
            std::vector<QVariant> row;
            row.reserve(rec.count());
            for (int i = 0; i < rec.count(); ++i) row.push_back(q.value(i));
            rows.push_back(std::move(row));
        }
        if (q.lastError().isValid()) Fail(q.lastError(), false);
    }
    auto result = std::make_shared<Recordset>(std::move(names), std::move(rows));
    if (updatable) {
        const QString table = SingleTableOf(run);
        if (!table.isEmpty()) result->MakeUpdatable(table);
    }
    rs = std::move(result);
    return true;
}

QString gLastQueryFailure;

namespace {

// A query under the gateway's logged trap; the words of an error it catches are kept for
// LastQueryReason.
template <class F>
bool TrappedQuery(const QString& tag, TrapWhen when, TrapReport report, F&& query)
{
    gLastQueryFailure.clear();
    bool caught = true;
    const bool ran = LoggedTrap(
        tag, false,
        [&] {
            const bool answered = query();
            caught = false;
            return answered;
        },
        when, report);
    if (!ran && caught) gLastQueryFailure = gErrMsg;
    return ran;
}

}  // namespace

bool DBTable::ExecQuery(const QString& sql, RecordsetPtr& rs, int)
{
    return TrappedQuery(QStringLiteral("[ExecQuery]:"), TrapWhen::Always, TrapReport::LogAndShow,
                        [&] { return Query(sql, rs, false); });
}

bool DBTable::ExecLongQuery(const QString& sql, RecordsetPtr& rs)
{
    return TrappedQuery(QStringLiteral("[ExecQuery]:"), TrapWhen::Always, TrapReport::LogAndShow,
                        [&] { return Query(sql, rs, false, true); });
}

bool DBTable::ExecQueryRows(const QString& sql, DBCursor& cursor, TrapReport report)
{
    return QueryRows(sql, cursor, false, nullptr, report);
}

bool DBTable::ExecQueryRowsInBlocks(const QString& sql, DBCursor& cursor) { return QueryRows(sql, cursor, true); }

QString DBTable::AsGuarded(const QString& run) const
{
    if (!CurrentServerGuard().keptToUnits) return QString();
    return DeleteThroughServer(run);
}

bool DBTable::QueryRows(const QString& sql, DBCursor& cursor, bool inBlocks, ReadAhead* ahead, TrapReport report)
{
    return TrappedQuery(QStringLiteral("[ExecQuery]:"), TrapWhen::Always, report, [&] {
        return OnceMoreIfEndedBefore([&] { return QueryRowsOnce(sql, cursor, inBlocks, ahead); });
    });
}

bool DBTable::QueryRowsOnce(const QString& sql, DBCursor& cursor, bool inBlocks, ReadAhead* ahead)
{
    cursor = DBCursor();
    QString run;
    if (sqlite3* handle = SqliteStatement::HandleOf(OpenConnection())) {
        if (!Translate(sql, run)) return false;
        RequireLiveTransaction();
        std::unique_ptr<SqliteStatement> direct = ahead ? ahead->TakeLocal(run, cursor.pending_) : nullptr;
        if (!direct) {
            direct = std::make_unique<SqliteStatement>();
            if (!direct->Prepare(handle, run)) Fail(direct->Error(), false);
            // The first row is fetched here, so that a query that fails at once is reported now.
            cursor.pending_ = direct->Step();
            if (direct->Failed()) Fail(direct->Error(), false);
        }
        cursor.done_ = !cursor.pending_;
        for (int i = 0; i < direct->Columns(); ++i) cursor.names_ << direct->ColumnName(i);
        cursor.direct_ = std::move(direct);
        return true;
    }
    if (PgHandleOf(OpenConnection())) {
        if (!Translate(sql, run)) return false;
        RequireLiveTransaction();
        if (inBlocks && CurrentDialect().readsInBlocks) cursor.Declare(run);
        else if (auto rows = ahead ? ahead->Take(run) : nullptr) cursor.TakeRows(std::move(rows));
        else cursor.RunOnServer(run);
        return true;
    }
    auto q = std::make_unique<QSqlQuery>();
    if (!Run(sql, *q, run)) return false;
    const QSqlRecord rec = q->record();
    for (int i = 0; i < rec.count(); ++i) cursor.names_ << rec.fieldName(i);
    cursor.q_ = std::move(q);
    return true;
}

bool DBTable::ExecQueryRowsMayFail(const QString& sql, DBCursor& cursor)
{
    // The server's rows are all read when the query runs, so the savepoint can go before they are.
    return MayFail([&] { return QueryRows(sql, cursor, false); });
}

bool DBTable::ExecQueryRowsAsked(const QString& sql, DBCursor& cursor, ReadAhead* ahead, bool mayFail)
{
    if (!mayFail) return QueryRows(sql, cursor, false, ahead);
    return MayFail([&] { return QueryRows(sql, cursor, false, ahead); });
}

bool DBTable::ExecQueryForPage(const QString& sql, RecordsetPtr& rs)
{
    return TrappedQuery(QStringLiteral("[ExecQueryForPage]:"), TrapWhen::UnlessDebug, TrapReport::LogAndShow,
                        [&] { return Query(sql, rs, false); });
}

bool DBTable::ExecQueryForUpdate(const QString& sql, RecordsetPtr& rs)
{
    return TrappedQuery(QStringLiteral("[ExecQueryForUpdate]:"), TrapWhen::UnlessDebug, TrapReport::LogAndShow,
                        [&] { return Query(sql, rs, true); });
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
    }, TrapWhen::UnlessDebug, TrapReport::LogAndShow);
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
        return CurrentDialect().pageOfRows(QStringLiteral("( ") + sql + QStringLiteral(" ) a"), QString(), first,
                                           last - first + 1);
    }, TrapWhen::UnlessDebug, TrapReport::LogAndShow);
}

bool ExecLogged(const QString& tag, const QString& sql)
{
    if (gDBTable.ExecUpdate(sql)) return true;
    LogErr(tag + gDBTable.LastUpdateError() + QStringLiteral("\r\n") + sql);
    return false;
}

bool ReadFailureTold() { return !gDBTable.LastUpdateProblem().isEmpty(); }

void ShowReadFailure(const QString& message)
{
    if (!ReadFailureTold()) ShowMsg(message, kMsgKindError);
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
