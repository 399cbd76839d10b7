#include "upgradecore/UpgradeJournal.h"

#include "platform/FileProblem.h"
#include "platform/OwnedLock.h"
#include "platform/ProgramFolder.h"
#include "platform/PathLinks.h"
#include "platform/SqliteCause.h"
#include "platform/TempFiles.h"
#include "platform/UserSettings.h"
#include "upgradecore/UpgradeScript.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

// Why a file cannot be changed and what the clerk is to do about it, from the system's error number.
QString FileProblem(const QString& path, int err)
{
    QString remedy;
    switch (err) {
    case EACCES:
    case EPERM:
    case EROFS: remedy = QStringLiteral("请取消它的只读属性，或换有写入权限的用户操作"); break;
    case ENOSPC:
    case EDQUOT: remedy = QStringLiteral("请释放磁盘空间"); break;
    case EISDIR: remedy = QStringLiteral("请把这个文件夹移走或改名"); break;
    case ENOENT: remedy = QStringLiteral("请把它放回原处"); break;
    default: remedy = QStringLiteral("请检查该文件和它所在的磁盘（") + SystemErrorText(err) + QStringLiteral("）"); break;
    }
    return QStringLiteral("文件“") + path + QStringLiteral("”") + FileCause(err, FileUse::Write) + QStringLiteral("，") +
           remedy;
}

// Whether the name is there, a dangling link included.
bool Present(const QString& path) { return QFileInfo(path).isSymLink() || QFileInfo::exists(path); }

// Records the version the installation now has; false with what to do when the settings refuse it.
bool RecordVersion(const QString& version, QString& error)
{
    const QString why = SaveUserSetting(QStringLiteral("UpgradeVersion"), version);
    if (why.isEmpty()) return true;
    error = QStringLiteral("升级的版本号没有记入个人设置：") + why + QStringLiteral("，请检查该文件和它所在的文件夹");
    return false;
}

// A second name for the file being replaced, until the run is complete: it tells, even when the
// journal cannot be read, that the run had begun putting its files in place. A copy where the file
// system has no hard links. A target that is a symbolic link is kept as a link of the same text, so
// that what was there can be put back and the file it leads to, which the run never writes, keeps
// the old content.
bool KeepReplaced(const QString& target, const QString& replaced, QString& error)
{
    if (QFileInfo(target).isSymLink()) {
        const QByteArray text = QFile::encodeName(LinkText(target));
        if (::symlink(text.constData(), QFile::encodeName(replaced).constData()) == 0) return true;
        error = FileProblem(replaced, errno);
        return false;
    }
    if (::link(QFile::encodeName(target).constData(), QFile::encodeName(replaced).constData()) == 0) return true;
    int err = 0;
    if (CopyDurably(target, replaced, &err).isEmpty()) return true;
    error = FileProblem(replaced, err);
    return false;
}

// Puts the staged file in place over the target, which replaces the target in one step: its name
// never goes missing.
bool ReplaceWithStaged(const QString& target, const UpgradeSteps& steps, QString& error)
{
    const QString staged = UpgradeJournal::StagedName(target);
    if (!QFileInfo::exists(staged)) return true;  // in place already
    const QString replaced = UpgradeJournal::ReplacedName(target);
    if (QFileInfo(target).isDir()) {
        error = FileProblem(target, EISDIR);
        return false;
    }
    if (Present(target) && !Present(replaced)) {
        if (steps) steps(QStringLiteral("keep ") + target);
        if (!KeepReplaced(target, replaced, error)) return false;
    }
    if (steps) steps(QStringLiteral("replace ") + target);
    int err = 0;
    // A program file that is a link is replaced by the new file: nothing outside the installation is written.
    if (PutInPlace(staged, target, &err, Links::Replace).isEmpty()) return true;
    error = FileProblem(target, err);
    return false;
}

// Opened for writing, so that SQLite rolls back what a killed run left in the database's journal.
bool OpenLocal(OwnConnection& conn, const QString& file, QString& error)
{
    conn.Db().setDatabaseName(file);
    if (QFileInfo(file).isFile() && conn.Db().open()) return true;
    error = LocalDatabaseProblem(file, conn.Db().lastError());
    return false;
}

