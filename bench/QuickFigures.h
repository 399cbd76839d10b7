#pragma once
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

// What `make bench-quick` reads and judges: the ratios the benchmarks print, the figures recorded in
// the quick check's table of docs/performance.md, and whether a ratio moved from its record.

// The ratio column of each step line a benchmark's table prints (PrintRow), by the step's name.
std::map<QString, double> StepRatios(const QString& output);
// The growth exponent of each operation the unit benchmark prints, by the operation's name.
std::map<QString, double> GrowthExponents(const QString& output);

// The recorded figure of each road in the first table after the heading that names heading (the
// road in the table's first column, its figure in the last); a road whose figure is no number (not
// measured) is left out.
std::map<QString, double> RecordedFigures(const QString& markdown, const QString& heading);

// More than a tenth away from the recorded figure, either way.
bool MovedFrom(double now, double recorded);

// The heading of the quick check's section in docs/performance.md.
inline const QString kQuickHeading = QStringLiteral("make bench-quick");

// One road of the quick check: its name in the doc's table, what it is set against, and the line of
// its benchmark's output that holds its figure (empty: the highest of them all).
struct QuickRoad {
    QString name, against, step;
};

// One benchmark run of the quick check and the roads read from its output.
struct QuickRun {
    QString program;
    QStringList args;
    bool exponents = false;  // the unit benchmark's growth exponents, not ratios
    std::vector<QuickRoad> roads;
};

// Every run of the quick check, in the order it makes them.
std::vector<QuickRun> QuickRuns();
