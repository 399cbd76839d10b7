// The functions over one unit's own data, and the argument and range walking that the group and
// collection functions share.
#include "appcore/ErrorTrap.h"
#include "formula/CellRefs.h"
#include "formula/CountUtils.h"
#include "formula/AggregateArgs.h"

#include <array>

// The first "(" and the first ")" bound the text, so an argument cannot hold parentheses of its
// own. In "SUM(A1:A3)" they stand at 3 and 9, and mid(4, 5) gives "A1:A3".
QString CCountUtils::ArgumentText(const QString& formula)
{
    const qsizetype open = formula.indexOf(QLatin1Char('('));
    const qsizetype close = formula.indexOf(QLatin1Char(')'));
    // A missing ")" gives -1 and so fails the second test as well.
    if (open < 0 || close < open) throw StandardError(kErrInvalidCall);
    return formula.mid(open + 1, close - open - 1);
}

// Empty parentheses still give one piece, an empty string, so Piece(pieces, 0) does not throw for
// them.
QStringList CCountUtils::Pieces(const QString& formula) { return ArgumentText(formula).split(QLatin1Char(',')); }

// Only the upper bound is tested; n must not be negative.
QString CCountUtils::Piece(const QStringList& pieces, int n)
{
    if (n >= pieces.size()) throw StandardError(kErrSubscript);
    return pieces.at(n);
}

// Each range is cut at the separator, and its first and last parts become start and end; a single
// cell is both. current and ends stay parallel, one entry per range, because WalkRanges steps them
// by the same index.
CCountUtils::Ranges CCountUtils::RangesOf(const std::vector<QString>& ranges, QChar separator) const
{
    Ranges walk;
    for (const QString& range : ranges) {
        const QStringList cells = range.split(separator);
        // The first range alone gives the sheet; a sheet named in a later range is not looked at.
        if (walk.current.empty()) walk.sheet = GetSheetId(cells.first());
        walk.current.push_back(GetCellLabel(cells.first()));
        // The end is taken as a label, so a prefix or blanks around it still end the walk there.
        walk.ends.push_back(GetCellLabel(cells.last()));
    }
    return walk;
}

// Steps all ranges side by side. The first range sets the length: the walk stops when its label
// becomes empty, while a later range that ends sooner goes on as an empty label. ranges is taken
// by value because the loop overwrites its labels. On the fixed path the visitor is called once
// per step with the whole record list, on the floating path once per row.
void CCountUtils::WalkRanges(const FixList& fixed, const FloatList& floating, bool fixedPath, Ranges ranges,
                             const Visit& visit) const
{
    while (!ranges.current.empty() && !ranges.current.front().isEmpty()) {
        // The fetch takes five row numbers, and unused places and finished ranges count as 0.
        // Labels past the fifth do not reach the fetch but are still stepped and handed to the
        // visitor.
        std::array<qint32, 5> rows{};
        for (std::size_t i = 0; i < ranges.current.size() && i < rows.size(); ++i)
            rows[i] = ranges.current[i].isEmpty() ? 0 : LabelRow(ranges.current[i]);
        if (fixedPath) {
            const FixListPtr records =
                GetCellValues(fixed, ranges.sheet, double(rows[0]), rows[1], rows[2], rows[3], rows[4]);
            Need(records);
            visit(Candidate{nullptr, records}, ranges.current);
        } else {
            const FloatListPtr candidates =
                GetCellValues2(floating, ranges.sheet, rows[0], rows[1], rows[2], rows[3], rows[4]);
            for (const auto& row : Need(candidates)) visit(Candidate{row, nullptr}, ranges.current);
        }
        // The labels move on only after the visits, which read them. A range that has ended stays
        // empty and is not stepped again.
        for (std::size_t i = 0; i < ranges.current.size(); ++i)
            if (!ranges.current[i].isEmpty()) ranges.current[i] = failures_.Keep([&](QString* why) { return NextInRange(ranges.current[i], ranges.ends[i], why); });
    }
}

// WalkRanges fills one of the two pointers of a candidate; without a row, records is dereferenced
// and must be set.
double CCountUtils::ValueAt(const Candidate& candidate, const QString& label) const
{
    return candidate.row ? GetRowCellValue(*candidate.row, label) : GetListCellValue(*candidate.records, label);
}

