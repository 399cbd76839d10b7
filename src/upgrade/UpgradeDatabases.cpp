#include "upgrade/UpgradeDatabases.h"

#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"
#include "platform/OdbcConnection.h"
#include "upgrade/UpgradeScript.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <vector>

namespace {

// A connection of its own, removed from Qt's registry when the object goes.
class OwnConnection {
public:
    explicit OwnConnection(const QString& driver) : name_(QUuid::createUuid().toString())
    {
        db_ = QSqlDatabase::addDatabase(driver, name_);
    }
    ~OwnConnection()
    {
        if (db_.isOpen()) db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }
    QSqlDatabase& Db() { return db_; }

private:
    QString name_;
    QSqlDatabase db_;
};

QString LocalFile(const QString& installFolder, const QString& name)
{
    return ResolvePath(installFolder + QStringLiteral("/db/") + name);
}

bool ReadSysset(const QString& installFolder, bool card, bool currentOnly, std::vector<SyssetRow>& rows, QString& error)
{
    const QString file = LocalFile(installFolder, QStringLiteral("sys.db"));
    if (!QFileInfo(file).isFile()) {
        error = QStringLiteral("找不到系统库文件") + file;
        return false;
    }
    OwnConnection sys(QStringLiteral("QSQLITE"));
    sys.Db().setDatabaseName(file);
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

}  // namespace

QString UpgradeConnectionText(const SyssetRow& row)
{
    return OdbcConnectionText(row.connType == 1 ? OdbcServer::Oracle : OdbcServer::SqlServer, row.serverName, row.serverSource,
                              row.userName, row.userPwd);
}

UpgradeSqlResult UpgradeSql(const QString& installFolder, const QString& module, const QString& scriptFile,
                            QString& dbInfo, QString& error)
{
    const bool card = module.compare(QLatin1String("card"), Qt::CaseInsensitive) == 0;
    const QString question = card ? QStringLiteral("是否只升级当前“卡片”库？") : QStringLiteral("是否只升级当前“Lumbrix报表”库？");
    const bool currentOnly = ShowMessageBox(question, kMsgQuestion | kMsgYesNo, QStringLiteral("询问")) == kAnswerYes;
    std::vector<SyssetRow> rows;
    if (!ReadSysset(installFolder, card, currentOnly, rows, error)) {
        dbInfo += error;
        return UpgradeSqlResult::Failed;
    }
    QString failures;
    for (const SyssetRow& r : rows) {
        dbInfo = DatabaseReport(r);
        if (r.connType < 0 || r.connType > 3) {
            error = QStringLiteral("连接类型") + QString::number(r.connType) + QStringLiteral("无效");
            dbInfo += error;
            return UpgradeSqlResult::Failed;
        }
        OwnConnection conn(r.connType == 3 ? QStringLiteral("QSQLITE") : QStringLiteral("QODBC"));
        if (r.connType == 3) {
            const QString file = LocalFile(installFolder, r.serverSource + QStringLiteral(".db"));
            if (!QFileInfo(file).isFile()) {
                error = QStringLiteral("找不到数据库文件") + file;
                dbInfo += error;
                return UpgradeSqlResult::Failed;
            }
            conn.Db().setDatabaseName(file);
        } else {
            conn.Db().setDatabaseName(UpgradeConnectionText(r));
            conn.Db().setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=60"));
        }
        if (!conn.Db().open()) {
            error = conn.Db().lastError().text();
            dbInfo += error;
            return UpgradeSqlResult::Failed;
        }
        QString scriptError;
        // A database whose script stopped is kept in the report, so the failure names it.
        if (!RunSqlScript(conn.Db(), scriptFile, scriptError)) failures += dbInfo + scriptError;
    }
    dbInfo = failures;
    return failures.isEmpty() ? UpgradeSqlResult::Done : UpgradeSqlResult::ScriptFailed;
}
