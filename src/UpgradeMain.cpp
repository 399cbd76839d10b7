#include "platform/CommandLine.h"
#include "platformui/ScreenMessages.h"
#include "upgrade/UpgradeWindow.h"

#include <QApplication>
#include <QDir>

// The upgrade program runs from the package folder: the folder named on its command line, else the
// folder of its own executable (as an upgrade package brings it).
int main(int argc, char** argv)
{
    UseChineseSystemLocale();
    QString package;
    {
        QCoreApplication commandLine(argc, argv);
        const QStringList folders = ParseCommandLine(
            commandLine, QStringLiteral("资产核实申报系统的升级程序：把升级包装入安装文件夹（用户设置AppPath）。"),
            {{QStringLiteral("folder"), QStringLiteral("升级包的文件夹（缺省为本程序所在的文件夹）"),
              QStringLiteral("[folder]")}},
            true);
        package = folders.isEmpty() ? QCoreApplication::applicationDirPath() : QDir(folders.first()).absolutePath();
    }
    QApplication app(argc, argv);
    InstallScreenMessages();
    UpgradeWindow window(package);
    window.show();
    return app.exec();
}
