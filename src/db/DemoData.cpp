#include "db/DemoData.h"

#include "db/DBTable.h"
#include "db/TableSetup.h"
#include "platform/AnsiText.h"

#include <QFile>

QString LoadDemoData(const QString& inventoryScript)
{
    if (!ChkTable(QStringLiteral("tblunit"))) {
        if (!createTable()) return QStringLiteral("the table-creation script could not be run");
        if (!RefusedStatements().isEmpty())
            return RefusedStatements().first().reason + QStringLiteral(": ") + RefusedStatements().first().statement;
    }
    QFile f(inventoryScript);
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("cannot read ") + inventoryScript;
    for (const QString& statement : SplitScript(DecodeFileText(f.readAll())))
        if (!gDBTable.ExecUpdate(statement)) return gDBTable.LastUpdateError() + QStringLiteral(": ") + statement;
    return QString();
}
