#pragma once
#include <QString>
#include <atomic>
#include <thread>

// For a scope, a folder on a file system of the test's own (FUSE) that stands for a share that has
// stopped serving: every look into it (a stat, a listing, an open) is counted and answered with an
// I/O error, so a test sees whether code looked at it without ever hanging on it. Mounting needs
// /dev/fuse and the right to mount; Mounted() tells whether it worked.
class DeadShare {
public:
    // Mounts over the folder, which must exist and be empty.
    explicit DeadShare(const QString& folder);
    // Unmounts; the folder is empty again.
    ~DeadShare();
    DeadShare(const DeadShare&) = delete;
    DeadShare& operator=(const DeadShare&) = delete;

    bool Mounted() const { return mounted_; }
    // Why it could not be mounted.
    const QString& Problem() const { return problem_; }
    // The looks into the folder so far.
    int Looks() const { return looks_; }

private:
    void Serve();

    QString folder_;
    int fuse_ = -1;
    int stop_[2] = {-1, -1};
    bool mounted_ = false;
    QString problem_;
    std::atomic<int> looks_{0};
    std::thread server_;
};
