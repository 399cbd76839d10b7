#include "platform/TempFiles.h"

#include "platform/ErrorLogNote.h"
#include "platform/FileProblem.h"
#include "platform/OwnedLock.h"
#include "platform/PathLinks.h"
#include "platform/ProgramFolder.h"
#include "platform/ProgressText.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSettings>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kLockSuffix = QStringLiteral(".lock");

QString NewToken()
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString token;
    for (int i = 0; i < 8; ++i)
        token += QLatin1Char(kChars[QRandomGenerator::global()->bounded(int(sizeof kChars) - 1)]);
    return token;
}

constexpr int kTokenLength = 8;

bool IsToken(QStringView token)
{
    if (token.size() != kTokenLength) return false;
    for (const QChar c : token)
        if (!((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))))
            return false;
    return true;
}

// The names a claim's owner makes after the token: its scratch folder (only under log/Tmp), the
// package being built and the zip library's temporary beside it, the probe of a folder.
bool IsClaimName(QStringView rest, bool isDir)
{
    if (isDir) return rest.isEmpty();
    if (rest == u".part" || rest == u".txt") return true;
    if (!rest.startsWith(u".part.") || rest.size() != 12) return false;
    for (const QChar c : rest.mid(6))
        if (!c.isLetterOrNumber() || c.unicode() > 127) return false;
    return true;
}

// Whether the folder lies in log/Tmp of the program folder, the only place where a claim's names
// may be folders.
bool UnderScratch(const QString& folder)
{
    const auto canonical = [](const QString& path) {
        const QString c = QFileInfo(path).canonicalFilePath();
        return c.isEmpty() ? QDir::cleanPath(QDir(path).absolutePath()) : c;
    };
    const QString scratch = canonical(ScratchParent());
    const QString path = canonical(folder);
    return path == scratch || path.startsWith(scratch + QLatin1Char('/'));
}

// Removes the names of the claim with that token in the folder; its lock stays.
void RemoveClaimed(const QString& folder, const QString& token, bool foldersToo)
{
    const QString claim = kTempPrefix + token;
    const QDir dir(folder);
    const QStringList names = dir.entryList({claim + QLatin1Char('*')},
                                            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QFileInfo entry(dir.filePath(name));
        const bool isDir = entry.isDir() && !entry.isSymLink();
        if (!IsClaimName(QStringView(name).mid(claim.size()), isDir)) continue;
        if (!isDir) QFile::remove(entry.filePath());
        else if (foldersToo) QDir(entry.filePath()).removeRecursively();
    }
}

// Makes the folder with its missing parents; the empty text, else why not.
QString MakeFolder(const QString& folder)
{
    if (QDir().mkpath(folder)) return QString();
    // The cause is what the first missing folder of the path says.
    QString missing = QDir::cleanPath(folder);
    while (!QFileInfo::exists(QFileInfo(missing).path())) missing = QFileInfo(missing).path();
    const int err = ::mkdir(QFile::encodeName(missing).constData(), 0777) == 0 ? EACCES : errno;
    return QStringLiteral("不能建立临时文件夹“") + folder + QStringLiteral("”：") +
           FileCause(err, FileUse::CreateFolder);
}

// The claim of this run's scratch folder in log/Tmp.
std::unique_ptr<TempClaim>& RunClaim()
{
    static std::unique_ptr<TempClaim> claim;
    return claim;
}

}  // namespace

TempClaim::TempClaim(const QString& folder) : folder_(folder), foldersToo_(UnderScratch(folder))
{
    RemoveTempLeftovers(folder);
    LockProblem problem = LockProblem::None;
    for (int attempt = 0; attempt < 5 && !lock_; ++attempt) {
        token_ = NewToken();
        lock_ = TakeOwnedLock(Path(kLockSuffix), &problem);
        // Where nothing can be locked the names go unclaimed: no cleanup there can judge them, so
        // none removes them, and the lock file that could not be locked goes at once, or every
        // write would leave one behind. The token is fresh: the file is the one just made.
        if (problem == LockProblem::NoLocking) {
            QFile::remove(Path(kLockSuffix));
            return;
        }
    }
    if (lock_) return;
    token_.clear();
    const QString why = WhyNotWritable(folder + QStringLiteral("/") + kTempPrefix);
    error_ = QStringLiteral("不能在文件夹“") + folder + QStringLiteral("”中建立临时文件") +
             (why.isEmpty() ? QString() : QStringLiteral("：") + why);
}

TempClaim::~TempClaim()
{
    if (token_.isEmpty()) return;
    RemoveClaimed(folder_, token_, foldersToo_);
    if (lock_) lock_->RemoveAndRelease();
}

QString TempClaim::Path(const QString& suffix) const
{
    return folder_ + QLatin1Char('/') + kTempPrefix + token_ + suffix;
}