// A floating row is wrapped in a list of one to share the list test. For fixed records keyLabel is
// compared as it stands, so it must already match the text of the record's cell.
bool CCountUtils::KeyMatches(const Candidate& candidate, const QString& keyLabel, const QString& keyValue) const
{
    if (candidate.row) return HasCellValue(FloatList{candidate.row}, keyLabel, keyValue);
    return HasCellValue(*candidate.records, keyLabel, keyValue);
}

// A reference without a definition counts as not fixed and so sends the caller down the floating
// path; DefinitionOf throws in the same case.
bool CCountUtils::IsFixedCell(const QString& reference, bool upperCase) const
{
    const std::shared_ptr<CCell> def = GetCellCollect(cellAValue_, reference);
    if (!def) return false;
    const QString kind = def->IsFloatRow().toString();
    return (upperCase ? kind.toUpper() : kind) == QLatin1String("N");
}

std::shared_ptr<CCell> CCountUtils::DefinitionOf(const QString& reference) const
{
    std::shared_ptr<CCell> def = GetCellCollect(cellAValue_, reference);
    if (!def) throw StandardError(kErrNoObject);
    return def;
}

// Takes the labels from first on. Three are divisor, a and b: 4, 2 and 3 add 6 to the numerator
// and 4 to the divisor. Any other count is read as weight and value: 2 and 5 add 10 and 2. At
// least two labels must therefore follow first.
void CCountUtils::AddWeighted(const Candidate& c, const std::vector<QString>& labels, std::size_t first,
                              double& numerator, double& divisor) const
{
    if (labels.size() - first == 3) {
        const double d = ValueAt(c, labels[first]), a = ValueAt(c, labels[first + 1]);
        const double b = ValueAt(c, labels[first + 2]);
        // The product and the divisor are judged apart here, so a missing factor does not keep the
        // divisor out.
        if (!IsAbsent(a) && !IsAbsent(b)) numerator += a * b;
        if (!IsAbsent(d)) divisor += d;
        return;
    }
    const double w = ValueAt(c, labels[first]), v = ValueAt(c, labels[first + 1]);
    // With two labels a weight without its value must not reach the divisor, or it would pull the
    // average down.
    if (IsAbsent(w) || IsAbsent(v)) return;
    numerator += w * v;
    divisor += w;
}

// Adds to the totals it is given without resetting them, so the caller must start them at 0 and
// may collect several calls in one pair.
void CCountUtils::AddAverage(const FixList& fixed, const FloatList& floating, bool fixedPath, const Ranges& ranges,
                             double& numerator, double& divisor) const
{
    WalkRanges(fixed, floating, fixedPath, ranges, [&](const Candidate& c, const std::vector<QString>& labels) {
        AddWeighted(c, labels, 0, numerator, divisor);
    });
}

bool CCountUtils::CheckCondition(const QString& condition)
{
    return failures_.Trap(QStringLiteral("[CheckCondition]:"), false, [&] {
        // No condition counts as one that holds.
        if (condition.isEmpty()) return true;
        bool success = true;
        return CalcExpress(condition, QString(), success) != 0;
    });
}

// True as soon as one row with the label's base row holds the key; an empty list gives false. A
// text key is looked up in the string columns, a number in the numeric ones and by exact equality.
bool CCountUtils::HasCellValue(const FloatList& list, const QString& reference, const QString& compareValue) const
{
    const KeyValue key = ReadKeyValue(compareValue);
    const QString label = GetCellLabel(reference);
    const qint32 column = LabelColumn(label), row = LabelRow(label);
    for (const auto& r : list) {
        if (!r || r->BaseRowPos() != row) continue;
        if (key.isText ? ColumnText(r->StrColValue(), column) == key.text
                       : ColumnNumber(r->DouColValue(), column) == key.number)
            return true;
    }
    return false;
}

bool CCountUtils::HasCellValue(const FixList& list, const QString& reference, const QString& compareValue) const
{
    const KeyValue key = ReadKeyValue(compareValue);
    for (const auto& r : list) {
        if (!r || r->cell().toString() != reference) continue;
        if (key.isText ? r->TextValue().toString() == key.text : r->datavalue() == key.number) return true;
    }
    return false;
}

