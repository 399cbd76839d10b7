#pragma once
#include "platform/OdbcConnection.h"
#include "upgradecore/UpgradeScript.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

class TakeInRoad;

// How the gateway reaches a kind's database, and the server at the other end of an ODBC
// connection. Only the gateway reads them (db/DialectLink.h): a caller above it asks the dialect's
// members for what it wants to know, never by which road the database is reached.
class DialectLink {
public:
    enum class Connection {
        File,   // a file of the program folder (db/<DBName>.db), through SQLite
        Odbc,   // a server through ODBC
        Libpq,  // a server through its own client library, which is asked first why it cannot connect
    };
    DialectLink(Connection connection, std::optional<OdbcServer> odbcServer)
        : connection_(connection), odbcServer_(odbcServer)
    {
    }

private:
    Connection connection_;
    std::optional<OdbcServer> odbcServer_;  // none for the other connections
    friend Connection ConnectionOf(const DialectLink& link);
    friend std::optional<OdbcServer> OdbcServerOf(const DialectLink& link);
};

// What differs between the kinds of database the program runs on: the local SQLite file, SQL
// Server and Oracle through ODBC, PostgreSQL. Each difference is a member named for what its
// caller wants to know or to say; the callers ask the current dialect and never which kind it is.
//
// Every member has its default in DefaultDialect (Dialect.cpp), the form most servers take. A
// kind is a file of its own (DialectLocalFile.cpp, DialectSqlServer.cpp, DialectOracle.cpp,
// DialectPostgreSql.cpp) whose function starts from the defaults with its display name and
// connection and states only where it differs. A new kind provides that file, its number in
// DialectOfKind and its DBType word where the settings are read, and its line in the dialects'
// test (tests/db/DialectTest.cpp; a new way of connecting also its road in DBConnect); its suites
// then run over it as they run over the others.
struct Dialect {
    // How work on a unit holds off another clerk's work on it until the transaction ends.
    enum class UnitLock {
        None,       // one client at a time: nothing to hold off
        RowUpdate,  // an update of the unit's TBLUNIT row that changes nothing
        Advisory,   // an advisory lock of the transaction, whose holder the server names
    };

    using Connection = DialectLink::Connection;

