#pragma once
#include "upgradecore/UpgradeJournal.h"

#include <QSqlDatabase>
#include <QString>
#include <memory>
#include <vector>

struct LocalScript;
struct UpgradeScript;

// The databases an upgrade script runs on, as the installation's system database db/sys.db lists
// them in table `sysset`: SysModule 1 card databases, 0 report databases; Active 1 marks the
// current one of its module.

// One row of `sysset`. ConnType: 0 or 2 SQL Server, 1 Oracle (both through ODBC, with the row's
// server, user and password), 3 the database ServerSource of the installation's own kind, reached
// as the program reaches its database: the kind, server, user, password and TLS of the [db]
// section of the installation's main.ini (a local file db/<ServerSource>.db when it names none).
inline constexpr int kConnOwnKind = 3;
struct SyssetRow {
    int connType = -1;
    QString serverName, serverSource, userName, userPwd;
};

// The ODBC connection text of a server row (ConnType 0, 1 or 2); the driver names are the per-user
// settings of the program's own server kinds. Never logged: it holds the password.
QString UpgradeConnectionText(const SyssetRow& row);

enum class UpgradeSqlResult {
    Done,          // every listed database took the whole script (or none was listed)
    ScriptFailed,  // a statement failed on at least one database; `dbInfo` names them with the reasons
    Failed,        // the system database or a listed database could not be opened: the run fails
};

// The run's local databases (ConnType 3). Each is held in one open transaction from the first
// script that runs on it to the end of the run, so that a failure or a kill anywhere before
// CommitAll leaves it as it was; whatever is not committed is rolled back when the object goes.
// CommitAll comes after the journal recorded the decision: a database left uncommitted by a kill or
// a refusal between two commits takes its script again at the next start.
class LocalDatabases {
public:
    LocalDatabases();
    ~LocalDatabases();
    LocalDatabases(const LocalDatabases&) = delete;
    LocalDatabases& operator=(const LocalDatabases&) = delete;

    // The connection to the database file, in its transaction; nullptr with the reason when it
    // cannot be opened.
    QSqlDatabase* Open(const QString& file, QString& error);
    // The scripts that ran on the databases; the journal names them before the commit.
    void Add(const LocalScript& ran);
    const std::vector<LocalScript>& Changed() const { return ran_; }
    // Commits every database; false with the reason at the first that refuses.
    bool CommitAll(const UpgradeSteps& steps, QString& error);

private:
    struct Held;
    std::vector<std::unique_ptr<Held>> held_;
    std::vector<LocalScript> ran_;
};

// Asks whether to upgrade only the current database of the module ("card" without regard to case,
// else the report module) and runs the script on each chosen database: on a server statement by
// statement, continuing after the last one a database took in an earlier run; on a local database
// inside its transaction in `local`. dbInfo: the report of the databases (server, database, error
// descriptions); error: the reason of a Failed result.
UpgradeSqlResult UpgradeSql(const QString& installFolder, const QString& module, const UpgradeScript& script,
                            LocalDatabases& local, QString& dbInfo, QString& error);

// The three characters that separate the lines of the upgrade reports: LF CR LF.
inline const QString kReportBreak = QStringLiteral("\n\r\n");
