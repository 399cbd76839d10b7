#pragma once
#include "../support/AuditPassDouble.h"
#include "../support/RecordingMeter.h"
#include "EntryFixture.h"

#include "audit/AuditPasses.h"
#include "db/DemoData.h"
#include "exchange/ZipArchive.h"
#include "windows/audit/AuditSession.h"
#include "windows/exchange/PackageExport.h"
#include "windows/exchange/PackageImport.h"
#include "windows/query/DataQuery.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <map>
#include <vector>

inline const QString kPassed = QStringLiteral("审核成功");

// The units the demo declares for trying the program out, one of each kind.
struct DemoUnit {
    QString code, name;
    qint16 kind;
};
inline const DemoUnit kDemoUnits[] = {
    {QStringLiteral("110160"), QStringLiteral("江北省教育信息中心"), 0},
    {QStringLiteral("11014130"), QStringLiteral("江北省第二实验中学"), 1},
};

// What a day on the demo leaves behind: the rows stored, the audit's words and the upload's
// members, so that the days of two database kinds can be held side by side.
struct Day {
    QStringList declared, details, flags, findings;
    std::vector<QStringList> sheets;  // every cell of each tab of 数据录入, unit after unit
    std::map<QString, QByteArray> members;  // "unit/member" and its bytes
};

// Rows as Rows gives them, each decimal field as its digits without trailing zeros: a server's
// decimal column gives "12.50" where the local file's real column gives the same figure as "12.5".
inline QStringList Figures(QStringList rows)
{
    static const QRegularExpression zeros(QStringLiteral("\\.(\\d*?)0+(?=\\||$)")),
        point(QStringLiteral("(?<=\\d)\\.(?=\\||$)"));
    for (QString& row : rows) row.replace(zeros, QStringLiteral(".\\1")).replace(point, QString());
    return rows;
}

