#pragma once
#include "appcore/ErrorTrap.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

// The entity and data-access family. A member declares a table description; the common code
// below writes every SQL text from it, reads rows into entities and applies the failure rules,
// so a member consists of its description, its typed accessors and its departures.

// The kinds of a property, in the order of the alternatives of PropValue.
enum class PropKind { Variant, Int32, Int16, Double, Reference, Collection };

// Unset markers. They are ordinary values: a number equal to its marker cannot be stored,
// written or searched for through an entity.
inline constexpr qint32 kUnsetInt32 = std::numeric_limits<qint32>::min();
inline constexpr qint16 kUnsetInt16 = std::numeric_limits<qint16>::min();
inline constexpr double kUnsetDouble = -1.79E+308;

class Entity;
class Recordset;
using EntityPtr = std::shared_ptr<Entity>;
using EntityCollection = QVariantList;
using CollectionPtr = std::shared_ptr<EntityCollection>;

// A variant is unset when it holds nothing (an invalid QVariant); the empty text is a value.
using PropValue = std::variant<QVariant, qint32, qint16, double, EntityPtr, CollectionPtr>;

struct PropDesc {
    QString name;  // the column, as written in SQL
    PropKind kind = PropKind::Variant;
    bool key = false;
    bool stored = true;  // false: held in memory only, never written nor read
    // A stored collection is a row of numbered columns name1, name2, ...: item i is column i,
    // written as a text (Variant) or as a number (Double).
    PropKind itemKind = PropKind::Variant;
    QString keyName = QString();  // the key's spelling in the key condition, when it differs from name
    bool nullAsZeroText = false;  // a text column read with the number flag: NULL reads as "0"
};

inline PropDesc Column(const char* name, PropKind kind = PropKind::Variant)
{
    return {QString::fromLatin1(name), kind, false};
}
inline PropDesc KeyColumn(const char* name, PropKind kind = PropKind::Variant)
{
    return {QString::fromLatin1(name), kind, true};
}
// A key column that the key condition spells another way than the other statements.
inline PropDesc KeyColumn(const char* name, const char* inKeyCondition)
{
    return {QString::fromLatin1(name), PropKind::Variant, true, true, PropKind::Variant, QString::fromLatin1(inKeyCondition)};
}
// A text column whose NULL reads as the text "0" instead of leaving the property unset.
inline PropDesc ZeroTextWhenNull(PropDesc p)
{
    p.nullAsZeroText = true;
    return p;
}
inline PropDesc MemoryOnly(const char* name, PropKind kind = PropKind::Variant)
{
    return {QString::fromLatin1(name), kind, false, false};
}
// A text item takes part where it is not blank (in Update always); a number item where it reads
// as a number, an empty item counting as 0.
inline PropDesc NumberedColumns(const char* name, PropKind itemKind)
{
    return {QString::fromLatin1(name), PropKind::Collection, false, true, itemKind};
}

struct TableDesc {
    QString table;
    std::vector<PropDesc> props;  // in declaration order
    QString keyJoin = QStringLiteral(" and ");  // between the terms of the key condition
    QString selectAllOrder = QString();  // plain column names
    QString selectsOrder = QString();    // column names behind the alias "a."
    QString selectAllRestriction = QString();  // follows the table name in SelectAll, as " where ..."
    // Written right behind "WHERE " of Selects; it may stand in for the terms of some properties
    // of the example, which it marks in `done`.
    std::function<QString(const Entity& example, std::vector<bool>& done)> selectsRestriction = nullptr;
    // Written right in front of the table name in every statement (a run-wide table prefix).
    std::function<QString()> tablePrefix = nullptr;
    // In front of each column of the Selects terms; the table itself is always aliased "a".
    QString termAlias = QStringLiteral("a.");
    // SelectByPK reads "FROM <table> a" instead of the bare table.
    bool aliasInSelectByPK = false;
    // Update assigns the set key properties as well.
    bool keysInSet = false;
    // The properties that may enter the Selects terms, in their order; empty: all, in declaration
    // order. A property left out never enters the condition.
    std::vector<int> selectsTermOrder = {};
    // Written behind the example's terms of Selects, ahead of "1=1".
    QString selectsTail = QString();
    // The same for the assignments of Update and the terms of Deletes.
    std::vector<int> updateOrder = {};
    std::vector<int> deletesTermOrder = {};
    // Stands in for the key condition built from the key columns joined by keyJoin.
    std::function<QString(const Entity& e)> keyCondition = nullptr;
};

