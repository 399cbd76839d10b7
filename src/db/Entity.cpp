/*
 * Turns entities described by a table description into SQL text, and rows back into entities. An
 * Entity holds one value per described property, where a marker value stands for unset, and the
 * statement builders leave unset columns out of what they write or ask for. A stored collection
 * spreads over numbered columns. The builders in EntitySql only compose text and may throw on a
 * bad prefix, order or kind. The entity_detail functions call such a builder inside an error trap,
 * run the text through gDBTable and fill new entities from the rows.
 */
#include "db/Entity.h"

#include "appcore/ErrorTrap.h"
#include "appcore/Settings.h"
#include "db/DBTable.h"
#include "db/SqlText.h"
#include "platform/ProgressText.h"
#include "platform/RuntimeError.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace {

// Holds for a property with a single column of its own. References have no column, and a stored
// collection has numbered ones, which IsNumbered picks out.
bool IsColumn(const PropDesc& p) { return p.stored && p.kind != PropKind::Reference && p.kind != PropKind::Collection; }

// The markers given here are the ones Entity::IsSet tests for, so both must change together. A
// number that equals its marker cannot be told from an unset one.
PropValue UnsetValue(PropKind kind)
{
    switch (kind) {
    case PropKind::Variant: return QVariant();
    case PropKind::Int32: return kUnsetInt32;
    case PropKind::Int16: return kUnsetInt16;
    case PropKind::Double: return kUnsetDouble;
    case PropKind::Reference: return EntityPtr();
    case PropKind::Collection: break;
    }
    // A collection starts as an empty one, not as a null pointer, and IsSet counts both as unset.
    return std::make_shared<EntityCollection>();
}

[[noreturn]] void TypeMismatch() { throw StandardError(kErrTypeMismatch); }

// A column's value converted to the property's kind, as the runtime's conversions do it.
PropValue FromColumn(PropKind kind, const QVariant& v)
{
    switch (kind) {
    case PropKind::Int32: return static_cast<qint32>(ToWholeNumber(v.toString()));
    case PropKind::Int16: return static_cast<qint16>(ToSmallWholeNumber(v.toString()));
    case PropKind::Double: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok) TypeMismatch();
        return d;
    }
    // Only variants come this way: ReadRow passes over references and collections before it
    // converts.
    default: return v;
    }
}

// A property X of this sort is kept in columns X1, X2 and so on, counted from 1.
bool IsNumbered(const PropDesc& p) { return p.stored && p.kind == PropKind::Collection; }

[[noreturn]] void Refused(const QString& what) { throw RuntimeError(kErrInvalidCall, what); }

bool IsNonBlank(const QVariant& item) { return item.isValid() && !item.toString().trimmed().isEmpty(); }

// An empty item counts as 0; a text must read as a number; the empty text and null do not.
std::optional<double> NumericItem(const QVariant& item)
{
    // An invalid variant also answers true to isNull, so this test has to come first, or empty
    // items would be dropped and not count as 0.
    if (!item.isValid()) return 0.0;
    if (item.isNull()) return std::nullopt;
    bool ok = false;
    const double d = item.toDouble(&ok);
    if (!ok) return std::nullopt;
    return d;
}

// Decides what becomes of a blank text item: Update writes it, so that a text already stored is
// cleared, while Write and Condition pass over it. Numeric items are treated alike in all three.
enum class ItemUse { Write, Update, Condition };

// The numbered columns of a collection that take part: column name, value. `limit` bounds the
// items looked at (negative: all).
std::vector<std::pair<QString, QString>> NumberedItems(const Entity& e, int prop, ItemUse use, int limit = -1)
{
    std::vector<std::pair<QString, QString>> items;
    const PropDesc& p = e.Table().props[prop];
    const CollectionPtr& c = std::get<CollectionPtr>(e.Value(prop));
    if (!c) return items;
    const int n = limit < 0 ? int(c->size()) : std::min(limit, int(c->size()));
    for (int i = 0; i < n; ++i) {
        const QVariant& item = c->at(i);
        // The number comes from the item's position, not from the count of items taken, so a
        // skipped item leaves a gap. Numeric items 5, null text, 7 of a property X give X1=5 and
        // X3=7.
        const QString column = p.name + QString::number(i + 1);
        if (p.itemKind == PropKind::Double) {
            if (const auto d = NumericItem(item)) items.emplace_back(column, EntitySql::Number(*d));
        } else if (use == ItemUse::Update || IsNonBlank(item)) {
            items.emplace_back(column, SqlQuote(item.toString()));
        }
    }
    return items;
}

