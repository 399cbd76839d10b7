/*
 * Splits an upgrade script into statements and runs them one by one on the caller's connection.
 * The whole file is read and split before the first statement runs, so an unreadable file changes
 * nothing.
 */
#include "upgrade/UpgradeScript.h"

#include "platform/AnsiText.h"
#include "platform/TrimSpaces.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

QStringList SplitUpgradeScript(const QString& text)
{
    QStringList statements;
    QString buffer;
    QString all = text;
    // Trimming spaces would leave the CR at the line's end, and neither the ";" nor the "/" test
    // would match.
    all.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    for (const QString& raw : all.split(QLatin1Char('\n'))) {
        const QString line = TrimSpaces(raw);
        if (line.isEmpty() || line.startsWith(QLatin1String("/*")) || line.startsWith(QLatin1String("--")) ||
            line.startsWith(QLatin1Char('#')))
            continue;
        // "update t set a=1" and "where b=2;" become one statement with CR LF between them. A "/"
        // line right after that finds the buffer empty and adds an empty statement, which
        // RunSqlScript refuses.
        if (line.endsWith(QLatin1Char(';'))) {
            buffer += line.left(line.size() - 1);
            statements << buffer;
            buffer.clear();
        } else if (line == QLatin1String("/")) {
            statements << buffer;
            buffer.clear();
        } else {
            buffer += line + QLatin1String("\r\n");
        }
    }
    return statements;
}

bool RunSqlScript(QSqlDatabase& db, const QString& scriptFile, QString& error)
{
    QFile f(scriptFile);
    if (!f.open(QIODevice::ReadOnly)) {
        error = f.errorString();
        return false;
    }
    const QStringList statements = SplitUpgradeScript(DecodeFileText(f.readAll()));
    for (const QString& sql : statements) {
        QSqlQuery q(db);
        // An empty statement is refused here, as the server would refuse it.
        if (sql.trimmed().isEmpty()) {
            error = QStringLiteral("空语句");
            return false;
        }
        if (!q.exec(sql)) {
            error = q.lastError().text();
            return false;
        }
    }
    return true;
}
