#pragma once
#include "appcore/ErrorTrap.h"
#include "db/DbError.h"
#include "db/Recordset.h"
#include "db/StoredField.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSqlQuery;
class DBCopy;
class DBCursor;
class PgQueryRows;
class PgSendsWithoutBlocking;
class ReadAhead;
struct pg_conn;
struct pg_result;
class SqliteStatement;
class TextPack;

// The database gateway: every SQL statement of the program goes through the one instance
// gDBTable, which owns the one connection of the run. Kind 0 is a local SQLite file
// db/<DBName>.db under the program folder; kinds 1 (SQL Server) and 2 (Oracle) go through ODBC;
// kind 3 (PostgreSQL) through Qt's PostgreSQL driver.
class DBTable {
public:
    // Opens the connection of the settings' kind. A local file is checked whole first (SQLite's
    // quick check) and a damaged one refused (OpenCause() Corrupt): it would show some rows and
    // take writes on its sound pages.
    bool OpenDB();
    // True when the database did it; a failure has been reported by the trap (in the form given).
    // One transaction at a time: a second begin, or an end with none open, is an error.
    // A statement of the open transaction that fails for a cause on this machine (LocalDbCause),
    // that a server cancelled for its wait or its time (ServerWaitText), or after which the
    // database has ended the transaction itself (as SQLite does on a full disk), ends its work: every later statement of it is refused unrun, and its commit is
    // refused and rolls back. Once a statement has met a damaged local file (DbCause::Corrupt), no
    // transaction begins and no update runs until the database is opened again. Whatever the
    // end, the connection is left with no transaction open: a refused commit is rolled back, and
    // a rollback of a transaction the database has already ended is a success.
    bool BeginTrans(TrapReport report = TrapReport::LogAndShow);
    bool CommitTrans(TrapReport report = TrapReport::LogAndShow);
    bool RollbackTrans(TrapReport report = TrapReport::LogAndShow);
    bool InTransaction() const { return inTransaction_; }
    bool ExecUpdate(const QString& sql);
    // ExecUpdate for a statement that the database runs as one long step with no window
    // repainting (a table's pages cleared at once on the local file): there it runs on a thread
    // beside the windows, which repaint meanwhile; a server's wait repaints as every other.
    bool ExecLongUpdate(const QString& sql);
    // ExecUpdate for a statement whose refusal the caller lets pass inside a transaction. On
    // PostgreSQL, where any refused statement would end the transaction's work, it runs under a
    // savepoint of its own: a refusal undoes that statement only and the transaction goes on, as
    // it does on the other kinds.
    bool ExecUpdateMayFail(const QString& sql);
    // A query the database refuses is logged and told by the gateway itself, in the error box
    // "[ExecQuery]:" number "-" description (or its cause in words), whatever the debug flag: the
    // one box of that failure, after which callers only give up (ReadFailureTold). So also the
    // other queries below, unless a caller takes the telling (TrapReport::LogOnly).
    bool ExecQuery(const QString& sql, RecordsetPtr& rs, int cursorLocation = 3);
    // ExecQuery for a query that the local file answers in one long step before its first row (a
    // sum grouped over a province's rows sorts them all first): there it runs on a thread beside
    // the windows, which repaint meanwhile; a server's wait repaints as every other.
    bool ExecLongQuery(const QString& sql, RecordsetPtr& rs);
    // Runs a query whose rows the caller reads one at a time from the cursor instead of whole,
    // for loaders of many rows that write no table while they read. Failures are reported as
    // ExecQuery reports them, or only logged for a caller that tells them itself.
    bool ExecQueryRows(const QString& sql, DBCursor& cursor, TrapReport report = TrapReport::LogAndShow);
    // ExecQueryRows for a result that may be larger than a reader should hold (a province's
    // detail lines): where the dialect reads in blocks, the rows come a block at a time from a
    // cursor of the server, and a failure in a later block is raised by DBCursor::Next. Outside
    // a transaction the cursor reads in one of its own, open until its last row is read or the
    // cursor goes: meanwhile the gateway is in that transaction (a begin is refused, a statement
    // joins it). The readers of runs of units keep ExecQueryRows: declaring a cursor costs them
    // round trips.
    bool ExecQueryRowsInBlocks(const QString& sql, DBCursor& cursor);
    // ExecQueryRows for a query whose refusal the caller lets pass inside a transaction (one whose
    // text a rule wrote): on PostgreSQL under a savepoint of its own, as ExecUpdateMayFail.
    bool ExecQueryRowsMayFail(const QString& sql, DBCursor& cursor);
    // ExecQueryRows (mayFail: ExecQueryRowsMayFail) whose rows come from `ahead` where the query
    // was asked there and the server gave them; else the query runs here and fails as it does here.
    bool ExecQueryRowsAsked(const QString& sql, DBCursor& cursor, ReadAhead* ahead, bool mayFail);
    // These two, GetSqlByPage and CloseDB tell an error themselves: logged and shown in the error
    // box under their tag (unless the debug flag is on, when it travels on).
    bool ExecQueryForPage(const QString& sql, RecordsetPtr& rs);
    bool ExecQueryForUpdate(const QString& sql, RecordsetPtr& rs);
    // On the local file, refuses a statement in the Oracle forms it has no counterpart for ("(+)",
    // DECODE), telling the clerk itself: "ACCESS不支持的语法", two line breaks and the statement.
    bool TransSql(const QString& sql, QString& translated);
    QVariant GetFieldValue(const Field& field, const QString& kind);
    QString GetSqlByPage(const QString& sql, int page, int size);
    void CloseDB();

