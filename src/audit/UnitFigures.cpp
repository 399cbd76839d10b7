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
    static const QRegularExpression alias(QStringLiteral("\\s+as\\s+vu\\s*$"),
                                          QRegularExpression::CaseInsensitiveOption);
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

namespace {

// Reads an aggregate of the rules' usual form into nodes; row expressions (what a sum adds up, a
// plain value) are left to the database and named by their place in `expressions`.
template <typename Node>
class AggregateReader {
public:
    AggregateReader(const QString& text, QStringList& expressions) : text_(text), expressions_(expressions) {}
    bool Read(Node& node)
    {
        if (!Expression(node)) return false;
        Skip();
        // The database would take a plain value beside a sum from any row: left to it.
        return at_ == text_.size() && !(sums_ && values_);
    }

private:
    QChar Peek()
    {
        Skip();
        return at_ < text_.size() ? text_[at_] : QChar();
    }
    void Skip()
    {
        while (at_ < text_.size() && text_[at_].isSpace()) ++at_;
    }
    static Node Of(typename Node::Kind kind, std::vector<Node> operands)
    {
        Node n;
        n.kind = kind;
        n.operands = std::move(operands);
        return n;
    }
    int ExpressionOf(const QString& sql)
    {
        const QString e = sql.trimmed();
        // Names are alike in any case; a literal is not.
        const Qt::CaseSensitivity cs = e.contains(QLatin1Char('\'')) ? Qt::CaseSensitive : Qt::CaseInsensitive;
        qsizetype i = -1;
        for (qsizetype k = 0; k < expressions_.size() && i < 0; ++k)
            if (expressions_[k].compare(e, cs) == 0) i = k;
        if (i < 0) {
            expressions_ << e;
            i = expressions_.size() - 1;
        }
        return int(i);
    }
    bool Expression(Node& node)
    {
        if (!Term(node)) return false;
        for (QChar c = Peek(); c == QLatin1Char('+') || c == QLatin1Char('-'); c = Peek()) {
            ++at_;
            Node right;
            if (!Term(right)) return false;
            node = Of(c == QLatin1Char('+') ? Node::Add : Node::Subtract, {node, right});
        }
        return true;
    }
    bool Term(Node& node)
    {
        if (!Factor(node)) return false;
        while (Peek() == QLatin1Char('*')) {
            ++at_;
            Node right;
            if (!Factor(right)) return false;
            node = Of(Node::Multiply, {node, right});
        }
        return true;
    }
    bool Factor(Node& node)
    {
        const QChar c = Peek();
        if (c == QLatin1Char('-')) {
            ++at_;
            Node inner;
            if (!Factor(inner)) return false;
            node = Of(Node::Negate, {inner});
            return true;
        }
        if (c == QLatin1Char('(')) {
            ++at_;
            if (!Expression(node) || Peek() != QLatin1Char(')')) return false;
            ++at_;
            return true;
        }
        if (c.isDigit()) {
            const qsizetype start = at_;
            while (at_ < text_.size() && (text_[at_].isDigit() || text_[at_] == QLatin1Char('.'))) ++at_;
            bool ok = false;
            node = Node();
            node.number = text_.mid(start, at_ - start).toDouble(&ok);
            return ok;
        }
        if (!c.isLetter() && c != QLatin1Char('_')) return false;
        const qsizetype start = at_;
        while (at_ < text_.size() && (text_[at_].isLetterOrNumber() || text_[at_] == QLatin1Char('_'))) ++at_;
        const QString name = text_.mid(start, at_ - start).toLower();
        if (Peek() != QLatin1Char('(')) {
            node = Of(Node::Value, {});
            node.expression = ExpressionOf(name);
            values_ = true;
            return true;
        }
        ++at_;
        if (name == QLatin1String("sum")) {
            const qsizetype open = at_;
            for (int depth = 1; at_ < text_.size(); ++at_) {
                if (text_[at_] == QLatin1Char('(')) ++depth;
                if (text_[at_] == QLatin1Char(')') && --depth == 0) break;
            }
            if (at_ >= text_.size()) return false;
            node = Of(Node::Sum, {});
            node.expression = ExpressionOf(text_.mid(open, at_ - open));
            ++at_;
            sums_ = true;
            return true;
        }
        static const QStringList coalesce = {"coalesce", "ifnull", "isnull", "nvl"};
        if (!coalesce.contains(name)) return false;
        Node first, second;
        if (!Expression(first) || Peek() != QLatin1Char(',')) return false;
        ++at_;
        if (!Expression(second) || Peek() != QLatin1Char(')')) return false;
        ++at_;
        node = Of(Node::Coalesce, {first, second});
        return true;
    }

