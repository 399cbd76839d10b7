/*
 * Keeps the record of an upgrade run as JSON in the installation folder and carries an interrupted
 * run forward or back. A run calls Begin, adds its names and calls Save at each phase; at the next
 * start SettleInterruptedUpgrade loads the record, asks Committed and calls Finish or Undo. Both
 * judge each file by what exists on disk, so they can start over after a cut. They delete the
 * journal last, because its presence is what Pending reports.
 */
#include "upgrade/UpgradeJournal.h"

#include "platform/UserSettings.h"
#include "upgrade/UpgradeScript.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSqlError>

namespace {

// Indexed by the value of Phase, so the order must match the enum; Load takes an unknown word for
// staging.
const char* const kPhases[] = {"staging", "databases", "committed"};

QJsonArray ToArray(const QStringList& list)
{
    QJsonArray a;
    for (const QString& s : list) a.append(s);
    return a;
}

QStringList ToList(const QJsonValue& v)
{
    QStringList list;
    for (const QJsonValue& s : v.toArray()) list << s.toString();
    return list;
}

// QFile::rename refuses when the new name exists, so the caller must clear that name first.
bool Move(const QString& from, const QString& to, QString& error)
{
    QFile f(from);
    if (f.rename(to)) return true;
    error = from + QStringLiteral(": ") + f.errorString();
    return false;
}

bool Applied(const LocalScript& script)
{
    // Opening for writing would create a missing file.
    if (!QFileInfo(script.file).isFile()) return false;
    OwnConnection conn(QStringLiteral("QSQLITE"));
    conn.Db().setDatabaseName(script.file);
    // Opened for writing, so that SQLite can roll back what a killed run left in its journal.
    return conn.Db().open() && StatementsDone(conn.Db(), script.key) >= script.statements;
}

}  // namespace

UpgradeJournal::UpgradeJournal(QString installFolder) : path_(installFolder + QStringLiteral("/UpgradeJournal.json")) {}

// In the target's own folder, so that Finish can put it in place by a rename.
QString UpgradeJournal::StagedName(const QString& target) { return target + QStringLiteral(".upgrade-new"); }

QString UpgradeJournal::ReplacedName(const QString& target) { return target + QStringLiteral(".upgrade-old"); }

bool UpgradeJournal::Pending() const { return QFileInfo::exists(path_); }

bool UpgradeJournal::Load(QString& error)
{
    QFile f(path_);
    QJsonParseError parse;
    const QJsonDocument doc =
        f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll(), &parse) : QJsonDocument();
    if (!doc.isObject()) {
        error = path_ + QStringLiteral(": ") + (f.isOpen() ? parse.errorString() : f.errorString());
        return false;
    }
    const QJsonObject o = doc.object();
    version_ = o.value(QLatin1String("version")).toString();
    const QString phase = o.value(QLatin1String("phase")).toString();
    phase_ = Phase::Staging;
    for (int i = 0; i < 3; ++i)
        if (phase == QLatin1String(kPhases[i])) phase_ = static_cast<Phase>(i);
    files_ = ToList(o.value(QLatin1String("files")));
    removals_ = ToList(o.value(QLatin1String("removals")));
    locals_.clear();
    for (const QJsonValue& v : o.value(QLatin1String("locals")).toArray()) {
        const QJsonObject l = v.toObject();
        locals_.push_back({l.value(QLatin1String("file")).toString(), l.value(QLatin1String("script")).toString(),
                           l.value(QLatin1String("statements")).toInt()});
    }
    return true;
}

void UpgradeJournal::Begin(const QString& version)
{
    version_ = version;
    phase_ = Phase::Staging;
    files_.clear();
    removals_.clear();
    locals_.clear();
}

// Must come before Finish moves anything: it deletes the replaced copy, from which Undo restores a
// missing target.
void UpgradeJournal::AddFile(const QString& target)
{
    files_ << target;
    // Left over from a run whose journal is gone: it would be taken for this run's.
    QFile::remove(ReplacedName(target));
}

bool UpgradeJournal::Save(Phase phase, QString& error)
{
    phase_ = phase;
    QJsonArray locals;
    for (const LocalScript& l : locals_)
        locals.append(QJsonObject{{QStringLiteral("file"), l.file},
                                  {QStringLiteral("script"), l.key},
                                  {QStringLiteral("statements"), l.statements}});
    const QJsonObject o{{QStringLiteral("version"), version_},
                        {QStringLiteral("phase"), QLatin1String(kPhases[static_cast<int>(phase)])},
                        {QStringLiteral("files"), ToArray(files_)},
                        {QStringLiteral("removals"), ToArray(removals_)},
                        {QStringLiteral("locals"), locals}};
    // QSaveFile replaces the old journal only at commit, so a cut while writing leaves the earlier
    // phase readable.
    QSaveFile f(path_);
    if (f.open(QIODevice::WriteOnly) && f.write(QJsonDocument(o).toJson()) >= 0 && f.commit()) return true;
    error = path_ + QStringLiteral(": ") + f.errorString();
    return false;
}

bool UpgradeJournal::Committed() const
{
    if (phase_ == Phase::Committed) return true;
    if (phase_ != Phase::Databases) return false;
    // CommitAll goes database by database, so one full record shows that the commits had begun,
    // and undoing would leave that database new beside old files. Of 12 statements, 11 recorded
    // are not enough. With no local database named, this phase counts as not committed.
    for (const LocalScript& l : locals_)
        if (Applied(l)) return true;
    return false;
}

bool UpgradeJournal::Finish(QString& error)
{
    for (const QString& target : files_) {
        const QString staged = StagedName(target);
        if (!QFileInfo::exists(staged)) continue;  // already in place
        // After a cut between the two moves the target is missing but the staged file is there:
        // the replaced copy is then kept and only the second move is made.
        if (QFileInfo::exists(target)) {
            QFile::remove(ReplacedName(target));
            if (!Move(target, ReplacedName(target), error)) return false;
        }
        if (!Move(staged, target, error)) return false;
    }
    for (const QString& path : removals_) {
        QFile f(path);
        // A path already gone counts as removed, so a repeated call passes.
        if (f.exists() && !f.remove()) {
            error = path + QStringLiteral(": ") + f.errorString();
            return false;
        }
    }
    // Recorded once the files are in place, so a failed move leaves the old number.
    if (!version_.isEmpty()) SaveUserSetting(QStringLiteral("UpgradeVersion"), version_);
    for (const QString& target : files_) QFile::remove(ReplacedName(target));
    QFile::remove(path_);
    return true;
}

// Only for a run that is not committed: the staged files it deletes are what Finish needs.
void UpgradeJournal::Undo()
{
    for (const QString& target : files_) {
        QFile::remove(StagedName(target));
        // Nothing is replaced before the commit; a replaced file without its target goes back.
        if (!QFileInfo::exists(target) && QFileInfo::exists(ReplacedName(target)))
            QFile::rename(ReplacedName(target), target);
    }
    QFile::remove(path_);
}

bool SettleInterruptedUpgrade(const QString& installFolder, QString& error)
{
    UpgradeJournal journal(installFolder);
    if (!journal.Pending()) return true;
    // An unreadable journal stops here, with the files and the journal untouched.
    if (!journal.Load(error)) return false;
    if (journal.Committed()) return journal.Finish(error);
    journal.Undo();
    return true;
}
