#include "WithoutFileOverride.h"
#include "platform/OwnedLock.h"
#include "platform/TempFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

class TempFilesTest : public ::testing::Test {
protected:
    QString In(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
    void Write(const QString& name, const QByteArray& bytes = "x")
    {
        QDir().mkpath(QFileInfo(In(name)).absolutePath());
        QFile f(In(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A claim's lock as its owner wrote it: its process, program and machine.
    void Lock(const QString& token, qint64 pid, const QString& host)
    {
        Write(kTempPrefix + token + QStringLiteral(".lock"),
              QByteArray::number(pid) + "\nQuorvel\n" + host.toUtf8() + "\n");
    }
    QStringList Entries() const
    {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    QTemporaryDir dir;
};

// A claim's names go with it; what a killed owner left goes with the next claim in the folder; a
// claim still held, here or on another machine, and every name not of this pattern stay.
TEST_F(TempFilesTest, LeftoversOfOwnersThatAreGoneAreRemovedAndNothingElse)
{
    const QString host = QSysInfo::machineHostName();
    Lock(QStringLiteral("gone0001"), 999999, host);
    Write(kTempPrefix + QStringLiteral("gone0001.part"));
    Write(kTempPrefix + QStringLiteral("gone0001.part.Ab12Cd"));  // the zip library's own temporary name
    Write(kTempPrefix + QStringLiteral("gone0001/TBLDETAIL.txt"));
    Write(kTempPrefix + QStringLiteral("nolock01.part"));  // its owner died before it took the lock
    Lock(QStringLiteral("away0001"), 1, QStringLiteral("another-machine"));
    Write(kTempPrefix + QStringLiteral("away0001.part"));
    const QStringList users = {QStringLiteral(".a.KX.Xy12Zq"), QStringLiteral("a.KX"),
                               QStringLiteral("quorvel-tmp-a.part")};
    for (const QString& name : users) Write(name);

    QStringList held;
    {
        TempClaim live(dir.path());
        ASSERT_TRUE(live.IsValid()) << live.ErrorString().toStdString();
        Write(QFileInfo(live.Path(QStringLiteral(".part"))).fileName());
        held = Entries().filter(QFileInfo(live.Path(QString())).fileName());
        ASSERT_EQ(held.size(), 2);  // the lock and the file

        TempClaim next(dir.path());
        ASSERT_TRUE(next.IsValid());
        const QStringList names = Entries();
        for (const QString& gone : {QStringLiteral("gone0001"), QStringLiteral("nolock01")})
            EXPECT_TRUE(names.filter(gone).isEmpty()) << gone.toStdString();
        EXPECT_EQ(names.filter(QStringLiteral("away0001")).size(), 2);
        for (const QString& name : held + users) EXPECT_TRUE(names.contains(name)) << name.toStdString();
        EXPECT_TRUE(QFileInfo::exists(next.Path(QStringLiteral(".lock"))));
    }
    QStringList left = users;
    left << kTempPrefix + QStringLiteral("away0001.lock") << kTempPrefix + QStringLiteral("away0001.part");
    left.sort();
    EXPECT_EQ(Entries(), left);

    RemoveTempLeftovers(dir.path());
    EXPECT_EQ(Entries(), left);
}

// A lock file that names no owner (its owner was killed before writing itself into it) is taken
// over once nobody holds it, so a kill at that moment does not lock the folder out for ever; while
// a live process holds it, by its native lock or as its named owner, it stays held.
TEST_F(TempFilesTest, ALockFileThatNamesNoOwnerIsTakenOnceNobodyHoldsIt)
{
    const QString path = In(QStringLiteral("run.lock"));
    Write(QStringLiteral("run.lock"), QByteArray());
    {
        QFile holder(path);
        ASSERT_TRUE(holder.open(QIODevice::ReadOnly));
        ASSERT_EQ(::flock(holder.handle(), LOCK_EX | LOCK_NB), 0);
        EXPECT_TRUE(OwnedLockHeld(path));
        EXPECT_EQ(TakeOwnedLock(path), nullptr);
    }
    EXPECT_FALSE(OwnedLockHeld(path));
    auto lock = TakeOwnedLock(path);
    ASSERT_NE(lock, nullptr);
    EXPECT_TRUE(OwnedLockHeld(path));  // named by a live owner
    QLockFile::LockError error = QLockFile::NoError;
    EXPECT_EQ(TakeOwnedLock(path, &error), nullptr);
    EXPECT_EQ(error, QLockFile::LockFailedError);
    lock.reset();
    EXPECT_FALSE(OwnedLockHeld(path));
}

TEST_F(TempFilesTest, AFolderThatTakesNoFileIsNamedWithTheCause)
{
    const QString missing = In(QStringLiteral("missing"));
    const TempClaim none(missing);
    EXPECT_FALSE(none.IsValid());
    EXPECT_EQ(none.ErrorString(), "不能在文件夹“" + missing + "”中建立临时文件：上级文件夹不存在");

    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    {
        WithoutFileOverride asUser;
        const TempClaim readOnly(dir.path());
        EXPECT_EQ(readOnly.ErrorString(),
                  "不能在文件夹“" + dir.path() + "”中建立临时文件：所在文件夹只读，没有写入权限");
    }
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Each run has a scratch folder of its own under log/Tmp, given up when the program folder changes.
TEST_F(TempFilesTest, TheRunsScratchFolderIsItsOwn)
{
    QTemporaryDir other;
    qputenv("QUORVEL_HOME", QFile::encodeName(dir.path()));
    const QString first = ScratchFolder();
    EXPECT_TRUE(first.startsWith(dir.path() + QStringLiteral("/log/Tmp/") + kTempPrefix)) << first.toStdString();
    EXPECT_TRUE(QFileInfo(first).isDir());
    EXPECT_EQ(ScratchFolder(), first);
    Write(QStringLiteral("log/Tmp/") + QFileInfo(first).fileName() + QStringLiteral("/TAVO.inf"));

    // Another run's, as a start finds it while this run goes on: kept.
    RemoveTempLeftovers(ScratchParent());
    EXPECT_TRUE(QFileInfo(first).isDir());

    qputenv("QUORVEL_HOME", QFile::encodeName(other.path()));
    const QString second = ScratchFolder();
    EXPECT_TRUE(second.startsWith(other.path() + QStringLiteral("/log/Tmp/") + kTempPrefix)) << second.toStdString();
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_TRUE(QDir(dir.path() + QStringLiteral("/log/Tmp")).isEmpty());
    ReleaseScratchFolder();
    EXPECT_FALSE(QFileInfo::exists(second));

    // None to be had: empty, with the cause.
    QDir(other.path() + QStringLiteral("/log")).removeRecursively();
    QFile inTheWay(other.path() + QStringLiteral("/log"));
    ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));
    inTheWay.close();
    QString error;
    EXPECT_EQ(ScratchFolder(&error), QString());
    EXPECT_EQ(error, "不能建立临时文件夹“" + other.path() + "/log/Tmp”：路径上已有同名的文件，不是文件夹");
    qunsetenv("QUORVEL_HOME");
}

}  // namespace
