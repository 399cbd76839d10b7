/*
 * Checks how the owner of a shared PostgreSQL server makes clerks, gives them units and passwords,
 * watches and ends their sessions and reads the record of their changes. The program's own
 * connection plays one role at a time, while separate connections made for a named role confirm
 * what the server itself now allows or holds. The plain fixture mostly calls the administration
 * functions directly, and the parameterised one drives the windows through their named controls on
 * both server roads. What a window says or asks lands in the shared message recorder, so it has to
 * be cleared, and its answers queued, before the click under test. A unit has one holder at a
 * time, which is why several tests first withdraw South from its clerk.
 */
#include "../units/UnitsFixture.h"
#include "NamedControl.h"
#include "PgTestServer.h"
#include "ServerRightsSupport.h"
#include "WaitFor.h"
#include "appcore/MainIni.h"
#include "appcore/Settings.h"
#include "db/DBTable.h"
#include "db/ServerAdministration.h"
#include "platform/PgConnection.h"
#include "cell/CellBook.h"
#include "cell/io/CellXlsx.h"
#include "windows/admin/ChangesWindow.h"
#include "windows/admin/ClerksWindow.h"
#include "windows/admin/PasswordChange.h"
#include "windows/admin/PasswordWindow.h"
#include "windows/admin/RightsWindow.h"
#include "windows/admin/SessionsWindow.h"
#include "unitpickers/UnitNodeTree.h"

#include <QFile>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QSqlQuery>
#include <QTableWidget>

