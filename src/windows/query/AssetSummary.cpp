/*
 * Adds up detail lines by asset class for each unit one level below the given one, and for that
 * unit itself. Read takes the classes first, because the length of their codes sets prefix_, by
 * which ReadRow groups the lines. The units and their sums follow, and codes that match no class
 * are appended last.
 */
#include "windows/query/AssetSummary.h"

#include "db/CodeTables.h"
#include "platform/ProgressText.h"
#include "sheets/DeclarationFill.h"
#include "units/UnitTree.h"

#include <algorithm>

bool AssetSummary::ReadRow(qint16 kind, Row& row) const
{
    DetailSums sums;
    if (!SumDetailLines(kind, row.code, prefix_, sums)) return false;
    row.total = sums.total;
    row.byClass = std::move(sums.byPrefix);
    return true;
}

bool AssetSummary::Read(const QString& unit, qint16 kind)
{
    classes_.clear();
    rows_.clear();
    total_ = Row{};
    // The fixed-asset classes' first level, as the code tables hold it.
    std::vector<std::pair<QString, QString>> classes, units;
    if (!ReadAssetClassHeads(classes)) return false;
    prefix_ = 0;
    for (auto& [code, name] : classes) {
        classes_.push_back({std::move(code), std::move(name)});
        prefix_ = std::max(prefix_, int(classes_.back().code.size()));
    }
    // Without any class code the lines are still grouped, by two characters.
    if (prefix_ == 0) prefix_ = 2;
    if (!ReadUnitsBelow(unit, units)) return false;
    for (auto& [code, name] : units) rows_.push_back({std::move(code), std::move(name), {}, {}});
    for (Row& row : rows_) {
        // Each unit costs a read of its own, so the window gets a chance to repaint between them.
        RepaintDuringWork();
        if (!ReadRow(kind, row)) return rows_.clear(), classes_.clear(), false;
    }
    // The total is read for the unit itself, not added up from rows_.
    total_.code = unit;
    total_.name = QStringLiteral("合计");
    if (!ReadRow(kind, total_)) return rows_.clear(), classes_.clear(), false;
    // Lines under a code of no class keep their own heading.
    for (const auto& [code, figure] : total_.byClass)
        if (std::none_of(classes_.begin(), classes_.end(), [&](const AssetClass& c) { return c.code == code; }))
            classes_.push_back({code, QStringLiteral("其他（%1）").arg(code), false});
    return true;
}

AmountReading AssetSummary::Figure(const Row& row, const QString& classCode)
{
    const auto found = row.byClass.find(classCode);
    return found == row.byClass.end() ? AmountReading() : found->second;
}
