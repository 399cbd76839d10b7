#include "audit/DeclarationRows.h"

#include "audit/BatchQueries.h"
#include "db/DBTable.h"
#include "db/Dialect.h"
#include "db/ReadAhead.h"
#include "db/RowAmount.h"
#include "db/SqlText.h"
#include "platform/ProgressText.h"
#include "sheets/DeclarationColumns.h"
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
    int SheetItem(quint32 item, qint16 kind);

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
    std::vector<std::pair<qint16, std::vector<int>>> sheetItems_;  // per kind, per item: -1 not yet
};

DeclarationRows::DeclarationRows(const SubUnitArray& units, std::vector<qint16> kinds,
                                 std::shared_ptr<DeclarationItems> items, BatchQueries* queries,
                                 std::vector<Row> room)
    : codes_(units),
      kinds_(std::move(kinds)),
      room_(std::move(room)),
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

std::vector<DeclarationRow> DeclarationRows::ReleaseRoom()
{
    // Rows read ahead and never asked for are let go, not kept to the run's end.
    if (std::exchange(reading_, nullptr)) queries_->ForgetRead(Statement());
    ranges_.assign(ranges_.size(), Range());
    noFigures_.clear();
    loaded_ = -1;
    return std::move(rows_.capacity() >= room_.capacity() ? rows_ : room_);
}

const QString& DeclarationRows::ItemText(quint32 item) const { return items_->texts.at(item); }

int DeclarationRows::SheetItem(quint32 item, qint16 kind) { return items_->SheetItem(item, kind); }

size_t DeclarationRows::ItemCount() const { return size_t(items_->texts.size()); }

int DeclarationRows::Condition(const QString& condition) { return items_->Condition(condition); }

bool DeclarationRows::Members(int condition, const std::vector<quint32>*& items)
{
    return items_->Members(condition, items);
}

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

// The rows of a batch as they are read, wherever that is (on a connection's thread when read
// ahead): grouped as they arrive, every amount judged once, the items numbered in the order met
// within the batch. It knows the batch's units and kinds, and nothing the program's thread changes.
class DeclarationRows::Reading {
public:
    Reading(const DeclarationRows& of, std::vector<Row> room)
        : rows(std::move(room)), codeKey_(CurrentDialect().codeKey), units_(of.units_), kinds_(of.kinds_)
    {
        rows.clear();
        ranges.resize(of.ranges_.size());
        // Room for a whole declaration per unit and kind; memory the batch before used is taken
        // again as it is, where fresh memory costs a fault per page.
        rows.reserve(64 * of.ranges_.size());
    }

    // A row: its fields by place (unitid, rpttype, pjpos, then the amounts).
    template <typename Text, typename Whole, typename Amount>
    void Take(const Text& text, const Whole& whole, const Amount& amount)
    {
        // Grouped as they arrive: a unit's code is looked up once per run of its rows.
        if (const QByteArrayView stored = text(0); !grouped_ || stored != code_) {
            grouped_ = true;
            code_ = stored.toByteArray();
            const auto found = units_.find(codeKey_(QString::fromUtf8(code_)));
            unit_ = found == units_.end() ? kNone : found->second;
            kind_ = -1;
        }
        if (const qint64 k = whole(1); k != kind_) {
            kind_ = k;
            const auto at = std::find(kinds_.begin(), kinds_.end(), qint16(k));
            slot_ = unit_ == kNone || at == kinds_.end() ? kNone : unit_ * kinds_.size() + size_t(at - kinds_.begin());
        }
        if (slot_ == kNone) return;
        Range& range = ranges[slot_];
        if (!scattered_ && range.count > 0 && range.begin + range.count != rows.size()) {
            // Until now each slot's rows lie together: their owners follow from the ranges.
            scattered_ = true;
            owner_.resize(rows.size());
            for (size_t s = 0; s < ranges.size(); ++s)
                std::fill_n(owner_.begin() + qsizetype(ranges[s].begin), ranges[s].count, s);
        }
        if (range.count == 0) range = {rows.size(), 0};
        ++range.count;
        const QByteArrayView item = text(2);
        Row row{Item(item), 0, 0, {}};
        for (int a = 0; a < kAmounts; ++a) {
            const AmountReading reading = amount(kFirstAmount + a);
            if (reading.IsEmpty()) row.nulls |= quint16(1u << a);
            row.amounts[size_t(a)] = reading.Number();
            if (reading.IsNoFigure()) {
                row.noFigures |= quint16(1u << a);
                noFigures[slot_].push_back({QString::fromUtf8(item), a, reading.Held()});
            }
        }
        rows.push_back(row);
        if (scattered_) owner_.push_back(slot_);
    }

