#include "appcore/ErrorTrap.h"

#include "appcore/Messages.h"
#include "platform/MessageBox.h"

void ReportLoggedError(const QString& tag, long number, const QString& description, TrapReport report)
{
    gErrMsg = tag + QString::number(number) + QLatin1Char('-') + description;
    if (report != TrapReport::ShowOnly) LogErr(gErrMsg);
    if (report != TrapReport::LogOnly) ShowMessageBox(gErrMsg, gMsgStyleError, gErrTitle);
}

void ReportNoticeError(const QString& name, const QString& description)
{
    ShowMessageBox(name + QStringLiteral("错误：") + description, 48, QStringLiteral("提示"));
}
