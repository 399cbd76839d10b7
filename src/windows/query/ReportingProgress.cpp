/*
 * Loads the units with their flags and collection times into an array of nodes linked by index,
 * then counts over that tree. Read fills the nodes and has to succeed first. LayOut turns the
 * current unit and the number of levels into rows; Down and Up only change the current unit and
 * lay out again, with no further database access. The rows and their nodes run in parallel, so a
 * row index given to Down or Missing holds only until the next layout.
 */
#include "windows/query/ReportingProgress.h"

#include "appcore/ErrorTrap.h"
#include "appcore/Settings.h"
#include "exchange/CollectionFlag.h"
#include "db/Dialect.h"
#include "platform/ProgressText.h"
#include "units/CheckFlags.h"

#include <QSet>
#include <algorithm>

namespace {

double LimitOf(const IniKey& key)
{
    bool ok = false;
    const double v = MainIniValue(key).toDouble(&ok);
    // Text that is no number leaves ok false and a NaN fails both comparisons, so either ends at
    // the fallback, as 150 does.
    return ok && v >= 0 && v <= 100 ? v : QString::fromLatin1(key.fallback).toDouble();
}

}  // namespace

RateLimits ReadRateLimits() { return {LimitOf(kIniProgressLowRate), LimitOf(kIniProgressHighRate)}; }

RateBand BandOf(double rate, const RateLimits& limits)
{
    // Each limit belongs to the band above it: with 60 and 90, a rate of 60 is Middle and one of
    // 90 is High.
    return rate < limits.low ? RateBand::Low : rate < limits.high ? RateBand::Middle : RateBand::High;
}

bool ReportingProgress::Read(const QString& unit, int levels)
{
    nodes_.clear();
    byCode_.clear();
    rows_.clear();
    rowNodes_.clear();
    byDay_.clear();
    path_.clear();
    unit_ = unit;
    levels_ = std::max(1, levels);
    const bool read = LoggedTrap(QStringLiteral("ReportingProgress"), false, [&] {
        // The fathers' codes wait beside the nodes, by the same index, and are linked after the
        // last unit, since a unit may be read before its father.
        std::vector<QString> fathers;
        const bool unitsRead = ReadEveryUnitsFlags([&](const UnitFlagsRow& u) {
            Node n;
            n.code = u.code;
            n.name = u.name;
            n.reporting = u.unitType.trimmed() == QLatin1String("0");
            n.collected = u.collected == 1;
            n.x = u.x;
            n.s = u.s;
            fathers.push_back(u.father);
            byCode_.insert(CodeKey(n.code), int(nodes_.size()));
            nodes_.push_back(std::move(n));
        });
        if (!unitsRead) return false;
        for (size_t i = 0; i < nodes_.size(); ++i) {
            const auto father = byCode_.constFind(CodeKey(fathers[i]));
            if (father != byCode_.constEnd() && *father != int(i)) nodes_[size_t(*father)].children.push_back(int(i));
        }
        return ReadCollectionTimes([&](const QString& code, const QString& at) {
            const auto node = byCode_.constFind(CodeKey(code));
            if (node != byCode_.constEnd()) nodes_[size_t(*node)].collections.push_back(at);
        });
    }, TrapWhen::UnlessDebug, TrapReport::LogAndShow);
    if (!read) {
        // Nodes from a read that broke off would give wrong counts, so they go; the rows and days
        // were emptied at the start.
        nodes_.clear();
        byCode_.clear();
        return false;
    }
    LayOut();
    return true;
}

std::vector<int> ReportingProgress::Below(int node) const
{
    std::vector<int> found{node};
    std::vector<bool> seen(nodes_.size());
    seen[size_t(node)] = true;
    // found grows while it is walked, hence the index: push_back may move the elements, which
    // would invalidate an iterator.
    for (size_t i = 0; i < found.size(); ++i)
        for (const int child : nodes_[size_t(found[i])].children)
            if (!seen[size_t(child)]) {
                seen[size_t(child)] = true;
                found.push_back(child);
            }
    return found;
}

