#include "FileSystemCalls.h"
#include "WithoutFileOverride.h"
#include "cell/CellBook.h"
#include "cell/io/CellTemplate.h"
#include "cell/io/CellXlsx.h"
#include "platform/ErrorLogNote.h"
#include "platform/OwnedLock.h"
#include "platform/ProfileFile.h"
#include "platform/TempFiles.h"
#include "platform/UserSettings.h"
#include "cellui/CellPrint.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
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
    static QByteArray ReadAll(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList Entries() const
    {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    // Every writer of a file written whole, with the test that the file reads back as written.
    struct Writer {
        QString name;
        std::function<bool(const QString&)> write;
        std::function<bool(const QString&)> whole;
    };
    std::vector<Writer> Writers()
    {
        book.SetCellString(1, 1, 0, QStringLiteral("账面数"));
        return {
            {QStringLiteral("t.cll"), [this](const QString& path) { return SaveCellTemplate(book, path); },
             [](const QString& path) {
                 CellBook read;
                 return LoadCellTemplate(read, path) && read.GetCellString(1, 1, 0) == QStringLiteral("账面数");
             }},
            {QStringLiteral("main.ini"),
             [](const QString& path) {
                 return WriteProfileString(path, QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("v"));
             },
             [](const QString& path) {
                 QString v;
                 ReadProfileString(path, QStringLiteral("A"), QStringLiteral("k"), QString(), v, 100);
                 return v == QStringLiteral("v");
             }},
            {QStringLiteral("p.pdf"), [this](const QString& path) { return PrintCellSheetToPdf(book, 0, path) > 0; },
             [](const QString& path) {
                 QFile f(path);
                 return f.open(QIODevice::ReadOnly) && f.readAll().startsWith("%PDF");
             }},
            {QStringLiteral("b.xlsx"), [this](const QString& path) { return ExportCellXlsx(book, path); },
             [](const QString& path) {
                 CellBook read;
                 return ImportCellXlsx(read, path) && read.GetCellString(1, 1, 0) == QStringLiteral("账面数");
             }},
            // A copy of the template written above.
            {QStringLiteral("copy.cll"),
             [this](const QString& path) { return CopyDurably(In(QStringLiteral("t.cll")), path).isEmpty(); },
             [this](const QString& path) { return ReadAll(path) == ReadAll(In(QStringLiteral("t.cll"))); }},
            {QStringLiteral("settings.conf"),
             [](const QString& path) {
                 return ChangeSettingsDurably(
                            path, [](QSettings& s) { s.setValue(QStringLiteral("A/k"), QStringLiteral("v")); })
                     .isEmpty();
             },
             [](const QString& path) {
                 return QSettings(path, QSettings::IniFormat).value(QStringLiteral("A/k")) == QStringLiteral("v");
             }},
        };
    }
    QTemporaryDir dir;
    CellBook book;
};

// A claim's names go with it; what a killed owner left goes with the next claim in the folder. A
// claim still held, names without a claim's lock, names not exactly of a claim's form, and folders
// outside log/Tmp stay.
TEST_F(TempFilesTest, OnlyLeftoversOfClaimsNobodyHoldsAreRemoved)
{
    Write(kTempPrefix + QStringLiteral("gone0001.lock"), "999999\nQuorvel\nhost\n");
    const QStringList gone = {kTempPrefix + QStringLiteral("gone0001.part"),
                              kTempPrefix + QStringLiteral("gone0001.part.Ab12Cd"),  // the zip library's temporary
                              kTempPrefix + QStringLiteral("gone0001.txt")};
    for (const QString& name : gone) Write(name);
    const auto away = TakeOwnedLock(In(kTempPrefix + QStringLiteral("away0001.lock")));  // another run's, live
    ASSERT_NE(away, nullptr);
    const QStringList users = {
        kTempPrefix + QStringLiteral("away0001.lock"),
        kTempPrefix + QStringLiteral("away0001.part"),
        kTempPrefix + QStringLiteral("gone0001.part.bak"),
        kTempPrefix + QStringLiteral("gone0001/mine.txt"),  // a folder, outside log/Tmp
        kTempPrefix + QStringLiteral("nolock01.part"),      // no claim's lock
        kTempPrefix + QStringLiteral("notes.txt"),
        kTempPrefix + QStringLiteral("notes.lock"),
        kTempPrefix + QStringLiteral("x"),
        kTempPrefix + QStringLiteral("mydir/a.txt"),
        QStringLiteral(".a.KX.Xy12Zq"),
        QStringLiteral("a.KX"),
    };
    for (const QString& name : users) Write(name);
    const auto tree = [this] {
        QStringList names;
        for (QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
            names << QDir(dir.path()).relativeFilePath(it.next());
        names.sort();
        return names;
    };
    QStringList left = users;
    left.sort();

    {
        TempClaim live(dir.path());
        ASSERT_TRUE(live.IsValid()) << live.ErrorString().toStdString();
        Write(QFileInfo(live.Path(QStringLiteral(".part"))).fileName());
        const QStringList held = Entries().filter(QFileInfo(live.Path(QString())).fileName());
        ASSERT_EQ(held.size(), 2);  // the lock and the file
        QStringList expected = left + held;
        expected.sort();
        EXPECT_EQ(tree(), expected);

        TempClaim next(dir.path());
        ASSERT_TRUE(next.IsValid());
        expected << QFileInfo(next.Path(QStringLiteral(".lock"))).fileName();
        expected.sort();
        EXPECT_EQ(tree(), expected);
    }
    EXPECT_EQ(tree(), left);
    RemoveTempLeftovers(dir.path());
    EXPECT_EQ(tree(), left);
}

// In log/Tmp a killed run's scratch folder goes with its claim, whatever it holds; a folder there
// without a claim's lock stays.
TEST_F(TempFilesTest, ScratchFoldersOfKilledRunsAreRemoved)
{
    qputenv("QUORVEL_HOME", QFile::encodeName(dir.path()));
    Write(QStringLiteral("log/Tmp/") + kTempPrefix + QStringLiteral("gone0001.lock"));
    Write(QStringLiteral("log/Tmp/") + kTempPrefix + QStringLiteral("gone0001/sub/TBLDETAIL.txt"));
    Write(QStringLiteral("log/Tmp/") + kTempPrefix + QStringLiteral("mydir001/a.txt"));
    RemoveTempLeftovers(ScratchParent());
    EXPECT_EQ(QDir(ScratchParent()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{kTempPrefix + QStringLiteral("mydir001")});
    qunsetenv("QUORVEL_HOME");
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

// Each run has a scratch folder of its own under log/Tmp, made anew when log/Tmp was emptied
// while the run goes on.
TEST_F(TempFilesTest, TheRunsScratchFolderIsItsOwn)
{
    qputenv("QUORVEL_HOME", QFile::encodeName(dir.path()));
    const QString tmp = dir.path() + QStringLiteral("/log/Tmp");
    const QString first = ScratchFolder();
    EXPECT_TRUE(first.startsWith(tmp + QLatin1Char('/') + kTempPrefix)) << first.toStdString();
    EXPECT_TRUE(QFileInfo(first).isDir());
    EXPECT_EQ(ScratchFolder(), first);
    Write(QStringLiteral("log/Tmp/") + QFileInfo(first).fileName() + QStringLiteral("/TAVO.inf"));

    // Another run's, as a start finds it while this run goes on: kept.
    RemoveTempLeftovers(ScratchParent());
    EXPECT_TRUE(QFileInfo(first).isDir());

    ASSERT_TRUE(QDir(tmp).removeRecursively());
    const QString second = ScratchFolder();
    EXPECT_TRUE(second.startsWith(tmp + QLatin1Char('/') + kTempPrefix)) << second.toStdString();
    EXPECT_NE(second, first);
    EXPECT_TRUE(QFileInfo(second).isDir());
    ReleaseScratchFolder();
    EXPECT_FALSE(QFileInfo::exists(second));
    EXPECT_TRUE(QDir(tmp).isEmpty());

    // None to be had: empty, with the cause.
    QDir(dir.path() + QStringLiteral("/log")).removeRecursively();
    QFile inTheWay(dir.path() + QStringLiteral("/log"));
    ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));
    inTheWay.close();
    QString error;
    EXPECT_EQ(ScratchFolder(&error), QString());
    EXPECT_EQ(error, "不能建立临时文件夹“" + tmp + "”：路径上已有同名的文件，不是文件夹");
    qunsetenv("QUORVEL_HOME");
}

}  // namespace

// Templates, settings and PDFs, written through QSaveFile, and workbooks, put in place from a
// temporary file, reach the disk before they take their names and the folder's entry after. Once
// named a file is written: a folder that cannot be flushed then goes to the error log, and the
// writer reports the new file, whole, as written.
TEST_F(TempFilesTest, FilesSavedWholeAreFlushedBeforeAndAfterTheirNames)
{
    const std::vector<Writer> writers = Writers();
    QStringList notes;
    SetErrorLogNoteSink([&](const QString& text) { notes << text; });
    for (const auto& w : writers) {
        SCOPED_TRACE(w.name.toStdString());
        const QString path = In(w.name);
        QStringList steps;
        bool written = false;
        {
            const FileSteps watched;
            written = w.write(path);
            steps = watched.Steps();
        }
        ASSERT_TRUE(written);
        ASSERT_EQ(steps.size(), 3) << steps.join(QLatin1Char(';')).toStdString();
        EXPECT_TRUE(steps[0].startsWith(QStringLiteral("sync ") + dir.path() + QLatin1Char('/')))
            << steps[0].toStdString();
        EXPECT_EQ(steps.mid(1), (QStringList{QStringLiteral("name ") + path, QStringLiteral("sync ") + dir.path()}));
        EXPECT_TRUE(notes.isEmpty());

        ASSERT_TRUE(QFile::remove(path));
        Write(w.name, "old");
        bool writtenUnflushed = false;
        {
            const FolderFlushFails unflushed(EIO);
            writtenUnflushed = w.write(path);
        }
        EXPECT_TRUE(writtenUnflushed);
        EXPECT_TRUE(w.whole(path));
        ASSERT_EQ(notes.size(), 1);
        EXPECT_TRUE(notes[0].startsWith("[PutInPlace]:" + QString::number(EIO) + "-文件“" + path +
                                        "”已写入，但所在文件夹“" + dir.path() + "”的目录项没有写到磁盘："))
            << notes[0].toStdString();
        notes.clear();
    }
    SetErrorLogNoteSink({});
    // No temporary file of a write is left beside the files.
    EXPECT_EQ(Entries().size(), std::size(writers));
}

// A file reached through symbolic links (a roaming profile, a managed desktop) is written where its
// chain of links ends, in that file's folder and as durably, whether the file is there yet or not;
// the links stay links. A chain that loops is refused and left as it was.
TEST_F(TempFilesTest, FilesSavedWholeAreWrittenThroughTheirLinks)
{
    const auto link = [](const QString& to, const QString& at) {
        return ::symlink(QFile::encodeName(to).constData(), QFile::encodeName(at).constData()) == 0;
    };
    ASSERT_TRUE(QDir().mkpath(In(QStringLiteral("hops"))) && QDir().mkpath(In(QStringLiteral("real"))));
    const QString real = In(QStringLiteral("real"));
    const std::vector<Writer> writers = Writers();
    QStringList names;
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name.toStdString());
        names << w.name;
        const QString path = In(w.name), hop = In(QStringLiteral("hops/") + w.name), file = real + '/' + w.name;
        // A relative link to an absolute one to a file not written yet.
        ASSERT_TRUE(link(QStringLiteral("hops/") + w.name, path) && link(file, hop));
        for (const bool existing : {false, true}) {
            if (existing) Write(QStringLiteral("real/") + w.name, "old");
            QStringList steps;
            bool written = false;
            {
                const FileSteps watched;
                written = w.write(path);
                steps = watched.Steps();
            }
            EXPECT_TRUE(written) << existing;
            EXPECT_TRUE(w.whole(file)) << existing;
            EXPECT_EQ(QFileInfo(path).symLinkTarget(), hop);
            EXPECT_EQ(QFileInfo(hop).symLinkTarget(), file);
            ASSERT_EQ(steps.size(), 3) << steps.join(QLatin1Char(';')).toStdString();
            EXPECT_TRUE(steps[0].startsWith(QStringLiteral("sync ") + real + '/')) << steps[0].toStdString();
            EXPECT_EQ(steps.mid(1), (QStringList{QStringLiteral("name ") + file, QStringLiteral("sync ") + real}));
        }

        const QString a = In(QStringLiteral("loop-") + w.name), b = a + QStringLiteral(".b");
        ASSERT_TRUE(link(b, a) && link(a, b));
        EXPECT_FALSE(w.write(a));
        EXPECT_EQ(QFileInfo(a).symLinkTarget(), b);
        EXPECT_EQ(QFileInfo(b).symLinkTarget(), a);
        ASSERT_TRUE(QFile::remove(a) && QFile::remove(b));
    }
    // No temporary file of a write is left in any of the folders.
    names.sort();
    const auto entries = [](const QString& folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::Name);
    };
    EXPECT_EQ(entries(real), names);
    EXPECT_EQ(entries(In(QStringLiteral("hops"))), names);
    EXPECT_EQ(Entries().size(), writers.size() + 2);
}

