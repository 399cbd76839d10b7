// quorvel-bench-province [postgresql] [units [units2 [rounds]]]: generates a province of each size
// (ProvinceData) and times every operation a province clerk waits for against its reference on the
// same database, each operation in a process of its own so that its peak resident memory is its
// own: the audit of both kinds as the dialog runs it against the same passes without drawing, the
// Excel export of the province against the shell's csv of the same cells and zip, the query's
// detail tab against the same join in the shell, the upload and the backup against select and zip,
// the collection and the restore, into a fresh database and over the rows already there, against
// the shell's import of the rows their package holds (an upload holds only the detail lines of the
// handling types 上报 sends), the unit tree as the quick picker loads it against the shell's select of the
// units, the fill and the save of one reporting unit's declaration and detail sheets as 数据录入
// runs them against the same reads and writes as SQL in the shell, and the start-up to the main
// window; for each run that keeps a window alive (the audit, the Excel export, the package writers
// and readers) the longest wall-clock gap between the window's events, as the clerk sees it. Then
// the growth exponent of each between the two sizes. With postgresql the province is generated on
// the local file, moved onto a database of a throw-away server (ServerMove), and every operation
// runs on that database against psql, the local file's reference beside it (from the first round).
// `quorvel-bench-province <step> <folder> [<path>]` is one step.
#include "../tests/support/RecordingMeter.h"
#include "BenchSupport.h"
#include "EventGaps.h"
#include "ProvinceData.h"
#include "ThrowAwayPgServer.h"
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

