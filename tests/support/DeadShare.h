#pragma once
#include <QString>
#include <atomic>
#include <thread>

// For a scope, a folder on a file system of the test's own (FUSE) that stands for a share that has
// stopped serving. A share that fails answers every look into it (a stat, a listing, an open) with
// an I/O error, so a test sees whether code looked at it without ever hanging on it. A share that
// hangs takes no look up until the test lets go or the scope ends, as a server gone without a
// word: the look waits meanwhile. Untaken, a look can still be killed, so a test run that is ended
// while a look waits is not kept from ending by its own share. Mounting needs /dev/fuse and the
// right to mount; Mounted() tells whether it worked.
class DeadShare {
public:
    enum class Mode { Fails, Hangs };

    // Mounts over the folder, which must exist and be empty.
    explicit DeadShare(const QString& folder, Mode mode = Mode::Fails);
    // Unmounts; a look still waiting then ends with an error, and the folder is empty again.
    ~DeadShare();
    DeadShare(const DeadShare&) = delete;
    DeadShare& operator=(const DeadShare&) = delete;

    bool Mounted() const { return mounted_; }
    // Why it could not be mounted.
    const QString& Problem() const { return problem_; }
    // The looks into the folder answered so far.
    int Looks() const { return looks_; }
    // Whether a look waits to be taken up.
    bool Waiting() const;
    // From now on the share fails: the looks waiting and every later one get their I/O error.
    void LetGo();

private:
    void Serve();

    QString folder_;
    std::atomic<Mode> mode_;
    int fuse_ = -1;
    int wake_[2] = {-1, -1};  // a byte: 's' stop, 'g' let go
    bool mounted_ = false;
    QString problem_;
    std::atomic<int> looks_{0};
    std::thread server_;
};
