#include "platform/TempFiles.h"

#include "platform/FileProblem.h"
#include "platform/OwnedLock.h"
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QSet>
#include <cerrno>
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

// The token of a temporary name: what follows the prefix up to the first ".".
QString TokenOf(const QString& name) { return name.mid(kTempPrefix.size()).section(QLatin1Char('.'), 0, 0); }

void RemoveClaimed(const QString& folder, const QString& token)
{
    const QString lock = kTempPrefix + token + kLockSuffix;
    const QDir dir(folder);
    const QStringList names = dir.entryList({kTempPrefix + token + QLatin1Char('*')},
                                            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (name == lock || TokenOf(name) != token) continue;
        const QFileInfo entry(dir.filePath(name));
        if (entry.isDir() && !entry.isSymLink()) QDir(entry.filePath()).removeRecursively();
        else QFile::remove(entry.filePath());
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

TempClaim::TempClaim(const QString& folder) : folder_(folder)
{
    RemoveTempLeftovers(folder);
    for (int attempt = 0; attempt < 5 && !lock_; ++attempt) {
        token_ = NewToken();
        lock_ = TakeOwnedLock(Path(kLockSuffix));
    }
    if (lock_) return;
    token_.clear();
    const QString why = WhyNotWritable(folder + QStringLiteral("/") + kTempPrefix);
    error_ = QStringLiteral("不能在文件夹“") + folder + QStringLiteral("”中建立临时文件") +
             (why.isEmpty() ? QString() : QStringLiteral("：") + why);
}

TempClaim::~TempClaim()
{
    if (!lock_) return;
    RemoveClaimed(folder_, token_);
    lock_->unlock();
}

QString TempClaim::Path(const QString& suffix) const
{
    return folder_ + QLatin1Char('/') + kTempPrefix + token_ + suffix;
}

void RemoveTempLeftovers(const QString& folder)
{
    QSet<QString> tokens;
    for (const QString& name : QDir(folder).entryList(
             {kTempPrefix + QLatin1Char('*')}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (!TokenOf(name).isEmpty()) tokens.insert(TokenOf(name));
    for (const QString& token : tokens) {
        const auto lock = TakeOwnedLock(folder + QLatin1Char('/') + kTempPrefix + token + kLockSuffix);
        if (!lock) continue;  // in use, or not ours to judge
        RemoveClaimed(folder, token);
        lock->unlock();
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
    // Tests move the program folder; a run of the program never does.
    if (!claim || claim->Folder() != parent || !QFileInfo::exists(claim->Path(kLockSuffix))) {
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

std::function<void(const QString&)>& PutInPlaceObserver()
{
    static std::function<void(const QString&)> observer;
    return observer;
}

void Observe(const QString& step)
{
    if (PutInPlaceObserver()) PutInPlaceObserver()(step);
}

// Flushes what the system holds of the file or folder to the disk; the errno of a failure, else 0.
int SyncToDisk(const QString& path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0) return errno;
    const int err = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    Observe(QStringLiteral("sync ") + path);
    return err;
}

}  // namespace

void SetPutInPlaceObserver(std::function<void(const QString&)> observer) { PutInPlaceObserver() = std::move(observer); }

QString PutInPlace(const QString& temporary, const QString& target)
{
    const auto refuse = [&](int err) {
        return QStringLiteral("不能写入") + target + QStringLiteral("：") + FileCause(err, FileUse::Write);
    };
    if (const int err = SyncToDisk(temporary, O_RDONLY); err != 0) return refuse(err);
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0)
        return refuse(errno);
    Observe(QStringLiteral("rename ") + target);
    // A file system that cannot flush a folder keeps its entries without being asked.
    if (const int err = SyncToDisk(QFileInfo(target).absolutePath(), O_RDONLY | O_DIRECTORY); err != 0 && err != EINVAL)
        return refuse(err);
    return QString();
}
