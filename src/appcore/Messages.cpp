/*
 * Shows the program's message boxes and appends errors to a log file per day under the program
 * folder. RecordError and the platform's notes go through LogErr, which has CreateFolder make the
 * log folder first. CreateFolder has a trap that may itself log, so gWritingLog tells it to show
 * its failure only and breaks the circle. Box styles and titles come from variables that InitParam
 * sets, so it has to run before the first box.
 */
#include "appcore/Messages.h"

#include "appcore/ErrorTrap.h"
#include "appcore/Globals.h"
#include "platform/AnsiText.h"
#include "platform/Clock.h"
#include "platform/ErrorLogNote.h"
#include "platform/FileProblem.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace {
// Set while LogErr runs, so that a log folder that cannot be created is reported once and
// CreateFolder's trap does not call LogErr again.
bool gWritingLog = false;
}  // namespace

// The styles are added, not combined bit by bit, so extraStyle may hold only bits that the kind's
// own style lacks; a bit given twice would carry into the next one.
int ShowMsg(const QString& prompt, int kind, int extraStyle)
{
    switch (kind) {
    case kMsgKindYesNo: return ShowMessageBox(prompt, gMsgStyleYesNo + extraStyle, gMsgTitle);
    case kMsgKindYesNoCancel: return ShowMessageBox(prompt, gMsgStyleYesNoCancel + extraStyle, gMsgTitle);
    case kMsgKindError: return ShowMessageBox(prompt, gMsgStyleError + extraStyle, gErrTitle);
    default: return ShowMessageBox(prompt, gMsgStyleInfo + extraStyle, gMsgTitle);
    }
}

void TellUnsavedSetting(const QString& what, const QString& why)
{
    if (!why.isEmpty()) ShowMsg(what + QStringLiteral("没有记入个人设置：") + why + QStringLiteral("。"), kMsgKindError);
}

QString ErrLogFile() { return ErrLogFile(CurrentDateTime().date()); }

QString ErrLogFile(const QDate& day)
{
    // Month and day are padded to two digits, so 5 March 2007 gives err_2007_03_05.log and the
    // names sort by date.
    return ProgramPath(QStringLiteral("Log/Err/err_") + day.toString(QStringLiteral("yyyy_MM_dd")) +
                       QStringLiteral(".log"));
}

void LogErr(const QString& text)
{
    // Kept as one body so that it can run bare in debug mode, where an error leaves LogErr for the
    // caller, and inside the catch below otherwise.
    auto body = [&] {
        if (!gErrLogFlag) return;
        const QString folder = ProgramPath(QStringLiteral("Log/Err"));
        gWritingLog = true;
        CreateFolder(folder);
        gWritingLog = false;
        if (!QFileInfo(folder).isDir()) return;  // already reported by CreateFolder
        // One reading of the clock, so that an entry just after midnight stamps the day of its file.
        const QDateTime now = CurrentDateTime();
        QFile f(ErrLogFile(now.date()));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
            throw StandardError(
                kErrPathAccess, QString(),
                QStringLiteral("无法写入错误日志“%1”：%2。").arg(f.fileName(), WhyNotWritable(f.fileName())));
        const QString stamp = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const QByteArray entry = ToAnsi(QStringLiteral("\r\n") + stamp + QStringLiteral("\r\n") + text + QStringLiteral("\r\n"));
        // The size counted is that of the converted bytes, not of the characters in text, so it
        // can be compared with what write returns.
        if (f.write(entry) != entry.size()) throw StandardError(kErrDiskFull);
    };
    if (gDebugFlag) {
        body();
        return;
    }
    try {
        body();
    } catch (const RuntimeError& e) {
        // The error may have come out of CreateFolder with the flag still set; left so, later
        // folder failures would no longer be logged.
        gWritingLog = false;
        // Shown directly and not through RecordError, which would lead back into LogErr. An error
        // without a user text appears as "[LogErr]:", its number, a hyphen and its description.
        ShowMessageBox(e.UserText().isEmpty() ? QStringLiteral("[LogErr]:") + QString::number(e.Number()) + QLatin1Char('-') +
                                                    e.Description()
                                              : e.UserText(),
                       gMsgStyleError, gErrTitle);
    }
}

void InstallErrorLogNotes()
{
    SetErrorLogNoteSink([](const QString& text) { LogErr(text); });
}

void RecordError(const QString& text)
{
    // Set before the call as well, so that the text stands even when LogErr throws in debug mode.
    gErrMsg = text;
    LogErr(text);
    gErrMsg = text;
}

// Works upwards by calling itself: for a/b/c with only a present, the call for c first calls for
// b, which is made directly, and then makes c. A folder that exists already is left alone.
void CreateFolder(const QString& path)
{
    const TrapReport report = gWritingLog ? TrapReport::ShowOnly : TrapReport::LogAndShow;
    LoggedTrapVoid(
        QStringLiteral("[CreateFolder]:"),
        [&] {
            const QString p = ResolvePath(path);
            const QFileInfo fi(p);
            if (fi.isDir()) return;
            const QString parent = fi.absolutePath();
            if (!QFileInfo(parent).isDir()) {
                CreateFolder(parent);
                if (!QFileInfo(parent).isDir()) return;  // the parent's failure has been reported
            }
            if (::mkdir(QFile::encodeName(p).constData(), 0777) != 0) {
                // Saved at once, because the calls that build the message may change errno.
                const int err = errno;
                // The log may be what cannot be written: then this box is the only report.
                throw StandardError(
                    kErrPathAccess, p + QStringLiteral("（") + SystemErrorText(err) + QStringLiteral("）"),
                    QStringLiteral("无法创建文件夹“%1”：%2。").arg(p, FileCause(err, FileUse::CreateFolder)) +
                        (gWritingLog ? QStringLiteral("错误日志无法写入。") : QString()));
            }
        },
        TrapWhen::Always, report);
}

void LogSql(const QString&) {}
