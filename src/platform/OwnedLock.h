#pragma once
#include <QLockFile>
#include <QString>
#include <memory>

// A lock file that counts as held only while its owner lives. A process killed between creating
// the file and writing its owner into it leaves a file that names nobody; QLockFile never calls
// that stale, and nothing could ever take the lock again. Such a file is taken over once no
// process holds it (the owner's native lock on it ends with the owner).

// The lock, held; none when another live process holds it (error: LockFailedError) or the file
// cannot be made (error says why).
std::unique_ptr<QLockFile> TakeOwnedLock(const QString& path, QLockFile::LockError* error = nullptr);
// Whether a live process holds the lock.
bool OwnedLockHeld(const QString& path);