// The properties of a statement in their order: the description's list, or all of them.
std::vector<int> Ordered(const TableDesc& table, const std::vector<int>& order)
{
    if (!order.empty()) return order;
    std::vector<int> all(table.props.size());
    for (int i = 0; i < int(all.size()); ++i) all[i] = i;
    return all;
}

// "column=value<joint>" for every set column property and every numbered item that takes part.
QString Terms(const Entity& e, const std::vector<int>& order, const QString& alias, const QString& joint, ItemUse use,
              int limit = -1)
{
    // Every term ends with the joint, the last one too. Update chops the final comma, and the
    // conditions are closed by a 1=1 after the last AND.
    QString terms;
    const auto& props = e.Table().props;
    for (int i : order) {
        if (IsColumn(props[i]) && e.IsSet(i)) {
            terms += alias + props[i].name + QLatin1Char('=') + EntitySql::Value(e, i) + joint;
        } else if (IsNumbered(props[i])) {
            for (const auto& [column, value] : NumberedItems(e, i, use, limit))
                terms += alias + column + QLatin1Char('=') + value + joint;
        }
    }
    return terms;
}

// One item of an order list: a column, perhaps with an alias before it, perhaps with a direction
// after it. It takes "a.UnitID desc" but neither an expression such as "lower(UnitID)" nor a
// column's position such as "2".
const QRegularExpression& OrderItem()
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*([A-Za-z_][A-Za-z0-9_]*\\.)?[A-Za-z_][A-Za-z0-9_]*(\\s+(ASC|DESC))?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

}  // namespace

// Only the description's address is kept, so the description must outlive the entity.
Entity::Entity(const TableDesc& table) : table_(&table) { Reset(); }

// Leaves one value per property in the description's order; the index of a property is the index
// of its value everywhere else.
void Entity::Reset()
{
    values_.clear();
    values_.reserve(table_->props.size());
    for (const PropDesc& p : table_->props) values_.push_back(UnsetValue(p.kind));
}

bool Entity::IsSet(int prop) const
{
    const PropValue& v = values_.at(prop);
    switch (table_->props[prop].kind) {
    case PropKind::Variant: return std::get<QVariant>(v).isValid();
    case PropKind::Int32: return std::get<qint32>(v) != kUnsetInt32;
    case PropKind::Int16: return std::get<qint16>(v) != kUnsetInt16;
    case PropKind::Double: return std::get<double>(v) != kUnsetDouble;
    case PropKind::Reference: return std::get<EntityPtr>(v) != nullptr;
    case PropKind::Collection: break;
    }
    const CollectionPtr& c = std::get<CollectionPtr>(v);
    return c && !c->isEmpty();
}

void Entity::SetValue(int prop, PropValue value)
{
    // The kind's number is compared with the variant's index, so PropKind must list its kinds in
    // the same order as PropValue lists its alternatives. Without this check a wrong type would
    // only show later, when std::get throws.
    if (value.index() != static_cast<std::size_t>(table_->props.at(prop).kind)) TypeMismatch();
    values_[prop] = std::move(value);
}

EntityPtr Entity::CloneEntity() const
{
    EntityPtr copy = NewEmpty();
    for (int i = 0; i < PropCount(); ++i) {
        const auto* ref = std::get_if<EntityPtr>(&values_[i]);
        // A referenced entity is cloned in its turn, so that a change to the copy's does not reach
        // the original's. The recursion ends only where a reference is null, so references must
        // not form a loop.
        copy->SetValue(i, ref && *ref ? PropValue((*ref)->CloneEntity()) : values_[i]);
    }
    return copy;
}

