#include "db/DatabaseUpgrade.h"

#include "db/DBTable.h"
#include "db/DialectLink.h"
#include "db/ServerRights.h"
#include "db/TableSetup.h"
#include "platform/AnsiText.h"
#include "platform/ProgramFolder.h"
#include "upgradecore/UpgradeScript.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>

namespace {

// A database made by an older program lacks the tables and indexes its table script gained since:
// each is made here once, from the script itself, so that the script stays the one list of them.
// Tables only where the connected role may make them (the local file, a server's owner); an index
// only speeds reads, so one that cannot be made is logged and the start goes on.
void AddMissingTablesAndIndexes(bool indexes)
{
    QFile script(TableScriptPath());
    if (!script.open(QIODevice::ReadOnly)) return;
    static const QRegularExpression table(QStringLiteral("^CREATE\\s+TABLE\\s+(\\w+)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression index(QStringLiteral("^CREATE\\s+INDEX\\s+(\\w+)\\s+ON\\s+(\\w+)\\b(.*)$"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    for (const QString& statement : SplitScript(DecodeFileText(script.readAll()))) {
        if (const QRegularExpressionMatch m = table.match(statement.trimmed()); m.hasMatch()) {
            if (!ChkTable(m.captured(1))) ExecLogged(QStringLiteral("[AddMissingTables]:"), statement);
            continue;
        }
        const QRegularExpressionMatch m = index.match(statement.trimmed());
        if (!indexes || !m.hasMatch() || !ChkTable(m.captured(2))) continue;
        // Asks nothing of the catalogue when the index is there, and writes nothing to the file.
        ExecLogged(QStringLiteral("[AddMissingIndexes]:"), QStringLiteral("CREATE INDEX IF NOT EXISTS ") + m.captured(1) +
                                                              QStringLiteral(" ON ") + m.captured(2) + m.captured(3));
    }
}

}  // namespace

DatabaseUpgrade UpgradeOwnDatabase(const QString& version)
{
    DatabaseUpgrade upgrade;
    // A clerk's role on a server may change no table: the owner upgrades it with the upgrade program,
    // and his own start makes the tables the script gained.
    if (ConnectionOf(CurrentDialect()) != Dialect::Connection::File) {
        if (!RoleKeptToItsUnits()) AddMissingTablesAndIndexes(false);
        return upgrade;
    }
    AddMissingTablesAndIndexes(true);
    UpgradeScript script{ProgramPath(QStringLiteral("Script/Rpt/UpgradeSql.sql")), version, {}, {}};
    if (!QFileInfo(script.file).isFile()) return upgrade;
    if (!script.Read(upgrade.problem)) return upgrade;
    QSqlDatabase db = DBTable::Connection();
    if (StatementsDone(db, script.key) >= int(script.statements.size())) return upgrade;
    upgrade.ran = RunSqlScript(db, script, false, upgrade.problem);
    return upgrade;
}
