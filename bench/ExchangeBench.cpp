// quorvel-bench-exchange [lines [rounds]]: times the package writers (upload .KX, backup .VJ) of a
// summary unit with 100 reporting units against the SQLite shell's select of the same rows into
// files and zip's compression of them, and the taking in of those packages (collect .KX by the
// unit above, restore .VJ) against the shell's import of the same rows into a fresh database,
// in interleaved rounds. `quorvel-bench-exchange peaks [lines]` gives the peak resident memory of
// the upload and the collection alone. `quorvel-bench-exchange upload|backup|collect|restore
// <folder> <package>` are those steps, each run in a process of its own so that its peak resident
// memory is its own. `quorvel-bench-exchange postgresql [socket folder] [lines [rounds]]` times the
// collection into a fresh PostgreSQL database against psql's \copy of the same rows into another,
// then that collection and a save of a detail sheet of as many lines over the unit's collected
// ones, each on a database with the record of changes (Script/Rpt/ServerRights.sql) against the
// same without it, and what each costs the server in processor time (all its processes' user and
// system time from /proc, per 1,000 collected lines), all as a role that owns the databases and is
// no superuser: of a running server given its socket folder (psql, the user of PGUSER or this one,
// trusted on the socket and allowed to make roles), else of a throw-away server the bench starts
// and removes (ThrowAwayPgServer).
#include "BenchSupport.h"
#include "DetailSheet.h"
#include "ThrowAwayPgServer.h"
#include "appcore/Globals.h"
#include "db/DBTable.h"
#include "db/DemoData.h"
#include "exchange/PackageReceive.h"
#include "exchange/PackageWriter.h"
#include "cell/CellBook.h"
#include "platform/TempFiles.h"
#include "sheets/DeclarationSave.h"
#include "sheets/SheetLayout.h"
#include "units/NewUnit.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr int kUnits = 100;
const QString kTop = QStringLiteral("110001");
const QString kAbove = QStringLiteral("1100");  // collects kTop's uploads

QString UnitCode(int i) { return QStringLiteral("11%1").arg(i, 3, 10, QLatin1Char('0')) + QStringLiteral("0"); }

// The units, the declaration rows of both kinds and lines detail lines shared by the units, as
// CSV files the shell imports.
void WriteCsvs(const QString& dir, int lines)
{
    QFile units(dir + QStringLiteral("/unit.csv")), fix(dir + QStringLiteral("/fix.csv")),
        detail(dir + QStringLiteral("/detail.csv"));
    units.open(QIODevice::WriteOnly);
    fix.open(QIODevice::WriteOnly);
    detail.open(QIODevice::WriteOnly);
    // The receiving database's units: the same, below kAbove.
    QFile receiving(dir + QStringLiteral("/unit-above.csv"));
    receiving.open(QIODevice::WriteOnly);
    QTextStream u(&units), f(&fix), d(&detail), r(&receiving);
    u << kTop << ",基准主管单位,1,1,,0,1,1\n";
    r << kAbove << ",基准上级单位,1,1,,0,1,1\n" << kTop << ",基准主管单位,1,2," << kAbove << ",0,1,1\n";
    for (int i = 0; i < kUnits; ++i) {
        u << UnitCode(i) << ",基准单位" << i << ",0,2," << kTop << ",0,1,1\n";
        r << UnitCode(i) << ",基准单位" << i << ",0,3," << kTop << ",0,1,1\n";
        for (int kind = 0; kind < 2; ++kind)
            for (int pos = 1; pos <= SBFixSheet::ItemCount(kind); ++pos)  // every item of the kind's sheet
                f << UnitCode(i) << ',' << kind << ',' << pos << ',' << (i * 100 + pos) << ".5,1,2,3,4,5,6,7,8\n";
    }
    for (int n = 1; n <= lines; ++n) {
        // A unit's lines lie together, as a unit's save writes them.
        const int unit = int(qint64(n - 1) * kUnits / lines);
        d << n << ',' << UnitCode(unit) << ',' << (n % 2) << ",资产项目" << n << ',' << (n % 100000) << ".25,"
          << (n % 3) << ",1001,家具,P-" << n << ',' << (n % 9 + 1) << ",清查备注" << n << ',' << (n / 3) % 3 << '\n';
    }
}