namespace EntitySql {

QString TableName(const TableDesc& table, const QString& prefix)
{
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_]*$"));
    // The prefix goes into the statement as a bare name, with no quoting, so only letters, digits
    // and underscores pass. The empty prefix passes too and means the table's own.
    if (!name.match(prefix).hasMatch()) Refused(QStringLiteral("表名前缀“%1”无效").arg(prefix));
    // A prefix from the caller replaces the description's own; the two are not joined.
    if (!prefix.isEmpty()) return prefix + table.table;
    return (table.tablePrefix ? table.tablePrefix() : QString()) + table.table;
}

// Fixed notation with the fewest digits that read back as the same double: 0.1 gives 0.1, and 1e20
// gives its 21 digits without an exponent.
QString Number(double value) { return QString::number(value, 'f', QLocale::FloatingPointShortest); }

// Does not ask whether the property is set: an unset number would go out as its marker. Callers
// test IsSet first or, as for keys, rely on the value being there.
QString Value(const Entity& e, int prop)
{
    const PropValue& v = e.Value(prop);
    switch (e.Table().props[prop].kind) {
    case PropKind::Variant: return SqlQuote(std::get<QVariant>(v).toString());
    case PropKind::Int32: return QString::number(std::get<qint32>(v));
    case PropKind::Int16: return QString::number(std::get<qint16>(v));
    case PropKind::Double: return Number(std::get<double>(v));
    default: TypeMismatch();  // references and collections have no column
    }
}

// Ends with an open AND, so more text must follow it, such as the 1=1 that closes the conditions.
QString ConditionTerm(const Entity& e, int prop, const QString& alias)
{
    return alias + e.Table().props[prop].name + QLatin1Char('=') + Value(e, prop) + QStringLiteral(" AND ");
}

// Keys get their term whether set or not, so they must be filled before an update, a delete or a
// read by key. keyName serves where the column in the condition is called otherwise than the
// property, and keyJoin has to bring its own blanks around the word.
QString KeyTerms(const Entity& e)
{
    QStringList terms;
    const auto& props = e.Table().props;
    for (int i = 0; i < e.PropCount(); ++i)
        if (props[i].key)
            terms << (props[i].keyName.isEmpty() ? props[i].name : props[i].keyName) + QLatin1Char('=') + Value(e, i);
    return terms.join(e.Table().keyJoin);
}

QString KeyCondition(const Entity& e) { return e.Table().keyCondition ? e.Table().keyCondition(e) : KeyTerms(e); }

QString Insert(const Entity& e)
{
    // Both lists grow in step, so that the n-th value belongs to the n-th column. Unset columns
    // are not named at all, which leaves them to the table's defaults.
    QStringList columns, values;
    const auto& props = e.Table().props;
    for (int i = 0; i < e.PropCount(); ++i) {
        if (IsColumn(props[i]) && e.IsSet(i)) {
            columns << props[i].name;
            values << Value(e, i);
        } else if (IsNumbered(props[i])) {
            for (const auto& [column, value] : NumberedItems(e, i, ItemUse::Write)) {
                columns << column;
                values << value;
            }
        }
    }
    return QStringLiteral("INSERT INTO ") + TableName(e.Table()) + QLatin1Char('(') + columns.join(QLatin1Char(',')) +
           QStringLiteral(") VALUES(") + values.join(QLatin1Char(',')) + QLatin1Char(')');
}

// Unset properties keep what the row holds. Gives nothing when no column would be set, since a SET
// without terms is no statement.
std::optional<QString> Update(const Entity& e)
{
    const TableDesc& table = e.Table();
    std::vector<int> order;
    // Keys stay out of the SET list unless the description asks for them; the WHERE names them in
    // either case.
    for (int i : Ordered(table, table.updateOrder))
        if (!table.props[i].key || table.keysInSet) order.push_back(i);
    QString sets = Terms(e, order, QString(), QStringLiteral(","), ItemUse::Update);
    if (sets.isEmpty()) return std::nullopt;
    sets.chop(1);
    return QStringLiteral("UPDATE ") + TableName(table) + QStringLiteral(" SET ") + sets + QStringLiteral(" WHERE ") +
           KeyCondition(e);
}

