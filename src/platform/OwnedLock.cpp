/*
 * Takes, tests and gives up an exclusive kernel lock on a file. Taking opens the path, locks the
 * descriptor, and then checks that the path still names the locked file, since only then do all
 * takers compete for the same one. The open descriptor passes to OwnedLock, whose destruction
 * closes it.
 */
#include "platform/OwnedLock.h"

#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The whole file, exclusive: a request to take it (F_OFD_SETLK) or to ask about it (F_OFD_GETLK).
int LockCall(int fd, int command, struct flock& lock)
{
    // Zeroed start and length mean from the first byte to the end, however long the file grows;
    // open-file-description locks also require l_pid to be 0.
    lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, command, &lock);
}

// POSIX lets fcntl report a conflicting lock with either error.
bool MeansHeld(int err) { return err == EAGAIN || err == EACCES; }

bool SameFile(int fd, const QByteArray& path)
{
    struct stat locked, named;
    return ::fstat(fd, &locked) == 0 && ::stat(path.constData(), &named) == 0 && locked.st_dev == named.st_dev &&
           locked.st_ino == named.st_ino;
}

void WriteOwner(int fd)
{
    const QByteArray owner = QByteArray::number(::getpid()) + '\n' + QCoreApplication::applicationName().toUtf8() +
                             '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
    // Emptied first, so that a shorter owner text leaves no tail of the previous one. A failure is
    // ignored because the text decides nothing.
    if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, owner.constData(), size_t(owner.size()), 0);
}

}  // namespace

OwnedLock::~OwnedLock()
{
    if (fd_ >= 0) ::close(fd_);  // the kernel lock ends with the last descriptor of the file
}

void OwnedLock::RemoveAndRelease()
{
    ::unlink(QFile::encodeName(path_).constData());
    ::close(fd_);
    // Keeps the destructor from closing the number again, which may by then belong to another
    // file.
    fd_ = -1;
}

std::unique_ptr<OwnedLock> TakeOwnedLock(const QString& path, LockProblem* problem)
{
    const QByteArray name = QFile::encodeName(path);
    // Also the answer when every attempt finds the file replaced.
    LockProblem result = LockProblem::Held;
    // A holder may remove the file between our open and our lock; the path's new file is then taken.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) {
            result = LockProblem::CannotCreate;
            break;
        }
        struct flock lock;
        if (LockCall(fd, F_OFD_SETLK, lock) != 0) {
            // Saved at once, since close may overwrite errno.
            const int err = errno;
            ::close(fd);
            result = MeansHeld(err) ? LockProblem::Held : LockProblem::NoLocking;
            break;
        }
        if (!SameFile(fd, name)) {
            ::close(fd);
            continue;
        }
        WriteOwner(fd);
        if (problem) *problem = LockProblem::None;
        return std::make_unique<OwnedLock>(fd, path);
    }
    if (problem) *problem = result;
    return nullptr;
}

bool OwnedLockHeld(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;  // no file, no holder
    struct flock lock;
    // The query sets l_type to F_UNLCK when nothing conflicts; a query that fails counts as not
    // held.
    const bool held = LockCall(fd, F_OFD_GETLK, lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

QString NoFileLockingText(const QString& folder)
{
    return QStringLiteral("文件夹“") + folder +
           QStringLiteral("”所在的磁盘不支持文件锁定（常见于网络共享文件夹），请把系统安装到本机磁盘上");
}