// The first record with this label wins, and 0 stands for no record at all.
double CCountUtils::GetListCellValue(const FixList& list, const QString& label) const
{
    for (const auto& r : list)
        if (r && r->cell().toString() == label) return r->datavalue();
    return 0;
}

// Rows are matched by IndexRowPos here, while GetRowCellValue matches by BaseRowPos.
double CCountUtils::GetListCellValue(const FloatList& list, const QString& label) const
{
    const qint32 row = LabelRow(label);
    for (const auto& r : list)
        if (r && r->IndexRowPos() == row) return ColumnNumber(r->DouColValue(), LabelColumn(label));
    return 0;
}

double CCountUtils::GetRowCellValue(const CFloatReportData& row, const QString& label) const
{
    // WalkRanges passes an empty label for a range that has ended; it contributes 0.
    if (label.isEmpty() || row.BaseRowPos() != LabelRow(label)) return 0;
    return ColumnNumber(const_cast<CFloatReportData&>(row).DouColValue(), LabelColumn(label));
}

// The condition is piece 0 and the cell piece 1. The cell is fetched through its definition, with
// -1 and an empty label in the places where SumRange passes a sheet and a label. A null result
// counts as 0.
double CCountUtils::CountIF(const QString& formula)
{
    return failures_.Trap(QStringLiteral("[CountIF]:"), 0.0, [&]() -> double {
        const QStringList pieces = Pieces(formula);
        if (!CheckCondition(Piece(pieces, 0).trimmed())) return 0;
        const std::shared_ptr<CCell> def = DefinitionOf(Piece(pieces, 1));
        if (def->IsFloatRow().toString().toUpper() == QLatin1String("N")) {
            const FixListPtr records = GetFixCellValues(Need(unitFixData_), def.get(), -1, QString());
            return records ? double(records->size()) : 0;
        }
        const FloatListPtr rows = GetFloatCellValues(Need(unitFloatData_), def.get(), -1, QString());
        return rows ? double(rows->size()) : 0;
    });
}

double CCountUtils::UIF(const QString& formula)
{
    return failures_.Trap(QStringLiteral("[UIF]:"), 0.0, [&]() -> double {
        const QStringList pieces = Pieces(formula);
        // The value expression is not evaluated when the condition fails.
        if (!CheckCondition(Piece(pieces, 0).trimmed())) return 0;
        bool success = true;
        return CalcExpress(Piece(pieces, 1).trimmed(), QString(), success);
    });
}

// "A1:B2" gives "A1" and "B2"; a single cell comes back with an empty end.
std::pair<QString, QString> CCountUtils::RangeEnds(const QString& range)
{
    const qsizetype colon = range.indexOf(QLatin1Char(':'));
    if (colon < 0) return {range, QString()};
    return {range.left(colon), range.mid(colon + 1)};
}

// Walks label by label from start until NextInRange returns an empty one, adding to total without
// resetting it. An empty start adds nothing.
void CCountUtils::SumRange(const FixListPtr& fixed, const FloatListPtr& floating, bool fixedPath, qint32 sheet,
                           const QString& start, const QString& last, bool skipAbsent, double& total) const
{
    const auto add = [&](double v) {
        if (!skipAbsent || !IsAbsent(v)) total += v;
    };
    for (QString label = start; !label.isEmpty(); label = failures_.Keep([&](QString* why) { return NextInRange(label, last, why); })) {
        if (fixedPath) {
            const FixListPtr records = GetFixCellValues(Need(fixed), nullptr, sheet, label);
            for (const auto& r : Need(records)) add(r->datavalue());
        } else {
            const FloatListPtr rows = GetFloatCellValues(Need(floating), nullptr, sheet, label);
            for (const auto& r : Need(rows)) add(ColumnNumber(r->DouColValue(), LabelColumn(label)));
        }
    }
}

double CCountUtils::Sum(const QString& formula)
{
    return failures_.Trap(QStringLiteral("[Sum]:"), 0.0, [&]() -> double {
        const auto [start, end] = RangeEnds(ArgumentText(formula));
        // The first cell decides the path and the sheet for the whole range, so a range must not
        // mix fixed and floating cells.
        const bool fixedPath = DefinitionOf(start)->IsFloatRow().toString().toUpper() == QLatin1String("N");
        const qint32 sheet = GetSheetId(start);
        double total = 0;
        // Unset values are added as they stand here, unlike in the sum over units.
        SumRange(unitFixData_, unitFloatData_, fixedPath, sheet, GetCellLabel(start), GetCellLabel(end), false, total);
        return total;
    });
}