namespace {

// Not one of the clerks the fixture starts with. The name sorts before clerk_north, so the new
// clerk is expected as the first listed row.
const QString kClerkEast = QStringLiteral("clerk_east");

// The owner of a shared server keeps its clerks from the program, and each clerk his password.
class AdministrationTest : public OnSharedServer<UnitsTest> {
protected:
    // The program connected as the role with the password, straight to the server; false when the
    // server refuses it.
    static bool ConnectWithPassword(const QString& role, const QString& password)
    {
        // OpenDB takes no arguments: role, password and server reach it through these globals, so
        // they have to be set before the call. The program then stays connected as this role until
        // a test connects it as another.
        gDBTable.CloseDB();
        gDBUser = role;
        gDBPwd = password;
        gServerName = ProgramServerName();
        return gDBTable.OpenDB();
    }
    static bool Connects(const QString& role, const QString& password)
    {
        // A trial connection beside the program's own, which leaves the globals and gDBTable as
        // they are. An empty problem text means that the server let the role in.
        return TryPgConnection(ProgramServerName(), gDBName, role, password, 10).text.isEmpty();
    }
    static std::optional<ClerkRow> Clerk(const QString& role)
    {
        // A failed read also ends in nullopt, but it fails the test here, so a caller that expects
        // the clerk to be absent cannot pass on an unreadable list.
        std::vector<ClerkRow> clerks;
        QString why;
        EXPECT_TRUE(ReadClerks(clerks, &why)) << why.toStdString();
        for (const ClerkRow& c : clerks)
            if (c.role == role) return c;
        return std::nullopt;
    }
    static void Type(PasswordWindow& window, const QString& old, const QString& fresh, const QString& again)
    {
        // The old password is typed even where another field is what gets refused. Callers look at
        // the messages and the window's result straight after the click, so the whole attempt has
        // to be over when it returns.
        Named<QLineEdit>(window, "txtOldPassword")->setText(old);
        Named<QLineEdit>(window, "txtNewPassword")->setText(fresh);
        Named<QLineEdit>(window, "txtNewPasswordAgain")->setText(again);
        Named<QPushButton>(window, "cmdOk")->click();
    }
};

// The owner's windows on each road: straight to the server, or through a pooler in transaction mode.
class AdministrationWindowsTest : public AdministrationTest, public ::testing::WithParamInterface<ServerRoad> {
protected:
    ServerRoad Road() const override { return GetParam(); }
    void SetUp() override
    {
        // A fatal failure or a skip in the base SetUp only leaves that function, so it is asked
        // for below. Without the check the owner would be connected to a server that may not be
        // there.
        AdministrationTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ConnectProgramAs(kPgOwner);
    }
};

// Runs each TEST_P of this fixture once per road, with the road in the test's name.
INSTANTIATE_TEST_SUITE_P(Roads, AdministrationWindowsTest, ::testing::Values(ServerRoad::Straight, ServerRoad::Pooler),
                         ServerRoadName);

// Follows one clerk through three passwords, then searches the server's log for each of them in
// plain text. The log is read last, so it covers making the clerk, his own change and the owner's
// reset.
TEST_F(AdministrationTest, PasswordsReachTheServerOnlyInTheFormItStores)
{
    // Every statement of the program's sessions on this database goes into the server's log.
    QSqlQuery logAll(TestPgAdmin());
    // PostgreSQL applies a database's setting to sessions that start afterwards, so this has to
    // come before the program connects.
    ASSERT_TRUE(logAll.exec(QStringLiteral("ALTER DATABASE %1 SET log_statement = 'all'").arg(gDBName)));
    const QString first = QStringLiteral("Erstes-Kennwort-4711"), second = QStringLiteral("Zweites-Kennwort-4712"),
                  third = QStringLiteral("Drittes-Kennwort-4713"), wrong = QStringLiteral("Falsches-Kennwort-4714");
    ConnectProgramAs(kPgOwner);
    // South still belongs to clerk_south, and MakeClerk would refuse it to a second clerk.
    ASSERT_EQ(WithdrawUnit(kClerkSouth, kSouth), QString());
    ASSERT_EQ(MakeClerk(kTestPgPasswordUser, first, kSouth), QString());
    // Shows that the server really checks this role's password. Otherwise the successful
    // connections further down would prove nothing.
    EXPECT_FALSE(Connects(kTestPgPasswordUser, wrong));

    // The clerk changes his own password: the old one asked, the new one typed twice and long enough.
    ASSERT_TRUE(ConnectWithPassword(kTestPgPasswordUser, first)) << gDBTable.OpenProblem().toStdString();
    // Each row breaks one rule and keeps the others: a repeat that differs by one letter, a
    // password of 5 characters where 8 are needed, and a wrong old password with a good new pair.
    const struct {
        QString old, fresh, again, told;
    } refused[] = {
        {first, second, second + QLatin1Char('x'), QStringLiteral("两次输入的新密码不一致，请重新输入。")},
        {first, QStringLiteral("kurz7"), QStringLiteral("kurz7"), QStringLiteral("新密码至少要有8个字符。")},
        {wrong, second, second,
         QStringLiteral("以原密码无法连接%1：用户名或密码不对。密码没有修改。")
             .arg(PgDatabaseName(ProgramServerName(), gDBName))},
    };
    // A new window for each attempt, so no text or result carries over from the one before.
    for (const auto& r : refused) {
        messages.Clear();
        PasswordWindow window;
        Type(window, r.old, r.fresh, r.again);
        EXPECT_EQ(messages.Texts(), QStringList{r.told}) << r.fresh.toStdString();
        // After a refusal the new password has to be typed again.
        EXPECT_TRUE(Named<QLineEdit>(window, "txtNewPassword")->text().isEmpty());
    }
    // None of the three refusals may have touched the password on the server.
    EXPECT_TRUE(Connects(kTestPgPasswordUser, first));
    messages.Clear();
    PasswordWindow window;
    Type(window, first, second, second);
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("密码已修改。")});
    EXPECT_EQ(window.result(), QDialog::Accepted);
    // The program's next connection and next start use the new one.
    EXPECT_EQ(MainIniValue(kIniPwd), second);
    // Both halves are needed: the old password has stopped working and the new one works.
    EXPECT_FALSE(Connects(kTestPgPasswordUser, first));
    EXPECT_TRUE(ConnectWithPassword(kTestPgPasswordUser, second)) << gDBTable.OpenProblem().toStdString();

    // The owner sets a forgotten one anew.
    ConnectProgramAs(kPgOwner);
    // Takes no old password, unlike the clerk's own change. It goes over the program's connection,
    // which is why the owner was connected first.
    EXPECT_EQ(SetClerkPassword(kTestPgPasswordUser, third), QString());
    EXPECT_FALSE(Connects(kTestPgPasswordUser, second));
    EXPECT_TRUE(Connects(kTestPgPasswordUser, third));

    // The test server writes its log into the same directory as its socket.
    QFile log(TestPgSocket(nullptr) + QStringLiteral("/server.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << log.fileName().toStdString();
    const QString text = QString::fromUtf8(log.readAll());
    // A search for absent text would also succeed in an empty log, so a statement that must be
    // there is looked for first.
    EXPECT_TRUE(text.contains(QStringLiteral("quorvel_set_clerk_password"))) << "the statements were not logged";
    for (const QString& password : {first, second, third, wrong})
        EXPECT_FALSE(text.contains(password)) << password.toStdString();
    // The setting is stored with the database and would go on logging every later session. The
    // clerk is removed as well, because roles belong to the server and outlast the test's
    // database.
    ASSERT_TRUE(logAll.exec(QStringLiteral("ALTER DATABASE %1 RESET log_statement").arg(gDBName)));
    EXPECT_EQ(RemoveClerk(kTestPgPasswordUser), QString());
}

// Takes one clerk from refused creation to removal by calling the functions directly, then checks
// what is left of him: no rights and no access, but his data and its record.
TEST_F(AdministrationTest, TheOwnerMakesAllowsAndRemovesAClerk)
{
    // A unit is one clerk's: refused naming both, as is a code no unit has.
    EXPECT_EQ(MakeClerk(kClerkEast, QStringLiteral("Kennwort-Ost-1"), kSouthUnit),
              QStringLiteral("单位“120100”已是用户“clerk_south”的单位，不能再分配给用户“clerk_east”"));
    EXPECT_EQ(MakeClerk(kClerkEast, QStringLiteral("Kennwort-Ost-1"), QStringLiteral("9999")),
              QStringLiteral("没有代码为“9999”的单位，不能分配给用户“clerk_east”"));
    EXPECT_FALSE(Clerk(kClerkEast)) << "a clerk whose first unit was refused is not made";

    // clerk_south held 120100 only through 1201, so withdrawing 1201 frees both, and the same
    // MakeClerk call that was refused above now succeeds.
    ASSERT_EQ(WithdrawUnit(kClerkSouth, kSouth), QString());
    ASSERT_EQ(MakeClerk(kClerkEast, QStringLiteral("Kennwort-Ost-1"), kSouthUnit), QString());
    std::optional<ClerkRow> east = Clerk(kClerkEast);
    ASSERT_TRUE(east);
    // Just the unit that was given is listed, not the one above it.
    EXPECT_EQ(east->units, QStringList{kSouthUnit});
    EXPECT_TRUE(east->loginAllowed);
    // MakeClerk was given no limit, so 8 is what it sets by itself.
    EXPECT_EQ(east->connectionLimit, 8);
    EXPECT_TRUE(east->lastConnection.isEmpty());
    // Making one clerk leaves another's units alone.
    EXPECT_EQ(Clerk(kClerkNorth)->units, QStringList{kNorth});

    EXPECT_EQ(AllowLogin(kClerkEast, false), QString());
    EXPECT_FALSE(Clerk(kClerkEast)->loginAllowed);
    EXPECT_FALSE(Connects(kClerkEast, QString()));
    EXPECT_EQ(AllowLogin(kClerkEast, true), QString());

    // His program notes when he came in; his change is recorded.
    ConnectProgramAs(kClerkEast);
    // Run as the clerk on the program's own connection, so the change is recorded under his name.
    // The checks after his removal look for this value, 101, and for this single record.
    ASSERT_TRUE(gDBTable.ExecUpdate(QStringLiteral("update TBLASDE set BOOKVALUE = 101 where UNITID = '120100'")))
        << gDBTable.LastUpdateError().toStdString();
    ConnectProgramAs(kPgOwner);
    EXPECT_FALSE(Clerk(kClerkEast)->lastConnection.isEmpty());

    EXPECT_EQ(RemoveClerk(kClerkEast), QString());
    EXPECT_FALSE(Clerk(kClerkEast));
    EXPECT_EQ(
        PgRows(kPgOwner, QStringLiteral("select count(*) from quorvel_unit_rights where role_id::text = 'clerk_east'")),
        QStringList{"0"});
    // His rows and their record stay.
    EXPECT_EQ(PgRows(kPgOwner, QStringLiteral("select bookvalue from tblasde where unitid = '120100'")),
              QStringList{"101"});
    // The record keeps the clerk's name as its author after the clerk himself is gone.
    EXPECT_EQ(
        PgRows(kPgOwner, QStringLiteral("select count(*) from quorvel_change_record where changed_by = 'clerk_east'")),
        QStringList{"1"});
    EXPECT_FALSE(Connects(kClerkEast, QString())) << "a removed clerk's role no longer comes into the database";

    // Without CREATEROLE the owner is told what a superuser runs.
    ASSERT_TRUE(QSqlQuery(TestPgAdmin()).exec(QStringLiteral("ALTER ROLE %1 NOCREATEROLE").arg(kPgOwner)));
    EXPECT_EQ(AllowLogin(kClerkNorth, false),
              QStringLiteral("所有者“quorvel_owner”无权修改用户（须有CREATEROLE权限）：请超级用户先执行 ALTER ROLE "
                             "quorvel_owner CREATEROLE"));
    // The refused call changed nothing: the clerk may still log in.
    EXPECT_TRUE(Clerk(kClerkNorth)->loginAllowed);
}

// The rows of 用户管理's list, a clerk of the fixture's a row (the server's roles outlive its
// databases: another test's clerk may be in the group).
QStringList Listed(const ClerksWindow& window)
{
    // With column 3 left out, a row reads role, units, connection limit, login allowed, as in
    // "clerk_north|1101|8|是". A clerk without units leaves the second part empty.
    const QTableWidget* grid = Named<QTableWidget>(window, "grdClerks");
    QStringList rows;
    for (int r = 0; r < grid->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid->columnCount(); ++c)
            if (c != 3) cells << grid->item(r, c)->text();  // not the time of the last connection
        if (cells[0].startsWith(QStringLiteral("clerk_"))) rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

TEST_P(AdministrationWindowsTest, TheClerksWindowMakesRefusesAndRemovesAClerk)
{
    // The window fills its list when it is made, so the program has to be connected as the owner
    // by then.
    ClerksWindow window;
    EXPECT_EQ(Listed(window), (QStringList{"clerk_north|1101|8|是", "clerk_south|1201|8|是", "clerk_without||8|是"}));
    // Fills in all four fields and returns what the window said. An empty list means that the
    // clerk was made without a message.
    const auto make = [&](const QString& role, const QString& password, const QString& again, const QString& unit) {
        messages.Clear();
        Named<QLineEdit>(window, "txtRole")->setText(role);
        Named<QLineEdit>(window, "txtPassword")->setText(password);
        Named<QLineEdit>(window, "txtPasswordAgain")->setText(again);
        Named<QLineEdit>(window, "txtUnit")->setText(unit);
        Named<QPushButton>(window, "cmdMake")->click();
        return messages.Texts();
    };
    EXPECT_EQ(make(kClerkEast, QStringLiteral("kurz"), QStringLiteral("kurz"), kSouthUnit),
              QStringList{QStringLiteral("新密码至少要有8个字符。")});
    EXPECT_EQ(
        make(kClerkEast, QStringLiteral("Kennwort-Ost-1"), QStringLiteral("Kennwort-Ost-1"), QStringLiteral("9999")),
        QStringList{QStringLiteral("没有代码为“9999”的单位，不能分配给用户“clerk_east”")});
    // Done behind the open window's back. The next successful make brings the list up to date.
    ASSERT_EQ(WithdrawUnit(kClerkSouth, kSouth), QString());
    EXPECT_EQ(make(kClerkEast, QStringLiteral("Kennwort-Ost-1"), QStringLiteral("Kennwort-Ost-1"), kSouthUnit),
              QStringList{});
    // value(0) gives an empty string for an empty list, so a missing row fails the comparison
    // instead of stopping the program.
    EXPECT_EQ(Listed(window).value(0), "clerk_east|120100|8|是");

    messages.Clear();
    Named<QTableWidget>(window, "grdClerks")->setCurrentCell(0, 0);
    Named<QPushButton>(window, "cmdRefuse")->click();
    EXPECT_EQ(Listed(window).value(0), "clerk_east|120100|8|否");
    // The question is asked while the click is still running, so its answer has to be waiting
    // beforehand.
    messages.answers = {kAnswerYes};
    // No new selection is made: the row stays chosen after the refusal has refreshed the list. The
    // single message found below also shows that refusing a login asks nothing.
    Named<QPushButton>(window, "cmdRemove")->click();
    EXPECT_EQ(messages.Texts(),
              QStringList{QStringLiteral("是否删除用户“clerk_east”？他的单位将被收回，他录入的数据和修改记录保留。")});
    // Removing the new clerk does not hand his unit back to clerk_south, whose units stay empty.
    EXPECT_EQ(Listed(window), (QStringList{"clerk_north|1101|8|是", "clerk_south||8|是", "clerk_without||8|是"}));
}

// 权限管理 with the clerk chosen: the units ticked; a tick given, and the boxes it brought.
class RightsWindowDriver {
public:
    // The window is made together with the driver, so the owner's connection has to stand first.
    // The recorder is the fixture's own, kept by reference, and must outlive the driver.
    explicit RightsWindowDriver(RecordingPresenter& messages) : messages(messages) {}
    RecordingPresenter& messages;
    RightsWindow window;
    void Choose(const QString& role)
    {
        const QList<QListWidgetItem*> found =
            Named<QListWidget>(window, "lstClerks")->findItems(role, Qt::MatchExactly);
        // A failed ASSERT leaves only this function; the test goes on with whichever clerk was
        // chosen before.
        ASSERT_EQ(found.size(), 1) << role.toStdString();
        Named<QListWidget>(window, "lstClerks")->setCurrentItem(found[0]);
    }
    QStringList Ticked()
    {
        // The codes come in the order in which the tree gives its nodes, so callers compare them
        // as ordered lists.
        QStringList codes;
        for (QTreeWidgetItem* node : Named<UnitNodeTree>(window, "treUnits")->Nodes())
            if (UnitNodeTree::IsChecked(node)) codes << UnitNodeTree::Code(node);
        return codes;
    }
    QStringList Tick(const QString& code, bool on)
    {
        messages.Clear();
        QTreeWidgetItem* node = Named<UnitNodeTree>(window, "treUnits")->Find(UnitNodeTree::KeyOf(code));
        // Setting the state in code stands in for the user's click and starts the giving or
        // withdrawing. The code must be one the tree holds. A refused tick shows in the messages
        // and, through Ticked, in the boxes being as before.
        node->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
        return messages.Texts();
    }
    QString Holders(const QString& code)
    {
        // Choosing a node, without ticking it, is what fills the label with the unit's holders.
        Named<UnitNodeTree>(window, "treUnits")
            ->setCurrentItem(Named<UnitNodeTree>(window, "treUnits")->Find(UnitNodeTree::KeyOf(code)));
        return Named<QLabel>(window, "lblHolders")->text();
    }
};

TEST_P(AdministrationWindowsTest, TheRightsWindowGivesAndWithdrawsUnitsByTheirTicks)
{
    // One right, on 1201, shows as three ticks: the unit itself and the two below it.
    const QStringList south{kSouth, kSouthUnit, QStringLiteral("120110")};
    RightsWindowDriver rights(messages);
    rights.Choose(kClerkSouth);
    EXPECT_EQ(rights.Ticked(), south);
    EXPECT_EQ(rights.Holders(kSouthUnit), QStringLiteral("持有单位“120100”的用户：clerk_south"));
    // A unit held through the unit above it goes with that one; a unit is one clerk's.
    EXPECT_EQ(
        rights.Tick(kSouthUnit, false),
        QStringList{QStringLiteral("单位“120100”是随单位“1201”分配给用户“clerk_south”的，要收回请取消单位“1201”。")});
    EXPECT_EQ(rights.Ticked(), south);
    rights.Choose(kClerkWithout);
    // 120110 was never given by itself, yet it counts as taken because clerk_south holds it
    // through 1201.
    EXPECT_EQ(rights.Tick(QStringLiteral("120110"), true),
              QStringList{QStringLiteral("单位“120110”已是用户“clerk_south”的单位，不能再分配给用户“clerk_without”")});
    EXPECT_EQ(rights.Ticked(), QStringList{});

    rights.Choose(kClerkSouth);
    // Withdrawing the unit that was given clears all three ticks at once.
    EXPECT_EQ(rights.Tick(kSouth, false), QStringList{});
    EXPECT_EQ(rights.Ticked(), QStringList{});
    rights.Choose(kClerkWithout);
    // A unit given from the lower level ticks neither 1201 above it nor its neighbour 120110.
    EXPECT_EQ(rights.Tick(kSouthUnit, true), QStringList{});
    EXPECT_EQ(rights.Ticked(), QStringList{kSouthUnit});
    EXPECT_EQ(rights.Holders(kSouthUnit), QStringLiteral("持有单位“120100”的用户：clerk_without"));
    // Asked over the clerk's own connection and without a condition on the unit, so it is the
    // server that limits the rows to what the tick gave him.
    EXPECT_EQ(PgRows(kClerkWithout, QStringLiteral("select unitid from tblasde")), QStringList{kSouthUnit});
}

// The superuser's grant of a predefined role to the owner, taken back when the scope ends (roles
// outlive the test's database).
class OwnerGrant {
public:
    // Has to be a named variable: a temporary would take the grant back at the end of its own
    // statement. The tests go on with the owner's open connection, since the membership counts
    // without connecting again.
    explicit OwnerGrant(const char* role) : role_(QLatin1String(role))
    {
        EXPECT_TRUE(QSqlQuery(TestPgAdmin()).exec(QStringLiteral("GRANT %1 TO %2").arg(role_, kPgOwner)));
    }
    // Runs on an early return from a failed ASSERT as well, so the right does not leak into the
    // next test.
    ~OwnerGrant() { QSqlQuery(TestPgAdmin()).exec(QStringLiteral("REVOKE %1 FROM %2").arg(role_, kPgOwner)); }

private:
    QString role_;
};

// The rows of 在线用户 of a role: user, state, idle in a transaction or not, locked units.
QStringList SessionsOf(const SessionsWindow& window, const QString& role)
{
    // The time spent idle differs from run to run, so only its presence is kept, as the word
    // "idle". Example: "clerk_south|idle in transaction|idle|120100".
    const QTableWidget* grid = Named<QTableWidget>(window, "grdSessions");
    QStringList rows;
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->item(r, 0)->text() == role)
            rows << QStringList{role, grid->item(r, 4)->text(), grid->item(r, 6)->text().isEmpty() ? "" : "idle",
                                grid->item(r, 7)->text()}
                        .join(QLatin1Char('|'));
    return rows;
}

TEST_P(AdministrationWindowsTest, TheOwnerSeesWhoIsConnectedAndEndsAClerksSession)
{
    // South's clerk has left his unit's work open.
    ASSERT_EQ(PgExec(kClerkSouth, QStringLiteral("begin; select quorvel_lock_units(array['120100'], true)")),
              QString());
    // The helper keeps one connection for the role, so this is the process that holds the open
    // transaction, and the number the window has to name in its question.
    const QString southPid = PgRows(kClerkSouth, QStringLiteral("select pg_backend_pid()")).value(0);
    {
        // In a block of its own, so that the window used after the grant is a new one that reads
        // the sessions afresh.
        SessionsWindow window;
        EXPECT_EQ(Named<QLabel>(window, "lblRights")->text(),
                  QStringLiteral("所有者“quorvel_owner”看不到其他用户会话的状态、语句和地址：请超级用户执行 GRANT "
                                 "pg_read_all_stats TO quorvel_owner;"));
        // Without the right, state and idle time stay empty, but the locked unit is still shown.
        EXPECT_EQ(SessionsOf(window, kClerkSouth), QStringList{"clerk_south|||120100"});
    }
    OwnerGrant stats("pg_read_all_stats");
    SessionsWindow window;
    EXPECT_TRUE(Named<QLabel>(window, "lblRights")->text().isEmpty());
    EXPECT_EQ(SessionsOf(window, kClerkSouth), QStringList{"clerk_south|idle in transaction|idle|120100"});
    EXPECT_TRUE(messages.boxes.empty()) << messages.Texts().join('\n').toStdString();

    const QTableWidget* grid = Named<QTableWidget>(window, "grdSessions");
    // The row is looked up by its user because other sessions may be listed too. Setting the
    // current cell needs the grid without const, hence the second lookup.
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->item(r, 0)->text() == kClerkSouth) Named<QTableWidget>(window, "grdSessions")->setCurrentCell(r, 0);
    const QString question =
        QStringLiteral("是否结束用户“clerk_south”的会话（进程%1）？他还没有保存的修改将被撤销。").arg(southPid);
    messages.answers = {kAnswerYes};
    Named<QPushButton>(window, "cmdEnd")->click();
    // The question comes first and the refusal only after the Yes, so the missing right shows up
    // when the session is to be ended.
    EXPECT_EQ(messages.Texts(),
              (QStringList{question, QStringLiteral("所有者“quorvel_owner”无权结束用户的会话：请超级用户先执行 "
                                                    "GRANT pg_signal_backend TO quorvel_owner")}));
    OwnerGrant signal("pg_signal_backend");
    messages.Clear();
    messages.answers = {kAnswerYes};
    // The failed attempt left the session running and its row chosen, so the same click asks the
    // same question again.
    Named<QPushButton>(window, "cmdEnd")->click();
    EXPECT_EQ(messages.Texts(), QStringList{question});
    // The session ends a moment after it was told to.
    WaitFor("the ended session gone from the list", [&] {
        // The list does not follow the server by itself, so each try has to refresh it before
        // looking.
        Named<QPushButton>(window, "cmdRefresh")->click();
        return SessionsOf(window, kClerkSouth).isEmpty();
    });
    // Only a clerk's session: not the owner's own in another program.
    const QString ownerPid = PgRows(kPgOwner, QStringLiteral("select pg_backend_pid()")).value(0);
    // The owner holds pg_signal_backend by now, so this refusal is about whose session it is and
    // not about a missing right.
    EXPECT_EQ(EndSession(ownerPid.toInt()),
              QStringLiteral("进程%1不是数据库“%2”的用户的会话，不能结束").arg(ownerPid, gDBName));
}

