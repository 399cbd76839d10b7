#include "FileSystemCalls.h"
#include "ChildProcess.h"
#include "platform/OwnedLock.h"
#include "platform/SingleInstance.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

namespace {

constexpr int kChildWaitMs = 120000;

// Takes the lock `rounds` times, each time checking that nobody else is inside, and gives it up
// keeping the file ("keep") or removing it as a claim does ("remove"). Exit code: the times
// another holder was found inside (at most 100); 3 when the lock failed for another reason.
const ChildPartRegistration kTakeRepeatedly("take-lock-repeatedly", [](const QStringList& args) {
    if (args.size() != 3) return 2;
    const QByteArray inside = QFile::encodeName(args[0] + QStringLiteral(".inside"));
    int overlaps = 0;
    for (int round = args[1].toInt(); round > 0; --round) {
        std::unique_ptr<OwnedLock> lock;
        LockProblem problem = LockProblem::None;
        while (!(lock = TakeOwnedLock(args[0], &problem))) {
            if (problem != LockProblem::Held) return 3;
            sched_yield();
        }
        const int marker = ::open(inside.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (marker < 0) {
            ++overlaps;
        } else {
            ::close(marker);
            sched_yield();
            ::unlink(inside.constData());
        }
        if (args[2] == QStringLiteral("remove")) lock->RemoveAndRelease();
    }
    return std::min(overlaps, 100);
});

// Takes the single-instance lock of the folder, says so, and holds it until killed.
const ChildPartRegistration kHoldSingleInstance("hold-single-instance", [](const QStringList& args) {
    if (args.size() != 1 || !AcquireSingleInstance(args[0])) return 2;
    std::printf("held\n");
    std::fflush(stdout);
    for (;;) ::pause();
});

class OwnedLockTest : public ::testing::Test {
protected:
    QString In(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
    QTemporaryDir dir;
};

// Four processes take one lock thousands of times at once: never two inside together, whether the
// holders keep the file or remove it on giving the lock up.
TEST_F(OwnedLockTest, SeveralProcessesNeverHoldItTogether)
{
    for (const char* mode : {"keep", "remove"}) {
        SCOPED_TRACE(mode);
        const QString path = In(QStringLiteral("shared-") + QLatin1String(mode) + QStringLiteral(".lock"));
        std::vector<std::unique_ptr<QProcess>> children;
        for (int i = 0; i < 4; ++i)
            children.push_back(StartChildPart(QStringLiteral("take-lock-repeatedly"),
                                              {path, QStringLiteral("1000"), QLatin1String(mode)}));
        for (auto& child : children) {
            ASSERT_TRUE(child->waitForFinished(kChildWaitMs)) << "a lock-taking child to end";
            EXPECT_EQ(child->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(child->exitCode(), 0)
                << "times a second holder was inside; output: " << child->readAll().toStdString();
        }
    }
}

// The lock of a copy killed outright is free at once; the file it leaves names a process that is
// gone and blocks nobody.
TEST_F(OwnedLockTest, AKilledHolderLeavesTheLockFreeAtOnce)
{
    const auto child = StartChildPart(QStringLiteral("hold-single-instance"), {dir.path()});
    QByteArray said;
    while (!said.contains("held\n") && child->waitForReadyRead(kChildWaitMs)) said += child->readAll();
    ASSERT_TRUE(said.contains("held\n")) << "the child to take the lock; it said: " << said.toStdString();

    const QString path = SingleInstanceLockPath(dir.path());
    EXPECT_TRUE(OwnedLockHeld(path));
    EXPECT_FALSE(AcquireSingleInstance(dir.path()));
    child->kill();
    ASSERT_TRUE(child->waitForFinished(kChildWaitMs)) << "the killed child to end";

    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(OwnedLockHeld(path));
    QString problem;
    EXPECT_TRUE(AcquireSingleInstance(dir.path(), &problem)) << problem.toStdString();
    ReleaseSingleInstance();
}

// Held by one open of the file, the lock is refused to every other, in this process too; asking
// neither takes it nor makes or removes the file; given up, the file stays unless the holder removes it.
TEST_F(OwnedLockTest, AskingNeverTakesAndGivingUpKeepsTheFile)
{
    const QString path = In(QStringLiteral("run.lock"));
    EXPECT_FALSE(OwnedLockHeld(path));
    EXPECT_FALSE(QFileInfo::exists(path));

    auto lock = TakeOwnedLock(path);
    ASSERT_NE(lock, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(OwnedLockHeld(path));
    LockProblem problem = LockProblem::None;
    EXPECT_EQ(TakeOwnedLock(path, &problem), nullptr);
    EXPECT_EQ(problem, LockProblem::Held);
    lock.reset();
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(OwnedLockHeld(path));

    lock = TakeOwnedLock(path);
    ASSERT_NE(lock, nullptr);
    lock->RemoveAndRelease();
    EXPECT_FALSE(QFileInfo::exists(path));
}

// Where the file system takes no locks, the taker hears so at once, and nothing counts as held.
TEST_F(OwnedLockTest, AFolderWithoutFileLockingIsToldApart)
{
    LockProblem problem = LockProblem::None;
    QString text;
    {
        const NoFileLocks noLocks;
        EXPECT_EQ(TakeOwnedLock(In(QStringLiteral("run.lock")), &problem), nullptr);
        EXPECT_EQ(problem, LockProblem::NoLocking);
        EXPECT_FALSE(OwnedLockHeld(In(QStringLiteral("run.lock"))));
        EXPECT_FALSE(AcquireSingleInstance(dir.path(), &text));
        EXPECT_EQ(text, "文件夹“" + dir.path() +
                            "”所在的磁盘不支持文件锁定（常见于网络共享文件夹），请把系统安装到本机磁盘上");
    }
    EXPECT_TRUE(AcquireSingleInstance(dir.path(), &text)) << text.toStdString();
    ReleaseSingleInstance();
    problem = LockProblem::None;
    EXPECT_EQ(TakeOwnedLock(In(QStringLiteral("x/run.lock")), &problem), nullptr);
    EXPECT_EQ(problem, LockProblem::CannotCreate);
}

}  // namespace
