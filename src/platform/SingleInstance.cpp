#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLockFile>
#include <memory>

namespace {
std::unique_ptr<QLockFile> gLock;
}

QString SingleInstanceLockPath(const QString& name)
{
    return QDir::tempPath() + QStringLiteral("/quorvel-") +
           QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex()) +
           QStringLiteral(".lock");
}

bool AcquireSingleInstance(const QString& name)
{
    if (gLock) return true;
    auto lock = std::make_unique<QLockFile>(SingleInstanceLockPath(name));
    lock->setStaleLockTime(0);  // stale only when its owner is gone
    if (!lock->tryLock(0)) return false;
    gLock = std::move(lock);
    return true;
}

void ReleaseSingleInstance() { gLock.reset(); }