QString Delete(const Entity& e)
{
    return QStringLiteral("DELETE FROM ") + TableName(e.Table()) + QStringLiteral(" WHERE ") + KeyCondition(e);
}

// The tail must be empty or end in AND, as 1=1 follows it. It does not count as a condition: an
// example that yields no terms gives no statement, whatever the tail says.
std::optional<QString> Deletes(const Entity& e, const QString& tail)
{
    const QString terms =
        Terms(e, Ordered(e.Table(), e.Table().deletesTermOrder), QString(), QStringLiteral(" AND "), ItemUse::Condition);
    // Without a condition of the example the statement would empty the table, or all of a kind.
    if (terms.isEmpty()) return std::nullopt;
    return QStringLiteral("DELETE FROM ") + TableName(e.Table()) + QStringLiteral(" WHERE ") + terms + tail +
           QStringLiteral("1=1");
}

// The description's restriction comes first and marks in done the properties it has dealt with, so
// that they get no second term. The result is left open for the caller's 1=1; with an empty
// example and no restriction or tail, that selects every row.
QString Conditions(const Entity& example, int numbered)
{
    const TableDesc& table = example.Table();
    std::vector<bool> done(example.PropCount(), false);
    QString terms = table.selectsRestriction ? table.selectsRestriction(example, done) : QString();
    std::vector<int> order;
    for (int i : Ordered(table, table.selectsTermOrder))
        if (!done[i]) order.push_back(i);
    return terms + Terms(example, order, table.termAlias, QStringLiteral(" AND "), ItemUse::Condition, numbered) +
           table.selectsTail;
}

// No alias is given to the table here, unlike in Selects, and the restriction has to bring its own
// WHERE.
QString SelectAll(const TableDesc& table, const QString& order, const QString& prefix)
{
    return QStringLiteral("SELECT * FROM ") + TableName(table, prefix) + table.selectAllRestriction +
           OrderBy(order, table.selectAllOrder);
}

QString Selects(const Entity& example, const QString& order) { return Selects(example, SelectText{.order = order}); }

QString Selects(const Entity& example, const SelectText& how)
{
    const TableDesc& table = example.Table();
    return QStringLiteral("SELECT * FROM ") + TableName(table, how.prefix) + QStringLiteral(" a WHERE ") +
           Conditions(example, how.numbered) + how.tail + QStringLiteral("1=1") + OrderBy(how.order, table.selectsOrder);
}

// The alias is there for tables whose key condition names its columns through it.
QString SelectByPK(const Entity& key, const QString& prefix)
{
    return QStringLiteral("SELECT * FROM ") + TableName(key.Table(), prefix) +
           (key.Table().aliasInSelectByPK ? QStringLiteral(" a WHERE ") : QStringLiteral(" WHERE ")) + KeyCondition(key);
}

QString OrderBy(const QString& order, const QString& defaultOrder)
{
    if (order.isEmpty()) return QStringLiteral(" ORDER BY ") + defaultOrder;
    // Each piece between commas is checked by itself. An empty piece, as in "A,,B", matches
    // nothing and refuses the whole list. The description's default order is used without this
    // check.
    for (const QString& item : order.split(QLatin1Char(',')))
        if (!OrderItem().match(item).hasMatch()) Refused(QStringLiteral("排序列表“%1”无效").arg(order));
    return QStringLiteral(" ORDER BY ") + order;
}

}  // namespace EntitySql