namespace {

constexpr quint32 kSeed = 20260520;
// The unit above the province that collects its upload.
const QString kAbove = QStringLiteral("5000000001");
constexpr int kDetailTab = 3;  // 事业 detail lines, the longer list
// The longest gap between the window's events a clerk should see on a quiet machine.
constexpr qint64 kGapGoalMs = 100;
// The reporting unit whose sheets the fill and the save work on: the province's first.
const QString kEntryUnit = QStringLiteral("5150000000");
// The time limit of a statement on the server, in seconds: the province's packages are large.
constexpr int kServerCommandTimeout = 3600;

QString Db(const QString& folder) { return folder + QStringLiteral("/db/Quorvel.db"); }

bool Sh(const QString& line) { return TimeShell(line, "are the sqlite3, zip and postgresql-client packages installed?") >= 0; }

// Where the steps and the references work: a program folder and its database, the local file or
// (given the server's socket folder) the database its main.ini names on the server, which the
// references reach by the sqlite3 shell or by psql.
struct Store {
    QString folder, socket, database;
    bool Server() const { return !socket.isEmpty(); }
    // The statements run by the shell, the last one's rows as csv into out.
    QString Query(const QString& sql, const QString& out = QStringLiteral("/dev/null")) const
    {
        if (Server()) return PsqlLine(socket, database, sql, QStringLiteral("--csv")) + QStringLiteral(" > ") + out;
        QString quoted = sql;
        quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
        return QStringLiteral("sqlite3 -bail -csv ") + Db(folder) + QStringLiteral(" '") + quoted + QStringLiteral("' > ") + out;
    }
    // A file of statements run by the shell.
    QString Script(const QString& file) const
    {
        if (Server())
            return QStringLiteral("psql -X -q -v ON_ERROR_STOP=1 -h '") + socket + QStringLiteral("' -d ") + database +
                   QStringLiteral(" -f ") + file + QStringLiteral(" > /dev/null");
        return QStringLiteral("sqlite3 -bail ") + Db(folder) + QStringLiteral(" < ") + file + QStringLiteral(" > /dev/null");
    }
    // A csv file copied into a table by the shell.
    QString Import(const QString& csv, const QString& table) const
    {
        if (Server())
            return PsqlLine(socket, database,
                            QStringLiteral("\\copy ") + table + QStringLiteral(" from '") + csv +
                                QStringLiteral("' with (format csv)"));
        return ImportLine(Db(folder), csv, table);
    }
};

qint64 TimeSh(const QString& line) { return TimeShell(line, "are the sqlite3, zip and postgresql-client packages installed?"); }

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

// The kind the entry unit declares; -1 when the database says none.
int EntryKind()
{
    DBCursor rows;
    if (!gDBTable.ExecQueryRows(QStringLiteral("select RPTTYPE from TBLASDE where UNITID = ") + SqlQuote(kEntryUnit), rows) ||
        !rows.Next())
        return -1;
    return int(rows.Integer(0));
}

// The whole unit tree as the quick picker reads and fills it; every unit must have its node.
int TreeStep(const QString& folder, int units)
{
    if (!OpenProvince(folder)) return 1;
    RecordingPresenter messages;
    QuickUnitPicker& picker = QuickUnitPicker::Instance();
    QElapsedTimer t;
    t.start();
    picker.Load();
    const qint64 ms = t.elapsed();
    const auto nodes = picker.findChild<UnitNodeTree*>(QStringLiteral("TreUnit"))->Nodes().size();
    if (int(nodes) != units) std::fprintf(stderr, "tree: %d nodes, not %d\n", int(nodes), units);
    return StepEnd(ms, int(nodes) == units && messages.boxes.empty(), messages);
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

// ---- the driver ----

// The shell's cells of the four workbooks: the province's declaration of each kind summed by item,
// and the detail lines of each kind with their unit, as csv files compressed by zip.
QString CsvAndZip(const Store& store, const QString& out)
{
    QString line;
    for (int kind = 0; kind < 2; ++kind) {
        line += store.Query(QStringLiteral("select pjpos, sum(bookvalue), sum(chkincrease), sum(chkreduce), "
                                           "sum(unitarddpl), sum(unitwaitdpl), sum(deptarddpl), sum(deptwaitdpl), "
                                           "sum(reqdpl), sum(verdpl) from tblasde where rpttype=%1 group by pjpos "
                                           "order by pjpos")
                                .arg(kind),
                            QStringLiteral("%1/f%2.csv").arg(out).arg(kind)) +
                QStringLiteral(" && ");
        line += store.Query(QStringLiteral("select u.unitname, d.* from tbldetail d join tblunit u on u.unitid = "
                                           "d.unitid where d.rpttype=%1 order by d.unitid, d.pjid")
                                .arg(kind),
                            QStringLiteral("%1/d%2.csv").arg(out).arg(kind)) +
                QStringLiteral(" && ");
    }
    return line + QStringLiteral("zip -q -j %1/ref.zip %1/*.csv").arg(out);
}

// The query's detail tab as the shell gives it.
QString QueryJoin(const Store& store, const QString& out)
{
    return store.Query(QStringLiteral("select u.unitname, d.* from tbldetail d join tblunit u on u.unitid = d.unitid "
                                      "where d.rpttype=1 order by d.unitid, d.pjid"),
                       out + QStringLiteral("/query.csv"));
}

// The package writers' reference: the unit, declaration and detail tables selected into files, zip.
QString SelectZip(const Store& store, const QString& out)
{
    if (!store.Server()) return SelectAndZip(store.folder, out);
    QString line;
    for (const QString& table : {QStringLiteral("TBLUNIT"), QStringLiteral("TBLASDE"), QStringLiteral("TBLDETAIL")})
        line += store.Query(QStringLiteral("select * from ") + table, out + QLatin1Char('/') + table + QStringLiteral(".txt")) +
                QStringLiteral(" && ");
    return line + QStringLiteral("zip -q -j ") + out + QStringLiteral("/ref.zip ") + out + QStringLiteral("/*.txt");
}

// The unit tree's reference: every unit in the picker's order.
QString TreeSelect(const Store& store, const QString& out)
{
    return store.Query(QStringLiteral("select * from TBLUNIT order by GRADE, UNITID"), out + QStringLiteral("/units.csv"));
}

const QStringList& DataTables()
{
    static const QStringList tables{QStringLiteral("TBLASDE"), QStringLiteral("TBLDETAIL")};
    return tables;
}

// A server database copied from another (which nothing may be connected to: an autovacuum worker
// may be, for a moment, so the copy is tried again a while).
bool CopyDatabase(const Store& from, const QString& name)
{
    const QString drop = PsqlLine(from.socket, QStringLiteral("postgres"),
                                  QStringLiteral("DROP DATABASE IF EXISTS ") + name + QStringLiteral(" WITH (FORCE)"));
    const QString create = PsqlLine(from.socket, QStringLiteral("postgres"),
                                    QStringLiteral("CREATE DATABASE ") + name + QStringLiteral(" TEMPLATE ") +
                                        from.database + QStringLiteral(" STRATEGY FILE_COPY"));
    return Sh(drop + QStringLiteral(" && for i in $(seq 60); do ") + create +
              QStringLiteral(" 2>/dev/null && exit 0; sleep 1; done; ") + create);
}

bool DropDatabase(const Store& store)
{
    return !store.Server() || Sh(PsqlLine(store.socket, QStringLiteral("postgres"),
                                          QStringLiteral("DROP DATABASE IF EXISTS ") + store.database +
                                              QStringLiteral(" WITH (FORCE)")));
}

// A program folder of the server kind beside a source one (templates, pictures and scripts copied),
// its main.ini pointing at the database.
bool MakeServerFolder(const QString& source, const Store& target)
{
    QDir(target.folder).removeRecursively();
    QDir().mkpath(target.folder);
    for (const char* part : {"ReportCell", "Pic", "Script"})
        if (!Sh(QStringLiteral("cp -r %1/%3 %2/").arg(source, target.folder, QLatin1String(part)))) return false;
    return QFile::copy(source + QStringLiteral("/main.ini"), target.folder + QStringLiteral("/main.ini")) &&
           PointFolderAtServer(target.folder, target.socket, target.database, kPgServerSuperuser, kServerCommandTimeout);
}

// The units of the province below the unit above, in a fresh database (fresh) or in a copy of the
// province's (over the rows already there). A local fresh one holds the project's tables alone.
bool MakeReceiving(const Store& source, const Store& target, bool fresh)
{
    QString sql;
    if (target.Server()) {
        if (!CopyDatabase(source, target.database) || !MakeServerFolder(source.folder, target)) return false;
        if (fresh) sql = QStringLiteral("TRUNCATE TBLASDE, TBLDETAIL; ");
    } else if (fresh) {
        if (!MakeProgramFolder(target.folder)) return false;
        sql = QStringLiteral("ATTACH '%1' AS s; INSERT INTO TBLUNIT SELECT * FROM s.TBLUNIT; ").arg(Db(source.folder));
    } else if (!Sh(QStringLiteral("cp -r %1 %2").arg(source.folder, target.folder))) {
        return false;
    }
    sql += QStringLiteral("INSERT INTO TBLUNIT VALUES ('%1', '基准全国', '1', 0, NULL, 0, 1, 1); ").arg(kAbove);
    sql += QStringLiteral("UPDATE TBLUNIT SET FATHERID = '%1' WHERE UNITID = '%2';").arg(kAbove, kProvinceUnit);
    // The copy's gigabytes reach the disk before the timing starts, not during the import timed next.
    const QString settled = target.Server() ? PsqlLine(target.socket, QStringLiteral("postgres"), QStringLiteral("CHECKPOINT")) +
                                                  QStringLiteral(" && sync")
                                            : QStringLiteral("sync");
    return Sh(target.Query(sql)) && Sh(settled);
}

// A field as an SQL literal both shells read back as the column holds it.
QString Literal(const QVariant& value) { return value.isNull() ? QStringLiteral("NULL") : SqlQuote(value.toString()); }

// The fill's and the save's references as script files of dir: the rows of the entry unit that
// the fill reads (its unit, declaration, inventory summary and detail lines of its kind), and the
// save's writes as plain SQL in one transaction (the declaration and the detail lines replaced row
// by row, the kind's audit flag of the unit and the units above it reset); the statement that
// sets the flags again. Read through the gateway of the store's folder.
struct EntryScripts {
    QString read, save, flagsBack;
};
bool WriteEntryScripts(const Store& store, const QString& dir, EntryScripts& scripts)
{
    if (!OpenProgramFolder(store.folder)) return false;
    const int kind = EntryKind();
    const QString unit = SqlQuote(kEntryUnit), where = QStringLiteral(" where UNITID = %1 and RPTTYPE = %2").arg(unit).arg(kind);
    QString read = QStringLiteral("BEGIN;\nselect * from TBLUNIT where UNITID = ") + unit + QStringLiteral(";\n");
    read += QStringLiteral("select * from TBLASDE") + where + QStringLiteral(" order by PJPOS;\n");
    read += QStringLiteral("select * from Y2007FixReportData where UNITID = %1 and RSID = %2;\n").arg(unit).arg(kind + 3);
    read += QStringLiteral("select * from TBLDETAIL") + where + QStringLiteral(" order by PJID;\nCOMMIT;\n");
    QString save = QStringLiteral("BEGIN;\n");
    bool ok = kind >= 0;
    for (const auto& [table, order] : {std::pair{QStringLiteral("TBLASDE"), QStringLiteral("PJPOS")},
                                       std::pair{QStringLiteral("TBLDETAIL"), QStringLiteral("PJID")}}) {
        DBCursor rows;
        ok = ok && gDBTable.ExecQueryRows(QStringLiteral("select * from ") + table + where + QStringLiteral(" order by ") + order, rows);
        save += QStringLiteral("delete from ") + table + where + QStringLiteral(";\n");
        while (ok && rows.Next()) {
            QStringList fields;
            for (int c = 0; c < rows.Names().size(); ++c) fields << Literal(rows.Value(c));
            save += QStringLiteral("insert into ") + table + QStringLiteral(" values (") + fields.join(QLatin1Char(',')) +
                    QStringLiteral(");\n");
        }
    }
    const QString flag = kind == 0 ? QStringLiteral("XCHECKFLAG") : QStringLiteral("SCHECKFLAG");
    QString listed;
    if (!DataEntry::UnitAndAncestors(kEntryUnit, listed)) return false;
    const QString units = SqlQuotedLists(listed.split(QLatin1Char(','), Qt::SkipEmptyParts)).join(QLatin1Char(','));
    save += QStringLiteral("update TBLUNIT set %1 = 0 where UNITID in (%2);\nCOMMIT;\n").arg(flag, units);
    gDBTable.CloseDB();
    scripts = {dir + QStringLiteral("/read.sql"), dir + QStringLiteral("/save.sql"),
               store.Query(QStringLiteral("update TBLUNIT set %1 = 1 where UNITID in (%2)").arg(flag, units))};
    for (const auto& [path, text] : {std::pair{scripts.read, read}, std::pair{scripts.save, save}}) {
        QFile f(path);
        ok = ok && f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) == text.toUtf8().size();
    }
    return ok;
}

// The operations in the order of the table, with their references and goals.
enum Op {
    Generate,
    Move,
    Audit,
    Passes,
    Grouped,
    Excel,
    CsvZip,
    Query,
    Join,
    Upload,
    Backup,
    SelectZip_,
    CollectFresh,
    RestoreFresh,
    ImportFresh,
    ImportUploadFresh,
    CollectOver,
    RestoreOver,
    ImportOver,
    ImportUploadOver,
    Tree,
    TreeRef,
    Fill,
    FillRef,
    Save,
    SaveRef,
    Startup,
    kOps
};

struct Row {
    const char* name;
    Op op, reference;
    double goal;        // the largest ratio to the reference; 0: none
    double memoryGoal;  // MB; 0: none
};
// On the local file the audit's reference is the passes alone, on the server the grouped queries.
std::vector<Row> Rows(bool server)
{
    const Op audit = server ? Grouped : Passes;
    std::vector<Row> rows = {
        {"generate (one transaction)", Generate, Generate, 0, 0},
        {"grouped queries (shell)", Grouped, Grouped, 0, 0},
        {"passes alone (RunAudit)", Passes, audit, 0, 0},
        {"audit, both kinds (dialog)", Audit, audit, 1.2, 0},
        {"csv + zip (shell)", CsvZip, CsvZip, 0, 0},
        {"Excel导出 of the province", Excel, CsvZip, 2.0, 500},
        {"join (shell)", Join, Join, 0, 0},
        {"数据查询 top, detail tab", Query, Join, 1.5, 0},
        {"select + zip (shell)", SelectZip_, SelectZip_, 0, 0},
        {"上报 .KX of the province", Upload, SelectZip_, 1.0, 0},
        {"备份 .VJ of the province", Backup, SelectZip_, 1.0, 0},
        {"import of the upload (fresh, sh)", ImportUploadFresh, ImportUploadFresh, 0, 0},
        {"收集 .KX (fresh)", CollectFresh, ImportUploadFresh, 1.05, 0},
        {"import (fresh, shell)", ImportFresh, ImportFresh, 0, 0},
        {"恢复 .VJ (fresh)", RestoreFresh, ImportFresh, 1.05, 0},
        {"delete + import of the upload", ImportUploadOver, ImportUploadOver, 0, 0},
        {"收集 .KX (over the rows)", CollectOver, ImportUploadOver, 1.05, 0},
        {"delete + import (over, shell)", ImportOver, ImportOver, 0, 0},
        {"恢复 .VJ (over the rows)", RestoreOver, ImportOver, 1.05, 0},
        {"select of the units (shell)", TreeRef, TreeRef, 0, 0},
        {"unit tree (quick picker)", Tree, TreeRef, 0, 0},
        {"reads of one unit (shell)", FillRef, FillRef, 0, 0},
        {"数据录入 fill, one unit", Fill, FillRef, 1.2, 0},
        {"writes of one unit (shell)", SaveRef, SaveRef, 0, 0},
        {"数据录入 save, one unit", Save, SaveRef, 1.2, 0},
        {"start-up to the main window", Startup, Startup, 0, 0},
    };
    if (server) rows.insert(rows.begin() + 1, Row{"move onto the server (COPY)", Move, Move, 0, 0});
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

// One size's province: its folder and database, the csv files of its data tables, the scripts of
// the entry unit's reads and writes.
struct Province {
    Store store;
    QString csvs;
    EntryScripts entry;
};

// An upload holds every declaration row of its units but only some of their detail lines.
bool UploadFilters(const QString& table) { return table == QLatin1String("TBLDETAIL"); }

// The csv file of a data table's rows: all of them, or those an upload of the province holds.
QString CsvOf(const Province& p, const QString& table, bool upload)
{
    return p.csvs + QLatin1Char('/') + table + (upload && UploadFilters(table) ? QStringLiteral("-upload") : QString()) +
           QStringLiteral(".csv");
}

// The references of one round on a province, each timed into s by its op as it is asked for.
class References {
public:
    References(const Province& p, const QString& out, Series& s) : p_(p), out_(out), s_(s) {}
    bool Run(Op op)
    {
        const Store& store = p_.store;
        switch (op) {
        case Grouped: return Time(op, store.Query(AuditGroupedQueries(store.Server()).join(QStringLiteral("; "))));
        case CsvZip: return Time(op, CsvAndZip(store, out_));
        case Join: return Time(op, QueryJoin(store, out_));
        case SelectZip_: return Time(op, SelectZip(store, out_));
        case TreeRef: return Time(op, TreeSelect(store, out_));
        case FillRef: return Time(op, store.Script(p_.entry.read));
        case SaveRef: return Time(op, store.Script(p_.entry.save)) && Sh(p_.entry.flagsBack);
        case ImportFresh:
        case ImportOver:
        case ImportUploadFresh:
        case ImportUploadOver: return Import(op);
        default: return false;
        }
    }

private:
    bool Time(Op op, const QString& line)
    {
        const qint64 ms = TimeSh(line);
        s_[op].Add(ms);
        return ms >= 0;
    }
    // The data tables imported by the shell into a fresh database, or into a copy of the
    // province's after it deleted their rows: all their rows, or the upload's.
    bool Import(Op op)
    {
        const bool fresh = op == ImportFresh || op == ImportUploadFresh;
        const bool upload = op == ImportUploadFresh || op == ImportUploadOver;
        const Store& store = p_.store;
        Store target{out_ + (fresh ? QStringLiteral("/fresh") : QStringLiteral("/over")), store.socket,
                     store.database + (fresh ? QStringLiteral("_fresh") : QStringLiteral("_over"))};
        QDir(target.folder).removeRecursively();
        if (target.Server()) {
            if (!MakeReceiving(store, target, fresh)) return false;
        } else if (!(fresh ? MakeProgramFolder(target.folder) : Sh(QStringLiteral("cp -r %1 %2").arg(store.folder, target.folder))) ||
                   !Sh(QStringLiteral("sync"))) {  // as MakeReceiving settles the operation's copy
            return false;
        }
        QString line = fresh ? QString() : target.Query(QStringLiteral("DELETE FROM TBLASDE; DELETE FROM TBLDETAIL;")) + QStringLiteral(" && ");
        for (const QString& table : DataTables())
            line += target.Import(CsvOf(p_, table, upload), table) + QStringLiteral(" && ");
        const bool timed = Time(op, line + QStringLiteral("true"));
        QDir(target.folder).removeRecursively();
        return DropDatabase(target) && timed;
    }

    const Province& p_;
    QString out_;
    Series& s_;
};

bool IsReference(Op op)
{
    return op == Grouped || op == CsvZip || op == Join || op == SelectZip_ || op == ImportFresh || op == ImportOver ||
           op == ImportUploadFresh || op == ImportUploadOver || op == TreeRef || op == FillRef || op == SaveRef;
}

// One round on the province: every step once, each reference beside its operation; given the local
// file's province, its references once as well, into localSeries.
bool Round(const Province& p, int units, const QString& out, Series& s, const Province* local, Series* localSeries)
{
    QDir().mkpath(out);
    const QString& folder = p.store.folder;
    const auto step = [&](Op op, const QStringList& args) {
        const StepResult r = RunStep(args);
        if (r.ms < 0) std::fprintf(stderr, "step %s failed\n", qPrintable(args.join(QLatin1Char(' '))));
        s[op].Add(r);
        return r.ms >= 0;
    };
    References refs(p, out, s);
    std::unique_ptr<References> localRefs;
    if (local) localRefs = std::make_unique<References>(*local, out + QStringLiteral("/local"), *localSeries);
    QDir().mkpath(out + QStringLiteral("/local"));
    const auto reference = [&](Op op) { return refs.Run(op) && (!localRefs || localRefs->Run(op)); };
    const QString kx = out + QStringLiteral("/province.KX"), vj = out + QStringLiteral("/province.VJ");
    if (!step(Passes, {QStringLiteral("passes"), folder}) || !reference(Grouped) ||
        !step(Audit, {QStringLiteral("audit"), folder}) || !reference(CsvZip) ||
        !step(Excel, {QStringLiteral("excel"), folder, out + QStringLiteral("/excel")}) || !reference(Join) ||
        !step(Query, {QStringLiteral("query"), folder}) || !reference(SelectZip_) ||
        !step(Upload, {QStringLiteral("upload"), folder, kx}) || !step(Backup, {QStringLiteral("backup"), folder, vj}) ||
        !reference(TreeRef) || !step(Tree, {QStringLiteral("tree"), folder, QString::number(units)}) ||
        !reference(FillRef) || !step(Fill, {QStringLiteral("fill"), folder}) || !reference(SaveRef) ||
        !step(Save, {QStringLiteral("save"), folder}) || !Sh(p.entry.flagsBack) ||
        !step(Startup, {QStringLiteral("startup"), folder}) || !reference(ImportFresh) || !reference(ImportOver) ||
        !reference(ImportUploadFresh) || !reference(ImportUploadOver))
        return false;
    // Each package into a receiving database of its own.
    struct Take {
        Op op;
        const char* step;
        const QString& package;
        bool fresh;
    };
    for (const Take& take : {Take{CollectFresh, "collect", kx, true}, Take{RestoreFresh, "restore", vj, true},
                             Take{CollectOver, "collect", kx, false}, Take{RestoreOver, "restore", vj, false}}) {
        const Store target{out + QStringLiteral("/take"), p.store.socket, p.store.database + QStringLiteral("_take")};
        QDir(target.folder).removeRecursively();
        if (!MakeReceiving(p.store, target, take.fresh) ||
            !step(take.op, {QLatin1String(take.step), target.folder, take.package}) || !DropDatabase(target))
            return false;
    }
    QDir(out).removeRecursively();
    return true;
}

// The csv files of the province's data tables, as its shell writes them, and of the upload's rows
// (上报 sends only the detail lines of the handling types its window ticks), and its entry scripts.
bool PrepareReferences(Province& p)
{
    p.csvs = p.store.folder + QStringLiteral("-csv");
    QDir().mkpath(p.csvs);
    const PackageExport upload(PackageKind::Upload, std::make_shared<CNewUnit>(), {});
    const QString handling = HandlingList(upload.UnitHandles(), upload.DepartmentHandles());
    for (const bool uploaded : {false, true})
        for (const QString& table : DataTables()) {
            if (uploaded && !UploadFilters(table)) continue;  // the same file as all the rows
            const QString where = uploaded && !handling.isEmpty()
                                      ? QStringLiteral(" where DPLTYPE in (") + handling + QLatin1Char(')')
                                      : QString();
            const QString csv = CsvOf(p, table, uploaded);
            if (!Sh(p.store.Query(QStringLiteral("select * from ") + table + where, csv))) return false;
            // psql's csv has a heading line, which the import would take for a row.
            if (p.store.Server() && !Sh(QStringLiteral("sed -i 1d ") + csv)) return false;
        }
    return WriteEntryScripts(p.store, p.csvs, p.entry);
}

// One size: the province generated (and, given the server's socket folder, moved onto a database
// of it), its rows as csv files for the shell, the rounds. On the server, local holds the local
// file's references of the first round.
bool Size(const QTemporaryDir& dir, int units, int rounds, const QString& socket, Series& s, Series& local)
{
    Province file{{dir.filePath(QStringLiteral("p%1").arg(units)), {}, {}}, {}, {}};
    s.assign(kOps, {});
    local.assign(kOps, {});
    const StepResult generated = RunStep({QStringLiteral("generate"), file.store.folder, QString::number(units)});
    s[Generate].Add(generated);
    if (generated.ms < 0 || !PrepareReferences(file)) return false;
    Province server{{dir.filePath(QStringLiteral("pg%1").arg(units)), socket,
                     QStringLiteral("quorvel_province_%1").arg(units)},
                    {},
                    {}};
    const bool onServer = !socket.isEmpty();
    if (onServer) {
        if (!DropDatabase(server.store) ||
            !Sh(PsqlLine(socket, QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE ") + server.store.database)) ||
            !MakeServerFolder(file.store.folder, server.store))
            return false;
        const StepResult move = RunStep({QStringLiteral("topg"), server.store.folder, Db(file.store.folder)});
        s[Move].Add(move);
        if (move.ms < 0 || !PrepareReferences(server)) return false;
    }
    const Province& p = onServer ? server : file;
    for (int i = 0; i < rounds; ++i)
        if (!Round(p, ShapeOfProvince(units).Units(), dir.filePath(QStringLiteral("round%1-%2").arg(units).arg(i)), s,
                   onServer && i == 0 ? &file : nullptr, &local))
            return false;
    for (const Province* q : {&file, &server})
        for (const QString& made : {q->store.folder, q->csvs})
            if (!made.isEmpty()) QDir(made).removeRecursively();
    return !onServer || DropDatabase(server.store);
}

void PrintSize(int units, int rounds, bool server, const Series& s, const Series& local)
{
    const ProvinceShape shape = ShapeOfProvince(units);
    std::printf("\n%d units (%d reporting, %d summary)%s, median of %d rounds\n", shape.Units(), shape.reporting,
                shape.Summary(), server ? " on PostgreSQL" : "", rounds);
    std::printf("%-30s %9s %9s %7s %9s %7s %-22s%s\n", "operation", "ms", "ref ms", "ratio", "peak MB", "gap ms", "goal",
                server ? "  local file's ref ms" : "");
    for (const Row& row : Rows(server)) {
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
        // Where the server's reference is the reference, the local file's beside it.
        QString localRef;
        if (server && IsReference(row.op) && !local[row.op].ms.empty())
            localRef = QStringLiteral("  %1").arg(Median(local[row.op].ms), 9);
        std::printf("%s %9lld %9lld %7.2f %9s %7s %-22s%s\n", qPrintable(Name(row)), ms, ref, ratio, qPrintable(peak),
                    qPrintable(gap), qPrintable(goal), qPrintable(localRef));
    }
    std::fflush(stdout);  // a long run shows each size as it is done
}

// log(t2/t1)/log(n2/n1) of each operation's median; 1 is linear in the units. On the server each
// operation is held to growing no faster than the goal.
void PrintGrowth(int n1, int n2, bool server, const Series& a, const Series& b)
{
    constexpr double kServerGrowthGoal = 1.3;
    std::printf("\ngrowth exponent from %d to %d units (1: linear)\n", n1, n2);
    for (const Row& row : Rows(server)) {
        const double t1 = std::max<qint64>(Median(a[row.op].ms), 1), t2 = std::max<qint64>(Median(b[row.op].ms), 1);
        const double exponent = std::log(t2 / t1) / std::log(double(n2) / n1);
        QString goal;
        if (row.op == Startup)
            goal = exponent < 0.2 ? QStringLiteral("does not grow: met") : QStringLiteral("grows: MISSED");
        else if (server && !IsReference(row.op))
            goal = QStringLiteral("<=%1 %2").arg(kServerGrowthGoal).arg(exponent <= kServerGrowthGoal ? "met" : "MISSED");
        else if (exponent > 1.1)
            goal = QStringLiteral("faster than linear");
        std::printf("%s %6.2f  %s\n", qPrintable(Name(row)), exponent, qPrintable(goal));
    }
}

int Drive(int n1, int n2, int rounds, const QString& socket)
{
    QTemporaryDir dir;
    const bool server = !socket.isEmpty();
    Series first, second, local1, local2;
    if (!Size(dir, n1, rounds, socket, first, local1)) return 1;
    PrintSize(n1, rounds, server, first, local1);
    if (n2 == n1) return 0;
    if (!Size(dir, n2, rounds, socket, second, local2)) return 1;
    PrintSize(n2, rounds, server, second, local2);
    PrintGrowth(ShapeOfProvince(n1).Units(), ShapeOfProvince(n2).Units(), server, first, second);
    return 0;
}

// The run on a throw-away PostgreSQL server of the bench's own, removed however the run ends.
int DriveOnServer(int n1, int n2, int rounds)
{
    const PgServerScope server;
    const QString socket = StartPgServerOrSayWhy();
    if (socket.isEmpty()) return 1;
    qputenv("PGUSER", kPgServerSuperuser.toUtf8());
    return Drive(n1, n2, rounds, socket);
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
    if (args.size() == 3 && step == QLatin1String("tree")) return TreeStep(args[1], args[2].toInt());
    if (args.size() == 2 && step == QLatin1String("fill")) return EntryStep(args[1], false);
    if (args.size() == 2 && step == QLatin1String("save")) return EntryStep(args[1], true);
    if (args.size() == 3 && step == QLatin1String("topg")) return MoveStep(args[1], args[2]);
    const bool server = step == QLatin1String("postgresql");
    const QStringList sizes = server ? args.mid(1) : args;
    const int n1 = sizes.isEmpty() ? 500 : sizes[0].toInt(), n2 = sizes.size() < 2 ? n1 * 10 : sizes[1].toInt();
    const int rounds = sizes.size() < 3 ? 3 : sizes[2].toInt();
    if (n1 < 5 || n2 < 5 || rounds < 1) {
        std::fprintf(stderr, "usage: quorvel-bench-province [postgresql] [units [units2 [rounds]]]\n");
        return 2;
    }
    return server ? DriveOnServer(n1, n2, rounds) : Drive(n1, n2, rounds, QString());
}