// A link met on the way is read as the system reads it, relative to the folder the links so far
// led to: with A/b a link to P/q and P/q/name a link to ../c/name, the system reads P/c/name. Each
// writer puts the file there and flushes that folder; A/c, where the link's text would lead from
// A/b, is left alone.
TEST_F(TempFilesTest, FilesSavedWholeLandWhereTheSystemReadsThemBehindALinkedFolder)
{
    for (const char* folder : {"A/c", "P/q", "P/c"}) ASSERT_TRUE(QDir().mkpath(In(QString::fromLatin1(folder))));
    ASSERT_TRUE(QFile::link(In(QStringLiteral("P/q")), In(QStringLiteral("A/b"))));
    Write(QStringLiteral("t.cll"), "the template copied");
    for (const Writer& w : Writers()) {
        SCOPED_TRACE(w.name.toStdString());
        ASSERT_EQ(::symlink(QFile::encodeName(QStringLiteral("../c/") + w.name).constData(),
                            QFile::encodeName(In(QStringLiteral("P/q/") + w.name)).constData()),
                  0);
        QStringList steps;
        bool written = false;
        {
            const FileSteps watched;
            written = w.write(In(QStringLiteral("A/b/") + w.name));
            steps = watched.Steps();
        }
        EXPECT_TRUE(written);
        EXPECT_TRUE(w.whole(In(QStringLiteral("P/c/") + w.name)));
        EXPECT_EQ(steps.mid(1), (QStringList{QStringLiteral("name ") + In(QStringLiteral("P/c/") + w.name),
                                             QStringLiteral("sync ") + In(QStringLiteral("P/c"))}));
    }
    EXPECT_TRUE(QDir(In(QStringLiteral("A/c"))).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

namespace {

// The per-user settings stay the file QSettings("TAVO", "TAVO") reads and writes, in its form, so
// that the settings of earlier versions are read and the files compare equal; each save of them,
// one after the other, is put in place whole and keeps what the one before wrote.
TEST(UserSettingsTest, SavesKeepQSettingsFileAndFormAndArePutInPlace)
{
    const QStringList list = {QStringLiteral("a"), QStringLiteral("b, c")};
    QString file;
    {
        QSettings earlier(QStringLiteral("TAVO"), QStringLiteral("TAVO"));
        file = earlier.fileName();
        earlier.clear();
        earlier.setValue(QStringLiteral("RUDK/Old"), list);
        earlier.setValue(QStringLiteral("RUDK/Number"), 5);
        earlier.setValue(QStringLiteral("Other/Key"), QStringLiteral("中文 = ; [x]"));
        earlier.sync();
    }
    ASSERT_TRUE(file.startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)))
        << file.toStdString();
    EXPECT_EQ(GetUserSetting(QStringLiteral("Old")).toStringList(), list);
    EXPECT_EQ(GetUserSetting(QStringLiteral("Number")).toInt(), 5);

    QStringList steps;
    {
        const FileSteps watched;
        SaveUserSetting(QStringLiteral("UpgradeVersion"), QStringLiteral("2026120101"));
        SaveUserSetting(QStringLiteral("AppPath"), QStringLiteral("/opt/清查 q"));
        steps = watched.Steps();
    }
    const QString folder = QFileInfo(file).absolutePath();
    const QString save[] = {QStringLiteral("sync ") + folder + QLatin1Char('/') + kTempPrefix,
                            QStringLiteral("name ") + file, QStringLiteral("sync ") + folder};
    ASSERT_EQ(steps.size(), 2 * 3) << steps.join(QLatin1Char(';')).toStdString();
    for (qsizetype i = 0; i < steps.size(); ++i)
        EXPECT_TRUE(i % 3 == 0 ? steps[i].startsWith(save[0]) : steps[i] == save[i % 3]) << steps[i].toStdString();

    QTemporaryDir dir;
    const QString same = dir.filePath(QStringLiteral("same.conf"));
    {
        QSettings native(same, QSettings::NativeFormat);
        native.setValue(QStringLiteral("RUDK/Old"), list);
        native.setValue(QStringLiteral("RUDK/Number"), 5);
        native.setValue(QStringLiteral("Other/Key"), QStringLiteral("中文 = ; [x]"));
        native.setValue(QStringLiteral("RUDK/UpgradeVersion"), QStringLiteral("2026120101"));
        native.setValue(QStringLiteral("RUDK/AppPath"), QStringLiteral("/opt/清查 q"));
    }
    QFile ours(file), native(same);
    ASSERT_TRUE(ours.open(QIODevice::ReadOnly) && native.open(QIODevice::ReadOnly));
    EXPECT_EQ(ours.readAll(), native.readAll());
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QFileInfo(file).fileName()});
}

