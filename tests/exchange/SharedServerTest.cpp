#include "ReceiveFixture.h"

// Clerks of one server at work on their units at once: who waits for whom, and what each keeps.
namespace {

// The names of a clerk's detail lines: its mark and the line's number.
QStringList MarkedNames(const QString& mark, int lines)
{
    QStringList names;
    for (int i = 1; i <= lines; ++i) names << mark + QString::number(i);
    return names;
}

// In a child process: the program's connection to the test server's database, the first two of
// the arguments (socket folder, database).
bool ConnectAsOtherClerk(const QStringList& args)
{
    gDBType = kDBTypePostgreSql;
    gServerName = args[0];
    gDBName = args[1];
    gDBUser = kTestPgUser;
    return gDBTable.OpenDB();
}

// A second clerk on the PostgreSQL database, in a process of its own with its own connection:
// saves the administrative detail sheet of a unit again and again. Arguments: socket folder,
// database, unit, lines, saves, mark. Its exit code is the number of saves refused, each
// printed with its message.
const ChildPartRegistration kSaveAgain("save-detail-again", [](const QStringList& args) {
    if (args.size() != 6) return 100;
    RecordingPresenter messages;
    if (!ConnectAsOtherClerk(args)) return 101;
    CellBook book;
    if (!DetailSheet(book, 0, MarkedNames(args[5], args[3].toInt()))) return 102;
    int refused = 0;
    QString words;  // what a saver hands the window
    for (int i = 0; i < args[4].toInt(); ++i) {
        if (SaveSBFloat2(args[2], book, 0, words)) continue;
        ++refused;
        if (!words.isEmpty()) std::printf("refused: %s\n", qPrintable(words));
        for (const QString& text : messages.Texts()) std::printf("refused: %s\n", qPrintable(text));
        messages.Clear();
    }
    gDBTable.CloseDB();
    return refused;
});

// Another clerk's work on units, in a process of its own with its own connection: takes their
// locks in a transaction, says "held" (or "refused:" and why) and keeps them until its input ends.
// Arguments: socket folder, database, the units separated by commas.
const ChildPartRegistration kHoldUnits("hold-units", [](const QStringList& args) {
    if (args.size() != 3) return 100;
    RecordingPresenter messages;
    if (!ConnectAsOtherClerk(args) || !gDBTable.BeginTrans()) return 101;
    const QString why = LockUnitWork(args[2].split(QLatin1Char(',')));
    std::printf("%s\n", why.isEmpty() ? "held" : qPrintable(QStringLiteral("refused: ") + why));
    std::fflush(stdout);
    for (char line[64]; std::fgets(line, sizeof line, stdin);) {}
    gDBTable.RollbackTrans();
    gDBTable.CloseDB();
    return 0;
});

}  // namespace

