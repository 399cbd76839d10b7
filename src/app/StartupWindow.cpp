#include "app/StartupWindow.h"

#include "appcore/ErrorTrap.h"
#include "appcore/Globals.h"
#include "appcore/Messages.h"
#include "appcore/Settings.h"
#include "appui/FormHelpers.h"
#include "appui/HelpFiles.h"
#include "db/DBTable.h"
#include "db/DatabaseUpgrade.h"
#include "db/RefCaches.h"
#include "db/ServerRights.h"
#include "db/TableSetup.h"
#include "platform/CommandLine.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"
#include "platform/SingleInstance.h"
#include "platform/TempFiles.h"
#include "units/UnitGlobals.h"
#include "upgradecore/UpgradeJournal.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

StartupWindow::StartupWindow(QWidget* parent) : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("INT_初始化"));
    setWindowTitle(kProductTitle);
    resize(480, 300);
    // A damaged picture or help file must not keep the start-up from running.
    const QString pic = ProgramPath(QStringLiteral("pic/QVInitBosom.jpg"));
    if (QFileInfo(pic).isFile()) picture_.load(pic);
    const QString help = HelpPath(kUserManual);
    if (QFileInfo(help).isFile()) gHelpFile = help;
    firstActivation_ = true;
}

void StartupWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    SetFormIcon(this);
    if (firstActivation_) QTimer::singleShot(0, this, &StartupWindow::RunFirstActivation);
}

void StartupWindow::paintEvent(QPaintEvent*)
{
    PaintWindowPicture(*this, picture_, rect().adjusted(0, 0, 0, -60), 22, rect().adjusted(0, 60, 0, 0), 13,
                       QStringLiteral("资产核实申报系统  正在启动……"));
}

void StartupWindow::RunFirstActivation()
{
    if (!firstActivation_) return;
    firstActivation_ = false;
    const bool ok = InitSystem();
    close();
    if (!ok) {
        // Closing the start-up window does not end the run by itself, and nothing else is open.
        // Posted, because the first activation may come before the event loop runs. A start-up
        // that failed ends with a code that says so.
        QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(kStartupFailed); });
        return;
    }
    if (handOver_) handOver_();
}

bool StartupWindow::InitSystem()
{
    // A run-time error ends the start-up; it is logged and said, never passed over in silence.
    try {
        return InitSystemSteps();
    } catch (const RuntimeError& e) {
        ReportStartupError(e);
    } catch (const std::exception& e) {
        ReportStartupError(RuntimeError(kErrInvalidCall, QString::fromLocal8Bit(e.what())));
    }
    return false;
}

void StartupWindow::ReportStartupError(const RuntimeError& error)
{
    // The colours are read before the settings, so the log switch may not be known yet.
    gErrLogFlag = ErrLogSwitch();
    RecordError(QStringLiteral("[InitSystem]:") + QString::number(error.Number()) + QLatin1Char('-') + error.Description());
    ShowMessageBox(error.UserText().isEmpty() ? QStringLiteral("系统启动失败：") + error.Description() : error.UserText(),
                   kMsgCritical, QStringLiteral("提示"));
}

bool StartupWindow::InitSystemSteps()
{
    QString lockProblem;
    if (!AcquireSingleInstance(ProgramFolder(), &lockProblem)) {
        if (lockProblem.isEmpty())
            ShowMessageBox(kProductTitle + QStringLiteral("系统已经运行"), kMsgOk, kProductTitle);
        else ShowMessageBox(lockProblem + QStringLiteral("。系统不能启动。"), kMsgOk, kProductTitle);
        close();
        return false;
    }
    // What killed runs left in their scratch folders. The package folder is never looked at here:
    // it may lie on a share that does not answer, and the next write there clears it.
    RemoveTempLeftovers(ScratchParent());
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || screen->geometry().height() < 600) {
        ShowMessageBox(kProductTitle + QStringLiteral("系统不能在640x480模式下运行"), kMsgOk, kProductTitle);
        close();
        return false;
    }
    // An upgrade cut short is settled before anything it may have replaced is read.
    QString refusal;
    if (!SettleUpgradeAtStart(ProgramFolder(), refusal)) {
        ShowMessageBox(refusal, kMsgCritical, QStringLiteral("提示"));
        return false;
    }
    ReadWindowColours();
    InitParam();
    if (!gDBTable.OpenDB()) {
        const QString check = DatabaseKindConfigured() ? QStringLiteral("登录失败，请检查系统配置，确认数据库存在或网络畅通！")
                                                       : QStringLiteral("首次登录请先系统配置!");
        const QString problem = gDBTable.OpenProblem();
        // The line's TLS refused it: its cause comes first, the settings to check after it.
        QString text = problem.isEmpty()                  ? check
                       : gDBTable.OpenRefusedByTheLine() ? problem + QStringLiteral("\r\n\r\n") + check
                                                         : check + QStringLiteral("\r\n\r\n") + problem;
        // A database that is there and is one: the settings are right, only the cause is said.
        const DbCause cause = gDBTable.OpenCause();
        if (cause != DbCause::None && cause != DbCause::Missing && cause != DbCause::NotDatabase) text = problem;
        ShowMessageBox(text, kMsgCritical, QStringLiteral("提示"));
        return false;
    }
    if (!ChkTable(QStringLiteral("tblunit"))) {
        if (!createTable()) return false;
        if (!ChkTable(QStringLiteral("tblunit"))) {
            // Going on without the unit table would fail later and less clearly.
            QString text = QStringLiteral("创建数据表失败，系统不能启动。");
            if (!RefusedStatements().isEmpty()) {
                const RefusedStatement& first = RefusedStatements().first();
                if (!first.problem.isEmpty())
                    text += QStringLiteral("\r\n\r\n") + first.problem;
                else
                    text += QStringLiteral("\r\n\r\n数据库拒绝了语句：\r\n") + first.statement +
                            QStringLiteral("\r\n\r\n原因：") + first.reason;
            }
            ShowMessageBox(text, kMsgCritical, QStringLiteral("提示"));
            return false;
        }
    }
    // A newer program's changes to its own database come before anything reads it.
    if (const DatabaseUpgrade upgrade = UpgradeOwnDatabase(ProgramVersion()); !upgrade.problem.isEmpty()) {
        ShowMessageBox(QStringLiteral("数据库升级失败：") + upgrade.problem + QStringLiteral("\r\n\r\n系统不能启动。"), kMsgCritical,
                       QStringLiteral("提示"));
        return false;
    } else if (upgrade.ran) {
        ShowMessageBox(QStringLiteral("数据库已升级到%1版。").arg(ProgramVersion()), kMsgInformation, QStringLiteral("提示"));
    }
    // A clerk's role that the server keeps to no unit would find every list empty.
    if (const QString unassigned = UnassignedRoleProblem(); !unassigned.isEmpty()) {
        ShowMessageBox(unassigned + QStringLiteral("系统不能启动。"), kMsgCritical, QStringLiteral("提示"));
        return false;
    }
    if (!InitGlobalSysConfig()) return false;
    if (!InitReportSet()) return false;
    // The remembered unit is current in all its copies until the current-unit dialog confirms one;
    // the dialog tells the user when it is unknown.
    QString why;
    if (!gCurrUnitID.isEmpty() && !SetCurrentUnit(gCurrUnitID, QString(), &why)) TellFailure(why);
    return true;
}
