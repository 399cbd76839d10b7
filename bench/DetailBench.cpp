// quorvel-bench [rows [rounds]]: times the save and the fill of a detail sheet of one unit against
// the SQLite shell's import of the same rows, each step in a process of its own so that the fill's
// peak resident memory is its own. `quorvel-bench save|fill <folder> <rows>` are those steps;
// `quorvel-bench prepare <folder> [rows]` leaves their folders and the csv file for a profiler.
#include "BenchSupport.h"
#include "DetailSheet.h"
#include "appcore/Globals.h"
#include "appcore/Settings.h"
#include "db/DBTable.h"
#include "db/DemoData.h"
#include "cell/CellBook.h"
#include "cell/io/CellTemplate.h"
#include "sheets/DeclarationFill.h"
#include "sheets/DeclarationSave.h"
#include "sheets/SheetLayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString kUnit = QStringLiteral("110100");
// The largest ratios to the shell's import the save and the fill may reach, and the fill's peak.
constexpr double kSaveGoal = 1.0, kFillGoal = 0.6, kFillPeakGoalMb = 120;
const QString& kSource = kBenchSource;
constexpr int kKind = 0;

void WriteCsv(const QString& path, int rows)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QTextStream out(&f);
    for (int i = 1; i <= rows; ++i) {
        const DetailLine l = MakeDetailLine(i);
        out << l.pjid << ',' << kUnit << ',' << kKind << ',' << l.name << ',' << l.money << ',' << l.pal << ','
            << l.assetCode << ',' << l.assetName << ',' << l.evidenceId << ',' << l.evidenceCnt << ',' << l.memo << ','
            << l.dpl << '\n';
    }
}

// The save step: the sheet as a user would have typed it, then the timed save.
int SaveStep(const QString& folder, int rows)
{
    if (!OpenProgramFolder(folder)) return 1;
    CellBook b;
    if (!TypeDetailSheet(b, kKind, rows)) return 1;
    QElapsedTimer t;
    t.start();
    QString words;
    const bool ok = SaveSBFloat2(kUnit, b, kKind, words);
    const qint64 ms = t.elapsed();
    if (!ok) {
        std::fprintf(stderr, "save failed: %s\n", qPrintable(gErrMsg));
        return 1;
    }
    std::printf("ms=%lld mb=%.1f\n", ms, VmHwmMb());
    return 0;
}

// The fill step: a freshly opened template filled with the unit's lines.
int FillStep(const QString& folder, int rows)
{
    using S = SBFloatSheet;
    if (!OpenProgramFolder(folder)) return 1;
    CellBook b;
    if (!LoadCellTemplate(b, kSource + QStringLiteral("/programdir/") + S::TemplatePath(kKind))) return 1;
    const double before = VmHwmMb();
    QElapsedTimer t;
    t.start();
    fdOut(b, kKind, QString(), QString(), QString(), {}, QString(), QString(), true, QString(),
          {kUnit, QStringLiteral("基准单位")});
    const qint64 ms = t.elapsed();
    const int filled = b.GetRows(0) - S::kFirstLineRow;
    if (filled != rows || b.GetCellString(S::kMemoCol, S::RowOfLine(rows), 0) != MakeDetailLine(rows).memo) {
        std::fprintf(stderr, "fill gave %d rows, expected %d\n", filled, rows);
        return 1;
    }
    std::printf("ms=%lld mb=%.1f before=%.1f\n", ms, VmHwmMb(), before);
    return 0;
}

// One round: the shell's import into one fresh database, our save into another, then our fill from
// that one; each step in its own process.
bool Round(const QString& dir, const QString& csv, int rows, qint64& shellMs, StepResult& save, StepResult& fill)
{
    const QString shellFolder = dir + QStringLiteral("/shell"), ownFolder = dir + QStringLiteral("/own");
    if (!MakeProgramFolder(shellFolder) || !MakeProgramFolder(ownFolder)) {
        std::fprintf(stderr, "cannot make the program folders\n");
        return false;
    }
    shellMs = TimeShell(QStringLiteral("sqlite3 ") + shellFolder + QStringLiteral("/db/Quorvel.db '.import --csv ") +
                            csv + QStringLiteral(" TBLDETAIL'"),
                        "is the sqlite3 package installed?");
    if (shellMs < 0) return false;
    save = RunStep({QStringLiteral("save"), ownFolder, QString::number(rows)});
    fill = RunStep({QStringLiteral("fill"), ownFolder, QString::number(rows)});
    return save.ms >= 0 && fill.ms >= 0;
}

// The shell's and our program folder with the csv file in dir, ours saved once so that the fill
// finds its lines; left there for a profiler to run the steps on.
int Prepare(const QString& dir, int rows)
{
    const QString csv = dir + QStringLiteral("/rows.csv"), shellFolder = dir + QStringLiteral("/shell"),
                  ownFolder = dir + QStringLiteral("/own");
    if (!QDir().mkpath(dir) || !MakeProgramFolder(shellFolder) || !MakeProgramFolder(ownFolder)) return 1;
    WriteCsv(csv, rows);
    if (RunStep({QStringLiteral("save"), ownFolder, QString::number(rows)}).ms < 0) return 1;
    std::printf("%s: shell, own (saved) and rows.csv of %d lines; the shell's step:\n"
                "sqlite3 %s/db/Quorvel.db '.import --csv %s TBLDETAIL'\n",
                qPrintable(dir), rows, qPrintable(shellFolder), qPrintable(csv));
    return 0;
}

// The machine's other work shifts single timings by half; the medians of several rounds, each
// round's steps run back to back, are what the ratios compare.
int Drive(int rows, int rounds)
{
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("rows.csv"));
    WriteCsv(csv, rows);
    StepSeries shell, save, fill;
    for (int i = 0; i < rounds; ++i) {
        qint64 shellMs = 0;
        StepResult saved, filled;
        if (!Round(dir.filePath(QString::number(i)), csv, rows, shellMs, saved, filled)) return 1;
        shell.Add(shellMs);
        save.Add(saved);
        fill.Add(filled);
    }
    PrintHeading(rounds, "rows");
    PrintRow("sqlite3 shell .import", rows, shell, shell);
    PrintRow("save (SaveSBFloat2)", rows, save, shell, QString(), kSaveGoal);
    PrintRow("fill (fdOut)", rows, fill, shell,
             PeakAgainst(fill, kFillPeakGoalMb) + QStringLiteral(", %1 MB before the fill").arg(fill.before, 0, 'f', 1),
             kFillGoal);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args[0] == QLatin1String("save")) return SaveStep(args[1], args[2].toInt());
    if (args.size() == 3 && args[0] == QLatin1String("fill")) return FillStep(args[1], args[2].toInt());
    if (args.size() >= 2 && args[0] == QLatin1String("prepare"))
        return DriveFromArguments(args.mid(2), 100000, 1, "quorvel-bench prepare <folder> [rows]",
                                  [&](int rows, int) { return Prepare(args[1], rows); });
    return DriveFromArguments(args, 100000, 5, "quorvel-bench [rows [rounds]] | prepare <folder> [rows]", Drive);
}
