#include "audit/UnitFigures.h"

#include "db/AmountSum.h"
#include "db/DBTable.h"
#include "db/Dialect.h"
#include "db/SqlText.h"
#include "audit/BatchQueries.h"
#include "audit/CheckRule.h"
#include "audit/DeclarationRows.h"
#include "cell/CellNumbers.h"
#include "platform/ProgressText.h"
#include "sheets/SheetLayout.h"

#include <QRegularExpression>
#include <algorithm>

UnitCodes::UnitCodes(const SubUnitArray& units)
{
    for (const auto& unit : units) codes_.push_back(unit[0]);
}

QString UnitCodes::Condition() const
{
    QStringList codes;
    for (const QString& code : codes_) codes << SqlQuote(code);
    return QStringLiteral("unitid in (") + codes.join(QLatin1Char(',')) + QLatin1Char(')');
}

size_t UnitIndex::Add(const QString& code) { return rows_.emplace(CodeKey(code), rows_.size()).first->second; }

long UnitIndex::Find(const QString& code) const
{
    const auto found = rows_.find(CodeKey(code));
    return found == rows_.end() ? -1 : long(found->second);
}

QString ConditionOfKind(const QString& condition)
{
    if (CurrentDialect().textColumnsTakeNumbers) return condition;
    static const QRegularExpression bareItem(QStringLiteral("\\b(pjpos\\s*(?:=|<>)\\s*)(\\d+)\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
    QString text = condition;
    return text.replace(bareItem, QStringLiteral("\\1'\\2'"));
}

QString GroupedSideColumn(const QString& side, AmountSums& sums)
{
    static const QRegularExpression sum(QStringLiteral("\\bsum\\s*\\("), QRegularExpression::CaseInsensitiveOption);
    const RuleSide read = ReadRuleSide(side);
    const QString& aggregate = read.aggregate;
    const QString condition = ConditionOfKind(read.condition);
    const QString when = QStringLiteral("case when (") + condition + QStringLiteral(") then ");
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
        column += aggregate.mid(done, m.capturedStart() - done) +
                  sums.Sum(QLatin1Char('(') + aggregate.mid(open, close - open) + QLatin1Char(')'), condition);
        done = close + 1;
    }
    if (done == 0) return QStringLiteral("max(") + when + QLatin1Char('(') + aggregate + QStringLiteral(") end)");
    return column + aggregate.mid(done);
}

namespace {

// Reads an aggregate of the rules' usual form into nodes, or (rowExpression empty) what one of its
// sums adds up for a row. An aggregate names its row expressions through rowExpression, which
// gives -1 for one it cannot add up; a row expression names amount columns only.
template <typename Node>
class AggregateReader {
public:
    AggregateReader(const QString& text, std::function<int(const QString&)> rowExpression)
        : text_(text), rowExpression_(std::move(rowExpression))
    {}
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
        const QString name = text_.mid(start, at_ - start);
        if (Peek() != QLatin1Char('(')) {
            if (!rowExpression_) {
                node = Of(Node::Column, {});
                const QStringList& amounts = SBFixSheet::AmountColumns();
                for (qsizetype a = 0; a < amounts.size() && node.index < 0; ++a)
                    if (amounts[a].compare(name, Qt::CaseInsensitive) == 0) node.index = int(a);
                return node.index >= 0;
            }
            node = Of(Node::Value, {});
            node.index = rowExpression_(name);
            values_ = true;
            return node.index >= 0;
        }
        ++at_;
        if (rowExpression_ && name.compare(QLatin1String("sum"), Qt::CaseInsensitive) == 0) {
            const qsizetype open = at_;
            for (int depth = 1; at_ < text_.size(); ++at_) {
                if (text_[at_] == QLatin1Char('(')) ++depth;
                if (text_[at_] == QLatin1Char(')') && --depth == 0) break;
            }
            if (at_ >= text_.size()) return false;
            node = Of(Node::Sum, {});
            node.index = rowExpression_(text_.mid(open, at_ - open));
            ++at_;
            sums_ = true;
            return node.index >= 0;
        }
        static const QStringList coalesce = {"coalesce", "ifnull", "isnull", "nvl"};
        if (!coalesce.contains(name.toLower())) return false;
        Node first, second;
        if (!Expression(first) || Peek() != QLatin1Char(',')) return false;
        ++at_;
        if (!Expression(second) || Peek() != QLatin1Char(')')) return false;
        ++at_;
        node = Of(Node::Coalesce, {first, second});
        return true;
    }

    const QString& text_;
    std::function<int(const QString&)> rowExpression_;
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

// What a node gives, with the database's NULLs; its leaves (an amount of a row, a sum or a value
// of rows) are read by leaf.
template <typename Leaf>
std::optional<double> Compute(const UnitFigures::Node& n, const Leaf& leaf)
{
    using Node = UnitFigures::Node;
    switch (n.kind) {
    case Node::Number: return n.number;
    case Node::Negate: {
        const auto v = Compute(n.operands[0], leaf);
        return v ? std::optional<double>(-*v) : std::nullopt;
    }
    case Node::Coalesce: {
        const auto v = Compute(n.operands[0], leaf);
        return v ? v : Compute(n.operands[1], leaf);
    }
    case Node::Add:
    case Node::Subtract:
    case Node::Multiply: {
        const auto a = Compute(n.operands[0], leaf), b = Compute(n.operands[1], leaf);
        if (!a || !b) return std::nullopt;
        if (n.kind == Node::Add) return *a + *b;
        if (n.kind == Node::Subtract) return *a - *b;
        return *a * *b;
    }
    default: return leaf(n);
    }
}

// What a row expression gives for a row.
std::optional<double> RowValue(const UnitFigures::Node& n, const DeclarationRow& row)
{
    // Most sums add up one amount.
    if (n.kind == UnitFigures::Node::Column)
        return (row.nulls >> n.index) & 1u ? std::nullopt : std::optional<double>(row.amounts[size_t(n.index)]);
    return Compute(n, [&](const UnitFigures::Node& column) -> std::optional<double> {
        if (column.kind != UnitFigures::Node::Column || (row.nulls >> column.index) & 1u) return std::nullopt;
        return row.amounts[size_t(column.index)];
    });
}

const QString kDeclarationTable = QStringLiteral("tblasde");

}  // namespace

bool ForEachUnitRow(const QString& sql, std::unordered_map<QString, size_t>& places,
                    const std::function<void(const DBCursor& row, size_t place)>& take, BatchQueries* queries)
{
    DBCursor c;
    // A batch's read that fails fails the batch's units only; on a server it must not also end the
    // run's transaction, or the flags of the units already checked could not be written.
    if (!BatchQueries::Read(queries, sql, c, true)) return false;
    QByteArray code;
    size_t place = 0;
    bool placed = false;
    while (c.Next()) {
        RepaintWhenDue();  // a batch's units may hold hundreds of thousands of lines
        if (const QByteArrayView stored = c.Utf8(0); !placed || stored != code) {
            code = stored.toByteArray();
            place = places.emplace(CodeKey(QString::fromUtf8(code)), places.size()).first->second;
            placed = true;
        }
        take(c, place);
    }
    return true;
}

double ResultNumber(const DBCursor& row, int column)
{
    switch (row.Kind(column)) {
    case DBCursor::Holds::Null: return 0.0;
    case DBCursor::Holds::Number: return row.Number(column);
    case DBCursor::Holds::Text: return row.Text(column).toDouble();
    }
    return 0.0;
}

UnitFigures::UnitFigures(const SubUnitArray& units, qint16 kind, DeclarationRows& declaration)
    : codes_(units), kind_(kind), declaration_(&declaration)
{}

UnitFigures::~UnitFigures() = default;

bool UnitFigures::Itemize(const Table& t, const QString& side, Side& s)
{
    const RuleSide read = ReadRuleSide(side);
    const QString& condition = read.condition;
    if (t.name.compare(kDeclarationTable, Qt::CaseInsensitive) != 0 || !read.conditioned || !OnItemRowOnly(condition))
        return false;
    const QString& aggregate = read.aggregate;
    // Row expressions already known are read again from their place; a new one is kept only when
    // the whole side can be added up here.
    const qsizetype known = rowTexts_.size();
    const auto rowExpression = [&](const QString& sql) {
        const QString e = sql.trimmed();
        for (qsizetype k = 0; k < rowTexts_.size(); ++k)
            if (rowTexts_[k].compare(e, Qt::CaseInsensitive) == 0) return int(k);
        Node row;
        if (!AggregateReader<Node>(e, {}).Read(row)) return -1;
        rowTexts_ << e;
        rowExpressions_.push_back(std::move(row));
        return int(rowTexts_.size() - 1);
    };
    if (!AggregateReader<Node>(aggregate, rowExpression).Read(s.aggregate)) {
        rowTexts_.resize(known);
        rowExpressions_.resize(size_t(known));
        return false;
    }
    s.condition = declaration_->Condition(condition);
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
        t->columns << side;
        s.column = int(t->columns.size() - 1);
    }
    sides_.push_back(std::move(s));
    known_.emplace(key, int(sides_.size() - 1));
    loaded_ = false;
    return int(sides_.size() - 1);
}

