#include "db/DBTable.h"
#include "db/DialectLink.h"

#include "appcore/Globals.h"
#include "db/DBTableInternal.h"
#include "db/DbError.h"
#include "db/Dialect.h"
#include "db/PgQueryRows.h"

#include <libpq-fe.h>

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

QString DBTable::LastQueryReason() const
{
    return lastUpdateProblem_.isEmpty() ? gLastQueryFailure : lastUpdateProblem_;
}

void DBTable::Fail(const QSqlError& error, bool write)
{
    DbCause cause = DbCause::None;
    QString problem;
    const Dialect& dialect = CurrentDialect();
    lastUpdateDenied_ = !dialect.deniedCode.isEmpty() && error.nativeErrorCode() == dialect.deniedCode;
    lastUpdateStopped_ = false;
    if (ConnectionOf(dialect) == Dialect::Connection::File) {
        const QString file = Connection().databaseName();
        cause = LocalDbCause(error, file, opened_);
        problem = DbCauseText(cause, file);
        if (!problem.isEmpty() && write) problem += QStringLiteral("修改没有保存。");
    } else if (ConnectionOf(dialect) == Dialect::Connection::Libpq) {
        // The driver closes a connection it finds cut.
        const QSqlDatabase db = Connection();
        PGconn* pg = PgHandleOf(db);
        const bool cut = !db.isOpen() || (pg && PQstatus(pg) == CONNECTION_BAD);
        lastUpdateStopped_ = ServerWaitStopped();
        if (lastUpdateStopped_) {
            // Inside a transaction whatever it had changed goes with the stop.
            problem = StoppedText(write || inTransaction_);
            if (cut) TheServerLine().MarkLost(ConnectionLostText(false));
        } else if (cut) {
            problem = commitUnanswered_ ? CommitUnansweredText() : ConnectionLostText(write || inTransaction_);
            TheServerLine().MarkLost(ConnectionLostText(false));
        }
    }
    // A statement the server cancelled for its wait or its time: the figures are not at fault, and
    // the clerk is told which limit ended it and what to do; inside a transaction, a read's too
    // takes the changes with it.
    const bool waited =
        problem.isEmpty() && !(problem = ServerWaitText(dialect, error, gCommandTimeout, write || inTransaction_)).isEmpty();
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
    // A server's transaction that a cause beyond the figures ended is rolled back at once, not when
    // the clerk has read the box about it: until then it would hold the units it locked.
    if (ended_ && !problem.isEmpty() && ConnectionOf(dialect) == Dialect::Connection::Libpq && DatabaseInTransaction())
        PgQueryRows().Exec(PgHandleOf(Connection()), QStringLiteral("ROLLBACK"));
    throw e;
}