// Gives a local database the statements of its script that it has not taken, in one transaction.
bool GiveRest(const LocalScript& l, const UpgradeSteps& steps, QString& error)
{
    OwnConnection conn(QStringLiteral("QSQLITE"));
    if (!OpenLocal(conn, l.file, error)) return false;
    QSqlDatabase& db = conn.Db();
    // A file that is no database, or one another program holds, fails at its first read, not at the opening.
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("select count(*) from sqlite_master"))) {
        error = LocalDatabaseProblem(l.file, probe.lastError());
        return false;
    }
    probe.finish();
    if (StatementsDone(db, l.script.key) >= l.script.statements.size()) return true;
    if (!db.transaction()) {
        error = LocalDatabaseProblem(l.file, db.lastError());
        return false;
    }
    QString failure;
    bool ok = RunSqlScript(db, l.script, true, failure);
    if (ok) {
        if (steps) steps(QStringLiteral("commit ") + l.file);
        ok = db.commit();
        if (!ok) failure = db.lastError().text();
    }
    if (ok) return true;
    const QSqlError cause = db.lastError().isValid() ? db.lastError()
                                                      : QSqlError(failure, failure, QSqlError::StatementError);
    db.rollback();
    error = LocalDatabaseProblem(l.file, cause);
    return false;
}

}  // namespace

bool RemoveUpgradeLeftover(const QString& path, QString& error)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0) {
        if (errno == ENOENT) return true;
        error = FileProblem(path, errno);
        return false;
    }
    errno = 0;
    // A folder's links go with it, never what they lead to.
    const bool removed = S_ISDIR(st.st_mode) ? QDir(path).removeRecursively() : ::unlink(native.constData()) == 0;
    if (removed) return true;
    error = FileProblem(path, errno != 0 ? errno : EIO);
    return false;
}

UpgradeJournal::UpgradeJournal(QString installFolder, UpgradeSteps steps)
    : path_(installFolder + QStringLiteral("/UpgradeJournal.json")), steps_(std::move(steps))
{}

void UpgradeJournal::AtStep(const QString& step) const
{
    if (steps_) steps_(step);
}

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
    overDamaged_ = o.value(QLatin1String("overDamaged")).toBool();
    const QString phase = o.value(QLatin1String("phase")).toString();
    phase_ = Phase::Staging;
    for (int i = 0; i < 3; ++i)
        if (phase == QLatin1String(kPhases[i])) phase_ = static_cast<Phase>(i);
    files_ = ToList(o.value(QLatin1String("files")));
    removals_ = ToList(o.value(QLatin1String("removals")));
    QHash<QString, UpgradeScript> scripts;
    for (const QJsonValue& v : o.value(QLatin1String("scripts")).toArray()) {
        const QJsonObject s = v.toObject();
        const QString key = s.value(QLatin1String("key")).toString();
        scripts.insert(key, {QString(), s.value(QLatin1String("version")).toString(), key,
                             ToList(s.value(QLatin1String("statements")))});
    }
    locals_.clear();
    for (const QJsonValue& v : o.value(QLatin1String("locals")).toArray()) {
        const QJsonObject l = v.toObject();
        const QString key = l.value(QLatin1String("script")).toString();
        if (!scripts.contains(key)) {
            error = path_ + QStringLiteral(": 缺少脚本") + key;
            return false;
        }
        locals_.push_back({l.value(QLatin1String("file")).toString(), scripts.value(key)});
    }
    return true;
}

void UpgradeJournal::Begin(const QString& version, bool overDamaged)
{
    version_ = version;
    overDamaged_ = overDamaged;
    phase_ = Phase::Staging;
    files_.clear();
    removals_.clear();
    locals_.clear();
}

bool UpgradeJournal::AddFile(const QString& target, QString& error)
{
    files_ << target;
    // Left over from a run whose journal is gone: it would be taken for this run's. Over a damaged
    // journal it is that run's, and tells that the target may already be new.
    return overDamaged_ || RemoveUpgradeLeftover(ReplacedName(target), error);
}