    // Why the last ExecUpdate failed (ExecUpdate itself reports nothing); empty after a success.
    const QString& LastUpdateError() const { return lastUpdateError_; }
    // The rows the last ExecUpdate that succeeded changed, as the database counts them; -1 after a
    // failure or when the database cannot tell.
    qint64 LastUpdateRows() const { return lastUpdateRows_; }
    // Why the last statement, row or commit that failed did, in words for the user, when the
    // figures and the statement are not at fault: a cause on this machine, naming the local
    // database file (DbCauseText), a cut connection to the server, or a server that cancelled the
    // statement for its wait or its time (ServerWaitText); a write adds that the change was not
    // saved. Empty otherwise. Cleared by ExecUpdate and BeginTrans.
    const QString& LastUpdateProblem() const { return lastUpdateProblem_; }
    // LastUpdateProblem() when there is one, else LastUpdateError(): what a caller that reports
    // a refused update shows.
    QString LastUpdateReason() const { return lastUpdateProblem_.isEmpty() ? lastUpdateError_ : lastUpdateProblem_; }
    // Whether the server refused the last ExecUpdate that failed for want of the role's rights (a
    // clerk's role creating a table, or writing a row of another's unit).
    bool LastUpdateDenied() const { return lastUpdateDenied_; }
    // Whether the clerk stopped the last failed statement's wait (LastUpdateProblem says so).
    bool LastUpdateStopped() const { return lastUpdateStopped_; }
    // What a caller that reports a failed query (ExecQuery, ExecQueryRows) shows after its own
    // words: LastUpdateProblem() when there is one, else the gateway's record of the error its
    // trap caught, which no later trap elsewhere replaces.
    QString LastQueryReason() const;
    // Why the last OpenDB failed, in words naming the local database file, or the PostgreSQL server
    // and database; empty when it opened or when the cause is an ODBC server's (the error log has
    // it). OpenCause() classifies it (None when
    // the words are not a database cause).
    const QString& OpenProblem() const { return openProblem_; }
    DbCause OpenCause() const { return openCause_; }
    // Whether the last OpenDB failed on the line's TLS (its mode or root certificate).
    bool OpenRefusedByTheLine() const { return openRefusedByTheLine_; }