// Two clerks on one PostgreSQL server, this process and a child with a connection of its own,
// working on the same unit: neither is refused, and a read sees one clerk's work whole.
class SharedServerTest : public ReceiveTest {
protected:
    void SetUp() override
    {
        ReceiveTest::SetUp();
        backup_ = PathIn(QStringLiteral("b.VJ"));
        ASSERT_EQ(WritePackage(Spec(PackageKind::Backup, QStringLiteral("110100")), backup_, {}), QString());
        upload_ = Upload(QStringLiteral("110100"));
        restored_ = Rows(kNames);
        CreateDatabase(QStringLiteral("Server"), {}, kDBTypePostgreSql);
        if (IsSkipped()) return;
        LoadDemoDatabase();
        FillUnitsFromInventory();
    }
    // The other clerk saving the unit's sheet of five lines marked "B" that many times.
    std::unique_ptr<QProcess> OtherClerkSaves(int saves)
    {
        return StartChildPart(QStringLiteral("save-detail-again"),
                              {gServerName, gDBName, QStringLiteral("110100"), QStringLiteral("5"),
                               QString::number(saves), QStringLiteral("B")});
    }
    // Repeats the work until it was done at least `times` and the other clerk has finished;
    // after each, the unit's lines must be one clerk's whole. The other clerk must not have been
    // refused either.
    void AlongsideTheOtherClerk(int times, const std::function<void()>& work, const QStringList& mine)
    {
        const std::unique_ptr<QProcess> other = OtherClerkSaves(times);
        const QStringList theirs = MarkedNames(QStringLiteral("B"), 5);
        QStringList mixed;
        int done = 0;
        // Bounded only against a loop that went wrong; the other clerk is waited for after it.
        while ((done < times || !other->waitForFinished(0)) && done < 50 * times) {
            work();
            ++done;
            const QStringList seen = Rows(kNames);
            if (seen != mine && seen != theirs) mixed << seen.join(QLatin1Char(','));
        }
        other->waitForFinished(-1);
        EXPECT_EQ(other->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(other->exitCode(), 0) << other->readAll().toStdString();
        EXPECT_EQ(mixed, QStringList());
    }

    // The program's statements wait at most that many seconds for another connection's locks: a
    // wait that should not happen then ends in a refusal instead of a hang.
    static void WaitAtMost(int seconds)
    {
        gCommandTimeout = seconds;
        gDBTable.CloseDB();
        ASSERT_TRUE(gDBTable.OpenDB());
    }

    static inline const QString kNames =
        QStringLiteral("SELECT PJNAME FROM TBLDETAIL WHERE UNITID='110100' AND RPTTYPE=0 ORDER BY PJID");
    QString backup_, upload_;
    QStringList restored_;  // the unit's administrative lines as the backup and the upload hold them
};

TEST_F(SharedServerTest, TwoClerksSavingOneUnitTakeTurns)
{
    QString words;  // what a saver hands the window
    CellBook mine;
    ASSERT_TRUE(DetailSheet(mine, 0, MarkedNames(QStringLiteral("A"), 3)));
    AlongsideTheOtherClerk(
        100, [&] { EXPECT_TRUE(SaveSBFloat2(QStringLiteral("110100"), mine, 0, words)) << words.toStdString(); },
        MarkedNames(QStringLiteral("A"), 3));
}

TEST_F(SharedServerTest, ARestoreWhileTheOtherClerkSavesSeesBeforeOrAfter)
{
    AlongsideTheOtherClerk(
        40, [&] { EXPECT_EQ(Receive(backup_, PackageKind::Backup), QString()); }, restored_);
}

// While another connection holds the unit, a save waits; when the command timeout ends the wait,
// the clerk is told who holds it and nothing of the save is stored.
TEST_F(SharedServerTest, AClerkWhoWaitsTooLongIsToldWhoHoldsTheUnit)
{
    QString words;  // what a saver hands the window
    SaveDetail(QStringLiteral("110100"), 0, {QStringLiteral("旧")});
    ASSERT_NO_FATAL_FAILURE(WaitAtMost(1));
    {
        QSqlDatabase other = TestPgConnection(QStringLiteral("other"));
        ASSERT_TRUE(other.isOpen());
        QSqlQuery hold(other);
        ASSERT_TRUE(hold.exec(QStringLiteral("BEGIN")));
        ASSERT_TRUE(hold.exec(UnitWorkLockSql(DialectOfKind(kDBTypePostgreSql), QStringLiteral("110100"))));
        CellBook book;
        ASSERT_TRUE(DetailSheet(book, 0, {QStringLiteral("新")}));
        EXPECT_FALSE(SaveSBFloat2(QStringLiteral("110100"), book, 0, words));
        EXPECT_TRUE(messages.boxes.empty());
        EXPECT_TRUE(words.contains(QStringLiteral("单位110100正由用户“quorvel”（本机）处理，没有等到处理结束")))
            << words.toStdString();
        EXPECT_EQ(Rows(kNames), QStringList{QStringLiteral("旧")});
        // Once the other work ends, the same save goes through.
        ASSERT_TRUE(hold.exec(QStringLiteral("COMMIT")));
        EXPECT_TRUE(SaveSBFloat2(QStringLiteral("110100"), book, 0, words));
        EXPECT_EQ(Rows(kNames), QStringList{QStringLiteral("新")});
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
}

// The work of many units locks them all, more than a transaction of the server may hold locks,
// in the order of their shares. While it waits for one that another connection holds, it holds
// the shares before that one and none after it (holding them while waiting could make two clerks
// wait on each other); at the end of the wait the clerk is told who holds the unit.
TEST_F(SharedServerTest, ManyUnitsAreLockedInOrderAndOnlyUpToOneAnotherHolds)
{
    ASSERT_NO_FATAL_FAILURE(WaitAtMost(5));
    QStringList many;
    for (int i = 20000; i > 0; --i) many << QStringLiteral("U%1").arg(i, 5, 10, QLatin1Char('0'));
    // A code with what an array's text and a statement's literal quote: its lock is the one its
    // own statement takes.
    const QString held = QStringLiteral("U\\\"'{,}700");
    many.insert(700, held);
    const QString ownSession = Rows(QStringLiteral("select pg_backend_pid()")).value(0);
    const QString share = Rows(QStringLiteral("select hashtext(%1) & 1023").arg(SqlQuote(held))).value(0);
    // The advisory locks this test's program connection holds, below and above the held unit's.
    const auto heldAround = [&](QSqlQuery& q) {
        return q.exec(QStringLiteral("select count(*) filter (where objid::int8 < %1), count(*) filter (where objid::int8 > %1) "
                                     "from pg_locks where locktype = 'advisory' and granted and pid = %2")
                          .arg(share, ownSession)) &&
                       q.next()
                   ? std::pair{q.value(0).toInt(), q.value(1).toInt()}
                   : std::pair{-1, -1};
    };
    {
        QSqlDatabase other = TestPgConnection(QStringLiteral("other"));
        ASSERT_TRUE(other.isOpen());
        QSqlQuery q(other);
        ASSERT_TRUE(gDBTable.BeginTrans());
        EXPECT_EQ(LockUnitWork(many), QString());
        const auto [below, above] = heldAround(q);
        EXPECT_GT(below, 0);
        EXPECT_GT(above, 0);
        EXPECT_LE(below + above, 1024);
        ASSERT_TRUE(gDBTable.RollbackTrans());
        EXPECT_EQ(heldAround(q), (std::pair{0, 0}));

        ASSERT_TRUE(q.exec(QStringLiteral("BEGIN")));
        ASSERT_TRUE(q.exec(UnitWorkLockSql(DialectOfKind(kDBTypePostgreSql), held)));
        // A third connection looks while this one waits.
        std::pair<int, int> whileWaiting{-1, -1};
        std::thread watcher([&] {
            {
                QSqlDatabase look = TestPgConnection(QStringLiteral("watcher"));
                QSqlQuery w(look);
                if (WaitFor("a session waiting for a unit's lock", [&] {
                        return w.exec(QStringLiteral("select count(*) from pg_locks where locktype = 'advisory' and not granted")) &&
                               w.next() && w.value(0).toInt() > 0;
                    }))
                    whileWaiting = heldAround(w);
                look.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("watcher"));
        });
        ASSERT_TRUE(gDBTable.BeginTrans());
        const QString why = LockUnitWork(many);
        watcher.join();
        EXPECT_TRUE(why.contains(QStringLiteral("正由用户“quorvel”（本机）处理"))) << why.toStdString();
        EXPECT_GT(whileWaiting.first, 0);
        EXPECT_EQ(whileWaiting.second, 0);
        gDBTable.RollbackTrans();
        ASSERT_TRUE(q.exec(QStringLiteral("COMMIT")));
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
}

// Two clerks' works on different units of one share of the units' locks: a work on few units takes
// each unit alone and the shares together with others, a work on many units (a collection) the
// shares alone. The other clerk holds its units while this one locks; where this one must wait, it
// is told who holds them.
TEST_F(SharedServerTest, WorksOnUnitsOfOneShareWaitOnlyForTheSameUnitOrAWorkOnMany)
{
    // Two codes in one share, as the server's hash puts them.
    const QStringList pair =
        Rows(QStringLiteral("with c(u) as (select 'P' || n from generate_series(1, 300) n) select a.u || ',' || b.u "
                            "from c a join c b on a.u < b.u and hashtext(a.u) & 1023 = hashtext(b.u) & 1023 limit 1"))
            .value(0)
            .split(QLatin1Char(','));
    ASSERT_EQ(pair.size(), 2);
    const QString a = pair[0], b = pair[1];
    // Far more units than a work on few, one of them of the pair.
    const auto many = [](const QString& mark, const QString& with) {
        QStringList units{with};
        for (int i = 1; i <= 300; ++i) units << mark + QString::number(i);
        return units;
    };
    const struct {
        const char* name;
        QStringList theirs, mine;
        bool waits;
    } cases[] = {
        {"two units of one share", {a}, {b}, false},
        {"few units each", {QStringLiteral("Q1"), a, QStringLiteral("Q2")}, {QStringLiteral("R1"), b}, false},
        {"the same unit", {a}, {QStringLiteral("R1"), a}, true},
        {"many after few", {a}, many(QStringLiteral("M"), b), true},
        {"few after many", many(QStringLiteral("M"), a), {b}, true},
        {"many after many", many(QStringLiteral("H"), a), many(QStringLiteral("M"), b), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A wait that should not happen is refused long before the other clerk lets go.
        ASSERT_NO_FATAL_FAILURE(WaitAtMost(c.waits ? 1 : 30));
        const auto other = StartChildPart(QStringLiteral("hold-units"), {gServerName, gDBName, c.theirs.join(QLatin1Char(','))});
        QByteArray said;
        while (!said.contains("held\n") && !said.contains("refused:") && other->waitForReadyRead(int(kWaitDeadline.count()))) said += other->readAll();
        ASSERT_TRUE(said.contains("held\n")) << said.toStdString();
        ASSERT_TRUE(gDBTable.BeginTrans());
        const QString why = LockUnitWork(c.mine);
        gDBTable.RollbackTrans();
        other->closeWriteChannel();
        ASSERT_TRUE(other->waitForFinished(int(kWaitDeadline.count())));
        if (c.waits)
            EXPECT_TRUE(why.contains(QStringLiteral("正由用户“quorvel”（本机）处理，没有等到处理结束"))) << why.toStdString();
        else
            EXPECT_EQ(why, QString());
    }
}

// The server restarted while a collection takes its package in (after its first member went in):
// the collection fails, naming the cut connection, and nothing of it is stored. The next action
// connects again, and the same collection goes through.
TEST_F(SharedServerTest, ACollectionCutByARestartOfTheServerKeepsNothingAndSucceedsAfterIt)
{
    ReceivedPackage package;
    ASSERT_EQ(ReadReceivedPackage(upload_, Scratch(), PackageKind::Upload, package), QString());
    const QStringList before = State();
    int steps = 0;
    bool own = true;
    const ProgressText restartAtTheSecondMember = [&](const QString&) {
        if (++steps == 2) own = RestartTestPgServer();
    };
    const QString refused = LoadReceivedPackage(package, Scratch(), QStringLiteral("1101"),
                                                ExchangeProgress{restartAtTheSecondMember, {}}, nullptr, *loader_);
    if (!own) GTEST_SKIP() << "the test server is not this program's own: it cannot be restarted";
    ASSERT_EQ(steps, 2);
    EXPECT_TRUE(refused.contains(QStringLiteral("与") + PgDatabaseName(gServerName, gDBName) + QStringLiteral("的连接已断开")))
        << refused.toStdString();
    EXPECT_TRUE(refused.contains(QStringLiteral("请再做一次"))) << refused.toStdString();
    // The program connects again by itself.
    EXPECT_EQ(State(), before);
    EXPECT_EQ(LoadReceivedPackage(package, Scratch(), QStringLiteral("1101"), {}, nullptr, *loader_), QString());
    EXPECT_EQ(Rows(kNames), restored_);
    EXPECT_NE(State(), before);
}

// A save's work tables are the connection's own: another clerk's unfinished work on the shared ones
// (here the delete of every row there, as saves of old did) keeps no save waiting, and no save
// touches their rows.
TEST_F(SharedServerTest, SavesShareNoWorkTable)
{
    QString words;  // what a saver hands the window
    // Far beyond what a save's statements take on a loaded machine.
    ASSERT_NO_FATAL_FAILURE(WaitAtMost(30));
    {
        QSqlDatabase other = TestPgConnection(QStringLiteral("other"));
        ASSERT_TRUE(other.isOpen());
        QSqlQuery q(other);
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO TMPTBLASDE (UNITID, RPTTYPE, PJPOS) VALUES ('110110', 0, '1')")));
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO TMPTBLDETAIL (PJID, UNITID, RPTTYPE, PJNAME) VALUES (1, '110110', 0, '他的')")));
        ASSERT_TRUE(q.exec(QStringLiteral("BEGIN")));
        ASSERT_TRUE(q.exec(QStringLiteral("DELETE FROM TMPTBLASDE")));
        ASSERT_TRUE(q.exec(QStringLiteral("DELETE FROM TMPTBLDETAIL")));
        CellBook fix;
        ASSERT_TRUE(LoadCellTemplate(fix, QStringLiteral(QUORVEL_SOURCE_DIR "/programdir/") + SBFixSheet::TemplatePath(0)));
        fix.SetCellDouble(3, 10, 0, 5);
        EXPECT_TRUE(SaveXZSBFix2(QStringLiteral("110100"), fix, words)) << words.toStdString();
        CellBook detail;
        ASSERT_TRUE(DetailSheet(detail, 0, {QStringLiteral("我的")}));
        EXPECT_TRUE(SaveSBFloat2(QStringLiteral("110100"), detail, 0, words)) << words.toStdString();
        EXPECT_EQ(Rows(kNames), QStringList{QStringLiteral("我的")});
        ASSERT_TRUE(q.exec(QStringLiteral("ROLLBACK")));
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT (SELECT count(*) FROM TMPTBLASDE) || '|' || (SELECT PJNAME FROM TMPTBLDETAIL)")));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("1|他的"));
        q.finish();
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
}

// A save on the server, refused or not, makes no table, not even a temporary one, and never reaches
// the shared work tables of the local file's saves, whose rows stay as they were.
TEST_F(SharedServerTest, ASaveMakesNoTableAndLeavesTheSharedWorkTablesAlone)
{
    QString words;  // what a saver hands the window
    WatchCatalogueCommands();
    const QString shared = QStringLiteral("select PJNAME from TMPTBLDETAIL union all select UNITID from TMPTBLASDE");
    Exec(QStringLiteral("INSERT INTO TMPTBLDETAIL (PJID, UNITID, RPTTYPE, PJNAME) VALUES (1, '110110', 0, '共用的')"));
    CellBook refused;
    ASSERT_TRUE(DetailSheet(refused, 0, {QString(5000, QLatin1Char('x'))}));
    EXPECT_FALSE(SaveSBFloat2(QStringLiteral("110100"), refused, 0, words));
    messages.boxes.clear();
    for (const QString& name : {QStringLiteral("我的"), QStringLiteral("又一次")}) {
        CellBook detail;
        ASSERT_TRUE(DetailSheet(detail, 0, {name}));
        EXPECT_TRUE(SaveSBFloat2(QStringLiteral("110100"), detail, 0, words)) << words.toStdString();
        EXPECT_EQ(Rows(kNames), QStringList{name});
    }
    CellBook fix;
    ASSERT_TRUE(LoadCellTemplate(fix, QStringLiteral(QUORVEL_SOURCE_DIR "/programdir/") + SBFixSheet::TemplatePath(0)));
    fix.SetCellDouble(3, 10, 0, 5);
    EXPECT_TRUE(SaveXZSBFix2(QStringLiteral("110100"), fix, words)) << words.toStdString();
    EXPECT_NE(Rows(QStringLiteral("select count(*) from TBLASDE where UNITID='110100' and RPTTYPE=0")), QStringList{"0"});
    EXPECT_EQ(CatalogueCommands(), QStringList());
    EXPECT_EQ(Rows(shared), QStringList{QStringLiteral("共用的")});
}

// A save on the server writes only what changed: a line as it was keeps its stored row (the same
// row version), a changed one is updated, a new one inserted and one no longer on the sheet deleted;
// the unit's lines are then the sheet's.
TEST_F(SharedServerTest, ASaveWritesOnlyTheLinesThatChanged)
{
    const auto stored = [] {
        return Rows(QStringLiteral("SELECT PJID || ':' || PJNAME, xmin FROM TBLDETAIL WHERE UNITID='110100' AND RPTTYPE=0 "
                                   "ORDER BY PJID"));
    };
    SaveDetail(QStringLiteral("110100"), 0, {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")});
    const QStringList first = stored();
    ASSERT_EQ(first.size(), 3);
    SaveDetail(QStringLiteral("110100"), 0, {QStringLiteral("甲"), QStringLiteral("乙改")});
    const QStringList second = stored();
    ASSERT_EQ(second.size(), 2);
    EXPECT_EQ(second[0], first[0]);
    EXPECT_TRUE(second[1].startsWith(QStringLiteral("2:乙改|"))) << second[1].toStdString();
    EXPECT_NE(second[1].section(QLatin1Char('|'), 1), first[1].section(QLatin1Char('|'), 1));
    SaveDetail(QStringLiteral("110100"), 0, {QStringLiteral("甲"), QStringLiteral("乙改"), QStringLiteral("丁")});
    const QStringList third = stored();
    ASSERT_EQ(third.size(), 3);
    EXPECT_EQ(third.mid(0, 2), second);
    EXPECT_TRUE(third[2].startsWith(QStringLiteral("3:丁|"))) << third[2].toStdString();
    SaveDetail(QStringLiteral("110100"), 0, {});
    EXPECT_EQ(stored(), QStringList());
}

// Two clerks saving two units at once, straight to the server and through a pooler in transaction
// mode, where each transaction may get another server connection: each unit holds its own clerk's
// lines whole after every save, and neither clerk is refused.
TEST_F(SharedServerTest, TwoClerksSavingTwoUnitsAtOnceKeepEachUnitsLinesWhole)
{
    QString words;  // what a saver hands the window
    const QStringList mine = MarkedNames(QStringLiteral("A"), 3);
    const QString myNames =
        QStringLiteral("SELECT PJNAME FROM TBLDETAIL WHERE UNITID='110110' AND RPTTYPE=0 ORDER BY PJID");
    CellBook book;
    ASSERT_TRUE(DetailSheet(book, 0, mine));
    for (const bool pooled : {false, true}) {
        SCOPED_TRACE(pooled ? "through the pooler" : "straight");
        QString missing;
        ASSERT_NO_FATAL_FAILURE(ConnectProgramOnRoad(pooled, &missing));
        if (!missing.isEmpty()) GTEST_SKIP() << missing.toStdString();
        QStringList mixed;
        const QStringList before = Rows(kNames);
        AlongsideTheOtherClerk(
            60,
            [&] {
                EXPECT_TRUE(SaveSBFloat2(QStringLiteral("110110"), book, 0, words)) << words.toStdString();
                if (const QStringList seen = Rows(myNames); seen != mine) mixed << seen.join(QLatin1Char(','));
            },
            before);
        EXPECT_EQ(mixed, QStringList());
        EXPECT_EQ(Rows(kNames), MarkedNames(QStringLiteral("B"), 5));
    }
}

// On SQL Server and Oracle the lock is an update of the unit's row that changes nothing: plain
// SQL that holds the row until the transaction ends, its code quoted as every value is.
TEST(UnitWorkLock, ServersLockTheUnitsRowAndTheLocalFileNothing)
{
    EXPECT_EQ(UnitWorkLockSql(DialectOfKind(0), QStringLiteral("110100")), QString());
    for (const int kind : {1, 2})
        EXPECT_EQ(UnitWorkLockSql(DialectOfKind(kind), QStringLiteral("11'01")),
                  QStringLiteral("update TBLUNIT set UNITID = UNITID where UNITID = '11''01'"));
}
