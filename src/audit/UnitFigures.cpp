#include "audit/UnitFigures.h"

#include "db/DBTable.h"
#include "db/SqlText.h"

#include <QRegularExpression>
#include <algorithm>

UnitBatches::UnitBatches(const SubUnitArray& units, size_t size) : size_(size)
{
    for (const auto& unit : units) codes_.push_back(unit[0]);
}

QString UnitBatches::Condition(size_t batch) const
{
    QStringList codes;
    const size_t end = std::min(codes_.size(), (batch + 1) * size_);
    for (size_t u = batch * size_; u < end; ++u) codes << SqlQuote(codes_[u]);
    return QStringLiteral("unitid in (") + codes.join(QLatin1Char(',')) + QLatin1Char(')');
}

size_t UnitIndex::Add(const QString& code) { return rows_.emplace(code.toUpper(), rows_.size()).first->second; }

long UnitIndex::Find(const QString& code) const
{
    const auto found = rows_.find(code.toUpper());
    return found == rows_.end() ? -1 : long(found->second);
}

QString GroupedSideColumn(const QString& side)
{
    const QStringList parts = side.split(QLatin1Char('@'));
    static const QRegularExpression alias(QStringLiteral("\\s+as\\s+vu\\s*$"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression sum(QStringLiteral("\\bsum\\s*\\("), QRegularExpression::CaseInsensitiveOption);
    const QString aggregate = parts.value(0).trimmed().remove(alias);
    const QString when = QStringLiteral("case when (") + parts.value(1) + QStringLiteral(") then ");
    QString column;
    qsizetype done = 0;
    for (QRegularExpressionMatch m = sum.match(aggregate); m.hasMatch(); m = sum.match(aggregate, done)) {
        const qsizetype open = m.capturedEnd();
        qsizetype close = open;
        for (int depth = 1; close < aggregate.size(); ++close) {
            if (aggregate[close] == QLatin1Char('(')) ++depth;
            if (aggregate[close] == QLatin1Char(')') && --depth == 0) break;
        }
        // An unbalanced sum is left as written; the database then refuses the side.
        if (close >= aggregate.size()) break;
        column += aggregate.mid(done, open - done) + when + aggregate.mid(open, close - open) + QStringLiteral(" end");
        done = close;
    }
    if (done == 0) return QStringLiteral("max(") + when + QLatin1Char('(') + aggregate + QStringLiteral(") end)");
    return column + aggregate.mid(done);
}

int UnitFigures::Add(const QString& table, const QString& side)
{
    const QString key = table.toLower() + QLatin1Char('\n') + side;
    if (const auto known = known_.find(key); known != known_.end()) return known->second;
    auto t = std::find_if(tables_.begin(), tables_.end(), [&](const Table& x) { return x.name.compare(table, Qt::CaseInsensitive) == 0; });
    if (t == tables_.end()) {
        tables_.push_back({table, {}, {}, {}, {}, {}});
        t = tables_.end() - 1;
    }
    t->sides << side;
    t->columns << GroupedSideColumn(side);
    sides_.push_back({size_t(t - tables_.begin()), int(t->columns.size() - 1)});
    known_.emplace(key, int(sides_.size() - 1));
    loaded_ = -1;
    return int(sides_.size() - 1);
}

QStringList UnitFigures::Sides(const QString& table) const
{
    for (const Table& t : tables_)
        if (t.name.compare(table, Qt::CaseInsensitive) == 0) return t.sides;
    return {};
}

bool UnitFigures::Value(int side, size_t unit, double& value)
{
    value = 0;
    const long batch = long(batches_.BatchOf(unit));
    if (batch != loaded_) Load(size_t(batch));
    const auto [table, column] = sides_.at(size_t(side));
    const Table& t = tables_[table];
    if (!t.ran[size_t(column)]) return false;
    const long place = t.index.Find(batches_.Code(unit));
    if (place >= 0) value = t.rows[size_t(place)][size_t(column)];
    return true;
}

void UnitFigures::Load(size_t batch)
{
    loaded_ = -1;
    for (Table& t : tables_) LoadTable(t, batch);
    loaded_ = long(batch);
}

void UnitFigures::LoadTable(Table& t, size_t batch)
{
    const int count = int(t.columns.size());
    t.rows.clear();
    t.index.Clear();
    t.ran.assign(size_t(count), false);
    const QString tail = QStringLiteral(" from ") + t.name + QStringLiteral(" where rpttype=") + QString::number(kind_) +
                         QStringLiteral(" and ") + batches_.Condition(batch) + QStringLiteral(" group by unitid");
    // Reads the columns [first, first + n) of every unit's row.
    auto read = [&](int first, int n) {
        QStringList select{QStringLiteral("unitid")};
        for (int c = first; c < first + n; ++c) select << t.columns[c];
        DBCursor cursor;
        if (!gDBTable.ExecQueryRows(QStringLiteral("select ") + select.join(QLatin1Char(',')) + tail, cursor)) return false;
        while (cursor.Next()) {
            const size_t place = t.index.Add(cursor.Fields(0).Text());
            if (place == t.rows.size()) t.rows.emplace_back(size_t(count), 0.0);
            for (int c = 0; c < n; ++c) {
                const Field f = cursor.Fields(c + 1);
                t.rows[place][size_t(first + c)] = f.IsNull() ? 0.0 : f.Value().toDouble();
            }
        }
        std::fill(t.ran.begin() + first, t.ran.begin() + first + n, true);
        return true;
    };
    if (count == 0 || read(0, count)) return;
    // One side the database refuses fails only its own rules: every side is asked alone.
    for (int c = 0; c < count; ++c) read(c, 1);
}

bool UnitRows::Rows(size_t unit, RecordsetPtr& rows)
{
    const long batch = long(batches_.BatchOf(unit));
    if (batch != loaded_) Load(size_t(batch));
    if (!ran_) return false;
    const long place = index_.Find(batches_.Code(unit));
    rows = std::make_shared<Recordset>(names_, place < 0 ? std::vector<std::vector<QVariant>>() : rows_[size_t(place)]);
    return true;
}

void UnitRows::Load(size_t batch)
{
    rows_.clear();
    index_.Clear();
    names_.clear();
    loaded_ = long(batch);
    DBCursor cursor;
    ran_ = gDBTable.ExecQueryRows(query_(batches_.Condition(batch)), cursor);
    if (!ran_) return;
    names_ = cursor.Names();
    const int unitColumn = cursor.Column(unitColumn_);
    while (cursor.Next()) {
        const size_t place = index_.Add(cursor.Fields(unitColumn).Text());
        if (place == rows_.size()) rows_.emplace_back();
        std::vector<QVariant> row;
        row.reserve(size_t(names_.size()));
        for (int c = 0; c < names_.size(); ++c) row.push_back(cursor.Fields(c).Value());
        rows_[place].push_back(std::move(row));
    }
}
