/*
 * Tests two small services. CRegedit keeps named values under registry-like paths in an ini file
 * in the test's home folder, and its tests cover round trips, reads that leave no trace, the order
 * of the disk steps, a linked store and a failed write. CHourGlass is a scope object that counts
 * holders of the wait pointer, and its test records each change of the display through a replaced
 * callback.
 */
#include "FileSystemCalls.h"
#include "FrameworkFixture.h"
#include "framework/HourGlass.h"
#include "framework/Regedit.h"
#include "platform/TempFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <optional>

namespace {

using RegeditTest = ProgramFolderTest;

TEST_F(RegeditTest, ValuesOfAnyLengthRoundTrip)
{
    CRegedit reg;
    QString long1000;
    while (long1000.toUtf8().size() < 1000) long1000 += QStringLiteral("资产清查 it's = ; [x] \\ ");
    // One piece is 28 bytes in UTF-8, so the loop stops at 36 pieces, 1008 bytes. The cut at 1000
    // leaves 35 pieces and 20 bytes, which ends in the plain ASCII part and splits no character.
    long1000 = QString::fromUtf8(long1000.toUtf8().left(1000));
    // The values hold what an ini file could mistake for syntax: equals signs, semicolons,
    // brackets, backslashes, line breaks and blanks at the edges. The keys mix both slashes and a
    // trailing one.
    const struct {
        const char* key;
        const char* name;
        QString value;
    } cases[] = {
        {"Software\\TAVO\\Quorvel", "AppPath", QStringLiteral("/opt/quorvel")},
        {"Software\\TAVO\\Quorvel", "Long", long1000},
        {"Software/TAVO/Quorvel\\", "两字", QStringLiteral("中文")},
        {"Software\\TAVO", "Empty", QString()},
        {"Software\\TAVO", "Lines", QStringLiteral(" edge blanks \r\nsecond line ")},
    };
    for (const auto& c : cases) ASSERT_TRUE(reg.SetValue(QString::fromUtf8(c.key), QString::fromUtf8(c.name), c.value)) << c.name;
    // Read only after all writes, so a value overwritten by a later one would show, and through a
    // new object each time, so it must come from the store.
    for (const auto& c : cases)
        EXPECT_EQ(CRegedit().GetValue(QString::fromUtf8(c.key), QString::fromUtf8(c.name)), c.value) << c.name;
    EXPECT_EQ(reg.GetValue(QStringLiteral("Software\\TAVO\\Quorvel"), QStringLiteral("Long")).toUtf8().size(), 1000);
    // Both spellings of the path name one key.
    EXPECT_EQ(reg.GetValue(QStringLiteral("Software/TAVO/Quorvel"), QStringLiteral("两字")), "中文");
}

TEST_F(RegeditTest, AReadCreatesNothing)
{
    CRegedit reg;
    EXPECT_EQ(reg.GetValue(QStringLiteral("Software\\Missing"), QStringLiteral("Value")), QString());
    EXPECT_FALSE(QFile::exists(RegistryFile()));

    ASSERT_TRUE(reg.SetValue(QStringLiteral("Software\\TAVO"), QStringLiteral("A"), QStringLiteral("1")));
    EXPECT_EQ(reg.GetValue(QStringLiteral("Software\\Missing"), QStringLiteral("Value")), QString());
    EXPECT_EQ(reg.GetValue(QStringLiteral("Software\\TAVO"), QStringLiteral("B")), QString());
    // Opens the file independently of CRegedit; the two failed lookups above must not have left
    // empty entries behind.
    QSettings store(RegistryFile(), QSettings::IniFormat);
    EXPECT_EQ(store.allKeys(), QStringList({"Software/TAVO/A"}));
}

// The store is written as every file written whole: flushed, renamed, its folder flushed.
TEST_F(RegeditTest, AWriteReachesTheDiskBeforeAndAfterItsName)
{
    const FileSteps watched;
    const bool written =
        CRegedit().SetValue(QStringLiteral("Software\\TAVO"), QStringLiteral("A"), QStringLiteral("1"));
    // Taken straight after the write, so the list holds the steps of that one call.
    const QStringList steps = watched.Steps();
    ASSERT_TRUE(written);
    const QString folder = QFileInfo(RegistryFile()).absolutePath();
    ASSERT_EQ(steps.size(), 3) << steps.join(QLatin1Char(';')).toStdString();
    // The new content goes to a temporary file in the same folder and is flushed before it takes
    // the store's name; otherwise a crash could leave the name on incomplete data. The folder is
    // flushed last, so that the rename itself survives.
    EXPECT_TRUE(steps[0].startsWith(QStringLiteral("sync ") + folder + QLatin1Char('/') + kTempPrefix))
        << steps[0].toStdString();
    EXPECT_EQ(steps.mid(1), (QStringList{QStringLiteral("name ") + RegistryFile(), QStringLiteral("sync ") + folder}));
}

// A store that is a link to a file elsewhere (a managed desktop) stays a link; the file it leads
// to takes the change and keeps its other values.
TEST_F(RegeditTest, ALinkedStoreIsWrittenThroughItsLink)
{
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("Registry.ini"));
    // The temporary QSettings writes its file when destroyed at the end of this statement, so the
    // target exists before the link is made.
    QSettings(target, QSettings::IniFormat).setValue(QStringLiteral("Software/TAVO/Kept"), QStringLiteral("1"));
    ASSERT_TRUE(QFile::link(target, RegistryFile()));
    CRegedit reg;
    ASSERT_TRUE(reg.SetValue(QStringLiteral("Software\\TAVO"), QStringLiteral("A"), QStringLiteral("2")));
    // Renaming a new file onto the link's own path would have replaced the link with a plain file,
    // and the target would lack the new value.
    EXPECT_EQ(QFileInfo(RegistryFile()).symLinkTarget(), target);
    const QSettings store(target, QSettings::IniFormat);
    EXPECT_EQ(store.value(QStringLiteral("Software/TAVO/Kept")).toString(), QStringLiteral("1"));
    EXPECT_EQ(store.value(QStringLiteral("Software/TAVO/A")).toString(), QStringLiteral("2"));
    EXPECT_EQ(reg.GetValue(QStringLiteral("Software\\TAVO"), QStringLiteral("A")), QStringLiteral("2"));
}