ProgressRow ReportingProgress::Count(int node) const
{
    ProgressRow row;
    row.code = nodes_[size_t(node)].code;
    row.name = nodes_[size_t(node)].name;
    for (const int i : Below(node)) {
        const Node& n = nodes_[size_t(i)];
        // Standing before the check, this takes in the times of non-reporting units too; as the
        // text runs from year to second, the greatest string is the latest time.
        for (const QString& time : n.collections) row.lastCollected = std::max(row.lastCollected, time);
        if (!n.reporting) continue;
        ++row.expected;
        if (!n.collected) continue;
        ++row.collected;
        row.passedAdministrative += n.x == 1;
        row.passedInstitution += n.s == 1;
        // The audit counts may overlap and need not add up to collected: x 1 with s 0 counts as
        // passed administrative and here as well, x 1 with s -1 as passed administrative alone.
        row.failedOrChanged += n.x == 0 || n.s == 0;
        row.unaudited += n.x == -1 && n.s == -1;
    }
    return row;
}

void ReportingProgress::LayOut()
{
    rows_.clear();
    rowNodes_.clear();
    byDay_.clear();
    const auto root = byCode_.constFind(CodeKey(unit_));
    if (root == byCode_.constEnd()) return;
    // Level by level down from the unit: a unit at the last level, or one with none below it, is a row.
    std::vector<int> level{*root};
    QSet<int> seen{*root};
    for (int depth = 1; depth <= levels_ && !level.empty(); ++depth) {
        std::vector<int> next;
        for (const int parent : level)
            for (const int child : nodes_[size_t(parent)].children) {
                if (seen.contains(child)) continue;
                seen.insert(child);
                // With two levels, a child that has children is passed on and its children become
                // the rows, while a childless one beside it is a row already at depth 1.
                if (depth == levels_ || nodes_[size_t(child)].children.empty()) rowNodes_.push_back(child);
                else next.push_back(child);
            }
        level = std::move(next);
    }
    std::sort(rowNodes_.begin(), rowNodes_.end(),
              [&](int a, int b) { return nodes_[size_t(a)].code < nodes_[size_t(b)].code; });
    for (const int node : rowNodes_) {
        RepaintWhenDue();
        rows_.push_back(Count(node));
    }
    // The days are counted from the unit itself and not from the rows, so they include reporting
    // units that the rows pass over on the way down.
    for (const int i : Below(*root)) {
        const Node& n = nodes_[size_t(i)];
        if (!n.reporting) continue;
        // The set drops repeats within a day: two times on one day and one on the next add 1 to
        // each day.
        QSet<QString> days;
        for (const QString& time : n.collections) days.insert(time.left(10));
        for (const QString& day : days) ++byDay_[day];
    }
}

bool ReportingProgress::Down(int row)
{
    if (row < 0 || row >= int(rowNodes_.size()) || nodes_[size_t(rowNodes_[size_t(row)])].children.empty()) return false;
    path_.push_back(unit_);
    unit_ = nodes_[size_t(rowNodes_[size_t(row)])].code;
    LayOut();
    return true;
}

bool ReportingProgress::Up()
{
    if (path_.empty()) return false;
    unit_ = path_.back();
    path_.pop_back();
    LayOut();
    return true;
}

QString ReportingProgress::UnitName() const
{
    const auto node = byCode_.constFind(CodeKey(unit_));
    return node == byCode_.constEnd() ? QString() : nodes_[size_t(*node)].name;
}

ProgressRow ReportingProgress::Total() const
{
    ProgressRow total;
    total.name = QStringLiteral("合计");
    for (const ProgressRow& r : rows_) {
        total.expected += r.expected;
        total.collected += r.collected;
        total.passedAdministrative += r.passedAdministrative;
        total.passedInstitution += r.passedInstitution;
        total.failedOrChanged += r.failedOrChanged;
        total.unaudited += r.unaudited;
        total.lastCollected = std::max(total.lastCollected, r.lastCollected);
    }
    return total;
}

std::vector<std::pair<QString, QString>> ReportingProgress::Missing(int row) const
{
    std::vector<std::pair<QString, QString>> units;
    if (row < 0 || row >= int(rowNodes_.size())) return units;
    for (const int i : Below(rowNodes_[size_t(row)])) {
        const Node& n = nodes_[size_t(i)];
        if (n.reporting && !n.collected) units.emplace_back(n.code, n.name);
    }
    std::sort(units.begin(), units.end());
    return units;
}