bool UpgradeJournal::Save(Phase phase, QString& error)
{
    QJsonArray locals, scripts;
    QStringList keys;
    for (const LocalScript& l : locals_) {
        locals.append(QJsonObject{{QStringLiteral("file"), l.file}, {QStringLiteral("script"), l.script.key}});
        if (keys.contains(l.script.key)) continue;
        keys << l.script.key;
        scripts.append(QJsonObject{{QStringLiteral("key"), l.script.key},
                                   {QStringLiteral("version"), l.script.version},
                                   {QStringLiteral("statements"), ToArray(l.script.statements)}});
    }
    const QJsonObject o{{QStringLiteral("version"), version_},
                        {QStringLiteral("phase"), QLatin1String(kPhases[static_cast<int>(phase)])},
                        {QStringLiteral("files"), ToArray(files_)},
                        {QStringLiteral("removals"), ToArray(removals_)},
                        {QStringLiteral("overDamaged"), overDamaged_},
                        {QStringLiteral("scripts"), scripts},
                        {QStringLiteral("locals"), locals}};
    AtStep(QStringLiteral("journal ") + QLatin1String(kPhases[static_cast<int>(phase)]));
    DurableFile f(path_);
    if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(o).toJson()) < 0) {
        error = FileProblem(path_, errno);
        return false;
    }
    int err = 0;
    if (!f.Commit(&err).isEmpty()) {
        error = FileProblem(path_, err);
        return false;
    }
    phase_ = phase;
    return true;
}

bool UpgradeJournal::RollForward(QString& error)
{
    for (const LocalScript& l : locals_)
        if (!GiveRest(l, steps_, error)) return false;
    return true;
}

bool UpgradeJournal::Complete(QString& error)
{
    if (phase_ == Phase::Databases && !(RollForward(error) && Save(Phase::Committed, error))) return false;
    return Finish(error);
}

bool UpgradeJournal::Finish(QString& error)
{
    for (const QString& target : files_)
        if (!ReplaceWithStaged(target, steps_, error)) return false;
    for (const QString& path : removals_) {
        QFile f(path);
        if (!f.exists()) continue;
        AtStep(QStringLiteral("remove ") + path);
        if (!f.remove()) {
            error = FileProblem(path, errno);
            return false;
        }
    }
    // Until the journal goes, every step is repeated at the next start: none that failed is passed over.
    if (!version_.isEmpty()) {
        AtStep(QStringLiteral("version"));
        if (!RecordVersion(version_, error)) return false;
    }
    for (const QString& target : files_) {
        if (!Present(ReplacedName(target))) continue;
        AtStep(QStringLiteral("drop ") + ReplacedName(target));
        if (!RemoveUpgradeLeftover(ReplacedName(target), error)) return false;
    }
    AtStep(QStringLiteral("journal done"));
    return RemoveUpgradeLeftover(path_, error);
}

bool UpgradeJournal::Undo(QString& error)
{
    for (const QString& target : files_) {
        if (Present(StagedName(target))) {
            AtStep(QStringLiteral("undo ") + target);
            if (!RemoveUpgradeLeftover(StagedName(target), error)) return false;
        }
        // Nothing is replaced before the decision; a replaced file without its target goes back.
        if (!Present(target) && Present(ReplacedName(target))) {
            int err = 0;
            if (!PutInPlace(ReplacedName(target), target, &err, Links::Replace).isEmpty()) {
                error = FileProblem(target, err);
                return false;
            }
        }
    }
    // The earlier run stays to be completed by running the package again.
    if (overDamaged_) return true;
    AtStep(QStringLiteral("journal undone"));
    if (!RemoveUpgradeLeftover(path_, error)) return false;
    phase_ = Phase::Staging;
    return true;
}

bool ReadUpgradeVersion(const QString& version, UpgradeVersionKey& key)
{
    bool day = false;
    key.day = version.left(8).toLongLong(&day);
    key.patch = version.mid(8);
    return day;
}

