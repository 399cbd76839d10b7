#pragma once
#include "db/StoredField.h"

#include <QSqlError>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct pg_conn;
struct pg_result;

// Waits until the result of what was sent on the connection has come, the windows repainting
// meanwhile (a province's query or the end of its copy takes a good part of a second); at once
// when the connection fails, which its result then tells. The wait is bounded on this side too,
// since a server or a line that has stopped never starts the server's own time limit: past the
// statement's time limit (CommandTimeout, or an hour without one) and a grace, the server is asked
// to cancel the statement; when even that brings no answer within a further grace, the connection
// is cut here, so that its result tells a lost connection and the server, once it reads again,
// rolls the work back.
// The clerk may stop the wait (StoppableWait: Esc, the status bar's 取消): the server is then
// asked to cancel at once, and cut off as above when it does not answer.
// What was queued on a connection in its nonblocking mode is sent first, within the same bounds.
void AwaitServer(pg_conn* pg);
// Sends what is queued on a connection in its nonblocking mode (a copy's rows), bounded and
// stoppable as AwaitServer; false when the connection failed.
bool AwaitSent(pg_conn* pg);
// As the client library's PQexec, the wait bounded as AwaitServer's: `send` starts the statement
// (PQsendQuery and its kin). The first failure, else the last result; a copy that starts gives its
// result at once. Null when nothing could be sent (the connection's message tells why).
pg_result* PgExec(pg_conn* pg, const std::function<int(pg_conn*)>& send);
pg_result* PgExec(pg_conn* pg, const QString& sql);

// The connection in the client library's nonblocking mode while this lives: nothing is sent
// unbounded, a statement's text or a copy's rows included (the library waits on a full socket
// without a limit). Back to the mode it had once nothing is left to send.
class PgSendsWithoutBlocking {
public:
    explicit PgSendsWithoutBlocking(pg_conn* pg);
    ~PgSendsWithoutBlocking();
    PgSendsWithoutBlocking(const PgSendsWithoutBlocking&) = delete;
    PgSendsWithoutBlocking& operator=(const PgSendsWithoutBlocking&) = delete;

private:
    pg_conn* pg_;
    bool was_;
};

// Values for a statement's places ($1, $2, …), each in the server's text form; none is NULL.
using PgParams = std::vector<std::optional<QByteArray>>;
// A value in the server's text form, as a literal of its type would be read.
std::optional<QByteArray> PgParamText(const QVariant& value);
// Whether the clerk stopped the last wait of this thread.
bool ServerWaitStopped();
// Whether the last wait of this thread cut the line itself, at its bound or after a stop.
bool ServerWaitCutTheLine();

// The rows of a query on a PostgreSQL connection, run on the client library's handle itself and
// read whole. Qt's driver turns every field of every row into a variant (a number's text parsed, a
// text decoded into UTF-16); readers of many rows that format or check the server's text want its
// bytes. Value() gives what Qt's driver gives (its numeric as the server's text), so that callers
// cannot tell the roads apart. Only the gateway's readers use it.
class PgQueryRows {
public:
    PgQueryRows();
    ~PgQueryRows();
    PgQueryRows(const PgQueryRows&) = delete;
    PgQueryRows& operator=(const PgQueryRows&) = delete;

    // Runs the query; false with the server's words and state in Error().
    bool Exec(pg_conn* pg, const QString& sql);
    // With values for its places; the server infers their types as for a prepared statement.
    bool Exec(pg_conn* pg, const QString& sql, const PgParams& params);
    // Prepares the statement under a name of the connection (the unnamed statement, which the
    // next statement replaces, for an empty name), and runs it so prepared.
    bool Prepare(pg_conn* pg, const QByteArray& name, const QString& sql);
    bool ExecPrepared(pg_conn* pg, const QByteArray& name, const PgParams& params);
    const QSqlError& Error() const { return error_; }

    int Rows() const;
    // The rows a statement inserted, changed or deleted; 0 for any other.
    int RowsAffected() const;
    // The server's word for what the statement did ("COMMIT", "ROLLBACK", "DELETE 3").
    QByteArray Status() const;
    int Columns() const;
    QString ColumnName(int column) const;
    // The field as the server sent it: a whole number or a real parsed, anything else its text
    // (a decimal too, whose digits a reader keeps); the bytes live as long as the rows.
    StoredField Stored(int row, int column) const;
    QVariant Value(int row, int column) const;
    // Whether the server's text of the column is what Value() gives as a text (a whole number, a
    // decimal, a text), so that a reader may take its bytes as the field's text.
    bool TextAsGiven(int column) const;

private:
    bool Collect(pg_conn* pg, const std::function<int(pg_conn*)>& send);
    struct Clear {
        void operator()(pg_result* r) const;
    };
    std::unique_ptr<pg_result, Clear> result_;
    QSqlError error_;
};
