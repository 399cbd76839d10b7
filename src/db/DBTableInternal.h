#pragma once
#include "platform/RuntimeError.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <exception>
#include <optional>
#include <libpq-fe.h>

// What the files of the gateway (its statements, connection, failures, cursors and copies) share
// and nothing outside them uses.

// The state of the line to a server: alive; lost, with the words that tell it, once a statement
// found the connection cut (the driver then closes it) or a connection could not be had; and not
// had again in an action, whose later statements then fail at once, told once. Alive again once
// the gateway opened or closed the connection itself.
class ServerLine {
public:
    bool Lost() const { return !lost_.isEmpty(); }
    const QString& LostWords() const { return lost_; }
    void MarkLost(const QString& words) { lost_ = words; }
    // The connection was opened or closed by the gateway: nothing is lost, no action has failed.
    void MarkAlive()
    {
        lost_.clear();
        failedIn_.reset();
    }
    bool FailedIn(quint64 action) const { return failedIn_ == action; }
    void MarkFailedIn(quint64 action) { failedIn_ = action; }
    void MarkReconnected() { failedIn_.reset(); }
    // The failure of a statement that found the connection gone, in the words of LostWords.
    RuntimeError Gone() const { return RuntimeError(kErrUnspecified, lost_, lost_); }

private:
    QString lost_;
    std::optional<quint64> failedIn_;
};
ServerLine& TheServerLine();

// The words of the last query whose error the gateway's trap caught: tag, number, "-" and
// description; empty after a query that ran or was refused unrun (LastQueryReason).
extern QString gLastQueryFailure;

// The open connection of the gateway; an error when it is not open, naming a lost server's
// connection in words. Outside a transaction a server's connection found gone (cut, ended by the
// server while idle, or not had again at the last try) is opened again first; when that fails
// the action is told once, its later statements failing without another box.
QSqlDatabase OpenConnection();

// Whether the statement that just failed met a server's connection that was already gone before
// it ran, outside a transaction: the server or the line had ended it, not the statement's own wait
// nor the clerk's stop, so nothing of it reached the server.
bool EndedBeforeItRan();

// Runs a statement that changes nothing (a BEGIN, a read) and, where it met a connection already
// gone outside a transaction, once more on a new connection: the first action after a restart, a
// cut or a failover runs.
template <typename F>
auto OnceMoreIfEndedBefore(F&& statement) -> decltype(statement())
{
    try {
        return statement();
    } catch (const RuntimeError&) {
        if (!EndedBeforeItRan()) throw;
    }
    return statement();
}

// The dialect of the connection the gateway opened (CurrentDialect); none once it is closed.
struct Dialect;
void SetConnectionDialect(const Dialect* dialect);

// The client library's handle of a PostgreSQL connection; null for the other kinds.
PGconn* PgHandleOf(const QSqlDatabase& db);

// A further connection to the gateway's PostgreSQL database, with the gateway's settings (login,
// TLS, time limits), for the caller to finish; null when the gateway is not on PostgreSQL or the
// server gives no further connection.
PGconn* OpenCompanionConnection();

// What begins a transaction on PostgreSQL with the settings of its statements (CommandTimeout as
// the server's statement_timeout). Nothing is set for the session: a pooler in transaction mode may
// hand each transaction to another server connection, so a setting lives as long as its
// transaction. Statements outside a transaction have the client's bound of their wait alone
// (PgQueryRows).
QString PgTransactionBegin(int serverVersion);

// A further connection to the gateway's local file, read only, for the caller to close; null when
// the gateway is not on a local file or the file cannot be opened again.
struct sqlite3;
sqlite3* OpenLocalCompanion();

// NULL as the driver binds it: a null variant, a null text or blob, an invalid date or time.
bool IsNullValue(const QVariant& v);

inline const QString kRefusedText = QStringLiteral("ACCESS不支持的语法");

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