// The demo program folder as quorvel-mkdemo leaves it, after the first synchronisation of units.
class DemoRoadTest : public EntryTest {
protected:
    void SetUp() override
    {
        EntryTest::SetUp();
        RegisterAuditPasses();
        DeclareDemoUnits();
    }
    static void DeclareDemoUnits()
    {
        ASSERT_EQ(RunScriptFile(FixtureScriptOfKind(DemoDeclaredUnitsScript())), QString());
        Exec(QStringLiteral("INSERT INTO TBLUNIT(UNITID,UNITNAME,UNITTYPE,GRADE,FATHERID) SELECT "
                            "UnitID,UnitName,UnitType,Grade,FatherID "
                            "FROM Unit WHERE UnitID IN ('110160','11014130')"));
    }
    // The same demo made afresh on a database of the test server; false when the machine has none.
    bool MoveToTheTestServer()
    {
        entry.reset();
        ResetUnitGlobals();
        CreateDatabase(QStringLiteral("Quorvel"), {}, kDBTypePostgreSql);
        if (IsSkipped() || HasFatalFailure()) return false;
        LoadDemoDatabase();
        FillUnitsFromInventory();
        DeclareDemoUnits();
        return !HasFailure();
    }
    // The audit of the unit, both kinds ticked, as the audit dialog runs it.
    QStringList Audit(const QString& code)
    {
        MakeCurrent(code);
        messages.Clear();
        RecordingMeter meter;
        AuditSession session(gCurUnit.Ref(), meter, AuditSession::Hooks{});
        session.Run();
        return messages.Texts();
    }
    static QString Flags(const QString& unit)
    {
        return Rows(QStringLiteral("select XCHECKFLAG, SCHECKFLAG from TBLUNIT where UNITID='%1'").arg(unit)).value(0);
    }
    // The day the README walks, up to the query: each declared unit's sheets entered and saved,
    // audited and uploaded into the folder, then both packages collected at the summary unit.
    void RunTheDay(const QString& folder, Day& day)
    {
        QDir().mkpath(PathIn(folder));
        for (const DemoUnit& u : kDemoUnits) {
            SCOPED_TRACE(u.code.toStdString());
            // Enter: the unit's sheets pass the window's check and save.
            OpenDataEntry(u.code);
            for (int tab = 0; tab < 4; ++tab) {
                ASSERT_EQ(entry->ChangeTab(tab), tab);
                messages.Clear();
                EXPECT_TRUE(entry->Save()) << tab;
                EXPECT_EQ(messages.Texts(), QStringList{"数据保存成功"}) << tab;
            }
            entry.reset();
            EXPECT_EQ(Flags(u.code), "0|0");  // a save wants a new audit

            const QStringList findings = Audit(u.code);
            EXPECT_EQ(findings, QStringList{kPassed});
            day.findings << findings;

            // Upload.
            messages.Clear();
            PackageExport upload(PackageKind::Upload, gCurUnit.Ref(), PackageExport::Hooks{});
            upload.SetFilePath(PathIn(folder + QLatin1Char('/') + u.code + QStringLiteral(".KX")));
            EXPECT_TRUE(upload.Run()) << messages.Texts().join(QLatin1Char('|')).toStdString();
            KeepMembers(upload.FilePath(), u.code, day);
        }

        // Collect at the summary unit.
        MakeCurrent(QStringLiteral("1101"));
        messages.Clear();
        PackageImport collect(PackageKind::Upload);
        collect.SetFolder(PathIn(folder));
        EXPECT_EQ(collect.Run({QStringLiteral("110160.KX"), QStringLiteral("11014130.KX")}, QStringLiteral("1101")), 2)
            << messages.Texts().join(QLatin1Char('|')).toStdString();

        day.declared = Figures(Rows(QStringLiteral("select * from TBLASDE order by UNITID, RPTTYPE, PJPOS")));
        day.details = Figures(Rows(QStringLiteral("select * from TBLDETAIL order by UNITID, RPTTYPE, PJID")));
        day.flags = Rows(QStringLiteral("select UNITID, XCHECKFLAG, SCHECKFLAG from TBLUNIT order by UNITID"));
    }
    // What the clerk is shown of each declared unit: every tab of 数据录入, the audit's words and
    // the upload's members (packages written into the folder).
    void Shown(const QString& folder, Day& day)
    {
        QDir().mkpath(PathIn(folder));
        for (const DemoUnit& u : kDemoUnits) {
            OpenDataEntry(u.code);
            for (int tab = 0; tab < 4; ++tab) {
                ASSERT_EQ(entry->ChangeTab(tab), tab);
                QStringList cells;
                for (int r = 0; r < sheet.GetRows(0); ++r)
                    for (int c = 0; c < sheet.GetCols(0); ++c) cells << sheet.GetCellString(c, r, 0);
                day.sheets.push_back(cells);
            }
            entry.reset();
            day.findings << Audit(u.code);
            PackageExport upload(PackageKind::Upload, gCurUnit.Ref(), PackageExport::Hooks{});
            upload.SetFilePath(PathIn(folder + QLatin1Char('/') + u.code + QStringLiteral(".KX")));
            EXPECT_TRUE(upload.Run()) << messages.Texts().join(QLatin1Char('|')).toStdString();
            KeepMembers(upload.FilePath(), u.code, day);
        }
    }
    // The members of an upload, as bytes, under the unit's code.
    void KeepMembers(const QString& package, const QString& code, Day& day)
    {
        const QString dir = PathIn(QStringLiteral("members/") + code);
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        EXPECT_EQ(UnzipFile(package, dir, QString()), QString());
        for (QDirIterator it(dir, QDir::Files); it.hasNext();) {
            it.next();
            QFile f(it.filePath());
            EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << it.filePath().toStdString();
            day.members[code + QLatin1Char('/') + it.fileName()] = f.readAll();
        }
    }
    // The program's own passes, as registered at start-up; emptied afterwards.
    ScopedAuditPasses passes;
};