TEST_F(RegeditTest, AWriteThatFailsSaysSo)
{
    // A store that cannot be written: the file's place is taken by a folder.
    ASSERT_TRUE(QDir(Home()).mkdir(QStringLiteral("Registry.ini")));
    CRegedit reg;
    EXPECT_FALSE(reg.SetValue(QStringLiteral("Software\\TAVO"), QStringLiteral("B"), QStringLiteral("2")));
    // The same object is asked on purpose: a value that never reached the store must not be
    // answered from memory.
    EXPECT_EQ(reg.GetValue(QStringLiteral("Software\\TAVO"), QStringLiteral("B")), QString());
}

TEST(HourGlass, ThePointerGoesBackOnlyWhenTheLastHolderReleasesIt)
{
    std::vector<bool> shown;
    const WaitPointerDisplay previous = SetWaitPointerDisplay([&](bool busy) { shown.push_back(busy); });
    {
        // Held in an optional so that it can be released before an object created later, which
        // plain scopes do not allow.
        std::optional<CHourGlass> first(std::in_place);
        EXPECT_EQ(shown, std::vector<bool>({true}));
        {
            CHourGlass second;
            CHourGlass third;
            EXPECT_EQ(WaitPointerHolders(), 3);
        }
        // The holders went from 1 to 3 and back to 1, and no display call was made on the way.
        EXPECT_EQ(shown, std::vector<bool>({true}));
        CHourGlass last;
        // Two holders become one here, so the pointer stays; it goes back when the scope ends and
        // the count reaches 0.
        first.reset();  // released before the one made after it
        EXPECT_EQ(shown, std::vector<bool>({true}));
    }
    EXPECT_EQ(shown, std::vector<bool>({true, false}));
    EXPECT_EQ(WaitPointerHolders(), 0);
    {
        CHourGlass again;
    }
    EXPECT_EQ(shown, std::vector<bool>({true, false, true, false}));
    // The callback refers to the local vector, so it must not stay installed after the test
    // returns.
    SetWaitPointerDisplay(previous);
}

}  // namespace