    // After the last row.
    void Finish()
    {
        if (!scattered_) return;
        // Codes alike but for letter case sort together: their rows are put back in one run each,
        // in the order they came.
        std::vector<size_t> order(owner_.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return owner_[a] < owner_[b]; });
        std::vector<Row> sorted;
        sorted.reserve(order.size());
        for (const size_t i : order) sorted.push_back(rows[i]);
        rows = std::move(sorted);
        for (size_t i = 0; i < order.size(); ++i)
            if (i == 0 || owner_[order[i - 1]] != owner_[order[i]]) ranges[owner_[order[i]]].begin = i;
    }

    std::vector<Row> rows;  // each row's item its place in items
    std::vector<Range> ranges;
    std::unordered_map<size_t, std::vector<NoFigureCell>> noFigures;
    struct Met {
        QByteArray stored;
        size_t unit;  // the first unit that holds it
    };
    std::vector<Met> items;  // in the order met

private:
    quint32 Item(QByteArrayView stored)
    {
        std::string key(stored.data(), size_t(stored.size()));
        if (const auto known = itemPlaces_.find(key); known != itemPlaces_.end()) return known->second;
        items.push_back({stored.toByteArray(), unit_});
        return itemPlaces_.emplace(std::move(key), quint32(items.size() - 1)).first->second;
    }

    const std::function<QString(const QString&)> codeKey_;
    const std::unordered_map<QString, size_t> units_;
    const std::vector<qint16> kinds_;
    std::unordered_map<std::string, quint32> itemPlaces_;  // item as stored → place
    QByteArray code_;
    bool grouped_ = false;  // a unit's code has been looked up
    size_t unit_ = kNone, slot_ = kNone;
    qint64 kind_ = -1;
    bool scattered_ = false;     // a unit's rows of a kind did not all arrive together
    std::vector<size_t> owner_;  // once scattered, per row of the batch: its unit and kind slot
};

QString DeclarationRows::Statement() const
{
    QStringList kinds;
    for (const qint16 k : kinds_) kinds << QString::number(k);
    return QStringLiteral("select unitid,rpttype,pjpos,") + SBFixSheet::AmountColumns().join(QLatin1Char(',')) +
           QStringLiteral(" from tblasde where ") + codes_.Condition() + QStringLiteral(" and rpttype in (") +
           kinds.join(QLatin1Char(',')) + QStringLiteral(") order by unitid,rpttype,pjpos");
}

void DeclarationRows::AskAhead()
{
    if (!queries_ || reading_) return;
    auto reading = std::make_shared<Reading>(*this, std::move(room_));
    const auto read = [reading](const ::ReadAhead::Row& row) {
        StoredField held;
        QByteArray number;  // a number read as a text, as the gateway's cursor gives it, kept for the row
        reading->Take(
            [&](int column) {
                held = row.Stored(column);
                if (held.kind != StoredField::Kind::Integer && held.kind != StoredField::Kind::Real) return held.bytes;
                number = held.kind == StoredField::Kind::Integer ? QByteArray::number(held.integer)
                                                                 : QByteArray::number(held.real, 'g', 15);
                return QByteArrayView(number);
            },
            [&](int column) {
                const StoredField f = row.Stored(column);
                if (f.kind == StoredField::Kind::Integer) return f.integer;
                if (f.kind == StoredField::Kind::Real) return qint64(f.real);
                return f.bytes.toByteArray().trimmed().toLongLong();
            },
            [&](int column) { return ReadFieldAmount(row.Stored(column)); });
    };
    if (queries_->AskRead(Statement(), read)) reading_ = std::move(reading);
}

void DeclarationRows::Load()
{
    loaded_ = 0;
    const QString sql = Statement();
    std::shared_ptr<Reading> reading = std::exchange(reading_, nullptr);
    if (reading && queries_->TakeRead(sql)) {
        reading->Finish();
    } else {
        // Read here: on the gateway, the statement not learned for later batches, which read
        // their rows ahead themselves.
        DBCursor c;
        if (!BatchQueries::Read(nullptr, sql, c, false)) return;
        reading = std::make_shared<Reading>(*this, reading ? std::move(reading->rows) : std::move(room_));
        while (c.Next()) {
            RepaintWhenDue();  // a batch of many units reads hundreds of thousands of rows
            reading->Take([&](int column) { return c.Utf8(column); }, [&](int column) { return c.Integer(column); },
                          [&](int column) { return ReadRowAmount(c, column); });
        }
        reading->Finish();
    }
    // The batch's items become the run's, which the database weighs once for every batch.
    std::vector<quint32> places;
    places.reserve(reading->items.size());
    for (const Reading::Met& met : reading->items) places.push_back(items_->Item(met.stored, codes_.Code(met.unit)));
    for (Row& row : reading->rows) row.item = places[row.item];
    rows_ = std::move(reading->rows);
    ranges_ = std::move(reading->ranges);
    noFigures_ = std::move(reading->noFigures);
    loaded_ = 1;
}

int DeclarationItems::SheetItem(quint32 item, qint16 kind)
{
    auto of = std::find_if(sheetItems_.begin(), sheetItems_.end(), [&](const auto& k) { return k.first == kind; });
    if (of == sheetItems_.end()) of = sheetItems_.insert(of, {kind, {}});
    std::vector<int>& items = of->second;
    if (items.size() <= item) items.resize(size_t(texts.size()), -1);
    int& known = items.at(item);
    if (known < 0) known = SheetItemOfCode(kind, texts.at(item));
    return known;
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
