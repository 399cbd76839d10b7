// quorvel-bench-quick [performance.md]: the clerk's bulk roads at a smaller size than `make bench`,
// ratios only, each beside the figure recorded in the quick check's table of docs/performance.md,
// saying which moved by more than a tenth. Runs the other benchmarks, from its own folder, and
// reads the ratios they print.
#include "QuickFigures.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

// The benchmark's standard output; empty, its error output shown, when it failed.
QString RunBenchmark(const QuickRun& run)
{
    // The benchmarks are looked up beside this executable, so the caller's working directory does
    // not matter.
    const QString program = QCoreApplication::applicationDirPath() + QLatin1Char('/') + run.program;
    std::printf("%s %s ...\n", qPrintable(run.program), qPrintable(run.args.join(QLatin1Char(' '))));
    // The child may run for long; without the flush a redirected output could hold this line back
    // until later.
    std::fflush(stdout);
    QProcess p;
    p.start(program, run.args);
    // No time limit (-1). A program that cannot be started also ends here, since the wait then
    // returns false; the exit code means something only after a normal exit, so the status is
    // tested first.
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s%s failed (exit %d)\n", p.readAllStandardError().constData(), qPrintable(program),
                     p.exitCode());
        return QString();
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString Figure(const std::optional<double>& value)
{
    return value ? QString::number(*value, 'f', 2) : QStringLiteral("–");
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString docPath =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(QUORVEL_SOURCE_DIR "/docs/performance.md");
    QFile doc(docPath);
    // Status 2 tells an unreadable document from a failed benchmark, which gives 1.
    if (!doc.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(docPath));
        return 2;
    }
    // Keyed by the road's name, while the figures measured below are keyed by the benchmark's
    // step.
    const std::map<QString, double> recorded = RecordedFigures(QString::fromUtf8(doc.readAll()), kQuickHeading);

    // Either figure may be missing independently of the other, hence the two optionals.
    struct Line {
        QString road, against;
        std::optional<double> now, recorded;
    };
    std::vector<Line> lines;
    bool failed = false;
    for (const QuickRun& run : QuickRuns()) {
        const QString output = RunBenchmark(run);
        // Empty output is the failure signal of RunBenchmark. The loop goes on, so one failed
        // benchmark does not cost the figures of the others, and its roads still get their lines.
        failed |= output.isEmpty();
        const std::map<QString, double> figures = run.exponents ? GrowthExponents(output) : StepRatios(output);
        for (const QuickRoad& road : run.roads) {
            Line line{road.name, road.against, std::nullopt, std::nullopt};
            // A road that names no step takes the largest figure of its run: 0.98, 1.10 and 1.02
            // give 1.10. With no figures at all, now stays unset.
            if (road.step.isEmpty()) {
                for (const auto& [step, figure] : figures) line.now = std::max(line.now.value_or(figure), figure);
            } else if (const auto found = figures.find(road.step); found != figures.end()) {
                line.now = found->second;
            }
            if (const auto found = recorded.find(road.name); found != recorded.end()) line.recorded = found->second;
            lines.push_back(line);
        }
    }

    std::printf("\n| road | against | now | recorded | moved by more than a tenth |\n|---|---|---|---|---|\n");
    QStringList moved;
    for (const Line& l : lines) {
        QString verdict;
        // The order matters: MovedFrom reads both optionals, so each absence must be ruled out
        // first.
        if (!l.now) verdict = QStringLiteral("not measured");
        else if (!l.recorded) verdict = QStringLiteral("nothing recorded");
        else if (MovedFrom(*l.now, *l.recorded)) {
            verdict = QStringLiteral("**MOVED**");
            moved << l.road;
        }
        std::printf("| %s | %s | %s | %s | %s |\n", qPrintable(l.road), qPrintable(l.against),
                    qPrintable(Figure(l.now)), qPrintable(Figure(l.recorded)), qPrintable(verdict));
    }
    const long unrecorded = std::count_if(lines.begin(), lines.end(), [](const Line& l) { return !l.recorded; });
    if (!moved.isEmpty())
        std::printf("\nMoved by more than a tenth: %s. Run `make bench` on a quiet machine before the change lands.\n",
                    qPrintable(moved.join(QStringLiteral("; "))));
    else std::printf("\nNo ratio moved by more than a tenth%s.\n", unrecorded ? " of those recorded" : "");
    // A moved ratio is only reported; it leaves the exit status at 0.
    return failed ? 1 : 0;
}
