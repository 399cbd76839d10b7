// The functions over the rows of floating row groups whose key column holds a key value.
#include "appcore/ErrorTrap.h"
#include "formula/AggregateArgs.h"
#include "formula/CellRefs.h"
#include "formula/CountUtils.h"

// The pieces are, in order, the condition, the key cell, the key value and the cell to add up. The
// sheet and the choice between fixed and floating cells come from the key cell alone.
double CCountUtils::SumGroupIF(const QString& formula)
{
    return failures_.Trap(QStringLiteral("[SumGroupIF]:"), 0.0, [&]() -> double {
        const QStringList pieces = Pieces(formula);
        // An unmet condition gives 0 before the other pieces are read or the unit data is asked
        // for.
        if (!CheckCondition(Piece(pieces, 0).trimmed())) return 0;
        const QString keyCell = Piece(pieces, 1), keyValue = Piece(pieces, 2);
        const QString key = GetCellLabel(keyCell), sum = GetCellLabel(Piece(pieces, 3));
        double total = 0;
        WalkRanges(Need(unitFixData_), Need(unitFloatData_), IsFixedCell(keyCell, false),
                   Ranges{GetSheetId(keyCell), {key, sum}, {key, sum}},
                   [&](const Candidate& c, const std::vector<QString>&) {
                       if (KeyMatches(c, key, keyValue)) total += ValueAt(c, sum);
                   });
        return total;
    });
}

// Takes the same pieces as SumGroupIF without the last one. A row counts on its key alone, and no
// other value is read.
double CCountUtils::CountGroupIF(const QString& formula)
{
    return failures_.Trap(QStringLiteral("[CountGroupIF]:"), 0.0, [&]() -> double {
        const QStringList pieces = Pieces(formula);
        if (!CheckCondition(Piece(pieces, 0).trimmed())) return 0;
        const QString keyCell = Piece(pieces, 1), keyValue = Piece(pieces, 2);
        const QString key = GetCellLabel(keyCell);
        double count = 0;
        WalkRanges(Need(unitFixData_), Need(unitFloatData_), IsFixedCell(keyCell, false),
                   Ranges{GetSheetId(keyCell), {key}, {key}}, [&](const Candidate& c, const std::vector<QString>&) {
                       if (KeyMatches(c, key, keyValue)) ++count;
                   });
        return count;
    });
}

// Reads the pieces shared by the average and scale functions: condition, key range, key value,
// then `valueRanges` value ranges. An empty result means the condition was not met, which the
// callers turn into 0.
std::optional<CCountUtils::GroupArgs> CCountUtils::GroupCall(const QString& formula, int valueRanges,
                                                              bool upperCaseKind)
{
    const QStringList pieces = Pieces(formula);
    if (!CheckCondition(Piece(pieces, 0).trimmed())) return std::nullopt;
    GroupArgs call;
    // The key value is trimmed here, while SumGroupIF and CountGroupIF pass it on as it stands.
    call.keyValue = Piece(pieces, 2).trimmed();
    std::vector<QString> ranges{Piece(pieces, 1)};
    // The key range goes first, so in the walks labels[0] is the key and the values start at
    // labels[1]. With two value ranges, pieces 3 and 4 are read.
    for (int i = 0; i < valueRanges; ++i) ranges.push_back(Piece(pieces, 3 + i));
    call.ranges = RangesOf(ranges, QLatin1Char('&'));
    // The first "&" part of the key range alone decides this for the whole call.
    call.fixedPath = IsFixedCell(ranges.front().split(QLatin1Char('&')).first(), upperCaseKind);
    return call;
}

double CCountUtils::GroupAverage(const QString& formula, int valueRanges, bool upperCaseKind)
{
    const std::optional<GroupArgs> call = GroupCall(formula, valueRanges, upperCaseKind);
    if (!call) return 0;
    double numerator = 0, divisor = 0;
    WalkRanges(Need(unitFixData_), Need(unitFloatData_), call->fixedPath, call->ranges,
               [&](const Candidate& c, const std::vector<QString>& labels) {
                   // The sums build up over all matching rows and are divided once after the walk,
                   // so the result is not an average of row averages.
                   if (KeyMatches(c, labels[0], call->keyValue)) AddWeighted(c, labels, 1, numerator, divisor);
               });
    return Quotient(numerator, divisor);
}

double CCountUtils::SumGroupAvgIF(const QString& formula)
{
    return failures_.Trap(QStringLiteral("[SumGroupAvgIF]:"), 0.0, [&] { return GroupAverage(formula, 2, false); });
}

double CCountUtils::SumGroupAvg2IF(const QString& formula)
{
    // Reads one value range more than SumGroupAvgIF, pieces 3 to 5, and passes true for
    // `upperCaseKind`.
    return failures_.Trap(QStringLiteral("[SumGroupAvg2IF]:"), 0.0, [&] { return GroupAverage(formula, 3, true); });
}

// Gives the share of the matching rows in percent. If the rows' products are 20, 30 and 50 and
// only the first has the key value, the result is 20 / 100 * 100 = 20.
double CCountUtils::SumGroupScaleIF(const QString& formula)
{
    return failures_.Trap(QStringLiteral("[SumGroupScaleIF]:"), 0.0, [&]() -> double {
        const std::optional<GroupArgs> call = GroupCall(formula, 2, false);
        if (!call) return 0;
        double part = 0, whole = 0;
        WalkRanges(Need(unitFixData_), Need(unitFloatData_), call->fixedPath, call->ranges,
                   [&](const Candidate& c, const std::vector<QString>& labels) {
                       const double a = ValueAt(c, labels[1]), b = ValueAt(c, labels[2]);
                       // Added before the key is tested, because the whole takes in the rows of
                       // other keys too.
                       whole += a * b;
                       if (KeyMatches(c, labels[0], call->keyValue) && !IsAbsent(a) && !IsAbsent(b)) part += a * b;
                   });
        // A whole of zero gives 0 instead of a division by zero.
        return whole != 0 ? part / whole * 100 : 0;
    });
}
