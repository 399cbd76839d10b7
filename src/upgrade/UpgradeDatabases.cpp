/*
 * Runs one upgrade script on the databases listed in sysset and keeps the local ones uncommitted
 * until the end of the run. UpgradeSql reads the rows and main.ini, then sends each row one of
 * three ways: a local file, a server of the installation's own kind, or an ODBC server. Local
 * files go through LocalDatabases, which the caller keeps across both scripts; its Changed list
 * must reach the journal before CommitAll. A server connection lives for its row alone, and
 * nothing here rolls back what a server took.
 */
#include "upgrade/UpgradeDatabases.h"

#include "appcore/Settings.h"
#include "db/ServerConnection.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"
#include "platform/OdbcConnection.h"
#include "platform/RuntimeError.h"
#include "upgradecore/UpgradeJournal.h"
#include "upgradecore/UpgradeScript.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <vector>

namespace {

QString LocalFile(const QString& installFolder, const QString& name)
{
    return ResolvePath(installFolder + QStringLiteral("/db/") + name);
}

// Appends the module's rows to rows. When all are wanted, the higher Active comes first, so the
// current database takes the script before the others.
bool ReadSysset(const QString& installFolder, bool card, bool currentOnly, std::vector<SyssetRow>& rows, QString& error)
{
    const QString file = LocalFile(installFolder, QStringLiteral("sys.db"));
    if (!QFileInfo(file).isFile()) {
        error = QStringLiteral("找不到系统库文件") + file;
        return false;
    }
    OwnConnection sys(QStringLiteral("QSQLITE"));
    sys.Db().setDatabaseName(file);
    // Options count only if set before open. Read-only, SQLite neither creates a missing file nor
    // changes the list.
    sys.Db().setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!sys.Db().open()) {
        error = sys.Db().lastError().text();
        return false;
    }
    const QString module = card ? QStringLiteral("1") : QStringLiteral("0");
    const QString sql = currentOnly ? QStringLiteral("select * from sysset where SysModule=") + module + QStringLiteral(" and  Active =1")
                                    : QStringLiteral("select * from sysset where SysModule=") + module + QStringLiteral(" order by Active desc");
    QSqlQuery q(sys.Db());
    if (!q.exec(sql)) {
        error = q.lastError().text();
        return false;
    }
    while (q.next()) {
        SyssetRow r;
        const QVariant type = q.value(QStringLiteral("ConnType"));
        // QVariant turns a null into 0, which would pass for SQL Server; -1 lets UpgradeSql refuse
        // the row.
        r.connType = type.isNull() ? -1 : type.toInt();
        r.serverName = q.value(QStringLiteral("ServerName")).toString();
        r.serverSource = q.value(QStringLiteral("ServerSource")).toString();
        r.userName = q.value(QStringLiteral("UserName")).toString();
        r.userPwd = q.value(QStringLiteral("UserPwd")).toString();
        rows.push_back(r);
    }
    return true;
}

QString DatabaseReport(const SyssetRow& r)
{
    return kReportBreak + QStringLiteral("服务器：") + r.serverName + kReportBreak + QStringLiteral(" 数据库：") + r.serverSource +
           kReportBreak;
}

// The wait for a server when main.ini sets none, as long as for the listed ODBC servers' log-in.
constexpr int kLoginSeconds = 60;

// The database ServerSource of the installation's own kind on a server, reached as the program
// reaches its database from the same main.ini. The script's statements run as long as they take.
bool OpenOwnKind(const QString& installFolder, const SyssetRow& r, const DbSettings& settings, OwnConnection& conn,
                 QString& error)
{
    DbSettings s = settings;
    s.dbName = r.serverSource;
    s.commandTimeout = 0;
    // Zero or less counts as not set: 0 becomes 60, while 15 stays 15.
    if (s.connectionTimeout <= 0) s.connectionTimeout = kLoginSeconds;
    const PgConnectProblem problem = PrepareServerConnection(conn.Db(), s, installFolder);
    if (!problem.text.isEmpty()) {
        error = problem.text;
        return false;
    }
    if (conn.Db().open()) return true;
    error = OpenRefusal(conn.Db(), s);
    return false;
}

}  // namespace

QString UpgradeConnectionText(const SyssetRow& row)
{
    // Every type but 1 gives SQL Server here, so 3 and invalid types must be sorted out before the
    // call, as UpgradeSql does.
    return OdbcConnectionText(row.connType == 1 ? OdbcServer::Oracle : OdbcServer::SqlServer, row.serverName, row.serverSource,
                              row.userName, row.userPwd);
}

// One database file with its connection. held_ keeps it by pointer, so the connection Open hands
// out stays valid when the vector grows.
struct LocalDatabases::Held {
    QString file;
    OwnConnection conn{QStringLiteral("QSQLITE")};
    bool open = false;  // in its transaction
};

// Defined here and not in the header, because destroying held_ needs the complete Held.
LocalDatabases::LocalDatabases() = default;

LocalDatabases::~LocalDatabases()
{
    // A database already committed has open false and is left alone, also when CommitAll stopped
    // halfway.
    for (auto& h : held_)
        if (h->open) h->conn.Db().rollback();
}