// Per-user settings kept elsewhere through a link (a roaming profile) stay so: the link stays, the
// file it leads to takes each save.
TEST(UserSettingsTest, ALinkedSettingsFileIsWrittenThroughItsLink)
{
    const QString file = QSettings(QStringLiteral("TAVO"), QStringLiteral("TAVO")).fileName();
    QTemporaryDir roaming;
    const QString target = roaming.filePath(QStringLiteral("TAVO.conf"));
    QFile::remove(target);
    ASSERT_TRUE(!QFileInfo::exists(file) || QFile::rename(file, target));
    // The settings go back where the other tests have them, whatever this test finds.
    const auto back = qScopeGuard([&] {
        QFile::remove(file);
        QFile::copy(target, file);
    });
    ASSERT_TRUE(QFile::link(target, file));
    SaveUserSetting(QStringLiteral("AppPath"), QStringLiteral("/opt/漫游"));
    EXPECT_EQ(QFileInfo(file).symLinkTarget(), target);
    EXPECT_EQ(QSettings(target, QSettings::IniFormat).value(QStringLiteral("RUDK/AppPath")).toString(),
              QStringLiteral("/opt/漫游"));
    EXPECT_EQ(GetUserSetting(QStringLiteral("AppPath")).toString(), QStringLiteral("/opt/漫游"));
}

// QSettings takes a file of the size and millisecond it read for the same file: saves of one size
// that follow each other within a millisecond, as on a memory file system, are each read back.
TEST(SettingsFileTest, SavesOfOneSizeFollowingWithinAMillisecondAreEachReadBack)
{
    QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isDir() ? QStringLiteral("/dev/shm/quorvel-test-XXXXXX")
                                                                    : QString());
    const QString file = dir.filePath(QStringLiteral("s.conf"));
    for (int i = 0; i < 50; ++i) {
        const QString value = QString::number(i % 2);
        ASSERT_EQ(ChangeSettingsDurably(file, [&](QSettings& s) { s.setValue(QStringLiteral("k"), value); }),
                  QString());
        ASSERT_EQ(QSettings(file, QSettings::IniFormat).value(QStringLiteral("k")).toString(), value) << i;
    }
}

}  // namespace