namespace {

bool AllDigits(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Two texts of digits as the numbers they write, however long.
std::weak_ordering CompareDigits(QStringView a, QStringView b)
{
    while (a.startsWith(u'0')) a = a.mid(1);
    while (b.startsWith(u'0')) b = b.mid(1);
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
}

}  // namespace

std::weak_ordering operator<=>(const UpgradeVersionKey& a, const UpgradeVersionKey& b)
{
    if (a.day != b.day) return a.day <=> b.day;
    // Patches of digits come before the others, or "9" < "10" < "1a" < "9" would make the newest
    // of several versions depend on the order they are read in.
    const bool aDigits = AllDigits(a.patch), bDigits = AllDigits(b.patch);
    if (aDigits != bDigits) return aDigits ? std::weak_ordering::less : std::weak_ordering::greater;
    if (aDigits) return CompareDigits(a.patch, b.patch);
    return a.patch.compare(b.patch) <=> 0;
}

namespace {

// The newest version a local database of the installation records a script of, when it is newer
// than the installed one: such a database committed the run's script, which it does only after the
// run's decision.
QString CommittedNewerVersion(const QString& installFolder)
{
    UpgradeVersionKey installed, newest;
    ReadUpgradeVersion(GetUserSetting(QStringLiteral("UpgradeVersion")).toString(), installed);
    QString found;
    const QDir db(ResolvePath(installFolder + QStringLiteral("/db")));
    for (const QString& name : db.entryList({QStringLiteral("*.db")}, QDir::Files)) {
        OwnConnection conn(QStringLiteral("QSQLITE"));
        QString error;
        if (!OpenLocal(conn, db.filePath(name), error)) continue;
        for (const QString& version : RecordedVersions(conn.Db())) {
            UpgradeVersionKey key;
            if (ReadUpgradeVersion(version, key) && installed < key && newest < key) {
                newest = key;
                found = version;
            }
        }
    }
    return found;
}

QStringList FilesEndingIn(const QString& folder, const QString& suffix)
{
    QStringList found;
    for (QDirIterator it(folder, {QLatin1Char('*') + suffix}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();)
        found << it.next();
    return found;
}

QString DamagedJournalText(const QString& journal)
{
    return QStringLiteral("升级记录“") + journal + QStringLiteral("”已损坏，而升级已经改动了程序文件或数据库");
}

// A journal that cannot be read: a run that replaced no file and whose scripts no database committed
// never passed its decision, and is undone; one whose files are all in place and whose version a
// database records is completed; any other cannot be told from what is on disk.
Settled SettleFromDisk(const QString& installFolder, const QString& journal, QString& error)
{
    const QStringList staged = FilesEndingIn(installFolder, QStringLiteral(".upgrade-new"));
    const QStringList replaced = FilesEndingIn(installFolder, QStringLiteral(".upgrade-old"));
    const QString committed = CommittedNewerVersion(installFolder);
    if (replaced.isEmpty() && committed.isEmpty()) {
        for (const QString& f : staged)
            if (!RemoveUpgradeLeftover(f, error)) return Settled::NotUndone;
        return RemoveUpgradeLeftover(journal, error) ? Settled::Done : Settled::NotUndone;
    }
    if (staged.isEmpty() && !committed.isEmpty()) {
        if (!RecordVersion(committed, error)) return Settled::Failed;
        for (const QString& f : replaced)
            if (!RemoveUpgradeLeftover(f, error)) return Settled::Failed;
        return RemoveUpgradeLeftover(journal, error) ? Settled::Done : Settled::Failed;
    }
    error = DamagedJournalText(journal);
    return Settled::RunAgain;
}

// Removes what the durable copies of killed runs left (SettleInterruptedUpgrade).
void RemoveKilledCopies(const QString& installFolder)
{
    // The copy's temporary name is the name it makes with "." and six letters or digits after it.
    const auto copyOf = [](const QString& name) {
        return QRegularExpression(QStringLiteral("^") + name + QStringLiteral("\\.[A-Za-z0-9]{6}$"));
    };
    const QRegularExpression staged =
        copyOf(QStringLiteral(".+") + QRegularExpression::escape(UpgradeJournal::StagedName(QString())));
    const QRegularExpression replaced =
        copyOf(QStringLiteral(".+") + QRegularExpression::escape(UpgradeJournal::ReplacedName(QString())));
    const QRegularExpression journal =
        copyOf(QRegularExpression::escape(QFileInfo(UpgradeJournal(installFolder).File()).fileName()));
    for (const char16_t* folder : kUpgradeFolders) {
        const QDir dir(ResolvePath(installFolder + QString::fromUtf16(folder)));
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            QString ignored;  // what cannot go now goes at a later start
            if (staged.match(name).hasMatch() || replaced.match(name).hasMatch() ||
                (*folder == u'\0' && journal.match(name).hasMatch()))
                RemoveUpgradeLeftover(dir.filePath(name), ignored);
        }
    }
}

}  // namespace

Settled SettleInterruptedUpgrade(const QString& installFolder, QString& error, const UpgradeSteps& steps)
{
    RemoveKilledCopies(installFolder);
    UpgradeJournal journal(installFolder, steps);
    if (!journal.Pending()) return Settled::Done;
    if (!journal.Load(error)) return SettleFromDisk(installFolder, journal.File(), error);
    if (journal.Decided()) return journal.Complete(error) ? Settled::Done : Settled::Failed;
    if (!journal.Undo(error)) return Settled::NotUndone;
    if (!journal.OverDamaged()) return Settled::Done;
    error = DamagedJournalText(journal.File());
    return Settled::RunAgain;
}

QString LocalDatabaseProblem(const QString& file, const QSqlError& error)
{
    const QString name = QStringLiteral("本地数据库“") + file + QStringLiteral("”");
    if (!QFileInfo(file).isFile()) return name + QStringLiteral("不存在，请把它放回原处");
    const QString text = QStringLiteral("（") + error.text() + QStringLiteral("）");
    switch (SqliteCodeCause(error.nativeErrorCode().toInt())) {
    case DbCause::Busy: return name + QStringLiteral("正被其他程序使用，请关闭使用它的程序");
    case DbCause::ReadOnly:
    case DbCause::Missing:
        return name + QStringLiteral("不能写入") + text +
               QStringLiteral("，请取消它和所在文件夹的只读属性，或换有写入权限的用户操作");
    case DbCause::DiskFull: return name + QStringLiteral("所在磁盘已满，请释放磁盘空间");
    case DbCause::Corrupt:
    case DbCause::NotDatabase: return name + QStringLiteral("已损坏或不是数据库") + text + QStringLiteral("，请用它的备份替换它");
    default: break;
    }
    return name + QStringLiteral("不能完成上次升级的脚本") + text + QStringLiteral("，请联系开发单位");
}

QString UpgradeLockPath(const QString& installFolder) { return installFolder + QStringLiteral("/UpgradeRun.lock"); }

bool SettleUpgradeAtStart(const QString& installFolder, QString& refusal, const UpgradeSteps& steps)
{
    if (OwnedLockHeld(UpgradeLockPath(installFolder))) {
        refusal =
            QStringLiteral("升级程序") + kUpgradeProgram + QStringLiteral("正在升级本系统，请等升级结束后再启动！");
        return false;
    }
    QString error;
    const Settled settled = SettleInterruptedUpgrade(installFolder, error, steps);
    if (settled == Settled::Done) return true;
    refusal = QStringLiteral("上次升级没有完成，系统不能启动：") + error;
    switch (settled) {
    case Settled::RunAgain:
        refusal +=
            QStringLiteral("\r\n请用上次的升级包再次运行升级程序") + kUpgradeProgram + QStringLiteral("完成升级！");
        break;
    case Settled::NotUndone: refusal += QStringLiteral("，然后重新启动本系统，未完成的升级会随之撤销。"); break;
    default: refusal += QStringLiteral("，然后重新启动本系统，升级会随之完成。"); break;
    }
    return false;
}