// 修改记录's lines as "table|operation|unit" and its values of the chosen line as "column|before|after"
// for the changed ones.
QStringList ShownLines(const ChangesWindow& window)
{
    const QTableWidget* grid = Named<QTableWidget>(window, "grdChanges");
    QStringList rows;
    for (int r = 0; r < grid->rowCount(); ++r)
        rows << QStringList{grid->item(r, 3)->text(), grid->item(r, 4)->text(), grid->item(r, 5)->text()}.join('|');
    return rows;
}
QStringList ChangedValues(const ChangesWindow& window, int line)
{
    // Choosing a line is what fills the table of values, so a caller can also use this just to
    // move there and read the grid itself.
    Named<QTableWidget>(window, "grdChanges")->setCurrentCell(line, 0);
    const QTableWidget* grid = Named<QTableWidget>(window, "grdValues");
    QStringList rows;
    // Columns with the same value before and after are left out. For a new line, that leaves the
    // columns that were given a value.
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->item(r, 1)->text() != grid->item(r, 2)->text())
            rows << QStringList{grid->item(r, 0)->text(), grid->item(r, 1)->text(), grid->item(r, 2)->text()}.join('|');
    return rows;
}

TEST_P(AdministrationWindowsTest, TheChangeRecordReadsAPageAtATimeNewestFirst)
{
    // South's clerk takes in more lines than a page holds, then changes his declaration.
    ASSERT_EQ(
        PgExec(kClerkSouth, QStringLiteral("insert into tbldetail (pjid, unitid, rpttype, pjname, dpmoney, paltype, "
                                           "assetstype, dpltype) select 100 + g, '120100', 0, 'line ' || g, g, '1', "
                                           "'0201', 1 from generate_series(1, 250) g")),
        QString());
    ASSERT_EQ(PgExec(kClerkSouth, QStringLiteral("update tblasde set bookvalue = 150.00 where unitid = '120100'")),
              QString());

    ChangesWindow window;
    // Sets every filter on each call, so nothing from an earlier query narrows the next one.
    const auto query = [&](const QString& unit, bool below, const QString& clerk, const QString& from) {
        messages.Clear();
        Named<QLineEdit>(window, "txtUnit")->setText(unit);
        Named<QCheckBox>(window, "chkBelow")->setChecked(below);
        Named<QComboBox>(window, "cboClerk")->setCurrentText(clerk);
        Named<QLineEdit>(window, "txtFrom")->setText(from);
        Named<QPushButton>(window, "cmdQuery")->click();
        return ShownLines(window);
    };
    // The changes belong to 120100, so asking for 1201 finds them only with the units below
    // included.
    QStringList lines = query(kSouth, true, kClerkSouth, QString());
    ASSERT_EQ(lines.size(), ChangeBrowsing::kPageSize);
    EXPECT_EQ(lines[0], "tblasde|修改|120100");
    EXPECT_EQ(ChangedValues(window, 0), QStringList{"bookvalue|100.00|150.00"});
    EXPECT_TRUE(Named<QPushButton>(window, "cmdMore")->isEnabled());
    Named<QPushButton>(window, "cmdMore")->click();
    lines = ShownLines(window);
    // The second page is added under the first instead of replacing it, and with nothing left to
    // fetch the button goes off.
    EXPECT_EQ(lines.size(), 251);
    EXPECT_EQ(lines.count(QStringLiteral("tbldetail|新增|120100")), 250);
    EXPECT_FALSE(Named<QPushButton>(window, "cmdMore")->isEnabled());
    // Every line once: the pages go on where the one before ended.
    QStringList names;
    // The last line of the first page, the first of the second and the very last one. A page that
    // began a line too early would show the same name on both sides of the seam.
    for (int line : {ChangeBrowsing::kPageSize - 1, ChangeBrowsing::kPageSize, 250}) {
        ChangedValues(window, line);
        const QTableWidget* values = Named<QTableWidget>(window, "grdValues");
        for (int r = 0; r < values->rowCount(); ++r)
            if (values->item(r, 0)->text() == QLatin1String("pjname")) names << values->item(r, 2)->text();
    }
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 3) << names.join(',').toStdString();

    const QString book = PathIn(QStringLiteral("record.xlsx"));
    EXPECT_EQ(window.Browsing().Export(book), QString());
    CellBook read;
    ASSERT_TRUE(ImportCellXlsx(read, book));
    // Cells are given as column, row, sheet. Row 1 holds the headings, so the 251 lines fill rows
    // 2 to 252 and row 253 is empty.
    EXPECT_EQ(read.GetCellString(1, 1, 0), "时间");
    EXPECT_EQ(read.GetCellString(4, 2, 0), "tblasde");
    EXPECT_EQ(read.GetCellString(4, 252, 0), "tbldetail");
    EXPECT_EQ(read.GetCellString(4, 253, 0), "");

    // Only the unit itself, another clerk, a time after the changes: nothing.
    EXPECT_EQ(query(kSouth, false, kClerkSouth, QString()), QStringList{});
    EXPECT_EQ(query(kSouth, true, kClerkNorth, QString()), QStringList{});
    // With no clerk given, everybody's changes would match, so it is the time alone that leaves
    // nothing.
    EXPECT_EQ(query(kSouth, true, QString(), QStringLiteral("2999-01-01")), QStringList{});
    EXPECT_TRUE(messages.boxes.empty()) << messages.Texts().join('\n').toStdString();
    // The lines returned are of no interest here; the call has cleared the recorder, so only the
    // complaint about the time is in it.
    query(kSouth, true, QString(), QStringLiteral("gestern"));
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("“gestern”不是时间：请写成“2026-12-18 09:30”的样子。")});
}