    // The open connection (the table catalogue of the start-up reads it directly).
    static QSqlDatabase Connection();
    // Counted up at every opening and closing of the connection: what was learnt of one
    // connection holds while this stays the same.
    quint64 Session() const { return sessions_; }
    // The path of the local database file for kind 0.
    static QString LocalDatabaseFile();
    // The ODBC connection string for kinds 1 and 2, built from the settings (OdbcConnectionText).
    static QString OdbcConnectionString();

private:
    friend class DBStatement;
    friend class DBRowSet;
    friend class DBCopy;
    friend class DBCursor;
    friend class Recordset;
    // Runs a write of an updatable result set with its values bound, as every write runs: refused
    // unrun on a damaged file or inside a transaction whose work has ended, a failure raised with
    // its cause in words.
    void WriteRow(const QString& sql, const QVariantList& binds);
    // Translates, runs and reads a query whole into rs; false when the text was refused. A
    // database error is raised for the caller's trap.
    bool Query(const QString& sql, RecordsetPtr& rs, bool updatable, bool aside = false);
    bool QueryOnce(const QString& sql, RecordsetPtr& rs, bool updatable, bool aside);
    // ExecQueryRows, the rows in blocks where the dialect reads so and inBlocks says.
    bool QueryRows(const QString& sql, DBCursor& cursor, bool inBlocks, ReadAhead* ahead = nullptr,
                   TrapReport report = TrapReport::LogAndShow);
    bool QueryRowsOnce(const QString& sql, DBCursor& cursor, bool inBlocks, ReadAhead* ahead);
    // Translates and runs a query forward-only, on the local file aside when asked (ExecLongQuery);
    // false when the text was refused.
    bool Run(const QString& sql, QSqlQuery& q, QString& run, bool aside = false);
    bool Translate(const QString& sql, QString& run);
    bool EndTransaction(bool commit);
    // Runs a statement whose refusal the caller lets pass; on PostgreSQL inside a transaction, under
    // a savepoint that undoes the refused statement only, so the transaction's work goes on.
    bool MayFail(const std::function<bool()>& statement);
    // ExecUpdate, on the local file aside (ExecLongUpdate) or on the windows' thread.
    bool RunUpdate(const QString& sql, bool aside);
    // The statement as the connection runs it: a delete of a role that the server keeps to its
    // units goes through the owner's function, but from the transaction's own work tables.
    QString AsGuarded(const QString& run) const;
    // Runs "BEGIN", "COMMIT" or "ROLLBACK" on the connection; false with the error.
    static bool TransactionStatement(QSqlDatabase& db, const char* what, QSqlError& error);
    // Whether the database still holds the transaction open (the ODBC kinds cannot tell: true).
    static bool DatabaseInTransaction();
    // Whether it is open and takes further statements: false once the database has ended its work
    // (SQLite on a full disk, PostgreSQL at any failed statement).
    static bool DatabaseKeepsWork();
    // Before a write: refused, with its cause in words, once the local file was found damaged;
    // then as every statement (RequireLiveTransaction).
    void RequireWritable();
    // Before a statement runs: refused, with the cause in words that ended it, when the open
    // transaction's work has ended.
    void RequireLiveTransaction();
    // Raises a database error with its cause in words (LastUpdateProblem), ending the open
    // transaction's work when the cause lies on this machine, a server cancelled the statement for
    // its wait or its time, or the database ended it.
    [[noreturn]] void Fail(const QSqlError& error, bool write);
    void ForgetTransaction();
    // The client library's handle of the open PostgreSQL connection; null on the other kinds.
    static pg_conn* PgHandle();

