#pragma once
#include "db/StoredField.h"

#include <QString>
#include <functional>
#include <memory>

class PgQueryRows;
class SqliteStatement;

// Queries asked ahead of their reader, on connections of their own to the gateway's database (a
// PostgreSQL database, or the local file opened again to read), so that the database computes the
// rows a reader wants next while the program works on those it has. A query asked ahead sees what
// was committed when it ran, as each statement of a read-committed transaction does, but never
// what the gateway's open transaction has written: only reads of tables that the reader's own
// transaction does not write are asked ahead. The readers take the rows through the gateway
// (DBTable::ExecQueryRowsAsked). On the local file a query runs to its first row there (where
// SQLite does a grouped query's work) and the reader reads on from it; that connection runs nothing
// else until the reader lets the statement go, so a statement still held when the gateway commits
// makes the commit wait for it.
class ReadAhead {
public:
    // Null where the gateway is on neither PostgreSQL nor a local file, or no further connection
    // opens: the reader then reads on the gateway alone.
    static std::unique_ptr<ReadAhead> Open(int connections);
    ~ReadAhead();  // cancels what still runs
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Starts the query, translated as the gateway runs it, on the first free connection, in the
    // order asked. A query asked and not yet taken is not asked again; one the gateway would refuse
    // to translate is not asked.
    void Ask(const QString& sql);
    // Lets a query asked and not taken go, its rows dropped when they come.
    void Forget(const QString& sql);

    // A row of a query read ahead as its reader sees it, on the connection's thread.
    class Row {
    public:
        virtual ~Row() = default;
        virtual StoredField Stored(int column) const = 0;
    };
    // Starts the query as Ask does, every row of it handed to read on the connection's thread as
    // it comes and none kept: the reader makes of them what the program wants, so that reading
    // the rows costs the program's thread nothing. The reader touches nothing the program's
    // thread uses until Read says it is done. Forget lets it go as any query asked.
    void AskRead(const QString& sql, std::function<void(const Row&)> read);
    // Waits, the windows repainting, until the query asked by AskRead is over: true when every
    // row of it went to its reader; false when it was not asked, the database refused it there,
    // or no connection had begun it and none was free to (the caller then reads it itself).
    bool Read(const QString& sql);

private:
    friend class DBTable;
    struct Shared;
    struct Connection;
    ReadAhead();
    // The rows of a query asked before by its translated text, waited for with the windows
    // repainting; null when it was not asked, the database refused it there, or no connection had
    // begun it and none was free to (each busy with other queries or holding a statement not yet
    // let go): the gateway then runs it. On the local file the statement run to its first row
    // (row: whether it gave one).
    std::unique_ptr<PgQueryRows> Take(const QString& run);
    std::unique_ptr<SqliteStatement> TakeLocal(const QString& run, bool& row);
    void Serve(Connection& connection);

    std::shared_ptr<Shared> shared_;
};
