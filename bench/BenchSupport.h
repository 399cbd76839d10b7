#pragma once
// What the benchmarks share: fresh program folders, steps run in processes of their own, medians.
#include <QString>
#include <QStringList>
#include <vector>

inline const QString kBenchSource = QStringLiteral(QUORVEL_SOURCE_DIR);

// The peak resident memory of this process in MB (VmHWM).
double VmHwmMb();
// Points the program at folder and opens its database.
bool OpenProgramFolder(const QString& folder);
// A fresh program folder with the project's empty tables; the database is closed again.
bool MakeProgramFolder(const QString& folder);

// What a step process printed: "ms=… mb=… before=…".
struct StepResult {
    qint64 ms = -1;
    double mb = 0, before = 0;
};
// Runs this executable again with args; ms is -1 when the step failed.
StepResult RunStep(const QStringList& args);
// Runs a shell command line and gives its wall time in ms, -1 when it failed (its error output
// is shown, with hint).
qint64 TimeShell(const QString& commandLine, const char* hint);

qint64 Median(std::vector<qint64> v);
// The table's head and one row: median, range, rows per second, ratio to the reference's median.
void PrintHead(int rounds);
void PrintRow(const char* step, qint64 rows, const std::vector<qint64>& ms, qint64 referenceMs, const QString& memory);