    QString lastUpdateError_;
    QString lastUpdateProblem_;
    qint64 lastUpdateRows_ = -1;
    bool lastUpdateDenied_ = false;
    bool lastUpdateStopped_ = false;
    // A new statement or transaction starts without the last one's problem, nor its stop.
    void ClearUpdateProblem()
    {
        lastUpdateProblem_.clear();
        lastUpdateStopped_ = false;
    }
    QString openProblem_;
    DbCause openCause_ = DbCause::None;
    bool openRefusedByTheLine_ = false;
    FileIdentity opened_;  // the local database file as opened
    bool inTransaction_ = false;
    // Counted up at every opening and closing of the connection, and at every begin and end of a
    // transaction: a cursor of the server lives as long as the one it was declared in.
    quint64 sessions_ = 0;
    quint64 transactions_ = 0;
    // The names of the server's statements prepared in the open transaction (DBStatement), let
    // go before it ends.
    std::vector<QByteArray> pgPrepared_;
    bool ended_ = false;    // the open transaction's work has ended (see BeginTrans)
    bool commitUnanswered_ = false;  // Fail is telling a commit's failure
    bool damaged_ = false;  // a statement met a damaged local file: nothing more is written to it
    QString endedError_;    // why: "number-description" of the failure that ended it
    QString endedProblem_;  // and its cause in words (LastUpdateProblem then)
};

// A statement of the gateway prepared once and run for many rows with values bound to its "?"
// places: a save of many rows neither builds nor parses a text per row, and a value can never
// change what the statement does.
class DBStatement {
public:
    DBStatement();
    ~DBStatement();
    // False when the text was refused or the database could not prepare it (reason in LastError()).
    bool Prepare(const QString& sql);
    // The value of the place at `index` (0 first) for the next Exec; a null QVariant is NULL.
    void Bind(int index, const QVariant& value);
    // A text for the place, without a variant: for readers of many lines that hold views.
    void BindText(int index, QStringView text);
    // Runs with the bound values; false with the reason in LastError() when the database refused.
    bool Exec();
    const QString& LastError() const { return error_; }
    // LastError() in words for the user when its cause lies on this machine (as
    // DBTable::LastUpdateProblem words it), else LastError() itself.
    const QString& Reason() const { return problem_.isEmpty() ? error_ : problem_; }
    const QString& Sql() const { return sql_; }

private:
    // Lets the server's prepared statement go, where the open transaction still has it.
    void Deallocate();
    // Prepares the statement on PostgreSQL for the open transaction, under a name that goes with
    // it; outside one, only checks it: nothing is kept on the server between transactions.
    bool PrepareOnServer(pg_conn* pg);
    // Whether the server has the statement prepared for the open transaction.
    bool PreparedForTransaction() const;
    // The value of a place on PostgreSQL, the list grown to hold it.
    std::optional<QByteArray>& PgParam(int index);

    // The local database runs it on its own handle, PostgreSQL on the client library's (its waits
    // bounded), the other kinds through the driver.
    std::unique_ptr<SqliteStatement> direct_;
    std::unique_ptr<QSqlQuery> q_;
    QString pgRun_;      // PostgreSQL's text of the statement, with numbered places
    QByteArray pgName_;  // its name on the server in the transaction pgTransaction_; empty for none
    quint64 pgTransaction_ = 0;
    std::vector<std::optional<QByteArray>> pgParams_;
    QString sql_, error_, problem_;
};

// Rows taken into a table by PostgreSQL's COPY on the gateway's own connection, so inside its open
// transaction: a row costs the server no statement of its own, which makes a take-in of many rows
// about as fast as the server's own bulk load. Rows go in the text form, each value as its text
// (the server reads it as an insert's literal would be read), a null QVariant as NULL. Nothing is
// stored before End; a row the server refuses ends the copy there, and the transaction's work
// with it. Where the server keeps the connected role to its units' rows (row-level security),
// which COPY does not pass, the rows are copied into the table's work table that the owner's rights
// script made (quorvel_copy_<table>, each row marked with the transaction), and End moves them with
// one statement, which the server checks row by row, and takes them out of it; on a server without
// that work table they go in large sets (DBRowSet). No table is made for them.
class DBRowSet;