QStringList UnitFigures::Sides(const QString& table) const
{
    for (const Table& t : tables_)
        if (t.name.compare(table, Qt::CaseInsensitive) == 0) return t.sides;
    return {};
}

bool UnitFigures::Place(size_t unit)
{
    if (placed_ == long(unit)) return placedRan_;
    std::span<const DeclarationRow> rows;
    placedRan_ = declaration_->Rows(unit, kind_, rows);
    placed_ = long(unit);
    byItem_.assign(declaration_->ItemCount(), nullptr);
    for (const DeclarationRow& r : rows) byItem_[r.item] = &r;
    return placedRan_;
}

bool UnitFigures::Value(int side, size_t unit, double& value)
{
    value = 0;
    const Side& s = sides_.at(size_t(side));
    if (s.column >= 0) {
        if (!loaded_) {
            for (Table& t : tables_) LoadTable(t);
            loaded_ = true;
        }
        const Table& t = tables_[s.table];
        if (!t.ran[size_t(s.column)]) return false;
        const long place = t.index.Find(codes_.Code(unit));
        if (place >= 0) value = t.rows[size_t(place)][size_t(s.column)];
        return true;
    }
    if (!Place(unit)) return false;
    const std::vector<quint32>* members = nullptr;
    if (!declaration_->Members(s.condition, members)) return false;
    value = Evaluate(s.aggregate, *members).value_or(0.0);
    return true;
}

