#include "platform/OwnedLock.h"

#include <QFile>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Removes a lock file that names no owner and that no process holds; true when it is gone.
bool RemoveOwnerless(const QString& path)
{
    qint64 pid = 0;
    QString host, app;
    if (QLockFile(path).getLockInfo(&pid, &host, &app)) return false;  // its owner is known, and alive
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    const bool removed = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(name.constData()) == 0;
    ::close(fd);
    return removed;
}

}  // namespace

std::unique_ptr<QLockFile> TakeOwnedLock(const QString& path, QLockFile::LockError* error)
{
    auto lock = std::make_unique<QLockFile>(path);
    lock->setStaleLockTime(0);  // stale only when its owner is gone
    bool taken = lock->tryLock(0);
    if (!taken && lock->error() == QLockFile::LockFailedError && RemoveOwnerless(path)) taken = lock->tryLock(0);
    if (error) *error = lock->error();
    if (!taken) return nullptr;
    return lock;
}

bool OwnedLockHeld(const QString& path)
{
    QLockFile::LockError error = QLockFile::NoError;
    return !TakeOwnedLock(path, &error) && error == QLockFile::LockFailedError;
}
