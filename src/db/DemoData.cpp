/*
 * Fills the open database from script files: LoadDemoData passes each path to RunScriptFile inside
 * one transaction, and that splits the text and runs its statements through gDBTable. At both
 * levels an empty text means success.
 */
#include "db/DemoData.h"

#include "db/DBTable.h"
#include "db/TableSetup.h"
#include "platform/AnsiText.h"

#include <QFile>
#include <QStringList>

QString FloatColumnsDefinition()
{
    QStringList columns;
    for (int i = 1; i <= kFloatColumnPairs; ++i) columns << QStringLiteral("STR%1 VARCHAR(200)").arg(i);
    for (int i = 1; i <= kFloatColumnPairs; ++i) columns << QStringLiteral("NUM%1 NUMERIC").arg(i);
    return columns.join(QLatin1Char(','));
}

QString RunScriptFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("cannot read ") + path;
    QString text = DecodeFileText(f.readAll());
    // Done before the split, so that a statement quoted in a failure shows the columns as they
    // were sent.
    text.replace(QLatin1String("@FLOAT_COLUMNS@"), FloatColumnsDefinition());
    for (const QString& statement : SplitScript(text))
        if (!gDBTable.ExecUpdate(statement)) return gDBTable.LastUpdateError() + QStringLiteral(": ") + statement;
    return QString();
}

QString LoadDemoData(const QStringList& scripts)
{
    QString failure;
    // One transaction: the local database would otherwise wait for the disk after every statement.
    RunInTransaction([&] {
        // After a failure the remaining scripts are passed over, so `failure` keeps the first
        // reason and the step gives false.
        for (const QString& script : scripts)
            if (failure.isEmpty()) failure = RunScriptFile(script);
        return failure.isEmpty();
    });
    return failure;
}