void RemoveTempLeftovers(const QString& folder)
{
    // A claim is its lock file, made before any of its names: a name without one is nobody's claim.
    const bool foldersToo = UnderScratch(folder);
    for (const QString& name :
         QDir(folder).entryList({kTempPrefix + QLatin1Char('*') + kLockSuffix}, QDir::Files | QDir::Hidden)) {
        const QString token = name.mid(kTempPrefix.size(), name.size() - kTempPrefix.size() - kLockSuffix.size());
        if (!IsToken(token) || !QFileInfo(QDir(folder).filePath(name)).isFile()) continue;
        const auto lock = TakeOwnedLock(QDir(folder).filePath(name));
        if (!lock) continue;  // in use, or not ours to judge
        RemoveClaimed(folder, token, foldersToo);
        lock->RemoveAndRelease();
    }
}

void ReleaseScratchFolder() { RunClaim().reset(); }

QString ScratchParent() { return ProgramPath(QStringLiteral("log/Tmp")); }

QString ScratchFolder(QString* error)
{
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return QString();
    };
    std::unique_ptr<TempClaim>& claim = RunClaim();
    const QString parent = ScratchParent();
    // A clerk may empty log/Tmp while the program runs: a claim whose lock went with it is made anew.
    if (!claim || !QFileInfo::exists(claim->HoldsLock() ? claim->Path(kLockSuffix) : parent)) {
        claim.reset();
        if (QString e = MakeFolder(parent); !e.isEmpty()) return fail(e);
        auto made = std::make_unique<TempClaim>(parent);
        if (!made->IsValid()) return fail(made->ErrorString());
        claim = std::move(made);
    }
    const QString folder = claim->Path(QString());
    if (QString e = MakeFolder(folder); !e.isEmpty()) return fail(e);
    return folder;
}

namespace {

// Flushes what the system holds of the file or folder to the disk; the errno of a failure, else 0.
int SyncToDisk(const QString& path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0) return errno;
    const int err = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return err;
}

// The folder part of a path, as text.
QString FolderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// Flushes the folder's entry of a file just renamed into it. The file is in place by then, so a
// failure goes to the error log: telling the clerk the file was not written would be untrue.
void SyncFolderOf(const QString& file)
{
    const QString folder = FolderOf(file);
    const int err = SyncToDisk(folder, O_RDONLY | O_DIRECTORY);
    if (err == 0 || err == EINVAL) return;  // a file system that cannot flush a folder keeps its entries unasked
    NoteForErrorLog(QStringLiteral("[PutInPlace]:%1-文件“%2”已写入，但所在文件夹“%3”的目录项没有写到磁盘：%4")
                        .arg(QString::number(err), file, folder, SystemErrorText(err)));
}

int Failed(int err, int* errnum)
{
    if (errnum) *errnum = err;
    return err;
}

// The system's error number of the call that just failed; EIO where Qt failed without one.
int LastError() { return errno != 0 ? errno : EIO; }

// Copies what is left to read of in to out; 0, else the error number of the failing read or write.
int CopyContent(QFile& in, QFileDevice& out)
{
    char buffer[64 * 1024];
    for (;;) {
        errno = 0;
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0) return LastError();
        if (n == 0) return 0;
        errno = 0;
        if (out.write(buffer, n) != n) return LastError();
    }
}

// Gives out the mode bits of in. QFile's permissions also carry what this user may do, which setting
// them turns into the owner's: a read-only file copied by root would come out writable.
void TakeMode(QFile& in, QFileDevice& out)
{
    struct stat st;
    if (::fstat(in.handle(), &st) == 0) ::fchmod(out.handle(), st.st_mode & 07777);
}

// QSettings tells a changed file by its size and its modification time to the millisecond: a new
// file of the same size and millisecond as the one it replaces would leave a QSettings of this
// program that read that one with the old values. The new one is made a millisecond younger.
void KeepTimesApart(const QString& temporary, const QString& file)
{
    const QDateTime before = QFileInfo(file).lastModified();
    if (!before.isValid() || QFileInfo(temporary).lastModified() > before) return;
    QFile f(temporary);
    if (f.open(QIODevice::ReadOnly)) f.setFileTime(before.addMSecs(1), QFileDevice::FileModificationTime);
}

}  // namespace

