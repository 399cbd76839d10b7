#include "DemoRoadFixture.h"
#include "PgTestServer.h"
#include "db/DBTable.h"
#include "platform/PgConnection.h"
#include "unitpickers/QuickUnitPicker.h"

#include <csignal>
#include <functional>
#include <string_view>

namespace {

// The demo on the test server whose process for the program's connection stops answering, as a
// line that drops every packet leaves it; the statement time limit a second.
class LineFailureTest : public DemoRoadTest {
protected:
    void SetUp() override
    {
        DemoRoadTest::SetUp();
        if (HasFatalFailure() || !MoveToTheTestServer()) GTEST_SKIP() << "no test server";
        gCommandTimeout = 1;
    }
    void TearDown() override
    {
        GoOn();
        DemoRoadTest::TearDown();
    }
    void StopTheServer()
    {
        RecordsetPtr rs;
        ASSERT_TRUE(gDBTable.ExecQuery(QStringLiteral("select pg_backend_pid()"), rs, 3));
        stopped_ = pid_t(rs->Fields(0).Value().toLongLong());
        ASSERT_EQ(::kill(stopped_, SIGSTOP), 0);
    }
    void GoOn()
    {
        if (stopped_ > 0) ::kill(stopped_, SIGCONT);
        stopped_ = 0;
    }
    static QStringList Stored()
    {
        return Rows(QStringLiteral("select UNITID, RPTTYPE, PJPOS, BOOKVALUE from TBLASDE union all select UNITID, RPTTYPE, "
                                   "PJID, DPMONEY from TBLDETAIL union all select UNITID, XCHECKFLAG, SCHECKFLAG, 0 from "
                                   "TBLUNIT order by 1, 2, 3"));
    }
    pid_t stopped_ = 0;
};

// Each road of the clerk's day that meets a server that stopped answering ends at its bound with
// one box that names the cut connection, keeps nothing of its work, and goes through at the next
// try, the program connecting again by itself.
TEST_F(LineFailureTest, EachRoadEndsAtItsBoundToldOnceAndGoesThroughAtTheNextTry)
{
    const QString lost = QStringLiteral("与") + PgDatabaseName(gServerName, gDBName) + QStringLiteral("的连接已断开");
    const QString folder = PathIn(QStringLiteral("line"));
    QDir().mkpath(folder);
    // The upload leaves the package the collection takes in.
    // Each road is made ready (its window open, its unit current) while the server answers.
    std::unique_ptr<DataQuery> query;
    struct Road {
        const char* name;
        std::function<void()> ready, run;
    };
    const Road roads[] = {
        {"save",
         [&] {
             OpenDataEntry(QStringLiteral("110160"));
             EXPECT_EQ(entry->ChangeTab(0), 0);
         },
         [&] { entry->Save(); }},
        {"unit tree", [] { QuickUnitPicker::Instance().SetUnitID(QString(), QString()); },
         [] { QuickUnitPicker::Instance().Load(); }},
        {"query",
         [&] {
             MakeCurrent(QStringLiteral("1101"));
             query = std::make_unique<DataQuery>(sheet, gCurUnit.Ref(), DataQuery::Hooks{});
             query->Open();
             query->SelectTab(1);
         },
         [&] { query->Query(); }},
        {"upload",
         [&] {
             // The unit's audit passed (the save before asked for a new one).
             Exec(QStringLiteral("update TBLUNIT set XCHECKFLAG = 1, SCHECKFLAG = 1 where UNITID = '110160'"));
             MakeCurrent(QStringLiteral("110160"));
         },
         [&] {
             PackageExport upload(PackageKind::Upload, gCurUnit.Ref(), PackageExport::Hooks{});
             upload.SetFilePath(folder + QStringLiteral("/110160.KX"));
             upload.Run();
         }},
        {"collection", [&] { MakeCurrent(QStringLiteral("1101")); },
         [&] {
             PackageImport collect(PackageKind::Upload);
             collect.SetFolder(folder);
             collect.Run({QStringLiteral("110160.KX")}, QStringLiteral("1101"));
         }},
        {"audit", [&] { MakeCurrent(QStringLiteral("110160")); },
         [&] {
             RecordingMeter meter;
             AuditSession audit(gCurUnit.Ref(), meter, AuditSession::Hooks{});
             audit.Run();
         }},
        {"backup", [&] { MakeCurrent(QStringLiteral("1101")); },
         [&] {
             PackageExport backup(PackageKind::Backup, gCurUnit.Ref(), PackageExport::Hooks{});
             backup.SetFilePath(folder + QStringLiteral("/1101.VJ"));
             backup.Run();
         }},
        {"restore", [&] { MakeCurrent(QStringLiteral("1101")); },
         [&] {
             PackageImport restore(PackageKind::Backup);
             restore.SetFolder(folder);
             restore.Run({QStringLiteral("1101.VJ")}, QStringLiteral("1101"));
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        road.ready();
        const QStringList before = Stored();
        StopTheServer();
        messages.Clear();
        messages.answers = {kAnswerYes, kAnswerYes, kAnswerYes};
        road.run();
        ASSERT_EQ(messages.boxes.size(), 1u) << messages.Texts().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(messages.Last().text.contains(lost)) << messages.Last().text.toStdString();
        // The cut query shows no total and no lines as if they were the units'.
        if (query && std::string_view(road.name) == "query") {
            EXPECT_TRUE(sheet.GetCellString(1, SBFloatSheet::kUnitLineRow, 0).endsWith(QStringLiteral("（查询未能完成，表中没有查询结果）")));
            EXPECT_EQ(sheet.GetRows(0), SBFloatSheet::kFirstLineRow + 1);
        }
        GoOn();
        EXPECT_EQ(Stored(), before);
        messages.Clear();
        messages.answers = {kAnswerYes, kAnswerYes, kAnswerYes};
        road.ready();
        road.run();
        for (const auto& box : messages.boxes)
            EXPECT_TRUE(box.kind != QLatin1String("error") && box.kind != QLatin1String("warning")) << box.text.toStdString();
        entry.reset();
    }
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/110160.KX")));
}

}  // namespace