// The day of a province's administrator and one clerk, on the program's own roads: the owner's
// steps through his windows' functions, the clerk's through his program.
TEST_F(AdministrationTest, TheOwnerGivesAClerkACountyAndTakesItBack)
{
    const QString first = QStringLiteral("Kennwort-Eins-91"), second = QStringLiteral("Kennwort-Zwei-92");
    const QString clerk = kTestPgPasswordUser;
    ConnectProgramAs(kPgOwner);
    ASSERT_EQ(WithdrawUnit(kClerkSouth, kSouth), QString());
    ASSERT_EQ(MakeClerk(clerk, first, kSouth), QString());

    // The clerk sees his county only, changes his password and comes in with the new one.
    ASSERT_TRUE(ConnectWithPassword(clerk, first)) << gDBTable.OpenProblem().toStdString();
    // The query names no unit, so the server alone keeps the other units' rows from him.
    EXPECT_EQ(Rows(QStringLiteral("select distinct unitid from tblasde order by 1")), QStringList{kSouthUnit});
    // The change is made from the clerk's own session. Connecting again with the new password
    // shows that the server took it.
    ASSERT_TRUE(ChangePassword(first, second, second).changed);
    ASSERT_TRUE(ConnectWithPassword(clerk, second)) << gDBTable.OpenProblem().toStdString();
    Exec(QStringLiteral("update tblasde set bookvalue = 175.00 where unitid = '120100'"));

    // The owner sees him connected, takes the county back and ends his session.
    const QString pid = Rows(QStringLiteral("select pg_backend_pid()")).value(0);
    // From here the owner acts over a connection of his own while the program stays the clerk's,
    // as on two computers.
    EXPECT_EQ(
        PgRows(kPgOwner, QStringLiteral("select role_name, program from quorvel_sessions() where pid = %1").arg(pid)),
        QStringList{clerk + QStringLiteral("|Quorvel")});
    // WithdrawUnit would go over the program's connection, which is the clerk's at this point, so
    // the server's function is called as the owner.
    EXPECT_EQ(PgExec(kPgOwner, QStringLiteral("select quorvel_withdraw_unit('%1', '%2')").arg(clerk, kSouth)),
              QString());
    // The clerk's session is still the same one: losing the unit takes effect without a new
    // connection.
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from tblasde")), QStringList{"0"});
    OwnerGrant signal("pg_signal_backend");
    EXPECT_EQ(PgRows(kPgOwner, QStringLiteral("select quorvel_end_session(%1)").arg(pid)), QStringList{"true"});
    // His program comes in again at its next action, unasked.
    messages.Clear();
    // A different process number shows that the ended session was replaced by a new one, and the
    // empty recorder shows that nobody was asked for a password.
    EXPECT_NE(Rows(QStringLiteral("select pg_backend_pid()")).value(0), pid);
    EXPECT_TRUE(messages.boxes.empty()) << messages.Texts().join('\n').toStdString();

    // His save stands in the record with its values before and after.
    ConnectProgramAs(kPgOwner);
    ChangesWindow window;
    Named<QComboBox>(window, "cboClerk")->setCurrentText(clerk);
    Named<QPushButton>(window, "cmdQuery")->click();
    // One line only: neither his queries nor the password change stands in the record. He can
    // still be chosen as a filter although he no longer has a unit.
    EXPECT_EQ(ShownLines(window), QStringList{"tblasde|修改|120100"});
    EXPECT_EQ(ChangedValues(window, 0), QStringList{"bookvalue|100.00|175.00"});
    EXPECT_EQ(RemoveClerk(clerk), QString());
}