double CCountUtils::SumIF(const QString& formula)
{
    return failures_.Trap(QStringLiteral("[SumIF]:"), 0.0, [&]() -> double {
        if (!CheckCondition(Piece(Pieces(formula), 0).trimmed())) return 0;
        return Sum(WrappedCall(formula));
    });
}

// Reads a single cell: the first record or row found gives the value. Finding none throws, so that
// a missing cell is not taken for a true 0.
double CCountUtils::GetCellValueFormCollect(const QString& formula)
{
    return failures_.Trap(QStringLiteral("[GetCellValueFormCollect]:"), 0.0, [&]() -> double {
        const std::shared_ptr<CCell> def = DefinitionOf(ArgumentText(formula));
        const auto none = [] { return StandardError(kErrSubscript); };
        if (def->IsFloatRow().toString().toUpper() == QLatin1String("N")) {
            const FixListPtr records = GetFixCellValues(Need(unitFixData_), def.get(), -1, QString());
            if (Need(records).empty()) throw none();
            return records->front()->datavalue();
        }
        const FloatListPtr rows = GetFloatCellValues(Need(unitFloatData_), def.get(), -1, QString());
        if (Need(rows).empty()) throw none();
        return ColumnNumber(rows->front()->DouColValue(), def->ColPos());
    });
}

// Ranges are written with "&" here because "," separates the arguments: "A1&A3,B1&B3" starts the
// walk at A1 and B1 and ends it at A3 and B3. fixedPath is set from the first cell of the first
// range. Fewer than rangeCount pieces throw, further ones are ignored.
CCountUtils::Ranges CCountUtils::AverageRanges(const QString& formula, int rangeCount, bool upperCaseKind,
                                               bool& fixedPath) const
{
    const QStringList pieces = Pieces(formula);
    std::vector<QString> args;
    for (int i = 0; i < rangeCount; ++i) args.push_back(Piece(pieces, i));
    fixedPath = IsFixedCell(args.front().split(QLatin1Char('&')).first(), upperCaseKind);
    return RangesOf(args, QLatin1Char('&'));
}

// Divides the totals once at the end instead of averaging row by row: weights 2 and 3 with values
// 10 and 20 give 80 and 5, hence 16.
double CCountUtils::AverageOfUnit(const QString& formula, int rangeCount, bool upperCaseKind)
{
    bool fixedPath = false;
    const Ranges ranges = AverageRanges(formula, rangeCount, upperCaseKind, fixedPath);
    double numerator = 0, divisor = 0;
    AddAverage(Need(unitFixData_), Need(unitFloatData_), fixedPath, ranges, numerator, divisor);
    return Quotient(numerator, divisor);
}

double CCountUtils::SumAvg(const QString& formula)
{
    // The weight cell's row kind is taken as written, the divisor cell's below upper-cased.
    return failures_.Trap(QStringLiteral("[SumAvg]:"), 0.0, [&] { return AverageOfUnit(formula, 2, false); });
}

double CCountUtils::SumAvgIF(const QString& formula)
{
    return failures_.Trap(QStringLiteral("[SumAvgIF]:"), 0.0, [&]() -> double {
        if (!CheckCondition(Piece(Pieces(formula), 0))) return 0;
        return SumAvg(WrappedCall(formula));
    });
}

// Three ranges lead AddWeighted to its separate divisor, which is the first argument; the other
// two are multiplied.
double CCountUtils::SumAvg2(const QString& formula)
{
    return failures_.Trap(QStringLiteral("[SumAvg2]:"), 0.0, [&] { return AverageOfUnit(formula, 3, true); });
}

double CCountUtils::SumAvg2IF(const QString& formula)
{
    return failures_.Trap(QStringLiteral("[SumAvg2IF]:"), 0.0, [&]() -> double {
        if (!CheckCondition(Piece(Pieces(formula), 0))) return 0;
        return SumAvg2(WrappedCall(formula));
    });
}