std::optional<double> UnitFigures::Evaluate(const Node& n, const std::vector<quint32>& members) const
{
    return Compute(n, [&](const Node& rows) -> std::optional<double> {
        const Node& expression = rowExpressions_[size_t(rows.index)];
        if (rows.kind == Node::Value) {
            for (const quint32 item : members)
                if (item < byItem_.size() && byItem_[item]) return RowValue(expression, *byItem_[item]);
            return std::nullopt;
        }
        // A sum as the figures' digits add up, as the database's sums of the other sides are
        // added (AmountSums): in any order, without a double's drift.
        CellDecimalSum sum;
        bool any = false;
        for (const quint32 item : members) {
            const DeclarationRow* r = item < byItem_.size() ? byItem_[item] : nullptr;
            if (!r) continue;
            if (const auto v = RowValue(expression, *r)) {
                sum.Add(*v);
                any = true;
            }
        }
        return any ? std::optional<double>(sum.Value()) : std::nullopt;
    });
}

void UnitFigures::LoadTable(Table& t)
{
    const int count = int(t.columns.size());
    t.rows.clear();
    t.index.Clear();
    t.ran.assign(size_t(count), false);
    if (count == 0) return;
    const QString rows = QStringLiteral("rpttype=") + QString::number(kind_) + QStringLiteral(" and ") + codes_.Condition();
    // Reads the columns [first, first + n) of every unit's row.
    auto read = [&](int first, int n) {
        AmountSums sums;
        QStringList select{QStringLiteral("unitid")};
        for (int c = first; c < first + n; ++c) select << GroupedSideColumn(t.columns[c], sums);
        DBCursor cursor;
        // The sides are the rules' own texts: one the database refuses must not end the run's work.
        if (!BatchQueries::Read(declaration_->Queries(),
                                QStringLiteral("select ") + select.join(QLatin1Char(',')) + sums.From(t.name, rows) +
                                    QStringLiteral(" group by unitid"),
                                cursor, true))
            return false;
        while (cursor.Next()) {
            RepaintWhenDue();  // a batch's units may hold hundreds of thousands of lines
            const size_t place = t.index.Add(cursor.Text(0));
            if (place == t.rows.size()) t.rows.emplace_back(size_t(count), 0.0);
            for (int c = 0; c < n; ++c) t.rows[place][size_t(first + c)] = ResultNumber(cursor, c + 1);
        }
        std::fill(t.ran.begin() + first, t.ran.begin() + first + n, true);
        return true;
    };
    if (read(0, count)) return;
    // One side the database refuses fails only its own rules: every side is asked alone.
    for (int c = 0; c < count; ++c) read(c, 1);
}

