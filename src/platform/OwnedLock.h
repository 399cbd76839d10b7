#pragma once
#include <QString>
#include <memory>

// A lock file held by a kernel lock on it (an open-file-description lock) for as long as its holder
// keeps it: two live processes, on this machine or on another sharing the folder, never hold it
// together, and a holder that dies, however, leaves it free for the next at once. The file stays
// when the lock is given up, so nobody ever locks a file that another has just unlinked; only a
// holder removes it, while it still holds it (a claim whose files go with it), and a taker that finds
// its locked file gone from the path takes the path's new file instead. The owner written into the
// file is for people who look at it; it never decides who holds the lock.

class OwnedLock {
public:
    OwnedLock(int fd, QString path) : fd_(fd), path_(std::move(path)) {}
    // Gives the lock up; the file stays.
    ~OwnedLock();
    OwnedLock(const OwnedLock&) = delete;
    OwnedLock& operator=(const OwnedLock&) = delete;

    // Removes the file while still holding it, then gives the lock up.
    void RemoveAndRelease();

private:
    int fd_;
    QString path_;
};

enum class LockProblem {
    None,
    Held,          // another live holder has it
    NoLocking,     // the folder's file system takes no file locks (some network shares)
    CannotCreate,  // the file cannot be made or opened
};

// The lock, held; none, with the problem, when it cannot be had.
std::unique_ptr<OwnedLock> TakeOwnedLock(const QString& path, LockProblem* problem = nullptr);
// Whether a live process holds the lock; asked without taking it.
bool OwnedLockHeld(const QString& path);

// What the user is told when the folder takes no file locks, and what to do.
QString NoFileLockingText(const QString& folder);
