// The functions over the units of a summary: one inner list of records per unit, handed in by
// the engine's owner.
#include "appcore/ErrorTrap.h"
#include "formula/AggregateArgs.h"
#include "formula/CellRefs.h"
#include "formula/CountUtils.h"

namespace {
// These empty lists fill the argument for the kind of data a call doesn't use, since AddAverage
// and WalkRanges take a fixed and a floating list together.
const FixList kNoFixed;
const FloatList kNoFloating;

template <class Lists>
std::size_t UnitCount(const Lists& units) { return Need(units).size(); }
}  // namespace

// Adds one range up over all units into a single total. The definition of the start cell chooses
// fixed or floating data once, for every unit. Without a definition the result is 0, and the unit
// lists are not looked at.
double CCountUtils::CSum(const QString& formula)
{
    return failures_.Trap(QStringLiteral("[CSum]:"), 0.0, [&]() -> double {
        const auto [start, end] = RangeEnds(Piece(Pieces(formula), 0));
        const std::shared_ptr<CCell> def = GetCellCollect(cellAValue_, start);
        if (!def) return 0;
        const bool fixedPath = def->IsFloatRow().toString().toUpper() == QLatin1String("N");
        const qint32 sheet = GetSheetId(start);
        const QString first = GetCellLabel(start), last = GetCellLabel(end);
        double total = 0;
        const std::size_t units = fixedPath ? UnitCount(unitFixDataS_) : UnitCount(unitFloatDataS_);
        for (std::size_t i = 0; i < units; ++i) {
            if (fixedPath) SumRange((*unitFixDataS_)[i], nullptr, true, sheet, first, last, true, total);
            else SumRange(nullptr, (*unitFloatDataS_)[i], false, sheet, first, last, true, total);
        }
        return total;
    });
}

// Numerator and divisor are pooled over the units and divided once at the end. Two units giving 30
// over 3 and 2 over 1 make 32/4 = 8, not the 6 that averaging their quotients would give.
double CCountUtils::AverageOverUnits(const QString& formula, int rangeCount)
{
    bool fixedPath = false;
    // Sets fixedPath as well as the ranges, so it has to run before the unit list is chosen.
    const Ranges ranges = AverageRanges(formula, rangeCount, true, fixedPath);
    double numerator = 0, divisor = 0;
    const std::size_t units = fixedPath ? UnitCount(unitFixDataS_) : UnitCount(unitFloatDataS_);
    for (std::size_t i = 0; i < units; ++i) {
        if (fixedPath) AddAverage(Need((*unitFixDataS_)[i]), kNoFloating, true, ranges, numerator, divisor);
        else AddAverage(kNoFixed, Need((*unitFloatDataS_)[i]), false, ranges, numerator, divisor);
    }
    return Quotient(numerator, divisor);
}

double CCountUtils::CSumAvg(const QString& formula)
{
    return failures_.Trap(QStringLiteral("[CSumAvg]:"), 0.0, [&] { return AverageOverUnits(formula, 2); });
}

// Pools in the same way as CSumAvg, but asks AverageRanges for three ranges instead of two.
double CCountUtils::CSumAvg2(const QString& formula)
{
    return failures_.Trap(QStringLiteral("[CSumAvg2]:"), 0.0, [&] { return AverageOverUnits(formula, 3); });
}

// Averages a factor cell over the units, weighting each unit by the sum of products of its two
// ranges. Factors 2 and 5 with product sums 10 and 30 give (20+150)/40 = 4.25.
double CCountUtils::CSumScal(const QString& formula)
{
    return failures_.Trap(QStringLiteral("[CSumScal]:"), 0.0, [&]() -> double {
        const QStringList pieces = Pieces(formula);
        const Ranges ranges = RangesOf({Piece(pieces, 0), Piece(pieces, 1)}, QLatin1Char(':'));
        const QString factorCell = Piece(pieces, 2);
        // The first cell of the first range decides the kind of data for both ranges. The factor
        // cell is judged separately, so it may be fixed while the ranges are floating, or the
        // other way round.
        const bool fixedRanges = IsFixedCell(Piece(pieces, 0).split(QLatin1Char(':')).first(), true);
        const bool fixedFactor = IsFixedCell(factorCell, true);
        const qint32 factorSheet = GetSheetId(factorCell);
        const QString factorLabel = GetCellLabel(factorCell);
        const qint32 factorRow = LabelRow(factorLabel);
        double numerator = 0, divisor = 0;
        const std::size_t units = fixedRanges ? UnitCount(unitFixDataS_) : UnitCount(unitFloatDataS_);
        const std::size_t factorUnits = fixedFactor ? UnitCount(unitFixDataS_) : UnitCount(unitFloatDataS_);
        for (std::size_t i = 0; i < units; ++i) {
            // Ranges and factor may come from different lists that are matched by position. A
            // factor list that is too short raises the subscript error; surplus units at its end
            // are not read.
            if (i >= factorUnits) throw StandardError(kErrSubscript);
            // Stays 0 when the unit has no list of the factor's kind.
            double factor = 0;
            if (fixedFactor) {
                if (const FixListPtr& unit = (*unitFixDataS_)[i])
                    factor = GetListCellValue(Need(GetCellValues(*unit, factorSheet, factorRow, 0, 0, 0, 0)), factorLabel);
            } else if (const FloatListPtr& unit = (*unitFloatDataS_)[i]) {
                factor = GetListCellValue(Need(GetCellValues2(*unit, factorSheet, factorRow, 0, 0, 0, 0)), factorLabel);
            }
            double products = 0;
            const Visit addProduct = [&](const Candidate& c, const std::vector<QString>& labels) {
                const double a = ValueAt(c, labels[0]), b = ValueAt(c, labels[1]);
                // A pair counts only when both values are present; a lone value adds nothing to
                // the products.
                if (!IsAbsent(a) && !IsAbsent(b)) products += a * b;
            };
            if (fixedRanges) WalkRanges(Need((*unitFixDataS_)[i]), kNoFloating, true, ranges, addProduct);
            else WalkRanges(kNoFixed, Need((*unitFloatDataS_)[i]), false, ranges, addProduct);
            // Added whatever the factor is, so a unit whose factor is absent weighs in as if the
            // factor were 0.
            divisor += products;
            if (!IsAbsent(factor)) numerator += factor * products;
        }
        return Quotient(numerator, divisor);
    });
}