class DBCopy {
public:
    // How the rows travel. In the server's binary form it reads no digits: a province's amounts
    // go in a third faster. Only rows already checked against their columns belong there: a
    // field that has no binary form in its column's type (an amount not in decimal notation, a
    // whole number beyond the column) is refused by the copy itself, in its own words, not by the
    // server. A table with a column of another type than texts, whole numbers and decimals takes
    // the text form.
    enum class Form { Text, Binary };
    DBCopy();
    ~DBCopy();
    // Starts the copy into the columns of table; false, with the reason in LastError(), on another
    // kind or when the server refused.
    bool Begin(const QString& table, const QStringList& columns, Form form = Form::Text);
    // Sends one row; false when the connection failed or, in the binary form, a field has no form
    // in its column's type.
    bool Put(const QVariantList& row);
    // The same for a row of texts, a null view NULL, for a take-in that holds its lines' fields
    // as texts rather than variants.
    bool Put(const std::vector<QStringView>& row);
    // Ends the copy; false when the server refused a row (RefusedRow() gives which) or the copy.
    bool End();
    // Ends the copy unfinished: nothing of it is stored, and the transaction's work has ended.
    void Abandon();
    // The row the server refused, counted from 1 in the order they were put; 0 when it named none.
    qint64 RefusedRow() const { return refusedRow_; }
    const QString& LastError() const { return error_; }
    // LastError() in words for the user when its cause lies on this machine or the connection.
    const QString& Reason() const { return problem_.isEmpty() ? error_ : problem_; }

private:
    // Adds a row's fields, each in the binary form of its column's type or in COPY's text form by
    // append, and sends what has gathered once it is a chunk; false when the connection failed or
    // a field has no binary form (recorded).
    template <typename Row, typename Append>
    bool PutLine(const Row& row, Append append);
    // The column types of the copy in the binary form, from the server; false, with none, for a
    // type it does not write.
    bool BinaryTypes(const QString& table);
    bool Flush();
    // Inserts the set's rows; false, recorded, when the server refused them.
    bool InsertSet();
    // Takes the copy's end from the server: true when it stored the rows.
    bool Finish();
    // Ends a copy whose rows or end could not be sent, recording the connection's failure.
    bool SendFailed();
    // Records the server's or the connection's failure as the gateway records a statement's.
    bool Failed(const QString& message, const QString& state);

    // Runs a statement of the copy on the connection; false, recorded as a failure, when its result is
    // not the wanted status (libpq's ExecStatusType). `read`, when given, reads the wanted result.
    bool Run(const QString& sql, int wanted, const std::function<void(const pg_result*)>& read = {});

    pg_conn* pg_ = nullptr;
    bool open_ = false;
    // While the copy is open, its rows are sent without the library's unbounded wait.
    std::unique_ptr<PgSendsWithoutBlocking> sending_;
    // With row-level security: the table End moves the rows into from the server's work table of
    // it, or, without that work table, the rows not yet inserted.
    QString target_, staging_;
    std::unique_ptr<DBRowSet> set_;
    // The server's work memory before the copy, set again when it ends.
    QString workMem_;
    QStringList columns_;
    QByteArray buffer_;
    // The binary form's column types (libpq's type numbers); empty in the text form.
    std::vector<unsigned> binaryTypes_;
    qint64 refusedRow_ = 0;
    QString error_, problem_;
};

