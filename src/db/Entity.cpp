#include "db/Entity.h"

#include "appcore/ErrorTrap.h"
#include "appcore/Settings.h"
#include "db/DBTable.h"
#include "db/SqlText.h"
#include "platform/RuntimeError.h"

#include <QLocale>
#include <QStringList>

namespace {

bool IsColumn(const PropDesc& p) { return p.stored && p.kind != PropKind::Reference && p.kind != PropKind::Collection; }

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
    return std::make_shared<EntityCollection>();
}

[[noreturn]] void TypeMismatch() { throw RuntimeError(kErrTypeMismatch, QStringLiteral("Type mismatch")); }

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
    default: return v;
    }
}

QString OrderBy(const QString& order, const QString& defaultOrder)
{
    return QStringLiteral(" ORDER BY ") + (order.isEmpty() ? defaultOrder : order);
}

}  // namespace

Entity::Entity(const TableDesc& table) : table_(&table) { Reset(); }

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
    if (value.index() != static_cast<std::size_t>(table_->props.at(prop).kind)) TypeMismatch();
    values_[prop] = std::move(value);
}

EntityPtr Entity::CloneEntity() const
{
    EntityPtr copy = NewEmpty();
    for (int i = 0; i < PropCount(); ++i) {
        const auto* ref = std::get_if<EntityPtr>(&values_[i]);
        copy->SetValue(i, ref && *ref ? PropValue((*ref)->CloneEntity()) : values_[i]);
    }
    return copy;
}

namespace EntitySql {

QString TableName(const TableDesc& table) { return (table.tablePrefix ? table.tablePrefix() : QString()) + table.table; }

QString Value(const Entity& e, int prop)
{
    const PropValue& v = e.Value(prop);
    switch (e.Table().props[prop].kind) {
    case PropKind::Variant: return SqlQuote(std::get<QVariant>(v).toString());
    case PropKind::Int32: return QString::number(std::get<qint32>(v));
    case PropKind::Int16: return QString::number(std::get<qint16>(v));
    case PropKind::Double: return QString::number(std::get<double>(v), 'f', QLocale::FloatingPointShortest);
    default: TypeMismatch();  // references and collections have no column
    }
}

QString ConditionTerm(const Entity& e, int prop, const QString& alias)
{
    return alias + e.Table().props[prop].name + QLatin1Char('=') + Value(e, prop) + QStringLiteral(" AND ");
}

QString KeyCondition(const Entity& e)
{
    QStringList terms;
    const auto& props = e.Table().props;
    for (int i = 0; i < e.PropCount(); ++i)
        if (props[i].key)
            terms << (props[i].keyName.isEmpty() ? props[i].name : props[i].keyName) + QLatin1Char('=') + Value(e, i);
    return terms.join(e.Table().keyJoin);
}

QString Insert(const Entity& e)
{
    QStringList columns, values;
    const auto& props = e.Table().props;
    for (int i = 0; i < e.PropCount(); ++i) {
        if (!IsColumn(props[i]) || !e.IsSet(i)) continue;
        columns << props[i].name;
        values << Value(e, i);
    }
    return QStringLiteral("INSERT INTO ") + TableName(e.Table()) + QLatin1Char('(') + columns.join(QLatin1Char(',')) +
           QStringLiteral(") VALUES(") + values.join(QLatin1Char(',')) + QLatin1Char(')');
}

std::optional<QString> Update(const Entity& e)
{
    QStringList sets;
    const auto& props = e.Table().props;
    for (int i = 0; i < e.PropCount(); ++i)
        if (IsColumn(props[i]) && (!props[i].key || e.Table().keysInSet) && e.IsSet(i))
            sets << props[i].name + QLatin1Char('=') + Value(e, i);
    if (sets.isEmpty()) return std::nullopt;
    return QStringLiteral("UPDATE ") + TableName(e.Table()) + QStringLiteral(" SET ") + sets.join(QLatin1Char(',')) +
           QStringLiteral(" WHERE ") + KeyCondition(e);
}

QString Delete(const Entity& e)
{
    return QStringLiteral("DELETE FROM ") + TableName(e.Table()) + QStringLiteral(" WHERE ") + KeyCondition(e);
}

std::optional<QString> Deletes(const Entity& e)
{
    QString terms;
    const auto& props = e.Table().props;
    for (int i = 0; i < e.PropCount(); ++i)
        if (IsColumn(props[i]) && e.IsSet(i)) terms += ConditionTerm(e, i);
    // Without a condition the statement would empty the table.
    if (terms.isEmpty()) return std::nullopt;
    return QStringLiteral("DELETE FROM ") + TableName(e.Table()) + QStringLiteral(" WHERE ") + terms + QStringLiteral("1=1");
}

QString SelectAll(const TableDesc& table, const QString& order)
{
    return QStringLiteral("SELECT * FROM ") + TableName(table) + table.selectAllRestriction +
           (table.selectAllFilter ? table.selectAllFilter() : QString()) + OrderBy(order, table.selectAllOrder);
}

QString Selects(const Entity& example, const QString& order)
{
    const TableDesc& table = example.Table();
    std::vector<bool> done(example.PropCount(), false);
    QString sql = QStringLiteral("SELECT * FROM ") + TableName(table) + QStringLiteral(" a WHERE ");
    if (table.selectsRestriction) sql += table.selectsRestriction(example, done);
    for (int k = 0; k < example.PropCount(); ++k) {
        const int i = table.selectsTermOrder.empty() ? k : table.selectsTermOrder.at(k);
        if (!done[i] && IsColumn(table.props[i]) && example.IsSet(i)) sql += ConditionTerm(example, i, table.termAlias);
    }
    return sql + QStringLiteral("1=1") + OrderBy(order, table.selectsOrder);
}

QString SelectByPK(const Entity& key)
{
    return QStringLiteral("SELECT * FROM ") + TableName(key.Table()) +
           (key.Table().aliasInSelectByPK ? QStringLiteral(" a WHERE ") : QStringLiteral(" WHERE ")) + KeyCondition(key);
}

}  // namespace EntitySql

