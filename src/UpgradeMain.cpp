#include "platformui/ScreenMessages.h"
#include "upgrade/UpgradeWindow.h"

#include <QApplication>

// The upgrade program runs from the package folder: the folder of its own executable.
int main(int argc, char** argv)
{
    UseChineseSystemLocale();
    QApplication app(argc, argv);
    InstallScreenMessages();
    UpgradeWindow window(QCoreApplication::applicationDirPath());
    window.show();
    return app.exec();
}
