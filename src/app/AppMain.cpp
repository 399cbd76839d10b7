#include "app/AppMain.h"

#include "app/CurrentUnitDialog.h"
#include "app/MainWindow.h"
#include "app/StartupWindow.h"
#include "appcore/Globals.h"
#include "appcore/Messages.h"
#include "appui/FormHelpers.h"
#include "appui/HelpWindow.h"
#include "audit/AuditPasses.h"
#include "db/DBTable.h"
#include "platform/CommandLine.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"
#include "platform/SingleInstance.h"
#include "platform/TempFiles.h"
#include "platformui/Modal.h"
#include "platformui/ScreenMessages.h"
#include "windows/WindowsRegistry.h"

#include <QApplication>
#include <QTimer>
#include <memory>

int RunQuorvel(int argc, char** argv)
{
    UseChineseSystemLocale();
    {
        QCoreApplication commandLine(argc, argv);
        ParseCommandLine(commandLine, QStringLiteral("资产核实申报系统：录入、审核、上报和汇总资产核实申报表。"), {}, true);
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(kProductTitle);
    InstallScreenMessages();
    // Installed, each user runs in a program folder of his own, made at his first start.
    if (const QString problem = PrepareUserProgramFolder(); !problem.isEmpty()) {
        ShowMessageBox(problem + QStringLiteral("。系统不能启动。"), kMsgCritical, kProductTitle);
        return kStartupFailed;
    }
    InstallErrorLogNotes();
    InstallScreenWaitPointer();
    InstallContextHelp();
    RegisterSheetWindows();
    RegisterAuditPasses();
    std::unique_ptr<MainWindow> main;
    StartupWindow startup;
    startup.SetHandOver([&main, &app] {
        CurrentUnitDialog dialog;
        dialog.SetOnConfirmed([&main] {
            main = std::make_unique<MainWindow>();
            main->showMaximized();
        });
        // Cancelling the dialog ends the program: no other window is open.
        if (ShowModal(dialog) != QDialog::Accepted) QTimer::singleShot(0, &app, &QCoreApplication::quit);
    });
    startup.show();
    const int rc = app.exec();
    gDBTable.CloseDB();
    // The run's scratch folder goes before the lock does, so that a copy started next finds it gone.
    ReleaseScratchFolder();
    ReleaseSingleInstance();
    return rc;
}
