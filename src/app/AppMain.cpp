#include "app/AppMain.h"

#include "app/StartupWindow.h"
#include "app/core/Globals.h"
#include "app/core/SharedRoutines.h"
#include "db/DBTable.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int RunQuorvel(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(kProductTitle);
    QMainWindow main;  // stands until the current-unit dialog and the main window take over
    StartupWindow startup;
    startup.SetHandOver([&main] {
        SetMainTitle(&main);
        SetFormIcon(&main);
        main.setCentralWidget(new QLabel(QStringLiteral("数据库已就绪：") + gDBName, &main));
        main.resize(800, 600);
        main.show();
    });
    startup.show();
    const int rc = app.exec();
    gDBTable.CloseDB();
    return rc;
}
