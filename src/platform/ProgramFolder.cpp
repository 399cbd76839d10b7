#include "platform/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString ProgramFolder()
{
    const QByteArray home = qgetenv("QUORVEL_HOME");
    if (!home.isEmpty()) return QDir::cleanPath(QString::fromLocal8Bit(home));
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

QString ResolvePath(const QString& path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (p.isEmpty()) return p;
    const bool absolute = p.startsWith(QLatin1Char('/'));
    const QStringList parts = p.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current = absolute ? QStringLiteral("/") : QString();
    bool onDisk = true;  // once a component is missing, nothing below it can be looked up
    for (const QString& part : parts) {
        QString chosen = part;
        if (onDisk && part != QLatin1String(".") && part != QLatin1String("..")) {
            const QString base = current.isEmpty() ? QStringLiteral(".") : current;
            if (!QFileInfo::exists(base + QLatin1Char('/') + part)) {
                const QStringList entries =
                    QDir(base).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
                chosen.clear();
                for (const QString& e : entries) {
                    if (e.compare(part, Qt::CaseInsensitive) == 0) { chosen = e; break; }
                }
                if (chosen.isEmpty()) { chosen = part; onDisk = false; }
            }
        }
        if (current.isEmpty()) current = chosen;
        else if (current.endsWith(QLatin1Char('/'))) current += chosen;
        else current += QLatin1Char('/') + chosen;
    }
    if (p.endsWith(QLatin1Char('/')) && !current.endsWith(QLatin1Char('/'))) current += QLatin1Char('/');
    return current;
}

QString FolderPath(const QString& folder, const QString& relative)
{
    QString rel = relative;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (rel.startsWith(QLatin1Char('/'))) rel.remove(0, 1);
    return ResolvePath(folder + QLatin1Char('/') + rel);
}

QString ProgramPath(const QString& relative) { return FolderPath(ProgramFolder(), relative); }
