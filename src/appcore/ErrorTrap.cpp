/*
 * Turns an error caught by the header's traps into a log entry, a message box or both.
 */
#include "appcore/ErrorTrap.h"

#include "appcore/Messages.h"
#include "platform/MessageBox.h"

namespace {
// Tag "[InitSystem]:", number 5 and description "x" give "[InitSystem]:5-x".
QString TaggedText(const QString& tag, const RuntimeError& error)
{
    return tag + QString::number(error.Number()) + QLatin1Char('-') + error.Description();
}
}  // namespace

void ReportLoggedError(const QString& tag, const RuntimeError& error, TrapReport report)
{
    const QString text = TaggedText(tag, error);
    // ShowOnly makes no log entry but still leaves the text in gErrMsg.
    if (report != TrapReport::ShowOnly) RecordError(text);
    else gErrMsg = text;
    // An error already told yields empty words, which TellFailure drops, so it is logged without a
    // second box.
    if (report != TrapReport::LogOnly) TellFailure(TrapWords(tag, error));
}

QString TrapWords(const QString& tag, const RuntimeError& error)
{
    if (error.WasTold()) return QString();
    return error.UserText().isEmpty() ? TaggedText(tag, error) : error.UserText();
}

void TellFailure(const QString& words)
{
    if (!words.isEmpty()) ShowMessageBox(words, gMsgStyleError, gErrTitle);
}

void ReportNoticeError(const QString& name, const RuntimeError& error)
{
    if (error.WasTold()) return;
    ShowMessageBox(error.UserText().isEmpty() ? name + QStringLiteral("错误：") + error.Description() : error.UserText(),
                   kMsgExclamation, QStringLiteral("提示"));
}
