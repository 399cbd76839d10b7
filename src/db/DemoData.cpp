#include "db/DemoData.h"

#include "db/DBTable.h"
#include "db/TableSetup.h"
#include "platform/AnsiText.h"

#include <QFile>

QString RunScriptFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("cannot read ") + path;
    for (const QString& statement : SplitScript(DecodeFileText(f.readAll())))
        if (!gDBTable.ExecUpdate(statement)) return gDBTable.LastUpdateError() + QStringLiteral(": ") + statement;
    return QString();
}

QString LoadDemoData(const QString& tableScript, const QString& inventoryScript)
{
    QString failure;
    // One transaction: the local database would otherwise wait for the disk after every statement.
    RunInTransaction([&] {
        failure = RunScriptFile(tableScript);
        if (failure.isEmpty()) failure = RunScriptFile(inventoryScript);
        return failure.isEmpty();
    });
    return failure;
}
