#include "Liveness.h"
#include "WaitFor.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <gtest/gtest.h>

// Work done inside one turn of the loop is one gap holding all of it, whatever else the loop did:
// the check fails on a frozen window. Work with a turn after each step passes it.
TEST(LoopTurnsTest, WorkWithoutATurnIsOneGapAndTurnsBetweenStepsAreSeen)
{
    qint64 work = 0;
    {
        LoopTurns turns([&] { return work; });
        QTimer::singleShot(0, [&] { work += 1000; });
        WaitFor("the frozen step and three turns after it", [&] { return work == 1000 && turns.Turns() >= 3; });
        turns.Stop();
        EXPECT_EQ(turns.Work(), 1000);
        EXPECT_EQ(turns.MostBetweenTurns(), 1000);
    }
    {
        LoopTurns turns([&] { return work; });
        for (int step = 0; step < 100; ++step) {
            work += 10;
            QCoreApplication::processEvents();
        }
        turns.Stop();
        EXPECT_EQ(turns.Work(), 1000);
        EXPECT_EQ(turns.MostBetweenTurns(), 10);
        EXPECT_GE(turns.Turns(), 100);
        ExpectTurnsThroughout(turns);
    }
}

// The database library's steps are counted, the Qt driver's among them, a row read being a step.
TEST(LoopTurnsTest, StatementStepsCountTheLibrarysSteps)
{
    const qint64 before = StatementSteps();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("steps"));
    db.setDatabaseName(QStringLiteral(":memory:"));
    ASSERT_TRUE(db.open());
    {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 100) SELECT i FROM c")));
        while (q.next()) {
        }
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("steps"));
    EXPECT_GE(StatementSteps() - before, 100);
}