// The rows of a query one at a time (DBTable::ExecQueryRows).
class DBCursor {
public:
    DBCursor();
    ~DBCursor();
    DBCursor& operator=(DBCursor&&) noexcept;
    // Moves to the next row; false after the last. A database error is raised.
    bool Next();
    // The column of a field name (RuntimeError 3265 when the query has none) and that field of the row.
    int Column(const QString& name) const { return FieldColumn(names_, name); }
    // The query's field names, in column order.
    const QStringList& Names() const { return names_; }
    Field Fields(int column) const;
    // The value alone, for readers of many rows.
    QVariant Value(int column) const;
    // Value(column).toString(), read without a variant from the local database; false for NULL,
    // which leaves text as it was. A text repeated from row to row is the same string each time.
    bool ValueText(int column, QString& text) const;
    // Whether Stored() reads the columns as the database hands them over: the local database's
    // as they are held, PostgreSQL's as the server's text; the ODBC kinds' driver gives variants
    // only (Value()).
    bool Typed() const { return direct_ != nullptr || pg_ != nullptr; }
    StoredField Stored(int column) const;

    // A column of the row read by its place as what it holds, for readers of many rows that want
    // no variant per field: NULL, a number, or a text (the server kinds' drivers hand numbers out
    // as texts, so a text may hold one).
    enum class Holds { Null, Number, Text };
    Holds Kind(int column) const;
    double Number(int column) const;  // a text as the driver converts it
    qint64 Integer(int column) const;
    // The text's UTF-8 bytes, valid until the next row.
    QByteArrayView Utf8(int column) const;
    QString Text(int column) const;
    // For a reader that keeps every text it reads (the lines of a long sheet): from now on the
    // texts that Value and ValueText give on the local database are made together in large
    // buffers (TextPack) rather than each on its own.
    void PackTexts();

private:
    friend class DBTable;
    // Declares the server's cursor of the query and reads its first block.
    void Declare(const QString& run);
    void FetchBlock();
    // Runs the query on PostgreSQL's handle, its rows read whole; a failure is raised.
    void RunOnServer(const QString& run);
    void TakeRows(std::unique_ptr<PgQueryRows> rows);
    // Closes the server's cursor where it still lives, and forgets it.
    void CloseOnServer() noexcept;

    std::unique_ptr<TextPack> pack_;  // before the statement that writes into it, so it goes after it
    std::unique_ptr<SqliteStatement> direct_;
    bool pending_ = false;  // the first row, fetched when the query ran
    bool done_ = false;
    std::unique_ptr<QSqlQuery> q_;
    // PostgreSQL's rows, read whole (a query) or a block at a time (a cursor of the server).
    std::unique_ptr<PgQueryRows> pg_;
    int pgRow_ = -1;
    QStringList names_;
    mutable std::vector<QByteArray> utf8_;  // per column, for the server kinds
    // The cursor of the server the rows come from in blocks (Dialect::readsInBlocks).
    struct ServerCursor {
        QString name;                 // empty when none is open
        bool ownTransaction = false;  // declared outside a transaction, in one of its own that ends with it
        quint64 life = 0;             // the transaction it was declared in
    } server_;
};

extern DBTable gDBTable;

// Runs body inside a transaction of the gateway: committed when body gives true, rolled back
// when it gives false or throws (the error then travels on). False also when the transaction
// could not be begun or committed (the connection is then left without a transaction). Called
// inside another RunInTransaction, body runs in the outer transaction and its result is handed
// back: the outermost one commits or rolls back all of it.
// why, when given, makes the caller the one who reports: a begin or commit that fails is then
// only logged, and on false why holds the words for the user: the cause in words of the failure
// that ended the work (LastUpdateProblem), or why the commit failed; empty when body gave
// false for a cause of its own, which the caller words.
bool RunInTransaction(const std::function<bool()>& body, QString* why = nullptr);

// Runs one statement through the gateway. A statement the database refuses is written to the error
// log as tag, the database's reason and the statement, and gives false; gDBTable.LastUpdateError()
// keeps the reason for the caller's own message.
bool ExecLogged(const QString& tag, const QString& sql);

// Whether the read that just failed has told, in its own box, a cause beyond the statement (the
// connection, the server, this machine), so that no caller's box need follow.
bool ReadFailureTold();
// Shows a caller's words for a read that failed (ShowMsg, as an error), unless ReadFailureTold():
// one box tells each failure.
void ShowReadFailure(const QString& message);
