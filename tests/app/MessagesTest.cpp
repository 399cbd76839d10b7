/*
 * Checks what the user is shown and what the dated error log receives when something fails. Boxes
 * are recorded in `messages` and log times come from `clock`, so both can be compared exactly. An
 * error thrown inside a logging trap becomes prefix, number, dash and text, which goes to gErrMsg
 * and the log, and from there to a box or to the caller's string, depending on the trap. The
 * recorded boxes add up, so a test that expects a fresh count clears them first.
 */
#include "FileSystemCalls.h"
#include "ProgramFolderFixture.h"
#include "WithoutFileOverride.h"
#include "appcore/ErrorTrap.h"
#include "appcore/Globals.h"
#include "appcore/Messages.h"
#include "platform/AnsiText.h"
#include "platform/Clock.h"
#include "platform/ErrorLogNote.h"
#include "platform/ProfileFile.h"
#include "platform/TempFiles.h"

#include <QDir>
#include <QFile>
#include <cerrno>

namespace {

class MessagesTest : public ProgramFolderTest {};

TEST_F(MessagesTest, ShowMsgKinds)
{
    // Only the error kind changes the title. The bare 5 expects the same style and title as
    // kMsgKindInfo.
    const struct {
        int kind;
        int style;
        const char* title;
    } cases[] = {{kMsgKindYesNo, kMsgQuestion | kMsgYesNo, "操作提示"},
                 {kMsgKindYesNoCancel, kMsgQuestion | kMsgYesNoCancel, "操作提示"},
                 {kMsgKindError, kMsgCritical, "错误提示"},
                 {kMsgKindInfo, kMsgInformation, "操作提示"},
                 {5, kMsgInformation, "操作提示"}};
    for (const auto& c : cases) {
        // The answer must be set before the call, because ShowMsg returns it at once. It comes
        // back unchanged even for kinds whose style has no No button.
        messages.Answer(kAnswerNo);
        EXPECT_EQ(ShowMsg(QStringLiteral("文本"), c.kind, 0), kAnswerNo);
        EXPECT_EQ(messages.Last().style, c.style) << c.kind;
        EXPECT_EQ(messages.Last().title, QString::fromUtf8(c.title)) << c.kind;
        EXPECT_EQ(messages.Last().text, "文本");
    }
}

TEST_F(MessagesTest, LogEntriesAppendToTheirDaysFileInGbk)
{
    LogErr(QStringLiteral("[ExecQuery]:1-第一条"));
    clock->Set(QDateTime(kTestDay, QTime(23, 59, 59)));
    LogErr(QStringLiteral("second"));
    EXPECT_EQ(ErrLogFile(), PathIn(QStringLiteral("Log/Err/err_2026_05_20.log")));
    // Each entry starts with its own line break, so an empty line separates the two. The file is
    // compared as bytes, hence ToAnsi on the expected text.
    EXPECT_EQ(ReadFile(QStringLiteral("Log/Err/err_2026_05_20.log")),
              ToAnsi(QStringLiteral(
                  "\r\n2026-05-20 09:30:15\r\n[ExecQuery]:1-第一条\r\n\r\n2026-05-20 23:59:59\r\nsecond\r\n")));

    // An entry just after midnight begins the new day's file.
    clock->Set(QDateTime(kTestDay.addDays(1), QTime(0, 0, 0)));
    LogErr(QStringLiteral("third"));
    // This entry is pure ASCII, so its GBK bytes equal the literal and need no conversion.
    EXPECT_EQ(ReadFile(QStringLiteral("Log/Err/err_2026_05_21.log")), "\r\n2026-05-21 00:00:00\r\nthird\r\n");
    EXPECT_TRUE(messages.boxes.empty());
}

// A file written whole whose folder cannot be flushed after its rename is written: the clerk hears
// nothing, the error log has it.
TEST_F(MessagesTest, AFolderNotFlushedAfterAWriteGoesToTheErrorLogOnly)
{
    // The sink must be in place before the write, or the note about the failed flush has no way to
    // the log. It is emptied again below so that it does not outlive the test.
    InstallErrorLogNotes();
    bool written = false;
    {
        const FolderFlushFails unflushed(EIO);
        written =
            WriteProfileString(gIniFile, QStringLiteral("db"), QStringLiteral("DBName"), QStringLiteral("Quorvel"));
    }
    SetErrorLogNoteSink({});
    // The failed flush comes after the rename, when the new content is already in place, so the
    // call still counts as a success.
    EXPECT_TRUE(written);
    EXPECT_TRUE(messages.boxes.empty());
    const QString log = FromAnsi(ReadFile(QStringLiteral("Log/Err/err_2026_05_20.log")));
    EXPECT_TRUE(log.contains("[PutInPlace]:" + QString::number(EIO) + "-文件“" + gIniFile + "”已写入"))
        << log.toStdString();
}

TEST_F(MessagesTest, LogSwitchedOffWritesNothing)
{
    gErrLogFlag = false;
    LogErr(QStringLiteral("x"));
    // Not even the folder is made: the flag is honoured before anything touches the disk.
    EXPECT_FALSE(QFileInfo::exists(PathIn(QStringLiteral("Log"))));
    // A trap that shows still shows its box.
    LoggedTrapVoid(QStringLiteral("[P]:"), [] { throw StandardError(kErrSubscript); }, TrapWhen::UnlessDebug,
                   TrapReport::LogAndShow);
    ASSERT_EQ(messages.boxes.size(), 1u);
    // The throw gives only kErrSubscript; the number 9 and its wording are filled in from that
    // code, behind the trap's prefix.
    EXPECT_EQ(messages.Last().text, "[P]:9-下标越界");
    EXPECT_FALSE(QFileInfo::exists(PathIn(QStringLiteral("Log"))));
}

TEST_F(MessagesTest, ExistingLogFolderOfOtherCaseIsUsed)
{
    QDir().mkpath(PathIn(QStringLiteral("log/err")));
    LogErr(QStringLiteral("x"));
    // Where file names are case-sensitive, a second folder "Log" could appear beside "log/err".
    // Its absence shows that the existing one was matched regardless of case.
    EXPECT_FALSE(QFileInfo::exists(PathIn(QStringLiteral("Log"))));
    EXPECT_TRUE(ErrorLogText().endsWith(QStringLiteral("x\r\n")));
}

TEST_F(MessagesTest, LogFolderThatCannotBeCreatedIsReportedOnceNamingFolderAndCause)
{
    const QString log = PathIn(QStringLiteral("Log"));
    WriteFile(QStringLiteral("Log"), "a file in the way");
    LogErr(QStringLiteral("lost"));
    ASSERT_EQ(messages.boxes.size(), 1u);
    // This failure cannot be logged, so the box carries an extra sentence saying so. gErrMsg keeps
    // the technical form with number 75.
    EXPECT_EQ(messages.Last().text, "无法创建文件夹“" + log + "”：路径上已有同名的文件，不是文件夹。错误日志无法写入。");
    EXPECT_EQ(messages.Last().title, "错误提示");
    EXPECT_TRUE(gErrMsg.startsWith("[CreateFolder]:75-路径/文件访问错误：" + log)) << gErrMsg.toStdString();

    // A read-only program folder.
    QFile::remove(log);
    messages.Clear();
    QFile::setPermissions(Home(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    {
        WithoutFileOverride asUser;
        LogErr(QStringLiteral("lost"));
    }
    // Write permission comes back before the assertions, so a fatal one cannot leave the folder
    // read-only.
    QFile::setPermissions(Home(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.Last().text, "无法创建文件夹“" + log + "”：上级文件夹只读，没有写入权限。错误日志无法写入。");
}

TEST_F(MessagesTest, FolderThatCannotBeCreatedIsLoggedAndSaidInWords)
{
    WriteFile(QStringLiteral("Export"), "a file in the way");
    const QString folder = PathIn(QStringLiteral("Export/2007"));
    CreateFolder(folder);
    ASSERT_EQ(messages.boxes.size(), 1u);
    // The box names the level that blocks the path, Export, not the requested Export/2007. The log
    // folder is usable here, so the sentence about the log is missing and the entry is written.
    EXPECT_EQ(messages.Last().text, "无法创建文件夹“" + PathIn(QStringLiteral("Export")) + "”：路径上已有同名的文件，不是文件夹。");
    EXPECT_TRUE(ErrorLogText().contains("[CreateFolder]:75-路径/文件访问错误：" + PathIn(QStringLiteral("Export"))));
}

TEST_F(MessagesTest, CreateFolderMakesEveryMissingLevel)
{
    CreateFolder(PathIn(QStringLiteral("a/b/c")));
    EXPECT_TRUE(QFileInfo(PathIn(QStringLiteral("a/b/c"))).isDir());
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(MessagesTest, LoggedTrapForms)
{
    // The return type is spelled out because a lambda that only throws would be deduced as void,
    // which does not fit the fallback value false.
    auto fail = []() -> bool { throw RuntimeError(3265, QStringLiteral("Item not found")); };
    // At a window's edge the trap shows its box.
    EXPECT_FALSE(LoggedTrap(QStringLiteral("[Usual]:"), false, fail, TrapWhen::UnlessDebug, TrapReport::LogAndShow));
    EXPECT_EQ(gErrMsg, "[Usual]:3265-Item not found");
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.Last().text, "[Usual]:3265-Item not found");
    EXPECT_EQ(messages.Last().style, kMsgCritical);
    EXPECT_EQ(messages.Last().title, "错误提示");
    EXPECT_TRUE(ErrorLogText().contains("[Usual]:3265-Item not found"));

    // Unless it says so, it only logs.
    messages.Clear();
    EXPECT_FALSE(LoggedTrap(QStringLiteral("[Quiet]:"), false, fail, TrapWhen::Always));
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_TRUE(ErrorLogText().contains("[Quiet]:3265"));

    // Model code hands the box's words to the window, which shows the same box; an error that an
    // earlier box of the action told, or text for the user, come back as the box would show them.
    QString why = QStringLiteral("stale");
    // The string starts as "stale" to show that ModelTrap replaces what the caller had in it.
    EXPECT_FALSE(ModelTrap(QStringLiteral("[Model]:"), false, &why, fail));
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(why, "[Model]:3265-Item not found");
    EXPECT_TRUE(ErrorLogText().contains("[Model]:3265-Item not found"));
    TellFailure(why);
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.Last().text, "[Model]:3265-Item not found");
    EXPECT_EQ(messages.Last().style, kMsgCritical);
    EXPECT_EQ(messages.Last().title, "错误提示");
    // The third argument is the text for the user. When present it comes back alone, without
    // prefix, number or the technical "cut".
    const RuntimeError words(kErrUnspecified, QStringLiteral("cut"), QStringLiteral("与服务器的连接已断开。"));
    EXPECT_FALSE(ModelTrap(QStringLiteral("[Model]:"), false, &why, [&]() -> bool { throw words; }));
    EXPECT_EQ(why, "与服务器的连接已断开。");
    EXPECT_FALSE(ModelTrap(QStringLiteral("[Model]:"), false, &why, [&]() -> bool { throw words.AlreadyTold(); }));
    EXPECT_EQ(why, "");
    // An empty string means there is nothing left to tell, so no box is added and the count stays
    // at the one from the earlier TellFailure.
    TellFailure(why);
    EXPECT_EQ(messages.boxes.size(), 1u);
    EXPECT_TRUE(ModelTrap(QStringLiteral("[Model]:"), false, &why, [] { return true; }));
    EXPECT_EQ(why, "");

    // With the debug flag on only the procedures that always trap catch the error.
    gDebugFlag = true;
    // Leaving out the TrapWhen argument lets the error through in debug mode; the next call
    // differs in passing TrapWhen::Always.
    EXPECT_THROW(LoggedTrap(QStringLiteral("[Usual]:"), false, fail), RuntimeError);
    EXPECT_FALSE(LoggedTrap(QStringLiteral("[Always]:"), false, fail, TrapWhen::Always));
    EXPECT_EQ(gErrMsg, "[Always]:3265-Item not found");
    // When nothing is thrown the callable's own result is returned, not the fallback.
    EXPECT_EQ(LoggedTrap(QStringLiteral("[Ok]:"), QString(), [] { return QStringLiteral("v"); }), "v");
}

TEST_F(MessagesTest, NoticeTrapShowsWithoutLogging)
{
    gErrMsg = QStringLiteral("before");
    // The notice is built from the name, "错误：" and the description; the number 5 is dropped.
    // gErrMsg holds "before" to show that this trap leaves it alone.
    NoticeTrapVoid(QStringLiteral("createTable"), [] { throw RuntimeError(5, QStringLiteral("无效的过程调用")); });
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.Last().text, "createTable错误：无效的过程调用");
    EXPECT_EQ(messages.Last().style, kMsgExclamation);
    EXPECT_EQ(messages.Last().title, "提示");
    EXPECT_EQ(gErrMsg, "before");
    EXPECT_FALSE(QFileInfo::exists(PathIn(QStringLiteral("Log"))));
}

}  // namespace