using CsvTables = std::vector<std::pair<QString, QString>>;  // csv file, table

QString Db(const QString& folder) { return folder + QStringLiteral("/db/Quorvel.db"); }

// A fresh program folder with the csv files imported into their tables.
bool MakeFolder(const QString& dir, const QString& folder, const CsvTables& csvs)
{
    if (!MakeProgramFolder(folder)) return false;
    for (const auto& [csv, table] : csvs)
        if (TimeShell(ImportLine(Db(folder), dir + QLatin1Char('/') + csv, table), "is the sqlite3 package installed?") < 0)
            return false;
    return true;
}

const CsvTables& DataCsvs()
{
    static const CsvTables csvs{{QStringLiteral("fix.csv"), QStringLiteral("TBLASDE")},
                                {QStringLiteral("detail.csv"), QStringLiteral("TBLDETAIL")}};
    return csvs;
}

// The program folder the packages are written from.
bool MakeSource(const QString& dir, const QString& folder)
{
    CsvTables csvs{{QStringLiteral("unit.csv"), QStringLiteral("TBLUNIT")}};
    csvs.insert(csvs.end(), DataCsvs().begin(), DataCsvs().end());
    return MakeFolder(dir, folder, csvs);
}

// What a step process prints for RunStep: its time and peak memory, or its failure.
int StepEnd(qint64 ms, const QString& error)
{
    if (!error.isEmpty()) {
        std::fprintf(stderr, "step failed: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("ms=%lld mb=%.1f\n", ms, VmHwmMb());
    return 0;
}

// Reads, checks and loads a package into the folder's database, as the collection and the restore do.
int ReceiveStep(PackageKind kind, const QString& folder, const QString& package)
{
    if (!OpenProgramFolder(folder)) return 1;
    const QString scratch = ScratchFolder();
    const QString current = kind == PackageKind::Upload ? kAbove : kTop;
    QElapsedTimer t;
    t.start();
    ReceivedPackage received;
    QString error = ReadReceivedPackage(package, scratch, kind, received);
    if (error.isEmpty()) error = CheckPackageOwner(received, current);
    if (error.isEmpty()) error = LoadReceivedPackage(received, scratch, current);
    ClearScratch(scratch);
    return StepEnd(t.elapsed(), error);
}

int WriteStep(PackageKind kind, const QString& folder, const QString& package)
{
    if (!OpenProgramFolder(folder)) return 1;
    auto top = std::make_shared<CNewUnit>();
    top->SetUnitID(kTop);
    top->SetUnitName(QStringLiteral("基准主管单位"));
    top->SetUnitType(QStringLiteral("1"));
    top->SetGrade(1);
    top->SetFatherID(QString());
    top->SetUnitFlag(0);
    top->SetXCheckFlag(1);
    top->SetSCheckFlag(1);
    PackageSpec spec;
    spec.kind = kind;
    spec.unit = top;
    for (int i = 0; i < kUnits; ++i) spec.units.push_back({UnitCode(i), QStringLiteral("基准单位%1").arg(i)});
    QElapsedTimer t;
    t.start();
    const QString error = WritePackage(spec, package, {});
    return StepEnd(t.elapsed(), error);
}

// The unit and kind whose detail sheet the save step saves over the lines the collection brought.
const QString kSavedUnit = UnitCode(10);
constexpr int kSavedKind = 0;

// The save of the unit's detail sheet typed with that many lines, as the clerk's save button runs it.
int SaveStep(const QString& folder, int lines)
{
    if (!OpenProgramFolder(folder)) return 1;
    CellBook sheet;
    if (!TypeDetailSheet(sheet, kSavedKind, lines)) return StepEnd(0, QStringLiteral("no detail template"));
    QElapsedTimer t;
    t.start();
    QString words;
    const bool saved = SaveSBFloat2(kSavedUnit, sheet, kSavedKind, words);
    return StepEnd(t.elapsed(), saved ? QString() : gErrMsg);
}

// Opening the database as the start-up does after a clean close of the run before; with the
// check of the whole file when whole is given (the run before did not end cleanly).
int OpenStep(const QString& folder, bool whole)
{
    if (!OpenProgramFolder(folder)) return 1;
    gDBTable.CloseDB();
    if (whole) QFile::remove(DBTable::LocalDatabaseFile() + QStringLiteral("-closed"));
    QElapsedTimer t;
    t.start();
    const bool opened = gDBTable.OpenDB();
    return StepEnd(t.elapsed(), opened ? QString() : gDBTable.OpenProblem() + QStringLiteral(" (OpenDB)"));
}

// The goals the steps are held to: times as ratios to the shell's (to psql's on the server), peaks in
// MB; the cost of the server's record of changes as a ratio to the same step without it, and of the
// county clerk's rights as a ratio to the owner's.
constexpr double kWriteGoal = 0.8, kReceiveGoal = 0.8, kServerReceiveGoal = 0.9, kPeakGoalMb = 150, kRecordGoal = 1.2,
                 kClerkGoal = 1.2;

// The folders the steps work on: the source the packages are written from, the receiving folder
// (the unit above) they are collected into.
struct Folders {
    QString source, receiving;
};
bool MakeFolders(const QTemporaryDir& dir, int lines, Folders& folders)
{
    WriteCsvs(dir.path(), lines);
    folders = {dir.filePath(QStringLiteral("source")), dir.filePath(QStringLiteral("receiving"))};
    return MakeSource(dir.path(), folders.source) &&
           MakeFolder(dir.path(), folders.receiving, {{QStringLiteral("unit-above.csv"), QStringLiteral("TBLUNIT")}});
}

// The folders and both packages in dir, left there for a profiler to run the steps on.
int Prepare(const QString& dir, int lines)
{
    if (!QDir().mkpath(dir)) return 1;
    const QTemporaryDir scratch(dir + QStringLiteral("/csv-XXXXXX"));
    Folders folders;
    WriteCsvs(scratch.path(), lines);
    folders = {dir + QStringLiteral("/source"), dir + QStringLiteral("/receiving")};
    if (!MakeSource(scratch.path(), folders.source) ||
        !MakeFolder(scratch.path(), folders.receiving, {{QStringLiteral("unit-above.csv"), QStringLiteral("TBLUNIT")}}))
        return 1;
    for (const auto& [csv, table] : DataCsvs())
        if (!QFile::copy(scratch.filePath(csv), dir + QLatin1Char('/') + csv)) return 1;
    if (RunStep({QStringLiteral("upload"), folders.source, dir + QStringLiteral("/p.KX")}).ms < 0 ||
        RunStep({QStringLiteral("backup"), folders.source, dir + QStringLiteral("/p.VJ")}).ms < 0)
        return 1;
    std::printf("%s: source, receiving, p.KX, p.VJ and the csv files of %d detail lines\n", qPrintable(dir), lines);
    return 0;
}

// The upload and the collection once, for their peaks.
int Peaks(int lines)
{
    QTemporaryDir dir;
    Folders folders;
    if (!MakeFolders(dir, lines, folders)) return 1;
    const QString package = dir.filePath(QStringLiteral("p.KX")), target = dir.filePath(QStringLiteral("collect"));
    StepSeries upload, collect;
    upload.Add(RunStep({QStringLiteral("upload"), folders.source, package}));
    if (upload.ms[0] < 0 ||
        TimeShell(QStringLiteral("cp -r ") + folders.receiving + QLatin1Char(' ') + target, "cp") < 0)
        return 1;
    collect.Add(RunStep({QStringLiteral("collect"), target, package}));
    if (collect.ms[0] < 0) return 1;
    std::printf("%d detail lines, one run each\n", lines);
    for (const auto& [step, series] :
         {std::pair{"upload .KX (WritePackage)", &upload}, std::pair{"collect .KX", &collect}})
        std::printf("%-30s %9lld ms  peak resident %s\n", step, series->ms[0],
                    qPrintable(PeakAgainst(*series, kPeakGoalMb)));
    return 0;
}

int Drive(int lines, int rounds)
{
    QTemporaryDir dir;
    Folders folders;
    if (!MakeFolders(dir, lines, folders)) return 1;
    const QString &source = folders.source, &receiving = folders.receiving;
    StepSeries ref, upload, backup, import, reimport, collect, restore, again, open, checked;
    for (int i = 0; i < rounds; ++i) {
        const QString out = dir.filePath(QStringLiteral("out%1").arg(i));
        QDir().mkpath(out);
        const qint64 refMs = TimeShell(SelectAndZip(source, out), "are the sqlite3 and zip packages installed?");
        const StepResult up = RunStep({QStringLiteral("upload"), source, out + QStringLiteral("/p.KX")});
        const StepResult back = RunStep({QStringLiteral("backup"), source, out + QStringLiteral("/p.VJ")});
        const StepResult opened = RunStep({QStringLiteral("open"), source});
        const StepResult whole = RunStep({QStringLiteral("open-checked"), source});
        if (refMs < 0 || up.ms < 0 || back.ms < 0 || opened.ms < 0 || whole.ms < 0) return 1;
        // Each package into a copy of the receiving database; the reference imports the same rows
        // into a fresh one.
        const QString fresh = out + QStringLiteral("/fresh");
        if (!MakeProgramFolder(fresh)) return 1;
        QString importLine;
        for (const auto& [csv, table] : DataCsvs())
            importLine += ImportLine(Db(fresh), dir.filePath(csv), table) + QStringLiteral(" && ");
        const qint64 shellImport = TimeShell(importLine + QStringLiteral("true"), "is the sqlite3 package installed?");
        // The reference over rows already there: the shell deletes them and imports anew.
        const qint64 shellOver = TimeShell(QStringLiteral("sqlite3 ") + Db(fresh) +
                                               QStringLiteral(" 'delete from TBLASDE; delete from TBLDETAIL' && ") +
                                               importLine + QStringLiteral("true"),
                                           "is the sqlite3 package installed?");
        StepResult taken[2];
        for (int k = 0; k < 2; ++k) {
            const QString target = out + (k == 0 ? QStringLiteral("/collect") : QStringLiteral("/restore"));
            if (TimeShell(QStringLiteral("cp -r ") + receiving + QLatin1Char(' ') + target, "cp") < 0) return 1;
            taken[k] = RunStep({k == 0 ? QStringLiteral("collect") : QStringLiteral("restore"), target,
                                out + (k == 0 ? QStringLiteral("/p.KX") : QStringLiteral("/p.VJ"))});
        }
        // The same upload collected once more, over the rows the first collection left.
        const StepResult over =
            RunStep({QStringLiteral("collect"), out + QStringLiteral("/collect"), out + QStringLiteral("/p.KX")});
        if (shellImport < 0 || shellOver < 0 || taken[0].ms < 0 || taken[1].ms < 0 || over.ms < 0) return 1;
        reimport.Add(shellOver);
        again.Add(over);
        checked.Add(whole);
        ref.Add(refMs);
        upload.Add(up);
        backup.Add(back);
        open.Add(opened);
        import.Add(shellImport);
        collect.Add(taken[0]);
        restore.Add(taken[1]);
        QDir(out).removeRecursively();
    }
    const qint64 rows = qint64(lines) + kUnits * 100 + kUnits + 1;
    PrintHeading(rounds, "rows");
    PrintRow("sqlite3 select + zip -q", rows, ref, ref);
    PrintRow("upload .KX (WritePackage)", rows, upload, ref, upload.Peak(), kWriteGoal);
    PrintRow("backup .VJ (WritePackage)", rows, backup, ref, backup.Peak(), kWriteGoal);
    PrintRow("open after a clean close", rows, open, ref, open.Peak());
    PrintRow("open, whole file checked", rows, checked, ref, checked.Peak());
    const qint64 dataRows = qint64(lines) + kUnits * 100;
    PrintRow("sqlite3 .import (fresh db)", dataRows, import, import);
    PrintRow("collect .KX", dataRows, collect, import, collect.Peak(), kReceiveGoal);
    PrintRow("restore .VJ", dataRows, restore, import, restore.Peak(), kReceiveGoal);
    PrintRow("sqlite3 delete + .import", dataRows, reimport, reimport);
    PrintRow("collect .KX over its rows", dataRows, again, reimport, again.Peak(), kReceiveGoal);
    return 0;
}

// The role that owns the bench's databases with and without the record: the script of the rights
// wants the database's owner, and no superuser (but one who limits its clerks' connections).
const QString kPgBenchOwner = QStringLiteral("quorvel_bench_owner");
// The clerk's role of the collecting county, kept to its units by the server.
const QString kPgBenchClerk = QStringLiteral("quorvel_bench_clerk");

// A fresh database on the server owned by kPgBenchOwner, with the project's tables made as the
// first start makes them, and the program folder that points at it as that role; the csv files
// copied into their tables by psql; with the record of changes when asked (Script/Rpt/ServerRights.sql
// run by the owner, as on a shared server).
bool MakePgFolder(const QString& socket, const QString& database, const QString& folder, const QString& dir,
                  const CsvTables& csvs, bool recorded = false)
{
    if (TimeShell(PsqlLine(socket, QStringLiteral("postgres"), QStringLiteral("DROP DATABASE IF EXISTS ") + database) +
                      QStringLiteral(" && ") +
                      PsqlLine(socket, QStringLiteral("postgres"),
                           QStringLiteral("CREATE DATABASE ") + database + QStringLiteral(" OWNER ") + kPgBenchOwner),
                  "is the server running and the postgresql-client package installed?") < 0)
        return false;
    if (!PointFolderAtServer(folder, socket, database, kPgBenchOwner) || !OpenProgramFolder(folder)) return false;
    const QString refused = RunScriptFile(kBenchSource + QStringLiteral("/programdir/Script/Rpt/CreateTableServerQV.sql"));
    gDBTable.CloseDB();
    if (!refused.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(refused));
        return false;
    }
    for (const auto& [csv, table] : csvs)
        if (TimeShell(PsqlLine(socket, database,
                           QStringLiteral("\\copy ") + table + QStringLiteral(" from '") + dir + QLatin1Char('/') + csv +
                               QStringLiteral("' with (format csv)")),
                      "psql") < 0)
            return false;
    return !recorded ||
           TimeShell(QStringLiteral("psql -X -q -v ON_ERROR_STOP=1 -h '") + socket + QStringLiteral("' -U ") + kPgBenchOwner +
                         QStringLiteral(" -d ") + database + QStringLiteral(" -f '") + kBenchSource +
                         QStringLiteral("/programdir/Script/Rpt/ServerRights.sql'"),
                     "psql") >= 0;
}

// The program folder pointed at the database as the county's clerk, whom the owner assigns the
// collecting unit (and so every unit below it).
bool AsCountyClerk(const QString& socket, const QString& database, const QString& folder)
{
    return TimeShell(QStringLiteral("psql -X -q -v ON_ERROR_STOP=1 -h '") + socket + QStringLiteral("' -U ") + kPgBenchOwner +
                         QStringLiteral(" -d ") + database + QStringLiteral(" -c \"select quorvel_assign_unit('") +
                         kPgBenchClerk + QStringLiteral("', '") + kAbove + QStringLiteral("')\""),
                     "psql") >= 0 &&
           PointFolderAtServer(folder, socket, database, kPgBenchClerk);
}

// The collection of an upload into PostgreSQL against psql's \copy of its rows; the collection and
// a save with the server's record of changes against the same without it, and under the county
// clerk's role against the owner's.
int DrivePg(const QString& socket, int lines, int rounds)
{
    QTemporaryDir dir;
    Folders folders;
    if (!MakeFolders(dir, lines, folders)) return 1;
    const QString package = dir.filePath(QStringLiteral("p.KX"));
    if (RunStep({QStringLiteral("upload"), folders.source, package}).ms < 0) return 1;
    if (TimeShell(MakeRoleLine(socket, kPgBenchOwner + QStringLiteral(" LOGIN CREATEROLE")) + QStringLiteral(" && ") +
                      MakeRoleLine(socket, kPgBenchClerk + QStringLiteral(" LOGIN")),
                  "may the user of PGUSER make roles?") < 0)
        return 1;
    const QString database = QStringLiteral("quorvel_bench_") + QString::number(QCoreApplication::applicationPid());
    const CsvTables units{{QStringLiteral("unit-above.csv"), QStringLiteral("TBLUNIT")}};
    StepSeries copy, collect, save, recordedCollect, recordedSave, clerkCollect, clerkSave;
    // The server's processor time of each road's collection and save, in ms, over the rounds.
    std::vector<double> serverCollect[3], serverSave[3];
    for (int i = 0; i < rounds; ++i) {
        const QString fresh = dir.filePath(QStringLiteral("pg-fresh")), target = dir.filePath(QStringLiteral("pg-collect"));
        if (!MakePgFolder(socket, database + QStringLiteral("_ref"), fresh, dir.path(), {})) return 1;
        QString copyLine;
        for (const auto& [csv, table] : DataCsvs())
            copyLine += PsqlLine(socket, database + QStringLiteral("_ref"),
                             QStringLiteral("\\copy ") + table + QStringLiteral(" from '") + dir.filePath(csv) +
                                 QStringLiteral("' with (format csv)")) +
                        QStringLiteral(" && ");
        const qint64 copied = TimeShell(copyLine + QStringLiteral("true"), "psql");
        if (copied < 0) return 1;
        copy.Add(copied);
        // Without the record, with it, and with it under the county's clerk, in turns, each the
        // collection and then the save over it; each round begins with the next road, so that
        // none always follows the same one.
        enum class Road { Plain, Recorded, Clerk };
        for (int turn = 0; turn < 3; ++turn) {
            const Road road = Road((turn + i) % 3);
            if (!MakePgFolder(socket, database, target, dir.path(), units, road != Road::Plain)) return 1;
            if (road == Road::Clerk && !AsCountyClerk(socket, database, target)) return 1;
            // Each step starts with the pages of the ones before it written out and the database's
            // upkeep done (the script of the rights changes the catalogue much): left to the server,
            // either would land in whichever step came next.
            const auto settled = [&] { TimeShell(PsqlLine(socket, QStringLiteral("postgres"), QStringLiteral("CHECKPOINT")), "psql"); };
            TimeShell(PsqlLine(socket, database, QStringLiteral("VACUUM ANALYZE")), "psql");
            settled();
            const double before = PgServerCpuSeconds(socket);
            const StepResult taken = RunStep({QStringLiteral("collect"), target, package});
            settled();
            const double between = PgServerCpuSeconds(socket);
            const StepResult saved = RunStep({QStringLiteral("pgsave"), target, QString::number(lines)});
            const double after = PgServerCpuSeconds(socket);
            if (taken.ms < 0 || saved.ms < 0) return 1;
            if (before >= 0) {
                serverCollect[int(road)].push_back((between - before) * 1000);
                serverSave[int(road)].push_back((after - between) * 1000);
            }
            (road == Road::Plain ? collect : road == Road::Recorded ? recordedCollect : clerkCollect).Add(taken);
            (road == Road::Plain ? save : road == Road::Recorded ? recordedSave : clerkSave).Add(saved);
            QDir(target).removeRecursively();
        }
        QDir(fresh).removeRecursively();
    }
    for (const QString& db : {database, database + QStringLiteral("_ref")})
        TimeShell(PsqlLine(socket, QStringLiteral("postgres"), QStringLiteral("DROP DATABASE IF EXISTS ") + db), "psql");
    const qint64 dataRows = qint64(lines) + kUnits * 100;
    PrintHeading(rounds, "rows");
    PrintRow("psql \\copy (fresh db)", dataRows, copy, copy);
    PrintRow("collect .KX into PostgreSQL", dataRows, collect, copy, collect.Peak(), kServerReceiveGoal);
    PrintRow("collect .KX, with the record", dataRows, recordedCollect, collect, recordedCollect.Peak(), kRecordGoal);
    PrintRow("save of a detail sheet (SaveSBFloat2)", lines, save, save, save.Peak());
    PrintRow("save, with the record", lines, recordedSave, save, recordedSave.Peak(), kRecordGoal);
    PrintRow("collect, as the county's clerk", dataRows, clerkCollect, recordedCollect, clerkCollect.Peak(), kClerkGoal);
    PrintRow("save, as the county's clerk", lines, clerkSave, recordedSave, clerkSave.Peak(), kClerkGoal);
    // What the collection and the save cost the server itself, from its processes' times.
    if (serverCollect[0].empty()) {
        std::printf("the server's processor time: not measured (its processes are not on this machine)\n");
        return 0;
    }
    std::printf("\nthe server's processor time (all its processes, medians of %d rounds):\n", rounds);
    const char* const roads[] = {"without the record", "with the record", "as the county's clerk"};
    for (int road = 0; road < 3; ++road)
        std::printf("  %-22s collection %.0f ms, %.2f ms per 1,000 lines; save of %d lines %.0f ms\n", roads[road],
                    Median(serverCollect[road]), Median(serverCollect[road]) * 1000 / double(dataRows),
                    lines, Median(serverSave[road]));
    return 0;
}

// The collection into PostgreSQL on a throw-away server of its own, removed however the run ends.
int DrivePgOnOwnServer(int lines, int rounds)
{
    const PgServerScope server;
    const QString socket = StartPgServerOrSayWhy();
    if (socket.isEmpty()) return 1;
    qputenv("PGUSER", kPgServerSuperuser.toUtf8());
    return DrivePg(socket, lines, rounds);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args[0] == QLatin1String("upload")) return WriteStep(PackageKind::Upload, args[1], args[2]);
    if (args.size() == 3 && args[0] == QLatin1String("backup")) return WriteStep(PackageKind::Backup, args[1], args[2]);
    if (args.size() == 3 && args[0] == QLatin1String("collect")) return ReceiveStep(PackageKind::Upload, args[1], args[2]);
    if (args.size() == 3 && args[0] == QLatin1String("restore")) return ReceiveStep(PackageKind::Backup, args[1], args[2]);
    if (args.size() == 3 && args[0] == QLatin1String("pgsave")) return SaveStep(args[1], args[2].toInt());
    if (args.size() == 2 && args[0] == QLatin1String("open")) return OpenStep(args[1], false);
    if (args.size() == 2 && args[0] == QLatin1String("open-checked")) return OpenStep(args[1], true);
    if (!args.isEmpty() && args[0] == QLatin1String("postgresql")) {
        static const char* const usage = "quorvel-bench-exchange postgresql [socket folder] [lines [rounds]]";
        // A first argument that is no number names the socket folder; without one the bench starts
        // its own server.
        bool count = false;
        if (args.size() >= 2) args[1].toInt(&count);
        if (args.size() >= 2 && !count)
            return DriveFromArguments(args.mid(2), 100000, 5, usage,
                                      [&](int lines, int rounds) { return DrivePg(args[1], lines, rounds); });
        return DriveFromArguments(args.mid(1), 100000, 5, usage, DrivePgOnOwnServer);
    }
    if (args.size() >= 2 && args[0] == QLatin1String("prepare"))
        return DriveFromArguments(args.mid(2), 100000, 1, "quorvel-bench-exchange prepare <folder> [lines]",
                                  [&](int lines, int) { return Prepare(args[1], lines); });
    if (!args.isEmpty() && args[0] == QLatin1String("peaks"))
        return DriveFromArguments(args.mid(1), 1000000, 1, "quorvel-bench-exchange peaks [lines]",
                                  [](int lines, int) { return Peaks(lines); });
    return DriveFromArguments(args, 100000, 5, "quorvel-bench-exchange [lines [rounds]] | peaks [lines]", Drive);
}
