// quorvel-bench-province [units [units2 [rounds]]]: generates a province of each size (ProvinceData)
// and times every operation a province clerk waits for against its reference on the same database,
// each operation in a process of its own so that its peak resident memory is its own: the audit
// of both kinds as the dialog runs it against the same passes without drawing, the Excel export
// of the province against the shell's csv of the same cells and zip, the query's detail tab
// against the same join in the shell, the upload and the backup against select and zip, the
// collection and the restore, into a fresh database and over the rows already there, against the
// shell's import, and the start-up to the main window; for each run that keeps a window alive (the
// audit, the Excel export, the package writers and readers) the longest wall-clock gap between the
// window's events, as the clerk sees it. Then the growth exponent of each between the two sizes. `quorvel-bench-province <step> <folder> [<path>]` is one step.
#include "../tests/support/RecordingMeter.h"
#include "BenchSupport.h"
#include "EventGaps.h"
#include "ProvinceData.h"
#include "app/MainWindow.h"
#include "app/StartupWindow.h"
#include "audit/AuditPasses.h"
#include "audit/AuditRun.h"
#include "db/DBTable.h"
#include "db/RefCaches.h"
#include "cell/CellBook.h"
#include "platform/MessageBox.h"
#include "platformui/ProgressBarMeter.h"
#include "sheets/CheckCell.h"
#include "units/NewUnit.h"
#include "units/UnitGlobals.h"
#include "windows/audit/AuditDialog.h"
#include "windows/audit/AuditSession.h"
#include "windows/exchange/ExcelExport.h"
#include "windows/exchange/PackageExport.h"
#include "windows/exchange/PackageImport.h"
#include "windows/query/DataQuery.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

