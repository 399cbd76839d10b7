#pragma once
#include "db/Recordset.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <functional>

// The database gateway: every SQL statement of the program goes through the one instance
// gDBTable, which owns the one connection of the run. Kind 0 is a local SQLite file
// db/<DBName>.db under the program folder; kinds 1 (SQL Server) and 2 (Oracle) go through ODBC.
class DBTable {
public:
    bool OpenDB();
    // True when the database did it; a failure has been reported by the trap.
    bool BeginTrans();
    bool CommitTrans();
    bool RollbackTrans();
    bool ExecUpdate(const QString& sql);
    bool ExecQuery(const QString& sql, RecordsetPtr& rs, int cursorLocation = 3);
    bool ExecQueryForPage(const QString& sql, RecordsetPtr& rs);
    bool ExecQueryForUpdate(const QString& sql, RecordsetPtr& rs);
    bool TransSql(const QString& sql, QString& translated);
    QVariant GetFieldValue(const Field& field, const QString& kind);
    QString GetSqlByPage(const QString& sql, int page, int size);
    void CloseDB();

    // Why the last ExecUpdate failed (ExecUpdate itself reports nothing); empty after a success.
    const QString& LastUpdateError() const { return lastUpdateError_; }
    // The same in words for the user when the local database file is the cause (read-only, not a
    // database); empty otherwise.
    const QString& LastUpdateProblem() const { return lastUpdateProblem_; }
    // Why the last OpenDB failed, in words naming the local database file; empty when it opened or
    // when the cause is the server's (the error log has it).
    const QString& OpenProblem() const { return openProblem_; }

    // The open connection (the table catalogue of the start-up reads it directly).
    static QSqlDatabase Connection();
    // The path of the local database file for kind 0.
    static QString LocalDatabaseFile();
    // The ODBC connection string for kinds 1 and 2, built from the settings.
    static QString OdbcConnectionString();

private:
    // Translates, runs and reads a query whole into rs; false when the text was refused. A
    // database error is raised for the caller's trap.
    bool Query(const QString& sql, RecordsetPtr& rs, bool updatable);
    bool Translate(const QString& sql, QString& run);

    QString lastUpdateError_;
    QString lastUpdateProblem_;
    QString openProblem_;
};

extern DBTable gDBTable;

// Runs body inside a transaction of the gateway: committed when body gives true, rolled back
// when it gives false or throws (the error then travels on). False also when the transaction
// could not be begun or committed. Called inside another RunInTransaction, body runs in the outer
// transaction and its result is handed back: the outermost one commits or rolls back all of it.
bool RunInTransaction(const std::function<bool()>& body);
