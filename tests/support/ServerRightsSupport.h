#pragma once
#include "PgTestServer.h"
#include "appcore/Globals.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

// A database of the test server shared as a province's clerks share one: owned by an owner role that
// is no superuser, with the rights Script/Rpt/ServerRights.sql sets up and a role per clerk.

inline const QString kPgOwner = QStringLiteral("quorvel_owner");
inline const QString kClerkNorth = QStringLiteral("clerk_north");
inline const QString kClerkSouth = QStringLiteral("clerk_south");
inline const QString kClerkWithout = QStringLiteral("clerk_without");  // a role assigned no unit
// The demo's top unit and the second county's.
inline const QString kNorth = QStringLiteral("1101");
inline const QString kSouth = QStringLiteral("1201");
// A reporting unit of the second county, with a declaration, a detail line and inventory figures.
inline const QString kSouthUnit = QStringLiteral("120100");

// Adds the second county to the open demo database (the program's connection, as the owner): 1201
// with 120100 and 120110, in the inventory's Unit and in TBLUNIT (already filled from Unit), with
// rows of 120100 in TBLASDE, TBLDETAIL and Y2007FixReportData.
void AddSouthCounty();

// Runs Script/Rpt/ServerRights.sql on the program's database whole, as psql -f would, as the role;
// the empty text, or the server's refusal.
QString RunRightsScript(const QString& role = kPgOwner);

// A session of its own on the program's database as the role (made when missing), as a clerk's
// psql would be; the test fails when it does not open.
QSqlDatabase PgSession(const QString& role);

// Runs a statement on the role's session; the empty text, or the server's refusal.
QString PgExec(const QString& role, const QString& sql);
// Every row of a query on the role's session, columns joined with "|" (NULL as "<null>"); the
// refusal, prefixed "refused: ", as the only row when the server refuses it.
QStringList PgRows(const QString& role, const QString& sql);

// Notes every command that changes the catalogue of the program's database (a table made, altered
// or dropped, a temporary one too), whoever runs it, from now on: an event trigger of the
// superuser's, which goes with the database.
void WatchCatalogueCommands();
// The commands noted since, as "command|role".
QStringList CatalogueCommands();

// The rights of the usual test: the script run by the owner, north's clerk assigned 1101 and
// south's 1201, the roles made and made clerks (kClerkWithout too, with no unit). The test fails on
// a refusal.
void SetUpServerRights();

// The road of the program to the shared server: straight to it, or through a pooler in transaction
// mode (PgBouncer, TestPgPooler) that hands each of its transactions to any server connection of
// the role's pool.
enum class ServerRoad { Straight, Pooler };
std::string ServerRoadName(const ::testing::TestParamInfo<ServerRoad>& info);

// The servername of the road the program takes to the shared server from now on (ConnectProgramAs);
// empty, with why in *missing, when there is no pooler.
QString UseServerRoad(ServerRoad road, QString* missing);
// The servername of that road.
QString ProgramServerName();

// Connects the program (gDBTable) as the role instead, on the road in use; the test fails when it
// does not open.
void ConnectProgramAs(const QString& role);

// Closes the sessions PgSession opened.
void CloseRightsSessions();

// A demo fixture (Base, with its units in TBLUNIT) made on a database of the test server that the
// clerks of two counties share: owned by kPgOwner, the second county added, the rights set up
// (SetUpServerRights). The program starts connected as the owner, straight to the server; the
// roles it connects as later (ConnectProgramAs) take the fixture's road. Skipped without the
// server, or without a pooler on its road.
template <class Base>
class OnSharedServer : public Base {
protected:
    int Kind() const override { return kDBTypePostgreSql; }
    virtual ServerRoad Road() const { return ServerRoad::Straight; }
    void SetUp() override
    {
        QString missing;
        if (TestPgSocket(&missing).isEmpty()) GTEST_SKIP() << missing.toStdString();
        this->pgOwner = kPgOwner;
        Base::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure()) return;
        AddSouthCounty();
        SetUpServerRights();
        if (UseServerRoad(Road(), &missing).isEmpty()) GTEST_SKIP() << missing.toStdString();
    }
    void TearDown() override
    {
        CloseRightsSessions();
        Base::TearDown();
        UseServerRoad(ServerRoad::Straight, nullptr);
    }
};

// OnSharedServer run on each road (INSTANTIATE_TEST_SUITE_P(Roads, Suite,
// ::testing::Values(ServerRoad::Straight, ServerRoad::Pooler), ServerRoadName)).
template <class Base>
class OnSharedServerRoads : public OnSharedServer<Base>, public ::testing::WithParamInterface<ServerRoad> {
protected:
    ServerRoad Road() const override { return GetParam(); }
};
