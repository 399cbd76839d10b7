#include "audit/DeclarationRows.h"

#include "audit/BatchQueries.h"
#include "db/DBTable.h"
#include "db/RowAmount.h"
#include "db/SqlText.h"
#include "platform/ProgressText.h"
#include "sheets/SheetLayout.h"

#include <algorithm>

namespace {

constexpr size_t kNone = size_t(-1);
constexpr int kFirstAmount = 3;  // unitid, rpttype, pjpos, then the amounts

}  // namespace

// The items met in declaration rows, in the order first met, and which of them each condition takes.
class DeclarationItems {
public:
    quint32 Item(QByteArrayView stored, const QString& unitCode);
    int Condition(const QString& condition);
    bool Members(int condition, const std::vector<quint32>*& items);

    QStringList texts;

private:
    void Weigh();
    bool WeighItems(const QString& units, const std::vector<quint32>& items, const std::vector<int>& conditions);

    std::unordered_map<std::string, quint32> stored_;  // item as stored → place
    std::unordered_map<QString, quint32> items_;       // CodeKey of the item → place
    QStringList codes_;                                // per item: the code of the first unit that holds it
    QStringList conditions_;
    std::vector<std::vector<signed char>> weighed_;  // per condition, per item: -1 not yet, 0, 1
    std::vector<std::vector<quint32>> members_;      // per condition
    std::vector<bool> failed_;                       // per condition
    bool current_ = true;                            // every item is weighed for every condition
};

DeclarationRows::DeclarationRows(const SubUnitArray& units, std::vector<qint16> kinds,
                                 std::shared_ptr<DeclarationItems> items, BatchQueries* queries)
    : codes_(units),
      kinds_(std::move(kinds)),
      items_(items ? std::move(items) : std::make_shared<DeclarationItems>()),
      queries_(queries)
{
    canonical_.reserve(units.size());
    for (size_t u = 0; u < units.size(); ++u)
        canonical_.push_back(units_.emplace(CodeKey(units[u][0]), u).first->second);
    ranges_.resize(units.size() * kinds_.size());
}

size_t DeclarationRows::Slot(size_t unit, qint16 kind) const
{
    const auto k = std::find(kinds_.begin(), kinds_.end(), kind);
    return k == kinds_.end() ? kNone : canonical_.at(unit) * kinds_.size() + size_t(k - kinds_.begin());
}

bool DeclarationRows::Rows(size_t unit, qint16 kind, std::span<const Row>& rows)
{
    rows = {};
    if (loaded_ < 0) Load();
    if (loaded_ == 0) return false;
    const size_t slot = Slot(unit, kind);
    if (slot != kNone && ranges_[slot].count > 0)
        rows = std::span<const Row>(rows_).subspan(ranges_[slot].begin, ranges_[slot].count);
    return true;
}

const std::vector<DeclarationRows::NoFigureCell>& DeclarationRows::NoFigures(size_t unit, qint16 kind) const
{
    static const std::vector<NoFigureCell> none;
    const auto found = noFigures_.find(Slot(unit, kind));
    return found == noFigures_.end() ? none : found->second;
}

const QString& DeclarationRows::ItemText(quint32 item) const { return items_->texts.at(item); }

size_t DeclarationRows::ItemCount() const { return size_t(items_->texts.size()); }

int DeclarationRows::Condition(const QString& condition) { return items_->Condition(condition); }

bool DeclarationRows::Members(int condition, const std::vector<quint32>*& items)
{
    return items_->Members(condition, items);
}

quint32 DeclarationRows::Item(QByteArrayView stored, size_t unit) { return items_->Item(stored, codes_.Code(unit)); }

quint32 DeclarationItems::Item(QByteArrayView stored, const QString& unitCode)
{
    std::string key(stored.data(), size_t(stored.size()));
    if (const auto known = stored_.find(key); known != stored_.end()) return known->second;
    const QString text = QString::fromUtf8(stored);
    // Items alike but for letter case are one item, as the database compares them.
    const auto [place, added] = items_.emplace(CodeKey(text), quint32(texts.size()));
    if (added) {
        texts << text;
        codes_ << unitCode;
        current_ = false;
    }
    stored_.emplace(std::move(key), place->second);
    return place->second;
}