    const QString& text_;
    QStringList& expressions_;
    qsizetype at_ = 0;
    bool sums_ = false, values_ = false;
};

// Whether a condition names no column but the item row: words outside its literals are PJPOS
// and the logical operators only.
bool OnItemRowOnly(const QString& condition)
{
    static const QRegularExpression literal(QStringLiteral("'[^']*'"));
    static const QRegularExpression word(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*"));
    static const QStringList allowed = {"pjpos", "and", "or", "not", "in"};
    QString bare = condition;
    bare.remove(literal);
    if (bare.contains(QLatin1Char('\''))) return false;
    for (auto it = word.globalMatch(bare); it.hasNext();)
        if (!allowed.contains(it.next().captured().toLower())) return false;
    return true;
}

}  // namespace

bool UnitFigures::Itemize(Table& t, const QString& side, Side& s)
{
    static const QRegularExpression alias(QStringLiteral("\\s+as\\s+vu\\s*$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QString condition = side.section(QLatin1Char('@'), 1);
    if (!side.contains(QLatin1Char('@')) || !OnItemRowOnly(condition)) return false;
    QStringList expressions = t.expressions;
    const QString aggregate = side.section(QLatin1Char('@'), 0, 0).trimmed().remove(alias);
    if (!AggregateReader<Node>(aggregate, expressions).Read(s.aggregate)) return false;
    std::function<void(const Node&)> collect = [&](const Node& n) {
        if (n.expression >= 0) s.expressions.push_back(n.expression);
        for (const Node& o : n.operands) collect(o);
    };
    collect(s.aggregate);
    t.expressions = expressions;
    s.condition = int(t.conditions.indexOf(condition));
    if (s.condition < 0) {
        t.conditions << condition;
        s.condition = int(t.conditions.size() - 1);
    }
    return true;
}

int UnitFigures::Add(const QString& table, const QString& side)
{
    const QString key = table.toLower() + QLatin1Char('\n') + side;
    if (const auto known = known_.find(key); known != known_.end()) return known->second;
    auto t = std::find_if(tables_.begin(), tables_.end(),
                          [&](const Table& x) { return x.name.compare(table, Qt::CaseInsensitive) == 0; });
    if (t == tables_.end()) {
        tables_.emplace_back();
        tables_.back().name = table;
        t = tables_.end() - 1;
    }
    Side s;
    s.table = size_t(t - tables_.begin());
    t->sides << side;
    if (!Itemize(*t, side, s)) {
        t->columns << GroupedSideColumn(side);
        s.column = int(t->columns.size() - 1);
    }
    sides_.push_back(std::move(s));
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
    const Side& s = sides_.at(size_t(side));
    Table& t = tables_[s.table];
    if (s.column >= 0) {
        if (!t.ran[size_t(s.column)]) return false;
        const long place = t.index.Find(batches_.Code(unit));
        if (place >= 0) value = t.rows[size_t(place)][size_t(s.column)];
        return true;
    }
    if (!t.itemsRan) return false;
    for (const int e : s.expressions)
        if (!t.expressionRan[size_t(e)]) return false;
    if (t.placed != long(unit)) {
        t.byItem.assign(t.byItem.size(), nullptr);
        const long place = t.unitIndex.Find(batches_.Code(unit));
        if (place >= 0)
            for (const Row& r : t.unitRows[size_t(place)]) t.byItem[r.item] = &r;
        t.placed = long(unit);
    }
    value = Evaluate(s.aggregate, t, s.condition).value_or(0.0);
    return true;
}

std::optional<double> UnitFigures::Evaluate(const Node& n, const Table& t, int condition) const
{
    switch (n.kind) {
    case Node::Number: return n.number;
    case Node::Sum: {
        // In the order of the rows, as the database adds them up.
        double sum = 0;
        bool any = false;
        for (const size_t item : t.members[size_t(condition)]) {
            const Row* r = t.byItem[item];
            if (!r || t.nulls[r->at + size_t(n.expression)]) continue;
            sum += t.values[r->at + size_t(n.expression)];
            any = true;
        }
        return any ? std::optional<double>(sum) : std::nullopt;
    }
    case Node::Value:
        for (const size_t item : t.members[size_t(condition)])
            if (const Row* r = t.byItem[item])
                return t.nulls[r->at + size_t(n.expression)]
                           ? std::nullopt
                           : std::optional<double>(t.values[r->at + size_t(n.expression)]);
        return std::nullopt;
    case Node::Negate: {
        const auto v = Evaluate(n.operands[0], t, condition);
        return v ? std::optional<double>(-*v) : std::nullopt;
    }
    case Node::Coalesce: {
        const auto v = Evaluate(n.operands[0], t, condition);
        return v ? v : Evaluate(n.operands[1], t, condition);
    }
    default: {
        const auto a = Evaluate(n.operands[0], t, condition), b = Evaluate(n.operands[1], t, condition);
        if (!a || !b) return std::nullopt;
        if (n.kind == Node::Add) return *a + *b;
        if (n.kind == Node::Subtract) return *a - *b;
        return *a * *b;
    }
    }
}

void UnitFigures::Load(size_t batch)
{
    loaded_ = -1;
    for (Table& t : tables_) {
        LoadTable(t, batch);
        LoadItems(t, batch);
    }
    loaded_ = long(batch);
}

void UnitFigures::LoadItems(Table& t, size_t batch)
{
    t.itemsRan = false;
    t.members.assign(size_t(t.conditions.size()), {});
    t.unitRows.clear();
    t.values.clear();
    t.nulls.clear();
    t.unitIndex.Clear();
    t.placed = -1;
    t.byItem.clear();
    if (t.conditions.isEmpty()) return;
    const QString where = QStringLiteral(" from ") + t.name + QStringLiteral(" where rpttype=") +
                          QString::number(kind_) + QStringLiteral(" and ") + batches_.Condition(batch);
    // Which items each condition takes, weighed once per item of the batch.
    QStringList select{QStringLiteral("pjpos")};
    for (const QString& c : t.conditions)
        select << QStringLiteral("case when (") + c + QStringLiteral(") then 1 else 0 end");
    DBCursor items;
    if (!gDBTable.ExecQueryRows(QStringLiteral("select ") + select.join(QLatin1Char(',')) +
                                    QStringLiteral(" from (select pjpos") + where +
                                    QStringLiteral(" group by pjpos) items order by pjpos"),
                                items))
        return;
    UnitIndex itemPlaces;
    while (items.Next()) {
        const size_t item = itemPlaces.Add(items.Fields(0).Text());
        for (int c = 0; c < t.conditions.size(); ++c)
            if (items.Fields(c + 1).Value().toInt() == 1) t.members[size_t(c)].push_back(item);
    }
    t.byItem.assign(itemPlaces.Size(), nullptr);
    // The rows of the batch's units, in the order the database keeps them.
    const size_t count = size_t(t.expressions.size());
    t.expressionRan.assign(count, false);
    auto read = [&](const QStringList& expressions, size_t first) {
        DBCursor rows;
        QStringList select{QStringLiteral("unitid"), QStringLiteral("pjpos")};
        select << expressions;
        if (!gDBTable.ExecQueryRows(QStringLiteral("select ") + select.join(QLatin1Char(',')) + where +
                                        QStringLiteral(" order by unitid, pjpos"),
                                    rows))
            return false;
        // The first read lays the rows down; a read of one expression fills its values in.
        const bool laying = t.unitRows.empty();
        while (rows.Next()) {
            const long item = itemPlaces.Find(rows.Fields(1).Text());
            if (item < 0) continue;
            Row* r = nullptr;
            if (laying) {
                const size_t place = t.unitIndex.Add(rows.Fields(0).Text());
                if (place == t.unitRows.size()) t.unitRows.emplace_back();
                t.unitRows[place].push_back({size_t(item), t.values.size()});
                t.values.resize(t.values.size() + count, 0.0);
                t.nulls.resize(t.nulls.size() + count, 1);
                r = &t.unitRows[place].back();
            } else if (const long place = t.unitIndex.Find(rows.Fields(0).Text()); place >= 0) {
                for (Row& x : t.unitRows[size_t(place)])
                    if (x.item == size_t(item)) r = &x;
            }
            if (!r) continue;
            for (qsizetype e = 0; e < expressions.size(); ++e) {
                const QVariant v = rows.Fields(int(e) + 2).Value();
                t.nulls[r->at + first + size_t(e)] = v.isNull();
                if (!v.isNull()) t.values[r->at + first + size_t(e)] = v.toDouble();
            }
        }
        std::fill(t.expressionRan.begin() + qsizetype(first),
                  t.expressionRan.begin() + qsizetype(first) + expressions.size(), true);
        return true;
    };
    if (!read(t.expressions, 0)) {
        // One expression the database refuses fails only the sides that read it.
        if (!read({}, 0)) return;
        for (size_t e = 0; e < count; ++e) read({t.expressions[qsizetype(e)]}, e);
    }
    t.itemsRan = true;
}

void UnitFigures::LoadTable(Table& t, size_t batch)
{
    const int count = int(t.columns.size());
    t.rows.clear();
    t.index.Clear();
    t.ran.assign(size_t(count), false);
    if (count == 0) return;
    const QString tail = QStringLiteral(" from ") + t.name + QStringLiteral(" where rpttype=") +
                         QString::number(kind_) + QStringLiteral(" and ") + batches_.Condition(batch) +
                         QStringLiteral(" group by unitid");
    // Reads the columns [first, first + n) of every unit's row.
    auto read = [&](int first, int n) {
        QStringList select{QStringLiteral("unitid")};
        for (int c = first; c < first + n; ++c) select << t.columns[c];
        DBCursor cursor;
        if (!gDBTable.ExecQueryRows(QStringLiteral("select ") + select.join(QLatin1Char(',')) + tail, cursor))
            return false;
        while (cursor.Next()) {
            const size_t place = t.index.Add(cursor.Fields(0).Text());
            if (place == t.rows.size()) t.rows.emplace_back(size_t(count), 0.0);
            for (int c = 0; c < n; ++c) {
                const QVariant v = cursor.Fields(c + 1).Value();
                t.rows[place][size_t(first + c)] = v.isNull() ? 0.0 : v.toDouble();
            }
        }
        std::fill(t.ran.begin() + first, t.ran.begin() + first + n, true);
        return true;
    };
    if (read(0, count)) return;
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
