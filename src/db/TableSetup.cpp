#include "db/TableSetup.h"

QStringList SplitScript(const QString& text)
{
    QStringList statements;
    QString current;
    QString normalised = text;
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    for (const QString& raw : normalised.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        current += line;
        if (line.contains(QLatin1Char(';'))) {
            current.chop(1);
            statements << current;
            current.clear();
        }
    }
    return statements;
}