namespace {

constexpr quint32 kSeed = 20260520;
// The unit above the province that collects its upload.
const QString kAbove = QStringLiteral("5000000001");
constexpr int kDetailTab = 3;  // 事业 detail lines, the longer list
// The longest gap between the window's events a clerk should see on a quiet machine.
constexpr qint64 kGapGoalMs = 100;

QString Db(const QString& folder) { return folder + QStringLiteral("/db/Quorvel.db"); }

bool Sh(const QString& line) { return TimeShell(line, "are the sqlite3 and zip packages installed?") >= 0; }

// What a step process prints for RunStep: its time, peak memory and, given the gaps measured on
// its window's thread, the longest wall-clock gap between the window's events; or what went wrong
// with the boxes it was shown.
int StepEnd(qint64 ms, bool ok, const RecordingPresenter& messages, EventGaps* gaps = nullptr)
{
    if (!ok) {
        std::fprintf(stderr, "step failed: %s\n", qPrintable(messages.Texts().join(QStringLiteral(" / "))));
        return 1;
    }
    std::printf("ms=%lld mb=%.1f", ms, VmHwmMb());
    if (gaps) {
        gaps->Stop();
        std::printf(" gap=%lld", gaps->LongestWallMs());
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
    query.Query();
    const qint64 ms = t.elapsed();
    std::fprintf(stderr, "query: %d rows on the sheet\n", sheet.GetRows(0));
    // A province matches more lines than the listing shows: the window says so, which is no failure.
    const bool cutNoteOnly = std::all_of(messages.boxes.begin(), messages.boxes.end(), [](const MessageRecord& box) {
        return box.text.startsWith(QStringLiteral("符合条件的明细共"));
    });
    for (const MessageRecord& box : messages.boxes) std::fprintf(stderr, "query: %s\n", qPrintable(box.text));
    return StepEnd(ms, cutNoteOnly, messages);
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
    StartupWindow startup;
    bool ok = startup.InitSystem() && SetCurrentUnit(kProvinceUnit);
    MainWindow main;
    main.show();
    QApplication::processEvents();
    const qint64 ms = t.elapsed();
    ok = ok && messages.boxes.empty();
    return StepEnd(ms, ok, messages);
}

// ---- the driver ----

// The shell's cells of the four workbooks: the province's declaration of each kind summed by item,
// and the detail lines of each kind with their unit, as csv files compressed by zip.
QString CsvAndZip(const QString& folder, const QString& out)
{
    QString line;
    for (int kind = 0; kind < 2; ++kind) {
        line +=
            QStringLiteral("sqlite3 -csv %1 'select pjpos, sum(bookvalue), sum(chkincrease), sum(chkreduce), "
                           "sum(unitarddpl), sum(unitwaitdpl), sum(deptarddpl), sum(deptwaitdpl), sum(reqdpl), "
                           "sum(verdpl) from tblasde where rpttype=%2 group by pjpos order by pjpos' > %3/f%2.csv && ")
                .arg(Db(folder))
                .arg(kind)
                .arg(out);
        line += QStringLiteral("sqlite3 -csv %1 'select u.unitname, d.* from tbldetail d join tblunit u on u.unitid = "
                               "d.unitid where d.rpttype=%2 order by d.unitid, d.pjid' > %3/d%2.csv && ")
                    .arg(Db(folder))
                    .arg(kind)
                    .arg(out);
    }
    return line + QStringLiteral("zip -q -j %1/ref.zip %1/*.csv").arg(out);
}

// The query's detail tab as the shell gives it.
QString QueryJoin(const QString& folder, const QString& out)
{
    return QStringLiteral("sqlite3 -csv %1 'select u.unitname, d.* from tbldetail d join tblunit u on u.unitid = "
                          "d.unitid where d.rpttype=1 order by d.unitid, d.pjid' > %2/query.csv")
        .arg(Db(folder), out);
}

// The units of the province below the unit above, in a fresh program folder (fresh) or in a copy
// of the province's (over the rows already there).
bool MakeReceiving(const QString& source, const QString& target, bool fresh)
{
    if (fresh) {
        if (!MakeProgramFolder(target)) return false;
    } else if (!Sh(QStringLiteral("cp -r %1 %2").arg(source, target))) {
        return false;
    }
    QString sql =
        QStringLiteral("INSERT INTO TBLUNIT VALUES (\"%1\", \"基准全国\", \"1\", 0, NULL, 0, 1, 1); ").arg(kAbove);
    if (fresh)
        sql = QStringLiteral("ATTACH \"%1\" AS s; INSERT INTO TBLUNIT SELECT * FROM s.TBLUNIT; ").arg(Db(source)) + sql;
    sql += QStringLiteral("UPDATE TBLUNIT SET FATHERID = \"%1\" WHERE UNITID = \"%2\";").arg(kAbove, kProvinceUnit);
    return Sh(QStringLiteral("sqlite3 %1 '%2'").arg(Db(target), sql));
}

// The operations in the order of the table, with their references and goals.
enum Op {
    Generate,
    Audit,
    Passes,
    Excel,
    CsvZip,
    Query,
    Join,
    Upload,
    Backup,
    SelectZip,
    CollectFresh,
    RestoreFresh,
    ImportFresh,
    CollectOver,
    RestoreOver,
    ImportOver,
    Startup,
    kOps
};

struct Row {
    const char* name;
    Op op, reference;
    double goal;        // the largest ratio to the reference; 0: none
    double memoryGoal;  // MB; 0: none
};
const std::vector<Row>& Rows()
{
    static const std::vector<Row> rows = {
        {"generate (one transaction)", Generate, Generate, 0, 0},
        {"passes alone (RunAudit)", Passes, Passes, 0, 0},
        {"audit, both kinds (dialog)", Audit, Passes, 1.2, 0},
        {"sqlite3 -csv + zip", CsvZip, CsvZip, 0, 0},
        {"Excel导出 of the province", Excel, CsvZip, 2.0, 500},
        {"sqlite3 join", Join, Join, 0, 0},
        {"数据查询 top, detail tab", Query, Join, 1.5, 0},
        {"sqlite3 select + zip", SelectZip, SelectZip, 0, 0},
        {"上报 .KX of the province", Upload, SelectZip, 1.0, 0},
        {"备份 .VJ of the province", Backup, SelectZip, 1.0, 0},
        {"sqlite3 .import (fresh)", ImportFresh, ImportFresh, 0, 0},
        {"收集 .KX (fresh)", CollectFresh, ImportFresh, 1.05, 0},
        {"恢复 .VJ (fresh)", RestoreFresh, ImportFresh, 1.05, 0},
        {"delete + .import (over)", ImportOver, ImportOver, 0, 0},
        {"收集 .KX (over the rows)", CollectOver, ImportOver, 1.05, 0},
        {"恢复 .VJ (over the rows)", RestoreOver, ImportOver, 1.05, 0},
        {"start-up to the main window", Startup, Startup, 0, 0},
    };
    return rows;
}

// The operation's name padded to 30 columns of a terminal, where a Chinese character takes two.
QString Name(const Row& row)
{
    const QString name = QString::fromUtf8(row.name);
    const auto wide = std::count_if(name.begin(), name.end(), [](QChar c) { return c.unicode() >= 0x2E80; });
    return name + QString(std::max<qsizetype>(0, 30 - name.size() - wide), QLatin1Char(' '));
}

qint64 Median(std::vector<qint64> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

using Series = std::vector<StepSeries>;  // by Op

// One round on the province in folder: every step once, each reference beside its operation.
bool Round(const QString& folder, const QString& out, const QString& csvs, Series& s)
{
    QDir().mkpath(out);
    const auto step = [&](Op op, const QStringList& args) {
        const StepResult r = RunStep(args);
        if (r.ms < 0) std::fprintf(stderr, "step %s failed\n", qPrintable(args.join(QLatin1Char(' '))));
        s[op].Add(r);
        return r.ms >= 0;
    };
    const auto shell = [&](Op op, const QString& line) {
        const qint64 ms = TimeShell(line, "are the sqlite3 and zip packages installed?");
        s[op].Add(ms);
        return ms >= 0;
    };
    const QString kx = out + QStringLiteral("/province.KX"), vj = out + QStringLiteral("/province.VJ");
    if (!step(Passes, {QStringLiteral("passes"), folder}) || !step(Audit, {QStringLiteral("audit"), folder}) ||
        !shell(CsvZip, CsvAndZip(folder, out)) ||
        !step(Excel, {QStringLiteral("excel"), folder, out + QStringLiteral("/excel")}) ||
        !shell(Join, QueryJoin(folder, out)) || !step(Query, {QStringLiteral("query"), folder}) ||
        !shell(SelectZip, SelectAndZip(folder, out)) || !step(Upload, {QStringLiteral("upload"), folder, kx}) ||
        !step(Backup, {QStringLiteral("backup"), folder, vj}) || !step(Startup, {QStringLiteral("startup"), folder}))
        return false;
    // Each package into a receiving folder of its own; the shell imports the same rows.
    const QString fresh = out + QStringLiteral("/fresh");
    QString importLine, deleteLine;
    for (const QString& table : {QStringLiteral("TBLASDE"), QStringLiteral("TBLDETAIL")}) {
        importLine += ImportLine(Db(fresh), csvs + QLatin1Char('/') + table + QStringLiteral(".csv"), table) +
                      QStringLiteral(" && ");
        deleteLine += QStringLiteral("DELETE FROM %1; ").arg(table);
    }
    if (!MakeProgramFolder(fresh) || !shell(ImportFresh, importLine + QStringLiteral("true"))) return false;
    const QString over = out + QStringLiteral("/over");
    if (!Sh(QStringLiteral("cp -r %1 %2").arg(folder, over))) return false;
    QString overLine = QStringLiteral("sqlite3 %1 '%2' && ").arg(Db(over), deleteLine);
    overLine += QString(importLine).replace(Db(fresh), Db(over));
    if (!shell(ImportOver, overLine + QStringLiteral("true"))) return false;
    struct Take {
        Op op;
        const char* step;
        const QString& package;
        bool fresh;
    };
    for (const Take& take : {Take{CollectFresh, "collect", kx, true}, Take{RestoreFresh, "restore", vj, true},
                             Take{CollectOver, "collect", kx, false}, Take{RestoreOver, "restore", vj, false}}) {
        const QString target = out + QStringLiteral("/take");
        QDir(target).removeRecursively();
        if (!MakeReceiving(folder, target, take.fresh) ||
            !step(take.op, {QLatin1String(take.step), target, take.package}))
            return false;
    }
    QDir(out).removeRecursively();
    return true;
}

// One size: the province generated, its rows as csv files for the shell, the rounds.
bool Size(const QTemporaryDir& dir, int units, int rounds, Series& s)
{
    const QString folder = dir.filePath(QStringLiteral("p%1").arg(units)), csvs = folder + QStringLiteral("-csv");
    s.assign(kOps, {});
    const StepResult generated = RunStep({QStringLiteral("generate"), folder, QString::number(units)});
    s[Generate].Add(generated);
    if (generated.ms < 0) return false;
    QDir().mkpath(csvs);
    for (const QString& table : {QStringLiteral("TBLASDE"), QStringLiteral("TBLDETAIL")})
        if (!Sh(QStringLiteral("sqlite3 -csv %1 'select * from %2' > %3/%2.csv").arg(Db(folder), table, csvs)))
            return false;
    for (int i = 0; i < rounds; ++i)
        if (!Round(folder, dir.filePath(QStringLiteral("round%1-%2").arg(units).arg(i)), csvs, s)) return false;
    QDir(folder).removeRecursively();
    QDir(csvs).removeRecursively();
    return true;
}

void PrintSize(int units, int rounds, const Series& s)
{
    const ProvinceShape shape = ShapeOfProvince(units);
    std::printf("\n%d units (%d reporting, %d summary), median of %d rounds\n", shape.Units(), shape.reporting,
                shape.Summary(), rounds);
    std::printf("%-30s %9s %9s %7s %9s %7s %-22s\n", "operation", "ms", "ref ms", "ratio", "peak MB", "gap ms",
                "goal");
    for (const Row& row : Rows()) {
        const StepSeries& own = s[row.op];
        const qint64 ms = Median(own.ms), ref = Median(s[row.reference].ms);
        const double ratio = double(ms) / std::max<qint64>(ref, 1);
        QString goal;
        if (row.goal > 0)
            goal = QStringLiteral("<=%1x %2")
                       .arg(row.goal)
                       .arg(ratio <= row.goal ? QStringLiteral("met") : QStringLiteral("MISSED"));
        if (row.memoryGoal > 0)
            goal += QStringLiteral(", <%1 MB %2")
                        .arg(row.memoryGoal)
                        .arg(own.mb < row.memoryGoal ? QStringLiteral("met") : QStringLiteral("MISSED"));
        // The longest gap between the window's events during the run, as the clerk sees it.
        QString gap = QStringLiteral("-");
        if (!own.gapMs.empty()) {
            const qint64 longest = Median(own.gapMs);
            gap = QString::number(longest);
            goal += QStringLiteral("%1gap <=%2 ms %3")
                        .arg(goal.isEmpty() ? QString() : QStringLiteral(", "))
                        .arg(kGapGoalMs)
                        .arg(longest <= kGapGoalMs ? QStringLiteral("met") : QStringLiteral("MISSED"));
        }
        const QString peak = own.mb > 0 ? QString::number(own.mb, 'f', 0) : QStringLiteral("-");
        std::printf("%s %9lld %9lld %7.2f %9s %7s %s\n", qPrintable(Name(row)), ms, ref, ratio, qPrintable(peak),
                    qPrintable(gap), qPrintable(goal));
    }
    std::fflush(stdout);  // a long run shows each size as it is done
}

// log(t2/t1)/log(n2/n1) of each operation's median; 1 is linear in the units.
void PrintGrowth(int n1, int n2, const Series& a, const Series& b)
{
    std::printf("\ngrowth exponent from %d to %d units (1: linear)\n", n1, n2);
    for (const Row& row : Rows()) {
        const double t1 = std::max<qint64>(Median(a[row.op].ms), 1), t2 = std::max<qint64>(Median(b[row.op].ms), 1);
        const double exponent = std::log(t2 / t1) / std::log(double(n2) / n1);
        const char* goal = row.op == Startup ? (exponent < 0.2 ? "does not grow: met" : "grows: MISSED")
                                             : (exponent <= 1.1 ? "" : "faster than linear");
        std::printf("%s %6.2f  %s\n", qPrintable(Name(row)), exponent, goal);
    }
}

int Drive(int n1, int n2, int rounds)
{
    QTemporaryDir dir;
    Series first, second;
    if (!Size(dir, n1, rounds, first)) return 1;
    PrintSize(n1, rounds, first);
    if (n2 == n1) return 0;
    if (!Size(dir, n2, rounds, second)) return 1;
    PrintSize(n2, rounds, second);
    PrintGrowth(ShapeOfProvince(n1).Units(), ShapeOfProvince(n2).Units(), first, second);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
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
    const int n1 = args.isEmpty() ? 500 : args[0].toInt(), n2 = args.size() < 2 ? n1 * 10 : args[1].toInt();
    const int rounds = args.size() < 3 ? 3 : args[2].toInt();
    if (n1 < 5 || n2 < 5 || rounds < 1) {
        std::fprintf(stderr, "usage: quorvel-bench-province [units [units2 [rounds]]]\n");
        return 2;
    }
    return Drive(n1, n2, rounds);
}
