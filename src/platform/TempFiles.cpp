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

using namespace durable;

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
