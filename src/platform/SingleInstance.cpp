/*
 * Keeps one lock file in the program folder locked through gLock, which is set only once the lock
 * is taken, so a failed call can be repeated.
 */
#include "platform/SingleInstance.h"

#include "platform/FileProblem.h"
#include "platform/OwnedLock.h"

#include <QDir>
#include <QFileInfo>
#include <memory>

namespace {
std::unique_ptr<OwnedLock> gLock;
}

QString SingleInstanceLockPath(const QString& folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    // canonicalFilePath is empty for a folder that does not exist; the absolute path then serves,
    // its links unresolved.
    return (canonical.isEmpty() ? QDir(folder).absolutePath() : canonical) + QStringLiteral("/.quorvel.lock");
}

bool AcquireSingleInstance(const QString& folder, QString* problem)
{
    if (problem) problem->clear();
    // A lock already held answers for whatever folder is passed, until ReleaseSingleInstance.
    if (gLock) return true;
    const QString path = SingleInstanceLockPath(folder);
    LockProblem error = LockProblem::None;
    auto lock = TakeOwnedLock(path, &error);
    // Any other error leaves problem empty.
    if (!lock) {
        if (problem && error == LockProblem::NoLocking) *problem = NoFileLockingText(folder);
        if (problem && error == LockProblem::CannotCreate) {
            const QString why = WhyNotWritable(path);
            *problem = QStringLiteral("程序文件夹“") + folder + QStringLiteral("”不能写入") +
                       (why.isEmpty() ? QString() : QStringLiteral("：") + why);
        }
        return false;
    }
    gLock = std::move(lock);
    return true;
}

void ReleaseSingleInstance() { gLock.reset(); }