TEST_F(AdministrationTest, AClerkCallingTheOwnersFunctionsIsRefused)
{
    // Calls of every shape are put after "select * from", which PostgreSQL takes for functions
    // that return one value as well as for those that return rows.
    for (const char* call :
         {"quorvel_clerks()", "quorvel_allow_login('clerk_south', false)",
          "quorvel_set_clerk_password('clerk_south', 'SCRAM-SHA-256$4096:x')", "quorvel_remove_clerk('clerk_south')",
          "quorvel_give_unit('clerk_north', '1201')", "quorvel_sessions()", "quorvel_end_session(pg_backend_pid())",
          "quorvel_clerk_to_change('clerk_south')"}) {
        const QStringList rows = PgRows(kClerkNorth, QStringLiteral("select * from ") + QLatin1String(call));
        // A refusal comes back as a single row with the server's message. The size has to be right
        // before the first row is read.
        ASSERT_EQ(rows.size(), 1) << call;
        // The wording is checked too, so that a call which fails for another reason, such as an
        // argument it cannot use, does not count as refused.
        EXPECT_TRUE(rows[0].startsWith(QStringLiteral("refused: ")) &&
                    rows[0].contains(QStringLiteral("permission denied")))
            << call << ": " << rows[0].toStdString();
    }
    // The table behind the times of connection is closed to clerks as well. Nine characters are
    // just the length of "refused: ".
    EXPECT_EQ(PgRows(kClerkNorth, QStringLiteral("select count(*) from quorvel_clerk_connections")).value(0).left(9),
              QStringLiteral("refused: "));
}

}  // namespace
