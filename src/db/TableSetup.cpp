/*
 * Checks whether tables exist, runs the table-creation script and reads single rows of the unit
 * table. The database work runs inside NoticeTrap, so errors thrown in the lambdas end there.
 * createTable leaves the refused statements in gRefused, which RefusedStatements then hands out.
 */
#include "db/TableSetup.h"
#include "db/DialectLink.h"

#include "appcore/ErrorTrap.h"
#include "appcore/Globals.h"
#include "appcore/Messages.h"
#include "db/DBTable.h"
#include "db/DBTableInternal.h"
#include "db/Dialect.h"
#include "db/SqlText.h"
#include "platform/AnsiText.h"
#include "platform/FileProblem.h"
#include "platform/MessageBox.h"
#include "platform/PgConnection.h"
#include "platform/ProgramFolder.h"

#include <QFile>
#include <QFileInfo>

namespace {
QList<RefusedStatement> gRefused;
}

bool ChkTable(const QString& name)
{
    return NoticeTrap(QStringLiteral("ChkTable"), true, [&] {
        // A server's connection found gone is opened again first: a dead one lists no tables.
        const QSqlDatabase db = OpenConnection();
        // QSql::Tables leaves out views and system tables, so a view of the name does not count.
        for (const QString& t : db.tables(QSql::Tables))
            if (t.compare(name, Qt::CaseInsensitive) == 0) return true;
        return false;
    });
}

QString MissingInventoryTableText(const QString& table)
{
    if (ChkTable(table)) return QString();
    // A file database is named by its file, a server's by gDBName.
    const QString database =
        ConnectionOf(CurrentDialect()) == Dialect::Connection::File ? DBTable::LocalDatabaseFile() : gDBName;
    return QStringLiteral("数据库“%1”中没有Lumbrix系统的数据表%2，请连接与Lumbrix系统共用的数据库。").arg(database, table);
}

QString TableScriptPath()
{
    // Chosen by the kind of database connected to, so a server never gets another dialect's script.
    return ProgramPath(CurrentDialect().tableScript);
}

// Refers to the live list: the next createTable empties it, so a caller that keeps the entries
// copies them first.
const QList<RefusedStatement>& RefusedStatements() { return gRefused; }

bool createTable()
{
    // Emptied before the script is looked for, so a run that ends early does not show the refusals
    // of the run before.
    gRefused.clear();
    return NoticeTrap(QStringLiteral("createTable"), false, [] {
        const QString path = TableScriptPath();
        if (!QFileInfo(path).isFile()) {
            ShowMsg(QStringLiteral("建库脚本不存在，请重新安装或升级"), kMsgKindError);
            return false;
        }
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw StandardError(kErrPathAccess, QString(),
                                QStringLiteral("无法读取建库脚本“%1”：%2。").arg(path, WhyNotReadable(path)));
        for (const QString& statement : SplitScript(DecodeFileText(f.readAll()))) {
            // A refused statement does not stop the run: the later ones are still tried and the
            // result stays true, so only RefusedStatements() tells whether all were accepted.
            if (ExecLogged(QStringLiteral("[createTable]:"), statement)) continue;
            // A clerk's role on a shared server may not create tables: the database's owner does.
            const QString problem =
                gDBTable.LastUpdateDenied()
                    ? QStringLiteral("用户“%1”无权在%2中建立数据表：Quorvel的数据表须由数据库的所有者建立（以所有者的用户启动一次"
                                     "Quorvel），其他用户只使用建好的数据表。")
                          .arg(gDBUser, PgDatabaseName(gServerName, gDBName))
                    : gDBTable.LastUpdateProblem();
            gRefused.append({statement, gDBTable.LastUpdateError(), problem});
        }
        return true;
    });
}

bool getOldUnit(const QString& id, QString& name, short& type)
{
    return NoticeTrap(QStringLiteral("getOldUnit"), false, [&] {
        RecordsetPtr rs;
        if (!gDBTable.ExecQuery(QStringLiteral("select unitname,unittype from unit where unitid=") + SqlQuote(id), rs, 3)) {
            ShowMessageBox(QStringLiteral("执行脚本getOldUnit遇到问题，请联系技术支持"), kMsgExclamation, QStringLiteral("提示"));
            return false;
        }
        // An unknown unit gives false without a message, and name and type keep their values.
        if (rs->RecordCount() == 0) return false;
        const QVariant t = rs->Fields(QStringLiteral("UnitType")).Value();
        bool ok = false;
        const long long v = t.toLongLong(&ok);
        if (!ok) throw StandardError(kErrTypeMismatch);
        // Checked before the cast, which would turn 40000 into -25536.
        if (v < -32768 || v > 32767) throw StandardError(kErrOverflow);
        // Both results are set only after the type has passed its checks, so a bad type changes
        // neither.
        name = rs->Fields(QStringLiteral("UnitName")).Text();
        type = static_cast<short>(v);
        return true;
    });
}
