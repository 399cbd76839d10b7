#pragma once
#include <QString>
#include <memory>

class PgQueryRows;

// Queries asked of the server ahead of their reader, on connections of their own to the gateway's
// PostgreSQL database, so that the server computes the rows a reader wants next while the program
// works on those it has. A query asked ahead sees what was committed when it ran, as each statement
// of a read-committed transaction does, but never what the gateway's open transaction has written:
// only reads of tables that the reader's own transaction does not write are asked ahead. The
// readers take the rows through the gateway (DBTable::ExecQueryRowsAsked).
class ReadAhead {
public:
    // Null where the gateway is not on PostgreSQL or the server gives no further connection: the
    // reader then reads on the gateway alone.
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

private:
    friend class DBTable;
    struct Shared;
    struct Connection;
    ReadAhead();
    // The rows of a query asked before by its translated text, waited for with the windows
    // repainting; null when it was not asked or the server refused it there.
    std::unique_ptr<PgQueryRows> Take(const QString& run);
    void Serve(Connection& connection);

    std::unique_ptr<Shared> shared_;
};