class Entity {
public:
    explicit Entity(const TableDesc& table);
    virtual ~Entity() = default;
    Entity(const Entity&) = delete;
    Entity& operator=(const Entity&) = delete;

    const TableDesc& Table() const { return *table_; }
    int PropCount() const { return static_cast<int>(values_.size()); }

    // Every property takes its kind's unset marker.
    void Reset();
    bool IsSet(int prop) const;
    const PropValue& Value(int prop) const { return values_.at(prop); }
    // RuntimeError 13 when the value is not of the property's kind.
    void SetValue(int prop, PropValue value);
    // An independent copy: a set reference is cloned in turn, a collection is shared.
    EntityPtr CloneEntity() const;

protected:
    virtual EntityPtr NewEmpty() const = 0;

    QVariant VariantAt(int prop) const { return std::get<QVariant>(values_.at(prop)); }
    qint32 Int32At(int prop) const { return std::get<qint32>(values_.at(prop)); }
    qint16 Int16At(int prop) const { return std::get<qint16>(values_.at(prop)); }
    double DoubleAt(int prop) const { return std::get<double>(values_.at(prop)); }
    EntityPtr ReferenceAt(int prop) const { return std::get<EntityPtr>(values_.at(prop)); }
    CollectionPtr CollectionAt(int prop) const { return std::get<CollectionPtr>(values_.at(prop)); }

private:
    const TableDesc* table_;
    std::vector<PropValue> values_;
};

// The base of a member's entity class: Self declares `static const TableDesc& Description()`.
template <class Self>
class EntityOf : public Entity {
public:
    EntityOf() : Entity(Self::Description()) {}
    std::shared_ptr<Self> Clone() const { return std::static_pointer_cast<Self>(CloneEntity()); }

protected:
    EntityPtr NewEmpty() const override { return std::make_shared<Self>(); }
};

// What one selection adds to its member's description.
struct SelectText {
    QString order = QString();   // ORDER BY list; empty: the member's default order
    QString prefix = QString();  // replaces the member's table prefix when not empty
    int numbered = 0;  // items of each numbered-column collection that a condition and a row take
    QString tail = QString();    // a term behind the description's own tail, ahead of "1=1"
};

// The SQL texts of the family. Only set column properties take part, in declaration order;
// the key condition names every key property, set or not.
//
// Texts that come from callers as names are checked, as they cannot be quoted: a table prefix
// must be letters, digits and "_", an ORDER BY list column names with an optional alias and
// ASC or DESC. Anything else raises RuntimeError 5, which the operation's trap turns into false.
namespace EntitySql {
// The table's name with its prefix: the given one when not empty, else the member's, if any.
QString TableName(const TableDesc& table, const QString& prefix = QString());
// A property's value as SQL: a variant quoted (inner quotes doubled), a number in decimals.
QString Value(const Entity& e, int prop);
// A number in the C locale, in the shortest form that reads back to the same double.
QString Number(double value);
// "column=value AND " behind an optional alias such as "a.".
QString ConditionTerm(const Entity& e, int prop, const QString& alias = QString());
// The key columns' terms joined by the description's keyJoin.
QString KeyTerms(const Entity& e);
// KeyTerms, or what the description's keyCondition makes instead.
QString KeyCondition(const Entity& e);
QString Insert(const Entity& e);
// No text when nothing would be set or selected.
std::optional<QString> Update(const Entity& e);
QString Delete(const Entity& e);
// tail is a further term ahead of "1=1"; it never makes a condition on its own.
std::optional<QString> Deletes(const Entity& e, const QString& tail = QString());
// The example's terms of Selects, the description's tail included, without "1=1".
QString Conditions(const Entity& example, int numbered = 0);
QString SelectAll(const TableDesc& table, const QString& order, const QString& prefix = QString());
QString Selects(const Entity& example, const QString& order);
QString Selects(const Entity& example, const SelectText& how);
QString SelectByPK(const Entity& key, const QString& prefix = QString());
// " ORDER BY " and order, or the default when order is empty; a malformed order is refused.
QString OrderBy(const QString& order, const QString& defaultOrder);
}  // namespace EntitySql

