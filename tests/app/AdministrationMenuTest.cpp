#include "../units/UnitsFixture.h"
#include "ServerRightsSupport.h"
#include "app/MainWindow.h"
#include "db/RefCaches.h"

#include <QAction>
#include <QMenu>

namespace {

// 管理(&A) of the main window shows what the connected role may do on a shared server.
class AdministrationMenuTest : public OnSharedServer<UnitsTest> {
protected:
    // The items of the menu shown to the role, the menu's own visibility first.
    static QStringList ShownTo(const QString& role)
    {
        ConnectProgramAs(role);
        MakeCurrent(role == kClerkSouth ? kSouth : kNorth);
        EXPECT_TRUE(InitGlobalSysConfig());
        MainWindow main;
        const QMenu* manage = main.findChild<QMenu*>(QStringLiteral("mnumanage"));
        QStringList shown{manage->menuAction()->isVisible() ? QStringLiteral("menu") : QStringLiteral("no menu")};
        for (const QAction* a : manage->actions())
            if (a->isVisible() && !a->isSeparator()) shown << a->text();
        return shown;
    }
};

TEST_F(AdministrationMenuTest, TheOwnerKeepsTheClerksAndEveryClerkHisPassword)
{
    EXPECT_EQ(ShownTo(kPgOwner), (QStringList{"menu", "用户管理", "修改密码", "权限管理", "在线用户", "修改记录"}));
    EXPECT_EQ(ShownTo(kClerkSouth), (QStringList{"menu", "修改密码"}));
    EXPECT_TRUE(messages.boxes.empty()) << messages.Texts().join('\n').toStdString();
}

class AdministrationMenuOnALocalFile : public UnitsTest {};

TEST_F(AdministrationMenuOnALocalFile, IsHidden)
{
    MakeCurrent(QStringLiteral("1101"));
    ASSERT_TRUE(InitGlobalSysConfig());
    MainWindow main;
    EXPECT_FALSE(main.findChild<QMenu*>(QStringLiteral("mnumanage"))->menuAction()->isVisible());
}

}  // namespace