    // The kind's name in the main window's status bar.
    QString displayName;
    // How the gateway reaches the database: db/'s own (db/DialectLink.h).
    DialectLink link;
    // Whether the gateway refuses a statement in Oracle's own syntax, which the database lacks
    // (the outer join "(+)", decode), before it runs, telling the clerk; else it runs the
    // caller's text as it is.
    bool refusesFormsItLacks;
    // Whether a query's result is read forward only, a row at a time; else whole when the statement
    // runs, where the driver drops what is left of a forward-only result when the next statement
    // starts (a reader may run others between its rows).
    bool readsForwardOnly;
    // Whether a reader of many rows (DBTable::ExecQueryRows) takes them from a cursor of the
    // server a block at a time, each block read whole (DECLARE … NO SCROLL CURSOR, FETCH, CLOSE):
    // where results are not read forward only, a reader then holds one block instead of every
    // row, and may still run other statements between its rows.
    bool readsInBlocks;
    // Whether a reader of many runs of rows (a package's writer) asks the next run ahead on a
    // connection of its own (db/ReadAhead) while it works on this one: worth it where the server
    // computes and sends the rows meanwhile. The local file gives a run's rows as they are stepped,
    // which reading ahead would not spare.
    bool readsRunsAhead;
    // Whether a statement that fails inside a transaction ends the transaction's work, so that a
    // statement that may fail runs under a savepoint of its own.
    bool failureEndsTransaction;
    // The script that creates the program's tables, in the program folder.
    QString tableScript;
    // The function of a substring by its first character and length ("substr").
    QString substringFunction;
    // A unit's or item's code as the database compares it in "code='…'": two codes are one where
    // their keys are equal ("A1" and "a1" where the database folds case). Ask CodeKey and SameCode.
    QString (*codeKey)(const QString& code);
    // How one query gives the rows of several units in the order of their codes: the unit column
    // as written after "order by", and a code's key in that order. keyOf is null where the
    // program cannot know the database's order: a query then gives one unit's rows.
    struct CodeOrder {
        QString (*column)(const QString& column);
        QByteArray (*keyOf)(QByteArrayView utf8);
    } codeOrder;
    // Whether "column in (…)" takes a list of any length (else at most kSqlInListMost values).
    bool inListsOfAnyLength;
    // Whether a text column compares with a bare number ("pjpos=5"); else the number is quoted.
    bool textColumnsTakeNumbers;
    // Whether the empty text is stored as NULL.
    bool emptyTextIsNull;
    // The condition that a detail line's ASSETSTYPE is a code of digits only.
    QString assetTypeOfDigits;
    // Whether the amount columns are DECIMAL: they hold figures only and sum() adds them exactly.
    // Else a column may hold any value, and reals add as doubles (db/AmountSum).
    bool amountColumnsDecimal;
    // The clause after "… from Unit a where …" that keeps the units of the subtree below the unit
    // (the roots' trees for the empty code), so that one query reads a whole subtree; null where
    // the database cannot walk the tree in a query.
    QString (*subtreeInOneQuery)(const QString& root);
    // The query of a unit's row and its parents' rows up the tree (unitid, fatherid of TBLunit), so
    // that one round trip gives the unit's parents; null where a walk up asks level by level.
    QString (*ancestorsInOneQuery)(const QString& unit);
    // The rows `first` (from 1) to first + count - 1 of "SELECT * FROM <rows>" in the order of the
    // column `order` (in the order the rows come when it is empty); rows name their table's alias "a".
    QString (*pageOfRows)(const QString& rows, const QString& order, qint64 first, qint64 count);
    // How the rows of a package come into the declaration tables over their units' old rows.
    const TakeInRoad& (*takeInRoad)();
    UnitLock unitLock;
    // The insert of a set of rows into the columns of a table that the database takes as one
    // value of one statement (db/DBRowSet; `?` stands for the set); null where rows go one by one.
    // Where there is one, a save sends its rows straight to the table: no work table is made,
    // written or shared, and nothing of the server's catalogue changes.
    QString (*rowSetInsert)(const QString& table, const QStringList& columns);
    // The same set stored over the table's rows of the same keys (the first of the columns named in
    // `keys`): a row that differs from its stored one updates it, a new one is inserted, and a row
    // that is the same is left as it is; null where rowSetInsert is.
    QString (*rowSetStore)(const QString& table, const QStringList& columns, const QStringList& keys);
    // Whether the server keeps a clerk's role to the rows of its units (row security).
    bool rowSecurity;
    // Whether a county's local database file can be moved onto this database (db/ServerMove).
    bool takesLocalFileMove;
    // Whether the server's code of an error is a five-character state ("23505", "42P01"), kept
    // as a text even when it is all digits; else a number, several of which an ODBC driver may
    // join by ";".
    bool errorCodesAreStates;
    // The server's codes of a statement it cancelled for its wait or its time (ServerWaitText).
    struct WaitCodes {
        QStringList timeLimit, lock, deadlock;
    } waitCodes;
    // The server's code of a statement refused for the clerk's role's rights; empty where there
    // are no such roles.
    QString deniedCode;
    // How a statement of the owner's script (an upgrade's) runs inside its transaction, where
    // waiting in the server's queue for a table would hold every clerk's work on that table
    // behind it; null: as it is.
    ScriptStatement ownersStatement;
};

// The dialect of the kind the settings name ([db] DBType): 0 the local file, 1 SQL Server,
// 2 Oracle, 3 PostgreSQL; any other number, as any other word in the settings, the local file.
const Dialect& DialectOfKind(int kind);
// The dialect of the database the program runs on: that of the gateway's open connection, set
// when DBTable::OpenDB opens it; before a connection opens (and while it opens) the dialect of
// the kind the settings name.
const Dialect& CurrentDialect();

// A unit's or item's code as the current database compares it (Dialect::codeKey): the key of
// the program's records and indexes of codes, so that they hold one entry where the database
// holds one unit.
QString CodeKey(const QString& code);
// Whether the current database takes the two codes for one.
bool SameCode(const QString& a, const QString& b);
