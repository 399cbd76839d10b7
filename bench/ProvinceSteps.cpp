// The steps of the province benchmark, each run in a process of its own so that its peak resident
// memory is its own: what it printed is read by RunStep.
#include "../tests/support/RecordingMeter.h"
#include "BenchSupport.h"
#include "ProvinceBench.h"
#include "EventGaps.h"
#include "ProvinceData.h"
#include "ThrowAwayPgServer.h"
#include "app/CurrentUnitDialog.h"
#include "app/MainWindow.h"
#include "app/StartupWindow.h"
#include "audit/AuditPasses.h"
#include "audit/AuditRun.h"
#include "db/DBTable.h"
#include "db/RefCaches.h"
#include "db/ServerMove.h"
#include "db/SqlText.h"
#include "exchange/PackageWriter.h"
#include "cell/CellBook.h"
#include "platform/MessageBox.h"
#include "platformui/ProgressBarMeter.h"
#include "sheets/CheckCell.h"
#include "sheets/SheetLayout.h"
#include "unitpickers/QuickUnitPicker.h"
#include "unitpickers/UnitNodeTree.h"
#include "units/NewUnit.h"
#include "units/UnitGlobals.h"
#include "windows/audit/AuditDialog.h"
#include "windows/audit/AuditSession.h"
#include "windows/entry/DataEntry.h"
#include "windows/exchange/ExcelExport.h"
#include "windows/exchange/PackageExport.h"
#include "windows/exchange/PackageImport.h"
#include "windows/query/DataQuery.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