namespace entity_detail {
// Reads the current row of a result set into the entity's column properties, by column name: a
// NULL column leaves a variant unset (or reads as "0", nullAsZeroText) and reads as 0 into a
// number. A numbered-column collection
// becomes a new one of `numbered` items, each as the column holds it (NULL: an empty item).
void ReadRow(const Recordset& rs, Entity& e, int numbered = 0);
// Every row from the current one on, as new entities.
std::vector<EntityPtr> ReadRows(Recordset& rs, const std::function<EntityPtr()>& create, int numbered = 0);
// A member's own operation under the family's trap: logged, no message, false on an error.
bool Run(const QString& tag, const std::function<bool()>& body);
// Each runs the text under the operation's trap, which only logs unless a member asks for more;
// see EntityDAO.
bool Write(const QString& tag, const std::function<std::optional<QString>()>& text);
bool ReadAll(const QString& tag, const std::function<QString()>& text, const std::function<EntityPtr()>& create,
             std::vector<EntityPtr>& rows, TrapReport report = TrapReport::LogOnly, int numbered = 0);
// ReadAll for a member whose failure the clerk hears of: logged, the words in why (ModelTrap).
bool ReadAll(const QString& tag, const std::function<QString()>& text, const std::function<EntityPtr()>& create,
             std::vector<EntityPtr>& rows, QString* why, int numbered = 0);
bool ReadFirst(const QString& tag, const std::function<QString()>& text, const std::function<EntityPtr()>& create,
               EntityPtr& row, int numbered = 0);
}  // namespace entity_detail

// The data-access class of a member. It holds no state and uses the gateway's connection;
// it never opens a transaction. Operations return false on failure and then leave their out
// arguments untouched.
template <class E>
class EntityDAO {
public:
    using Ptr = std::shared_ptr<E>;
    using List = std::vector<Ptr>;

    QString getPKSql(const E& e) const { return EntitySql::KeyCondition(e); }

    bool Insert(const E& e) const
    {
        return entity_detail::Write(QStringLiteral("[Insert]:"), [&] { return std::optional(EntitySql::Insert(e)); });
    }
    bool Update(const E& e) const
    {
        return entity_detail::Write(QStringLiteral("[Update]:"), [&] { return EntitySql::Update(e); });
    }
    bool Delete(const E& e) const
    {
        return entity_detail::Write(QStringLiteral("[Delete]:"), [&] { return std::optional(EntitySql::Delete(e)); });
    }
    bool Deletes(const E& example) const
    {
        return entity_detail::Write(QStringLiteral("[Deletes]:"), [&] { return EntitySql::Deletes(example); });
    }
    bool SelectAll(List& out, const QString& order = QString()) const
    {
        return Read(QStringLiteral("[SelectAll]:"), [&] { return EntitySql::SelectAll(E::Description(), order); }, out);
    }
    bool Selects(const E& example, List& out, const QString& order = QString()) const
    {
        return Read(QStringLiteral("[Selects]:"), [&] { return EntitySql::Selects(example, order); }, out);
    }
    bool SelectByPK(const E& key, Ptr& out) const
    {
        return ReadOne(QStringLiteral("[SelectByPK]:"), [&] { return EntitySql::SelectByPK(key); }, out);
    }

protected:
    // For members' own operations: the family's reading and failure rules on a text of their own.
    static bool Read(const QString& tag, const std::function<QString()>& text, List& out,
                     TrapReport report = TrapReport::LogOnly, int numbered = 0)
    {
        std::vector<EntityPtr> rows;
        if (!entity_detail::ReadAll(tag, text, Create, rows, report, numbered)) return false;
        out = Typed(rows);
        return true;
    }
    static bool Read(const QString& tag, const std::function<QString()>& text, List& out, QString* why,
                     int numbered = 0)
    {
        std::vector<EntityPtr> rows;
        if (!entity_detail::ReadAll(tag, text, Create, rows, why, numbered)) return false;
        out = Typed(rows);
        return true;
    }
    static bool ReadOne(const QString& tag, const std::function<QString()>& text, Ptr& out, int numbered = 0)
    {
        EntityPtr row;
        if (!entity_detail::ReadFirst(tag, text, Create, row, numbered)) return false;
        out = std::static_pointer_cast<E>(row);
        return true;
    }
    static List Typed(const std::vector<EntityPtr>& rows)
    {
        List typed;
        typed.reserve(rows.size());
        for (const auto& r : rows) typed.push_back(std::static_pointer_cast<E>(r));
        return typed;
    }
    static EntityPtr Create() { return std::make_shared<E>(); }
};