void DeclarationRows::Load()
{
    loaded_ = 0;
    QStringList kinds;
    for (const qint16 k : kinds_) kinds << QString::number(k);
    DBCursor c;
    if (!BatchQueries::Read(
            queries_,
            QStringLiteral("select unitid,rpttype,pjpos,") + SBFixSheet::AmountColumns().join(QLatin1Char(',')) +
                QStringLiteral(" from tblasde where ") + codes_.Condition() + QStringLiteral(" and rpttype in (") +
                kinds.join(QLatin1Char(',')) + QStringLiteral(") order by unitid,rpttype,pjpos"),
            c, false))
        return;
    std::vector<Row>& rows = rows_;
    // Room for a whole declaration per unit and kind.
    rows.reserve(64 * kinds_.size() * codes_.Size());
    QByteArray code;
    bool grouped = false;  // a unit's code has been looked up
    size_t unit = kNone, slot = kNone;
    qint64 kind = -1;
    bool scattered = false;     // a unit's rows of a kind did not all arrive together
    std::vector<size_t> owner;  // per row of the batch: its unit and kind slot
    while (c.Next()) {
        RepaintWhenDue();  // a batch of many units reads hundreds of thousands of rows
        // Grouped as they arrive: a unit's code is looked up once per run of its rows.
        if (const QByteArrayView stored = c.Utf8(0); !grouped || stored != code) {
            grouped = true;
            code = stored.toByteArray();
            const auto found = units_.find(CodeKey(QString::fromUtf8(code)));
            unit = found == units_.end() ? kNone : found->second;
            kind = -1;
        }
        if (const qint64 k = c.Integer(1); k != kind) {
            kind = k;
            slot = unit == kNone ? kNone : Slot(unit, qint16(k));
        }
        if (slot == kNone) continue;
        Range& range = ranges_[slot];
        if (range.count > 0 && range.begin + range.count != rows.size()) scattered = true;
        if (range.count == 0) range = {rows.size(), 0};
        ++range.count;
        Row row{Item(c.Utf8(2), unit), 0, 0, {}};
        for (int a = 0; a < kAmounts; ++a) {
            const AmountReading amount = ReadRowAmount(c, kFirstAmount + a);
            if (amount.IsEmpty()) row.nulls |= quint16(1u << a);
            row.amounts[size_t(a)] = amount.Number();
            if (amount.IsNoFigure()) {
                row.noFigures |= quint16(1u << a);
                noFigures_[slot].push_back({QString::fromUtf8(c.Utf8(2)), a, amount.Held()});
            }
        }
        rows.push_back(row);
        owner.push_back(slot);
    }
    if (scattered) {
        // Codes alike but for letter case sort together: their rows are put back in one run each,
        // in the order they came.
        std::vector<size_t> order(owner.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return owner[a] < owner[b]; });
        std::vector<Row> sorted;
        sorted.reserve(order.size());
        for (const size_t i : order) sorted.push_back(rows[i]);
        rows = std::move(sorted);
        for (size_t i = 0; i < order.size(); ++i)
            if (i == 0 || owner[order[i - 1]] != owner[order[i]]) ranges_[owner[order[i]]].begin = i;
    }
    loaded_ = 1;
}

int DeclarationItems::Condition(const QString& condition)
{
    const qsizetype known = conditions_.indexOf(condition);
    if (known >= 0) return int(known);
    conditions_ << condition;
    weighed_.emplace_back();
    members_.emplace_back();
    failed_.push_back(false);
    current_ = false;
    return int(conditions_.size() - 1);
}

bool DeclarationItems::Members(int condition, const std::vector<quint32>*& items)
{
    if (!current_) Weigh();
    items = &members_.at(size_t(condition));
    return !failed_[size_t(condition)];
}

void DeclarationItems::Weigh()
{
    current_ = true;
    for (auto& w : weighed_) w.resize(texts.size(), -1);
    // The items not yet weighed for some condition and the conditions that lack one, asked of the
    // first units that hold them: a few rows each, however many units the run covers.
    std::vector<quint32> items;
    std::vector<int> conditions;
    QStringList units;
    for (size_t c = 0; c < weighed_.size(); ++c)
        if (!failed_[c] && std::find(weighed_[c].begin(), weighed_[c].end(), -1) != weighed_[c].end())
            conditions.push_back(int(c));
    for (quint32 item = 0; item < quint32(texts.size()); ++item)
        for (const int c : conditions)
            if (weighed_[size_t(c)][item] < 0) {
                items.push_back(item);
                const QString unit = SqlQuote(codes_[qsizetype(item)]);
                if (!units.contains(unit)) units << unit;
                break;
            }
    for (qsizetype from = 0; from < units.size(); from += qsizetype(kAuditBatchSize)) {
        const QString within = QStringLiteral("unitid in (") +
                               units.mid(from, qsizetype(kAuditBatchSize)).join(QLatin1Char(',')) + QLatin1Char(')');
        // One condition the database refuses fails only the sides that name it.
        if (!WeighItems(within, items, conditions))
            for (const int c : conditions)
                if (!WeighItems(within, items, {c})) failed_[size_t(c)] = true;
    }
    // An item the database did not list is taken by none.
    for (const int c : conditions)
        for (signed char& w : weighed_[size_t(c)])
            if (w < 0) w = 0;
    for (size_t c = 0; c < weighed_.size(); ++c) {
        members_[c].clear();
        for (quint32 item = 0; item < quint32(weighed_[c].size()); ++item)
            if (weighed_[c][item] > 0) members_[c].push_back(item);
    }
}

bool DeclarationItems::WeighItems(const QString& units, const std::vector<quint32>& items,
                                  const std::vector<int>& conditions)
{
    QStringList select{QStringLiteral("pjpos")}, stored;
    for (const int c : conditions)
        select << QStringLiteral("case when (") + ConditionOfKind(conditions_[c]) + QStringLiteral(") then 1 else 0 end");
    for (const quint32 item : items) stored << SqlQuote(texts[item]);
    DBCursor c;
    // The conditions are the rules' own texts: one the database refuses must not end the run's work.
    if (!gDBTable.ExecQueryRowsMayFail(QStringLiteral("select ") + select.join(QLatin1Char(',')) +
                                           QStringLiteral(" from (select pjpos from tblasde where ") + units +
                                           QStringLiteral(" and pjpos in (") + stored.join(QLatin1Char(',')) +
                                           QStringLiteral(") group by pjpos) items"),
                                       c))
        return false;
    while (c.Next()) {
        const auto found = items_.find(CodeKey(c.Text(0)));
        if (found == items_.end()) continue;
        for (size_t k = 0; k < conditions.size(); ++k)
            weighed_[size_t(conditions[k])][found->second] = c.Integer(int(k) + 1) == 1 ? 1 : 0;
    }
    return true;
}
