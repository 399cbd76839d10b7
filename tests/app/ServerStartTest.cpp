#include "../units/UnitsFixture.h"
#include "PgTestServer.h"
#include "ProgramGlobals.h"
#include "ServerRightsSupport.h"
#include "app/StartupWindow.h"
#include "appcore/Globals.h"
#include "db/DBTable.h"
#include "platform/PgConnection.h"
#include "platform/SingleInstance.h"

#include <QFile>

namespace {

// The start of the program on a server whose owner keeps each clerk's role to its units, straight
// to the server or through a pooler in transaction mode.
class ServerStartTest : public OnSharedServerRoads<UnitsTest> {
protected:
    void SetUp() override
    {
        OnSharedServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        socket_ = ProgramServerName();
        database_ = gDBName;
        gDBTable.CloseDB();
        QFile script(QStringLiteral(QUORVEL_SOURCE_DIR "/programdir/Script/Rpt/CreateTableServerQV.sql"));
        ASSERT_TRUE(script.open(QIODevice::ReadOnly));
        WriteFile(QStringLiteral("Script/Rpt/CreateTableServerQV.sql"), script.readAll());
    }
    void TearDown() override
    {
        ReleaseSingleInstance();
        OnSharedServer::TearDown();
    }
    // The start as main.ini's user on the database, from nothing read.
    bool StartAs(const QString& user, const QString& database)
    {
        ReleaseSingleInstance();
        gDBTable.CloseDB();
        ResetGlobals();
        messages.Clear();
        WriteIni(StandardIni(QStringLiteral("DBType=postgresql\r\nservername=%1\r\nDBName=%2\r\nUser=%3\r\n")
                                 .arg(socket_, database, user)));
        return StartupWindow().InitSystem();
    }
    QString socket_, database_;
};

INSTANTIATE_TEST_SUITE_P(Roads, ServerStartTest, ::testing::Values(ServerRoad::Straight, ServerRoad::Pooler),
                         ServerRoadName);

TEST_P(ServerStartTest, ARoleWithUnitsStartsAndOneWithoutIsToldWhy)
{
    for (const QString& role : {kPgOwner, kClerkNorth}) {
        EXPECT_TRUE(StartAs(role, database_)) << role.toStdString();
        EXPECT_TRUE(messages.boxes.empty()) << messages.Texts().join(QLatin1Char('|')).toStdString();
    }
    EXPECT_FALSE(StartAs(kClerkWithout, database_));
    EXPECT_EQ(
        messages.Texts(),
        QStringList{QStringLiteral("用户“clerk_without”在%1中没有分配单位，不能处理任何单位的数据。请数据库的所有者用"
                                   "quorvel_assign_unit为这个用户分配单位。系统不能启动。")
                        .arg(PgDatabaseName(socket_, database_))});
}

// The tables are the owner's to create: a clerk's first start on an empty database says so.
TEST_P(ServerStartTest, AClerksStartOnADatabaseWithoutTablesSaysWhoCreatesThem)
{
    const QString empty = UsePgDatabase();
    ASSERT_FALSE(empty.isEmpty());
    EXPECT_FALSE(StartAs(kClerkNorth, empty));
    EXPECT_EQ(
        messages.Texts(),
        QStringList{QStringLiteral(
                        "创建数据表失败，系统不能启动。\r\n\r\n用户“clerk_north”无权在%1中建立数据表：Quorvel的数据表"
                        "须由数据库的所有者建立（以所有者的用户启动一次Quorvel），其他用户只使用建好的数据表。")
                        .arg(PgDatabaseName(socket_, empty))});
    EXPECT_TRUE(StartAs(kPgOwner, empty)) << messages.Texts().join(QLatin1Char('|')).toStdString();
}

}  // namespace