QSqlDatabase* LocalDatabases::Open(const QString& file, QString& error)
{
    // The card and the report script may name the same file: both run in its one transaction.
    for (auto& h : held_)
        if (h->file == file) return &h->conn.Db();
    auto h = std::make_unique<Held>();
    h->file = file;
    QSqlDatabase& db = h->conn.Db();
    db.setDatabaseName(file);
    // On failure h goes away with its connection and nothing enters held_, so a later call for the
    // file starts afresh.
    if (!db.open() || !db.transaction()) {
        error = db.lastError().text();
        return nullptr;
    }
    h->open = true;
    held_.push_back(std::move(h));
    return &held_.back()->conn.Db();
}

void LocalDatabases::Add(const LocalScript& ran) { ran_.push_back(ran); }

// Commits in the order of opening and stops at the first refusal; databases committed before it
// stay so, and a repeated call skips them.
bool LocalDatabases::CommitAll(const UpgradeSteps& steps, QString& error)
{
    for (auto& h : held_) {
        if (!h->open) continue;
        if (steps) steps(QStringLiteral("commit ") + h->file);
        if (!h->conn.Db().commit()) {
            error = LocalDatabaseProblem(h->file, h->conn.Db().lastError());
            return false;
        }
        h->open = false;
    }
    return true;
}

// Failed ends the call at once, while a script that stops on one database lets the loop go on.
// With databases A, B and C where B's script stops, C still runs, the result is ScriptFailed and
// dbInfo holds B's report alone.
UpgradeSqlResult UpgradeSql(const QString& installFolder, const QString& module, const UpgradeScript& script,
                            LocalDatabases& local, QString& dbInfo, QString& error)
{
    const bool card = module.compare(QLatin1String("card"), Qt::CaseInsensitive) == 0;
    const QString question = card ? QStringLiteral("是否只升级当前“卡片”库？") : QStringLiteral("是否只升级当前“Lumbrix报表”库？");
    const bool currentOnly = ShowMessageBox(question, kMsgQuestion | kMsgYesNo, QStringLiteral("询问")) == kAnswerYes;
    std::vector<SyssetRow> rows;
    if (!ReadSysset(installFolder, card, currentOnly, rows, error)) {
        dbInfo += error;
        return UpgradeSqlResult::Failed;
    }
    // The installation's own kind and how the program reaches it.
    DbSettings own;
    try {
        ReadDbSettings(FolderPath(installFolder, QStringLiteral("main.ini")), own);
    } catch (const RuntimeError& e) {
        error = e.UserText().isEmpty() ? e.Description() : e.UserText();
        dbInfo += error;
        return UpgradeSqlResult::Failed;
    }
    QString failures;
    for (const SyssetRow& r : rows) {
        dbInfo = DatabaseReport(r);
        // Checked row by row: -1 or 4 ends the call here, after the rows before it have already
        // run the script.
        if (r.connType < 0 || r.connType > kConnOwnKind) {
            error = QStringLiteral("连接类型") + QString::number(r.connType) + QStringLiteral("无效");
            dbInfo += error;
            return UpgradeSqlResult::Failed;
        }
        QString scriptError;
        bool ran = false;
        if (r.connType == kConnOwnKind && NamesLocalFile(own)) {
            const QString file = LocalFile(installFolder, r.serverSource + QStringLiteral(".db"));
            QSqlDatabase* db = nullptr;
            // SQLite would create a missing file on opening, and the script would then run on an
            // empty database.
            if (!QFileInfo(file).isFile())
                error = QStringLiteral("找不到数据库文件") + file;
            else
                db = local.Open(file, error);
            if (!db) {
                dbInfo += error;
                return UpgradeSqlResult::Failed;
            }
            // Counted before the run: with 12 of 12 statements already recorded, the script has
            // nothing left to do and the database must not enter the journal.
            // UpgradeJournal::Committed would take its full record for a commit of this run and
            // finish a run that never got so far.
            const int before = StatementsDone(*db, script.key);
            ran = RunSqlScript(*db, script, true, scriptError);
            if (ran && before < script.statements.size()) local.Add({file, script});
        } else if (r.connType == kConnOwnKind) {
            OwnConnection conn(ServerDriver(own));
            if (!OpenOwnKind(installFolder, r, own, conn, error)) {
                dbInfo += error;
                return UpgradeSqlResult::Failed;
            }
            ran = RunSqlScript(conn.Db(), script, false, scriptError, OwnersStatementOf(own));
        } else {
            OwnConnection conn(QStringLiteral("QODBC"));
            conn.Db().setDatabaseName(UpgradeConnectionText(r));
            conn.Db().setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=60"));
            if (!conn.Db().open()) {
                error = conn.Db().lastError().text();
                dbInfo += error;
                return UpgradeSqlResult::Failed;
            }
            ran = RunSqlScript(conn.Db(), script, false, scriptError);
        }
        // A database whose script stopped is kept in the report, so the failure names it.
        if (!ran) failures += dbInfo + scriptError;
    }
    dbInfo = failures;
    return failures.isEmpty() ? UpgradeSqlResult::Done : UpgradeSqlResult::ScriptFailed;
}
