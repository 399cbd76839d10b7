#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// A package's script read whole. Its progress in a database is recorded under `key`, the SHA-256 of
// the file, so that the same script run again continues where it stopped and a changed one starts
// afresh.
struct UpgradeScript {
    QString file;
    QString version;  // the package's version, recorded beside the progress
    QString key;
    QStringList statements;

    // Reads and splits the file; false with the reason when it cannot be read or split (a comment
    // that never ends, named by its line).
    bool Read(QString& error);
};

// A script that a local database took inside its open transaction. The database's record of it
// shows whether it was committed; the journal keeps the statements, so that a database that had
// not committed when the run was cut short can be given them again.
struct LocalScript {
    QString file;
    UpgradeScript script;
};

// A database connection of its own, removed from Qt's registry when the object goes.
class OwnConnection {
public:
    explicit OwnConnection(const QString& driver);
    ~OwnConnection();
    OwnConnection(const OwnConnection&) = delete;
    OwnConnection& operator=(const OwnConnection&) = delete;
    QSqlDatabase& Db() { return db_; }

private:
    QString name_;
    QSqlDatabase db_;
};

// How many statements of the script with this key the database has taken, as its progress record
// says; 0 when it has none.
int StatementsDone(QSqlDatabase& db, const QString& key);

// The package versions of the scripts the database has a progress record of.
QStringList RecordedVersions(QSqlDatabase& db);

// How one statement of a script runs on the database, inside the transaction RunSqlScript opens
// for it: false with the database's words in error. The database kind's own (db/), or the plain
// run of the statement where it has none.
using ScriptStatement = bool (*)(QSqlDatabase& db, const QString& sql, QString& error);

// Runs the statements of the script that the database has not taken yet, and records how far it
// got. inOpenTransaction: the caller holds the database in one transaction, and the record is
// written once, after the last statement, inside it. Otherwise each statement is committed with its
// record, as one transaction where the database allows it. Stops at the first statement the
// database refuses and gives its description in `error`. Each statement runs through `statement`
// when one is given.
bool RunSqlScript(QSqlDatabase& db, const UpgradeScript& script, bool inOpenTransaction, QString& error,
                  ScriptStatement statement = nullptr);