namespace entity_detail {

void ReadRow(const Recordset& rs, Entity& e)
{
    const auto& props = e.Table().props;
    for (int i = 0; i < static_cast<int>(props.size()); ++i) {
        const PropKind kind = props[i].kind;
        if (!IsColumn(props[i])) continue;
        // A NULL column leaves a variant unset and reads as 0 into a number.
        const QVariant v = gDBTable.GetFieldValue(rs.Fields(props[i].name),
                                                  kind == PropKind::Variant ? QStringLiteral("N") : QStringLiteral("Y"));
        e.SetValue(i, FromColumn(kind, v));
    }
}

// Data-access operations only log their errors; with the debug flag on they pass them on.
template <class F>
bool Trapped(const QString& tag, TrapReport report, F&& body)
{
    return LoggedTrap(tag, false, std::forward<F>(body), TrapWhen::UnlessDebug, report);
}

bool Run(const QString& tag, const std::function<bool()>& body) { return Trapped(tag, TrapReport::LogOnly, body); }

bool Write(const QString& tag, const std::function<std::optional<QString>()>& text)
{
    return Trapped(tag, TrapReport::LogOnly, [&] {
        const std::optional<QString> sql = text();
        return sql && gDBTable.ExecUpdate(*sql);
    });
}

bool ReadAll(const QString& tag, const std::function<QString()>& text, const std::function<EntityPtr()>& create,
             std::vector<EntityPtr>& rows, TrapReport report)
{
    return Trapped(tag, report, [&] {
        RecordsetPtr rs;
        if (!gDBTable.ExecQuery(text(), rs, 3)) return false;
        std::vector<EntityPtr> read;
        for (; !rs->Eof(); rs->MoveNext()) {
            EntityPtr e = create();
            ReadRow(*rs, *e);
            read.push_back(std::move(e));
        }
        rows = std::move(read);
        return true;
    });
}

bool ReadFirst(const QString& tag, const std::function<QString()>& text, const std::function<EntityPtr()>& create,
               EntityPtr& row)
{
    return Trapped(tag, TrapReport::LogOnly, [&] {
        RecordsetPtr rs;
        if (!gDBTable.ExecQuery(text(), rs, 3) || rs->Eof()) return false;
        EntityPtr e = create();
        ReadRow(*rs, *e);
        row = std::move(e);
        return true;
    });
}

}  // namespace entity_detail