QString PutInPlace(const QString& temporary, const QString& target, int* errnum, Links links)
{
    const auto refuse = [&](int err) {
        return QStringLiteral("不能写入") + target + QStringLiteral("：") +
               FileCause(Failed(err, errnum), FileUse::Write);
    };
    int err = 0;
    // Where the name is replaced itself, its folder is resolved, never the name.
    const QString file = links == Links::Follow
                             ? WhereWritten(target, &err)
                             : WhereWritten(FolderOf(target), &err) + QLatin1Char('/') + QFileInfo(target).fileName();
    if (err != 0) return refuse(err);
    if (WhereWritten(FolderOf(temporary)) != FolderOf(file)) {
        if (links == Links::Replace) return refuse(EXDEV);
        // The file a link leads to lies in another folder, maybe on another disk: the content
        // goes there as a copy put in place beside it.
        if (QString why = CopyDurably(temporary, file, errnum); !why.isEmpty()) return why;
        QFile::remove(temporary);
        return QString();
    }
    // A province's workbook or package is a good many MB, whose flush waits on the disk.
    int synced = 0;
    RunWhileRepainting([&] { synced = SyncToDisk(temporary, O_RDONLY); });
    if (synced != 0) return refuse(synced);
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(file).constData()) != 0)
        return refuse(errno);
    SyncFolderOf(file);
    return QString();
}

namespace {

// A name whose links loop is kept as given, for DurableFile::open to refuse.
QString DurableName(const QString& file)
{
    const QString where = WhereWritten(file);
    return where.isEmpty() ? file : where;
}

}  // namespace

DurableFile::DurableFile(const QString& file) : QSaveFile(DurableName(file)) {}

bool DurableFile::open(OpenMode mode)
{
    int err = 0;
    if (!WhereWritten(fileName(), &err).isEmpty()) return QSaveFile::open(mode);
    setErrorString(FileCause(err, FileUse::Write));
    errno = err;
    return false;
}

QString DurableFile::Commit(int* errnum)
{
    const QString target = fileName();
    if (!flush() || ::fsync(handle()) != 0) {
        const int err = errno;
        cancelWriting();  // the temporary file goes with the QSaveFile
        return FileCause(Failed(err, errnum), FileUse::Write);
    }
    errno = 0;
    if (!commit()) {
        const int err = Failed(errno, errnum);
        return err != 0 ? FileCause(err, FileUse::Write) : errorString();
    }
    SyncFolderOf(target);
    return QString();
}

QString CopyDurably(const QString& from, const QString& to, int* errnum)
{
    const auto refuse = [&](int err) {
        return QStringLiteral("不能写入") + to + QStringLiteral("：") + FileCause(Failed(err, errnum), FileUse::Write);
    };
    QFile in(from);
    errno = 0;
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("不能读取") + from + QStringLiteral("：") +
               FileCause(Failed(LastError(), errnum), FileUse::Read);
    DurableFile out(to);
    errno = 0;
    if (!out.open(QIODevice::WriteOnly)) return refuse(LastError());
    TakeMode(in, out);
    if (const int err = CopyContent(in, out); err != 0) {
        out.cancelWriting();
        return refuse(err);
    }
    int err = 0;
    if (QString why = out.Commit(&err); !why.isEmpty()) {
        Failed(err, errnum);
        return QStringLiteral("不能写入") + to + QStringLiteral("：") + why;
    }
    return QString();
}

QString ChangeSettingsDurably(const QString& file, const std::function<void(QSettings&)>& change)
{
    // As QSettings does; a folder that cannot be made fails the claim below.
    QDir().mkpath(QFileInfo(file).absolutePath());
    // Made beside the file a link leads to, so that putting it in place is a rename there.
    const QString target = WhereWritten(file);
    const QString folder = target.isEmpty() ? QFileInfo(file).absolutePath() : FolderOf(target);
    const auto unwritable = [&file] {
        return QStringLiteral("不能写入") + file + QStringLiteral("：") + WhyNotWritten(file);
    };
    // The lock QSettings takes while it writes the file, so that no save, here or through
    // QSettings in another program, writes over one that read the file before it.
    QLockFile lock(file + QStringLiteral(".lock"));
    if (!lock.lock()) return unwritable();
    const TempClaim claim(folder);
    if (!claim.IsValid()) return claim.ErrorString();
    const QString temporary = claim.Path(QStringLiteral(".part"));
    if (QFileInfo::exists(file)) {
        QFile in(file);
        QFile out(temporary);
        errno = 0;
        if (!in.open(QIODevice::ReadOnly))
            return QStringLiteral("不能读取") + file + QStringLiteral("：") + FileCause(LastError(), FileUse::Read);
        errno = 0;
        const int err = out.open(QIODevice::WriteOnly) ? CopyContent(in, out) : LastError();
        if (err != 0)
            return QStringLiteral("不能写入") + temporary + QStringLiteral("：") + FileCause(err, FileUse::Write);
        // A read-only file stays one, and QSettings refuses to change it as it would the file itself.
        TakeMode(in, out);
    }
    {
        QSettings settings(temporary, QSettings::IniFormat);
        change(settings);
        settings.sync();
        // A format error leaves out the lines it could not read, as QSettings does; the rest is written.
        if (settings.status() == QSettings::AccessError) return unwritable();
    }
    KeepTimesApart(temporary, file);
    return PutInPlace(temporary, file);
}
