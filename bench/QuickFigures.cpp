/*
 * Turns benchmark output and a markdown table into maps from a name to a number, so that fresh
 * figures can be set against recorded ones. StepRatios and GrowthExponents each hand a line
 * pattern to Matches, which does the scanning, while RecordedFigures walks the document line by
 * line. QuickRuns joins the two sides: a road's step is a key of the measured map, its name a key
 * of the recorded one. MovedFrom compares one such pair.
 */
#include "QuickFigures.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>

namespace {

// Lines that do not fit the pattern are skipped, so an absent name means that no figure was read,
// not zero. A name printed twice keeps its last figure.
std::map<QString, double> Matches(const QString& output, const QRegularExpression& line, int nameGroup, int figureGroup)
{
    std::map<QString, double> found;
    for (const QString& text : output.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = line.match(text);
        if (m.hasMatch()) found[m.captured(nameGroup).trimmed()] = m.captured(figureGroup).toDouble();
    }
    return found;
}

}  // namespace

// The name may itself hold spaces and digits, as the hyphenated range fixes where the columns lie:
// "save 20000 120 110-135 166666 1.25" gives 1.25 under "save".
std::map<QString, double> StepRatios(const QString& output)
{
    // step, count, median ms, range, per second, ratio[, goal and peak]
    static const QRegularExpression line(
        QStringLiteral(R"(^(.*\S)\s+\d+\s+-?\d+\s+-?\d+--?\d+\s+\d+\s+(\d+\.\d+)(\s|$))"));
    return Matches(output, line, 1, 2);
}

// The exponent may carry a minus sign, as it does when the larger size ran faster. A line marked
// FAILED has no seconds columns and leaves no entry.
std::map<QString, double> GrowthExponents(const QString& output)
{
    // operation, seconds at the small size, at the large one, growth, exponent[, goal]
    static const QRegularExpression line(
        QStringLiteral(R"(^(.*\S)\s+\d+\.\d+ s\s+\d+\.\d+ s\s+-?\d+\.\d+\s+(-?\d+\.\d+)(\s|$))"));
    return Matches(output, line, 1, 2);
}

std::map<QString, double> RecordedFigures(const QString& markdown, const QString& heading)
{
    std::map<QString, double> recorded;
    bool under = false, inTable = false;
    for (const QString& raw : markdown.split(QLatin1Char('\n'))) {
        const QString text = raw.trimmed();
        if (text.startsWith(QLatin1Char('#'))) {
            // A heading of any level ends the search, even a deeper one within the section.
            if (inTable || under) break;  // the next section
            under = text.contains(heading);
            continue;
        }
        if (!under) continue;
        if (!text.startsWith(QLatin1Char('|'))) {
            if (inTable) break;
            continue;
        }
        const bool headerRow = !inTable;
        inTable = true;
        QStringList cells = text.mid(1).split(QLatin1Char('|'));
        // The closing pipe leaves an empty cell: "| save | 1.4 |" splits into save, 1.4 and
        // nothing. Kept, it would be taken for the figure.
        if (!cells.isEmpty() && cells.last().trimmed().isEmpty()) cells.removeLast();
        if (headerRow || cells.size() < 2 || cells.first().trimmed().startsWith(QLatin1String("---"))) continue;
        bool number = false;
        const double figure = cells.last().trimmed().toDouble(&number);
        if (number) recorded[cells.first().trimmed()] = figure;
    }
    return recorded;
}

// Against a record of 2.00, 2.20 and 1.80 still hold, 2.21 and 1.79 have moved. The small addend
// absorbs binary rounding at the limit.
bool MovedFrom(double now, double recorded)
{
    // The figures are read as printed, to the hundredth: a move of exactly a tenth is within it.
    return std::abs(now - recorded) > 0.1 * std::abs(recorded) + 1e-9;
}

// Labels are matched as exact text, so one reworded in a benchmark or in the doc's table must be
// changed here too.
std::vector<QuickRun> QuickRuns()
{
    const QString import = QStringLiteral("`sqlite3 .import`");
    return {
        {QStringLiteral("quorvel-bench"),
         {QStringLiteral("20000"), QStringLiteral("5")},
         false,
         {{QStringLiteral("detail sheet save, 20,000 lines"), import, QStringLiteral("save (SaveSBFloat2)")},
          {QStringLiteral("detail sheet fill, 20,000 lines"), import, QStringLiteral("fill (fdOut)")}}},
        {QStringLiteral("quorvel-bench-exchange"),
         {QStringLiteral("20000"), QStringLiteral("5")},
         false,
         {{QStringLiteral("upload .KX, 20,000 lines"), QStringLiteral("`select` + `zip`"),
           QStringLiteral("upload .KX (WritePackage)")},
          {QStringLiteral("backup .VJ, 20,000 lines"), QStringLiteral("`select` + `zip`"),
           QStringLiteral("backup .VJ (WritePackage)")},
          {QStringLiteral("collect .KX, 20,000 lines"), import, QStringLiteral("collect .KX")},
          {QStringLiteral("restore .VJ, 20,000 lines"), import, QStringLiteral("restore .VJ")}}},
        {QStringLiteral("quorvel-bench-audit"),
         {QStringLiteral("500"), QStringLiteral("5")},
         false,
         {{QStringLiteral("audit of 500 units"), QStringLiteral("the grouped queries"),
           QStringLiteral("audit (RunAudit)")}}},
        {QStringLiteral("quorvel-bench-units"),
         {QStringLiteral("2000"), QStringLiteral("10000"), QStringLiteral("5")},
         true,
         {{QStringLiteral("reporting units below the top unit, 2,000→10,000"), QStringLiteral("growth exponent"),
           QStringLiteral("reporting units below the top unit")},
          {QStringLiteral("unit operations at their worst, 2,000→10,000"), QStringLiteral("growth exponent"),
           QString()}}},
        {QStringLiteral("quorvel-bench-exchange"),
         {QStringLiteral("postgresql"), QStringLiteral("20000"), QStringLiteral("5")},
         false,
         {{QStringLiteral("collection into PostgreSQL, 20,000 lines"), QStringLiteral("`psql \\copy`"),
           QStringLiteral("collect .KX into PostgreSQL")}}},
    };
}
