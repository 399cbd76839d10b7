#include "db/DatabaseUpgrade.h"

#include "db/DBTable.h"
#include "db/DialectLink.h"
#include "platform/ProgramFolder.h"
#include "upgradecore/UpgradeScript.h"

#include <QFileInfo>
#include <QSqlDatabase>

DatabaseUpgrade UpgradeOwnDatabase(const QString& version)
{
    DatabaseUpgrade upgrade;
    // A clerk's role on a server may change no table: the owner upgrades it with the upgrade program.
    if (ConnectionOf(CurrentDialect()) != Dialect::Connection::File) return upgrade;
    UpgradeScript script{ProgramPath(QStringLiteral("Script/Rpt/UpgradeSql.sql")), version, {}, {}};
    if (!QFileInfo(script.file).isFile()) return upgrade;
    if (!script.Read(upgrade.problem)) return upgrade;
    QSqlDatabase db = DBTable::Connection();
    if (StatementsDone(db, script.key) >= int(script.statements.size())) return upgrade;
    upgrade.ran = RunSqlScript(db, script, false, upgrade.problem);
    return upgrade;
}
