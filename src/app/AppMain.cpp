#include "app/AppMain.h"

#include "app/core/Globals.h"
#include "app/core/Messages.h"
#include "app/core/Settings.h"
#include "db/DBTable.h"

#include <QApplication>
#include <QMainWindow>

int RunQuorvel(int argc, char** argv)
{
    QApplication app(argc, argv);
    InitParam();
    if (!gDBTable.OpenDB()) {
        ShowMsg(QStringLiteral("数据库连接失败！"), 3);
        return 1;
    }
    QMainWindow main;
    main.setWindowTitle(QStringLiteral("Quorvel"));
    main.resize(800, 600);
    main.show();
    const int rc = app.exec();
    gDBTable.CloseDB();
    return rc;
}
