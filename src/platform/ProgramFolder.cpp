/*
 * Decides which folder the program works in, fills a user's own folder from the shipped files, and
 * finds files whose paths are written with backslashes or in another letter case. ProgramFolder
 * only names the folder and creates nothing, so PrepareUserProgramFolder has to run before files
 * are expected in the user's folder. ProgramPath and FolderPath join a relative path to a folder
 * and pass it through ResolvePath, which checks it against the disk. No answer is cached, so a
 * change in the environment or on disk shows at the next call.
 */
#include "platform/ProgramFolder.h"

#include "platform/ProfileFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
QString HomeFromEnvironment()
{
    const QByteArray home = qgetenv("QUORVEL_HOME");
    return home.isEmpty() ? QString() : QDir::cleanPath(QString::fromLocal8Bit(home));
}

// The shipped files the program writes, which a user's folder holds as copies of its own.
bool CopiedNotLinked(const QString& relative)
{
    // Only a "db/" at the top of the shipped tree counts: "db/x" is copied, "old/db/x" is linked.
    return relative.compare(QLatin1String("main.ini"), Qt::CaseInsensitive) == 0 ||
           relative.startsWith(QLatin1String("db/"), Qt::CaseInsensitive);
}
}  // namespace

// The first that applies wins: the environment's folder, the user's folder when shipped files are
// found, the executable's folder, and the current folder while there is no application object.
QString ProgramFolder()
{
    if (const QString home = HomeFromEnvironment(); !home.isEmpty()) return home;
    if (!ShippedFolder().isEmpty()) return UserProgramFolder();
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

QString ShippedFolder()
{
    // applicationDirPath needs the application object; until it exists, callers proceed as if no
    // shipped folder were there.
    if (!QCoreApplication::instance()) return QString();
    const QString shipped =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/" QUORVEL_SHIPPED_FROM_BIN));
    return QFileInfo(shipped + QStringLiteral("/main.ini")).isFile() ? shipped : QString();
}

QString UserProgramFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Quorvel");
}

QString MachineSettingsFile()
{
    return ShippedFolder().isEmpty() ? QString() : QStringLiteral(QUORVEL_MACHINE_SETTINGS);
}

QString PrepareProgramFolder(const QString& shipped, const QString& machineSettings, const QString& folder)
{
    const QDir target(folder);
    if (!QDir().mkpath(folder)) return QStringLiteral("无法创建程序文件夹“%1”").arg(folder);
    // Has to be asked before the loop below, which may itself put main.ini there.
    const bool newSettings = !QFileInfo::exists(target.filePath(QStringLiteral("main.ini")));
    const QDir from(shipped);
    QDirIterator it(shipped, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString relative = from.relativeFilePath(source);
        // The demo maker's data is no part of a program folder.
        if (relative.startsWith(QLatin1String("demo/"))) continue;
        const QString path = target.filePath(relative);
        // A file the user has, a link of his own or an earlier copy among them, stays his.
        if (QFileInfo(path).isSymLink() || QFileInfo::exists(path)) continue;
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return QStringLiteral("无法创建文件夹“%1”").arg(QFileInfo(path).absolutePath());
        if (CopiedNotLinked(relative)) {
            if (!QFile::copy(source, path)) return QStringLiteral("无法复制“%1”到“%2”").arg(source, path);
            // The copy takes over the source's permissions, and the program could not write to one
            // that is read-only.
            QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
        } else if (!QFile::link(source, path)) {
            return QStringLiteral("无法在“%1”建立到“%2”的链接").arg(path, source);
        }
    }
    // A file a newer package no longer ships leaves a link to nothing.
    const QString shippedPrefix = QDir::cleanPath(shipped) + QLatin1Char('/');
    // QDir::System makes the iterator return links whose target is gone as well.
    QDirIterator links(folder, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (links.hasNext()) {
        const QFileInfo link(links.next());
        // Only broken links into the shipped folder are removed. The slash ending the prefix keeps
        // "/a/b" from matching "/a/bc/x".
        if (link.isSymLink() && !link.exists() && link.symLinkTarget().startsWith(shippedPrefix))
            QFile::remove(link.filePath());
    }
    // The machine's values go only into a main.ini that was missing when this run began; one
    // already there keeps what the user set. A machine file that cannot be read yields no entries
    // and raises no error.
    if (newSettings && !machineSettings.isEmpty()) {
        const QString ini = target.filePath(QStringLiteral("main.ini"));
        for (const ProfileEntry& e : ReadProfileEntries(machineSettings)) {
            QString why;
            if (WriteProfileString(ini, e.section, e.key, e.value, &why)) continue;
            // Without the machine's values the next start would keep a file that lacks them.
            QFile::remove(ini);
            return QStringLiteral("无法把“%1”的[%2] %3 写入“%4”%5")
                    .arg(machineSettings, e.section, e.key, ini, why.isEmpty() ? QString() : QStringLiteral("：") + why);
        }
    }
    return QString();
}

// An empty result means success or nothing to do. A folder named by the environment is not filled
// here.
QString PrepareUserProgramFolder()
{
    const QString shipped = ShippedFolder();
    if (shipped.isEmpty() || !HomeFromEnvironment().isEmpty()) return QString();
    return PrepareProgramFolder(shipped, MachineSettingsFile(), UserProgramFolder());
}

// With "data/main.ini" on disk, "Data\MAIN.INI" gives "data/main.ini". Components that are not
// found stay as written, so the path of a file yet to be created can be resolved too.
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
            // An exact name wins; the folder is listed for a match in other letter case only when
            // that name is missing.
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
    // The split dropped a closing slash, so it is put back, except for "/" alone, which still has
    // it.
    if (p.endsWith(QLatin1Char('/')) && !current.endsWith(QLatin1Char('/'))) current += QLatin1Char('/');
    return current;
}

QString FolderPath(const QString& folder, const QString& relative)
{
    // Leading slashes are taken off, so "\db\x" is looked up as "db/x" below the folder.
    QString rel = relative;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (rel.startsWith(QLatin1Char('/'))) rel.remove(0, 1);
    return ResolvePath(folder + QLatin1Char('/') + rel);
}

QString ProgramPath(const QString& relative) { return FolderPath(ProgramFolder(), relative); }
