#include "ChildProcess.h"
#include "DeadShare.h"
#include "ExchangeFixture.h"
#include "app/StartupWindow.h"
#include "appcore/Globals.h"
#include "db/DBTable.h"
#include "platform/ProgressText.h"
#include "platform/SingleInstance.h"
#include "platform/TempFiles.h"
#include "platform/UserSettings.h"
#include "units/UnitTree.h"

#include <QDir>
#include <chrono>
#include <csignal>
#include <thread>

namespace {

QStringList TempNames(const QString& folder)
{
    return QDir(folder).entryList({kTempPrefix + QLatin1Char('*')},
                                  QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// A package written by the child and killed while the archive is built: database, kind ("KX" or
// "VJ"), unit, package path.
const ChildPartRegistration kWriteKilled("write-killed-while-zipping", [](const QStringList& args) {
    if (args.size() != 4) return 2;
    gDBType = 0;
    gDBName = args[0];
    if (!gDBTable.OpenDB()) return 3;
    PackageSpec spec;
    spec.kind = args[1] == QStringLiteral("KX") ? PackageKind::Upload : PackageKind::Backup;
    spec.unit = GetUnitInfoFromDB(args[2], false);
    if (!spec.unit || !GetSubUnit(spec.units, args[2], 99, QStringLiteral("0"))) return 4;
    const QString folder = QFileInfo(args[3]).absolutePath();
    // Looks from a thread of its own: the archive is built beside the window's thread, and a
    // small one before any turn of the events.
    std::thread([folder] {
        for (;;) {
            if (!QDir(folder).entryList({kTempPrefix + QStringLiteral("*.part*")}, QDir::Files | QDir::Hidden).isEmpty())
                raise(SIGKILL);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }).detach();
    return WritePackage(spec, args[3], {}).isEmpty() ? 0 : 5;
});

class KilledRunLeftoversTest : public ExchangeTest {
protected:
    void TearDown() override
    {
        ReleaseSingleInstance();
        SaveUserSetting(QStringLiteral("UPLOAD"), QVariant());
        ExchangeTest::TearDown();
    }

    // Starts the program on the test's database, with the package folder remembered when given.
    void Start(const QString& packages = {})
    {
        if (!packages.isEmpty()) SaveUserSetting(QStringLiteral("UPLOAD"), packages);
        WriteIni(StandardIni(QStringLiteral("DBType=access\r\nDBName=") + gDBName));
        gDBTable.CloseDB();
        StartupWindow start;
        EXPECT_TRUE(start.InitSystem()) << messages.Texts().join(QLatin1Char('|')).toStdString();
    }
};

// An upload or backup killed while it zips leaves nothing under the package's name and nothing in
// log/Tmp: the archive is made in the package folder. What it left there stays through the start,
// which never looks there, and goes with the next write into that folder.
TEST_F(KilledRunLeftoversTest, AreGoneAfterTheNextStartAndTheNextWriteThere)
{
    const QString packages = PathIn(QStringLiteral("packages"));
    QDir().mkpath(packages);
    WriteFile(QStringLiteral("packages/.a.KX.Xy12Zq"), "the user's");
    for (const char* kind : {"KX", "VJ"}) {
        SCOPED_TRACE(kind);
        const QString path = packages + QStringLiteral("/a.") + QLatin1String(kind);
        const ChildEnd child = RunChildPart(QStringLiteral("write-killed-while-zipping"),
                                            {gDBName, QLatin1String(kind), QStringLiteral("1101"), path});
        ASSERT_EQ(child.signal, SIGKILL) << child.exitCode << child.output.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path));
        const QStringList left = TempNames(packages);
        EXPECT_FALSE(left.isEmpty());
        EXPECT_EQ(TempNames(ScratchParent()), QStringList());

        Start(packages);
        EXPECT_EQ(TempNames(ScratchParent()), QStringList());
        EXPECT_EQ(TempNames(packages), left);

        const QString next = packages + QStringLiteral("/b.") + QLatin1String(kind);
        EXPECT_EQ(WritePackage(Spec(PackageKind::Upload, QStringLiteral("1101")), next, {}), QString());
        EXPECT_EQ(TempNames(packages), QStringList());
        EXPECT_TRUE(QFileInfo::exists(packages + QStringLiteral("/.a.KX.Xy12Zq")));
        QFile::remove(next);
        ReleaseScratchFolder();  // this process's own, which no start may take
        ReleaseSingleInstance();
    }
}

// A start whose remembered package folder lies on a share that has stopped serving reaches its
// first window without a single look into that folder.
TEST_F(KilledRunLeftoversTest, AStartNeverLooksIntoThePackageFolder)
{
    const QString packages = PathIn(QStringLiteral("share"));
    QDir().mkpath(packages);
    DeadShare share(packages);
    if (!share.Mounted()) GTEST_SKIP() << "no FUSE here: " << share.Problem().toStdString();
    Start(packages);
    EXPECT_EQ(share.Looks(), 0);
    EXPECT_FALSE(QFileInfo::exists(packages + QStringLiteral("/a.KX")));  // the share does see a look
    EXPECT_GT(share.Looks(), 0);
}

// The home folder, where packages go when no folder is remembered, holds the user's own files of
// names like the program's temporary ones: a start and an upload there leave them as they are.
TEST_F(KilledRunLeftoversTest, TheUsersLookAlikesSurviveAStartAndAnUpload)
{
    const QDir home = QDir::home();
    const QStringList mine = {kTempPrefix + QStringLiteral("notes.txt"), kTempPrefix + QStringLiteral("x"),
                              kTempPrefix + QStringLiteral("mydir/a.txt"), kTempPrefix + QStringLiteral("abcd1234.txt"),
                              kTempPrefix + QStringLiteral("mydir001/b.txt")};
    for (const QString& name : mine) {
        ASSERT_TRUE(home.mkpath(QFileInfo(name).path()));
        QFile f(home.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the user's");
    }
    Start();
    EXPECT_EQ(
        WritePackage(Spec(PackageKind::Upload, QStringLiteral("1101")), home.filePath(QStringLiteral("a.KX")), {}),
        QString());
    for (const QString& name : mine) EXPECT_TRUE(QFileInfo::exists(home.filePath(name))) << name.toStdString();
    EXPECT_EQ(TempNames(home.path()),
              (QStringList{kTempPrefix + QStringLiteral("abcd1234.txt"), kTempPrefix + QStringLiteral("mydir"),
                           kTempPrefix + QStringLiteral("mydir001"), kTempPrefix + QStringLiteral("notes.txt"),
                           kTempPrefix + QStringLiteral("x")}));
    const QStringList written = TempNames(home.path()) << QStringLiteral("a.KX");
    for (const QString& name : written) {
        if (QFileInfo(home.filePath(name)).isDir()) QDir(home.filePath(name)).removeRecursively();
        else QFile::remove(home.filePath(name));
    }
}

}  // namespace