namespace province {

namespace {

constexpr quint32 kSeed = 20260520;
constexpr int kDetailTab = 3;  // 事业 detail lines, the longer list

// What a step process prints for RunStep: its time, peak memory and, given the gaps measured on
// its window's thread, the longest wall-clock gap between the window's events, and the most
// processor time of the thread between two, which a shared machine's load does not move; or what went wrong with the
// boxes it was shown.
int StepEnd(qint64 ms, bool ok, const RecordingPresenter& messages, EventGaps* gaps = nullptr)
{
    if (!ok) {
        std::fprintf(stderr, "step failed: %s\n", qPrintable(messages.Texts().join(QStringLiteral(" / "))));
        return 1;
    }
    std::printf("ms=%lld mb=%.1f", ms, VmHwmMb());
    if (gaps) {
        gaps->Stop();
        // The wall gap is what the table shows; the thread's work between two events, which the
        // load of a shared machine does not move, is what to judge a change by there.
        std::printf(" gap=%lld own=%lld", gaps->LongestWallMs(), gaps->LongestOwnMs());
    }
    std::printf("\n");
    return 0;
}

// The program folder opened with the province current, as after the current-unit dialog.
bool OpenProvince(const QString& folder, const QString& current = kProvinceUnit)
{
    return OpenProgramFolder(folder) && InitGlobalSysConfig() && InitReportSet() && SetCurrentUnit(current);
}

int GenerateStep(const QString& folder, int units)
{
    // The templates and pictures the windows read beside the program.
    for (const char* part : {"ReportCell", "Pic", "Script"})
        if (!Sh(QStringLiteral("mkdir -p %1 && cp -r %2/programdir/%3 %1/")
                    .arg(folder, kBenchSource, QLatin1String(part))))
            return 1;
    if (!MakeProgramFolder(folder, true) || !OpenProgramFolder(folder)) return 1;
    QElapsedTimer t;
    t.start();
    const QString refused = MakeProvince(units, kSeed);
    const qint64 ms = t.elapsed();
    gDBTable.CloseDB();
    if (!refused.isEmpty()) std::fprintf(stderr, "%s\n", qPrintable(refused));
    std::printf("ms=%lld mb=%.1f\n", refused.isEmpty() ? ms : -1, VmHwmMb());
    return refused.isEmpty() ? 0 : 1;
}

// The audit dialog shown, its 审核 pressed: both kinds of the province with the bar drawing.
int AuditDialogStep(const QString& folder)
{
    if (!OpenProvince(folder)) return 1;
    RecordingPresenter messages;
    RegisterAuditPasses();
    AuditDialog dialog;
    dialog.show();
    QApplication::processEvents();
    QElapsedTimer t;
    t.start();
    EventGaps gaps;
    dialog.CmdChk()->click();
    const qint64 ms = t.elapsed();
    return StepEnd(ms, CheckCell::FindingCount(dialog.Session().Result()) == 0, messages, &gaps);
}

// The same passes over the same units, the progress only recorded.
int AuditPassesStep(const QString& folder)
{
    if (!OpenProvince(folder)) return 1;
    RecordingPresenter messages;
    RegisterAuditPasses();
    CellBook result;
    RecordingMeter meter;
    QElapsedTimer t;
    t.start();
    const AuditOutcome outcome = RunAudit(result, {kProvinceUnit, kProvinceName, true, true}, meter, {});
    const qint64 ms = t.elapsed();
    return StepEnd(ms, outcome.audited && outcome.Passed(), messages);
}

int ExcelStep(const QString& folder, const QString& out)
{
    if (!OpenProvince(folder)) return 1;
    RecordingPresenter messages;
    QDir().mkpath(out);
    ExcelExport excel({kProvinceUnit, kProvinceName}, out);
    QElapsedTimer t;
    t.start();
    EventGaps gaps;
    const bool ok = excel.Run(QString());
    return StepEnd(t.elapsed(), ok, messages, &gaps);
}

// 数据查询 of the province on the 事业 detail tab. Says on standard error how many lines it shows.
int QueryStep(const QString& folder)
{
    if (!OpenProvince(folder)) return 1;
    RecordingPresenter messages;
    CellBook sheet;
    DataQuery query(sheet, gCurUnit.Ref(), {});
    query.Open();
    query.SelectTab(kDetailTab);
    QElapsedTimer t;
    t.start();
    EventGaps gaps;
    query.Query();
    const qint64 ms = t.elapsed();
    std::fprintf(stderr, "query: %d rows on the sheet\n", sheet.GetRows(0));
    // A province matches more lines than the listing shows: the window says so, which is no failure.
    const bool cutNoteOnly = std::all_of(messages.boxes.begin(), messages.boxes.end(), [](const MessageRecord& box) {
        return box.text.startsWith(QStringLiteral("符合条件的明细共"));
    });
    for (const MessageRecord& box : messages.boxes) std::fprintf(stderr, "query: %s\n", qPrintable(box.text));
    return StepEnd(ms, cutNoteOnly, messages, &gaps);
}

int WriteStep(PackageKind kind, const QString& folder, const QString& package)
{
    if (!OpenProvince(folder)) return 1;
    RecordingPresenter messages;
    // The window's bar, shown, as the window fills it.
    QProgressBar bar;
    bar.show();
    ProgressBarMeter meter(bar);
    PackageExport::Hooks hooks;
    hooks.meter = &meter;
    PackageExport writer(kind, gCurUnit.Ref(), std::move(hooks));
    writer.SetFilePath(package);
    QElapsedTimer t;
    t.start();
    EventGaps gaps;
    const bool ok = writer.Run();
    return StepEnd(t.elapsed(), ok && QFileInfo::exists(package), messages, &gaps);
}

// The collection by the unit above, or the restore by the province, of one package.
int ReceiveStep(PackageKind kind, const QString& folder, const QString& package)
{
    const QString current = kind == PackageKind::Upload ? kAbove : kProvinceUnit;
    if (!OpenProvince(folder, current)) return 1;
    RecordingPresenter messages;
    QProgressBar bar;
    bar.show();
    ProgressBarMeter meter(bar);
    PackageImport import(kind, {}, &meter);
    import.SetFolder(QFileInfo(package).absolutePath());
    QElapsedTimer t;
    t.start();
    EventGaps gaps;
    const int loaded = import.Run({QFileInfo(package).fileName()}, current);
    return StepEnd(t.elapsed(), loaded == 1, messages, &gaps);
}

// The start-up as the program runs it, to the main window shown with the province current.
int StartupStep(const QString& folder)
{
    qputenv("QUORVEL_HOME", folder.toLocal8Bit());
    RecordingPresenter messages;
    RegisterAuditPasses();
    QElapsedTimer t;
    t.start();
    EventGaps gaps;
    StartupWindow startup;
    bool ok = startup.InitSystem() && SetCurrentUnit(kProvinceUnit);
    MainWindow main;
    main.show();
    QApplication::processEvents();
    const qint64 ms = t.elapsed();
    ok = ok && messages.boxes.empty();
    const int status = StepEnd(ms, ok, messages, &gaps);
    // As the program leaves the file at its exit, untimed: the next start need not check it whole.
    gDBTable.CloseDB();
    return status;
}

// The current-unit dialog ("登录") as the start-up opens it, the remembered province proposed.
int CurrentUnitStep(const QString& folder)
{
    if (!OpenProvince(folder)) return 1;
    RecordingPresenter messages;
    QElapsedTimer t;
    t.start();
    EventGaps gaps;
    CurrentUnitDialog dialog;
    dialog.show();
    QApplication::processEvents();
    const qint64 ms = t.elapsed();
    const bool ok = dialog.UnitText().contains(kProvinceName) && messages.boxes.empty();
    return StepEnd(ms, ok, messages, &gaps);
}

// The whole unit tree as the quick picker reads and fills it; every unit must have its node.
int TreeStep(const QString& folder, int units)
{
    if (!OpenProvince(folder)) return 1;
    RecordingPresenter messages;
    QuickUnitPicker& picker = QuickUnitPicker::Instance();
    QElapsedTimer t;
    t.start();
    EventGaps gaps;
    picker.Load();
    const qint64 ms = t.elapsed();
    const auto nodes = picker.findChild<UnitNodeTree*>(QStringLiteral("TreUnit"))->Nodes().size();
    if (int(nodes) != units) std::fprintf(stderr, "tree: %d nodes, not %d\n", int(nodes), units);
    return StepEnd(ms, int(nodes) == units && messages.boxes.empty(), messages, &gaps);
}

// 数据录入 of the entry unit: its declaration and detail tabs of its kind filled (fill) or, filled
// untimed, each saved as the save button saves it after its check.
int EntryStep(const QString& folder, bool save)
{
    if (!OpenProvince(folder, kEntryUnit)) return 1;
    RecordingPresenter messages;
    const int kind = EntryKind();
    CellBook sheet, scratch;
    DataEntry entry(sheet, scratch, gCurUnit.Ref(), DataEntry::Hooks{});
    QElapsedTimer t;
    qint64 ms = 0;
    bool ok = kind >= 0;
    for (const int tab : {2 * kind, 2 * kind + 1}) {
        if (!ok) break;
        if (save) entry.LoadTab(tab, true);
        t.start();
        if (save)
            ok = entry.SaveTab(tab);
        else
            entry.LoadTab(tab, true);
        ms += t.elapsed();
    }
    // The fill shows no box, the saves only that they worked; the detail tab holds every line.
    ok = ok && sheet.GetRows(0) - SBFloatSheet::kFirstLineRow == kProvinceDetailLines &&
         std::all_of(messages.boxes.begin(), messages.boxes.end(),
                     [&](const MessageRecord& box) { return save && box.text == QStringLiteral("数据保存成功"); });
    return StepEnd(ms, ok, messages);
}

// The local database file of a program folder moved onto the server database that the folder's
// main.ini names, as quorvel-topg moves it.
int MoveStep(const QString& folder, const QString& file)
{
    if (!OpenProgramFolder(folder)) return 1;
    RecordingPresenter messages;
    QElapsedTimer t;
    t.start();
    const ServerMove move = MoveToServer(file);
    const qint64 ms = t.elapsed();
    gDBTable.CloseDB();
    if (!move.refusal.isEmpty()) std::fprintf(stderr, "%s\n", qPrintable(move.refusal));
    return StepEnd(ms, move.refusal.isEmpty(), messages);
}

}  // namespace

int EntryKind()
{
    DBCursor rows;
    if (!gDBTable.ExecQueryRows(QStringLiteral("select RPTTYPE from TBLASDE where UNITID = ") + SqlQuote(kEntryUnit), rows) ||
        !rows.Next())
        return -1;
    return int(rows.Integer(0));
}

int StepFromArguments(const QStringList& args)
{
    const QString step = args.value(0);
    if (args.size() == 3 && step == QLatin1String("generate")) return GenerateStep(args[1], args[2].toInt());
    if (args.size() == 2 && step == QLatin1String("audit")) return AuditDialogStep(args[1]);
    if (args.size() == 2 && step == QLatin1String("passes")) return AuditPassesStep(args[1]);
    if (args.size() == 3 && step == QLatin1String("excel")) return ExcelStep(args[1], args[2]);
    if (args.size() == 2 && step == QLatin1String("query")) return QueryStep(args[1]);
    if (args.size() == 3 && step == QLatin1String("upload")) return WriteStep(PackageKind::Upload, args[1], args[2]);
    if (args.size() == 3 && step == QLatin1String("backup")) return WriteStep(PackageKind::Backup, args[1], args[2]);
    if (args.size() == 3 && step == QLatin1String("collect")) return ReceiveStep(PackageKind::Upload, args[1], args[2]);
    if (args.size() == 3 && step == QLatin1String("restore")) return ReceiveStep(PackageKind::Backup, args[1], args[2]);
    if (args.size() == 2 && step == QLatin1String("startup")) return StartupStep(args[1]);
    if (args.size() == 2 && step == QLatin1String("currentunit")) return CurrentUnitStep(args[1]);
    if (args.size() == 3 && step == QLatin1String("tree")) return TreeStep(args[1], args[2].toInt());
    if (args.size() == 2 && step == QLatin1String("fill")) return EntryStep(args[1], false);
    if (args.size() == 2 && step == QLatin1String("save")) return EntryStep(args[1], true);
    if (args.size() == 3 && step == QLatin1String("topg")) return MoveStep(args[1], args[2]);
    return -1;
}

}  // namespace province
