#pragma once
#include "LineProxy.h"
#include "ProgramFolderFixture.h"
#include "appcore/Globals.h"
#include "db/DBTable.h"
#include "platform/PgConnection.h"
#include "platform/ProgressText.h"

#include <QEventLoop>
#include <QTimer>
#include <functional>

// The program connected through the line, which then dies: the next action's wait for a new
// connection is stopped with the control shown for it once it has lasted a moment, and the action
// is told so in the clerk's words; once the line carries again, the first action after the clerk's
// next turn of the event loop connects and `read` gives `rows`, told nothing.
inline void StopTheReconnectOnADeadLine(LineProxy& line, RecordingPresenter& messages,
                                        const std::function<QStringList()>& read, const QStringList& rows)
{
    line.Cut();
    line.Stall();
    bool shown = false;
    SetStopControlShown([&](bool show) {
        if (!show) return;
        shown = true;
        StopTheWait();
    });
    messages.Clear();
    RecordsetPtr rs;
    EXPECT_FALSE(gDBTable.ExecQuery(QStringLiteral("select 1"), rs));
    SetStopControlShown({});
    EXPECT_TRUE(shown);
    EXPECT_EQ(messages.Texts(),
              QStringList{QStringLiteral("按您的要求停止了连接") + PgDatabaseName(gServerName, gDBName) + QStringLiteral("。")});
    line.Resume();
    QEventLoop idle;
    QTimer::singleShot(0, &idle, &QEventLoop::quit);
    idle.exec();
    messages.Clear();
    EXPECT_EQ(read(), rows);
    EXPECT_TRUE(messages.boxes.empty()) << messages.Texts().join(QLatin1Char('|')).toStdString();
}
