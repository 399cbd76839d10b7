#include "appcore/ErrorTrap.h"

#include "appcore/Messages.h"
#include "platform/MessageBox.h"

void ReportLoggedError(const QString& tag, const RuntimeError& error, TrapReport report)
{
    const QString text = tag + QString::number(error.Number()) + QLatin1Char('-') + error.Description();
    if (report != TrapReport::ShowOnly) RecordError(text);
    else gErrMsg = text;
    if (report != TrapReport::LogOnly && !error.WasTold())
        ShowMessageBox(error.UserText().isEmpty() ? text : error.UserText(), gMsgStyleError, gErrTitle);
}

void ReportNoticeError(const QString& name, const RuntimeError& error)
{
    if (error.WasTold()) return;
    ShowMessageBox(error.UserText().isEmpty() ? name + QStringLiteral("错误：") + error.Description() : error.UserText(),
                   kMsgExclamation, QStringLiteral("提示"));
}