namespace entity_detail {

// Properties without a column keep the values the new entity came with.
void ReadRow(const Recordset& rs, Entity& e, int numbered)
{
    const auto& props = e.Table().props;
    for (int i = 0; i < static_cast<int>(props.size()); ++i) {
        const PropKind kind = props[i].kind;
        if (IsNumbered(props[i])) {
            auto items = std::make_shared<EntityCollection>();
            // Asks for exactly this many columns, so the row must have them: 3 for a property X
            // reads X1, X2 and X3. With 0 the collection is empty and counts as unset.
            for (int n = 1; n <= numbered; ++n)
                items->append(gDBTable.GetFieldValue(rs.Fields(props[i].name + QString::number(n)), QStringLiteral("N")));
            e.SetValue(i, items);
            continue;
        }
        if (!IsColumn(props[i])) continue;
        // A NULL column leaves a variant unset and reads as 0 into a number.
        const bool numberFlag = kind != PropKind::Variant || props[i].nullAsZeroText;
        const QVariant v = gDBTable.GetFieldValue(rs.Fields(props[i].name), numberFlag ? QStringLiteral("Y") : QStringLiteral("N"));
        e.SetValue(i, FromColumn(kind, v));
    }
}

// Starts at the current row and leaves the recordset at its end. create must give a new entity
// each time, as the pointers are kept side by side.
std::vector<EntityPtr> ReadRows(Recordset& rs, const std::function<EntityPtr()>& create, int numbered)
{
    std::vector<EntityPtr> read;
    for (; !rs.Eof(); rs.MoveNext()) {
        RepaintWhenDue();  // the whole unit table of a province is 50,000 rows
        EntityPtr e = create();
        ReadRow(rs, *e, numbered);
        read.push_back(std::move(e));
    }
    return read;
}

// Data-access operations only log their errors; with the debug flag on they pass them on.
template <class F>
bool Trapped(const QString& tag, TrapReport report, F&& body)
{
    return LoggedTrap(tag, false, std::forward<F>(body), TrapWhen::UnlessDebug, report);
}

bool Run(const QString& tag, const std::function<bool()>& body) { return Trapped(tag, TrapReport::LogOnly, body); }

// The text is built inside the trap, so that a refused prefix or a wrong kind is handled like a
// failed statement. False also comes back when there is no statement to run, as from Update with
// nothing set.
bool Write(const QString& tag, const std::function<std::optional<QString>()>& text)
{
    return Trapped(tag, TrapReport::LogOnly, [&] {
        const std::optional<QString> sql = text();
        return sql && gDBTable.ExecUpdate(*sql);
    });
}

namespace {
bool ReadInto(const std::function<QString()>& text, const std::function<EntityPtr()>& create, std::vector<EntityPtr>& rows,
              int numbered)
{
    RecordsetPtr rs;
    if (!gDBTable.ExecQuery(text(), rs, 3)) return false;
    // Replaces the caller's rows only once all have been read; a failed query or an exception on
    // the way leaves them as they were.
    rows = ReadRows(*rs, create, numbered);
    return true;
}
}  // namespace

bool ReadAll(const QString& tag, const std::function<QString()>& text, const std::function<EntityPtr()>& create,
             std::vector<EntityPtr>& rows, TrapReport report, int numbered)
{
    return Trapped(tag, report, [&] { return ReadInto(text, create, rows, numbered); });
}

// Differs from the one above only in the trap, which is given why in place of a report mode.
bool ReadAll(const QString& tag, const std::function<QString()>& text, const std::function<EntityPtr()>& create,
             std::vector<EntityPtr>& rows, QString* why, int numbered)
{
    return ModelTrap(tag, false, why, [&] { return ReadInto(text, create, rows, numbered); });
}

// False means a failed query as well as no row, and row is then left untouched. Only the first row
// is read, so the text's order decides which one it is.
bool ReadFirst(const QString& tag, const std::function<QString()>& text, const std::function<EntityPtr()>& create,
               EntityPtr& row, int numbered)
{
    return Trapped(tag, TrapReport::LogOnly, [&] {
        RecordsetPtr rs;
        if (!gDBTable.ExecQuery(text(), rs, 3) || rs->Eof()) return false;
        EntityPtr e = create();
        ReadRow(*rs, *e, numbered);
        row = std::move(e);
        return true;
    });
}

}  // namespace entity_detail
