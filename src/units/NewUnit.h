#pragma once
#include "db/Entity.h"

// One row of TBLUNIT: a unit of the tree, its kind ("0" reporting, "1" summary), its level and
// parent, and its collection and audit flags.
class CNewUnit : public EntityOf<CNewUnit> {
public:
    enum Prop { kUnitID, kUnitName, kUnitType, kGrade, kFatherID, kXCheckFlag, kSCheckFlag, kUnitFlag };
    static const TableDesc& Description();

    QVariant UnitID() const { return VariantAt(kUnitID); }
    void SetUnitID(const QVariant& v) { SetValue(kUnitID, v); }
    QVariant UnitName() const { return VariantAt(kUnitName); }
    void SetUnitName(const QVariant& v) { SetValue(kUnitName, v); }
    QVariant UnitType() const { return VariantAt(kUnitType); }
    void SetUnitType(const QVariant& v) { SetValue(kUnitType, v); }
    qint32 Grade() const { return Int32At(kGrade); }
    void SetGrade(qint32 v) { SetValue(kGrade, v); }
    QVariant FatherID() const { return VariantAt(kFatherID); }
    void SetFatherID(const QVariant& v) { SetValue(kFatherID, v); }
    qint32 XCheckFlag() const { return Int32At(kXCheckFlag); }
    void SetXCheckFlag(qint32 v) { SetValue(kXCheckFlag, v); }
    qint32 SCheckFlag() const { return Int32At(kSCheckFlag); }
    void SetSCheckFlag(qint32 v) { SetValue(kSCheckFlag, v); }
    qint32 UnitFlag() const { return Int32At(kUnitFlag); }
    void SetUnitFlag(qint32 v) { SetValue(kUnitFlag, v); }
};

// Why the code cannot be a new unit's: empty when it holds only the characters the unit codes are
// made of, ASCII digits and letters; else its first other character named by its code point
// ("U+200B"), which shows where the character itself does not (a zero-width space, a right-to-left
// mark, a control character). The server's quorvel_add_unit refuses in the same words.
QString NewUnitCodeFault(const QString& code);

// The unit table is changed only by the operations that need it, with statements of their own,
// so its data access has none of the family's writes and no SelectAll or SelectByPK.
class CNewUnitDao : private EntityDAO<CNewUnit> {
    using Base = EntityDAO<CNewUnit>;

public:
    using Base::List;
    using Base::Ptr;

    using Base::getPKSql;
    using Base::Selects;
    // The row of the key's UnitID. Key and out may be the same variable.
    bool SelectByPK2(const CNewUnit& key, Ptr& out) const;
    // The direct children of the unit named by parent's FatherID, in the database's order. An
    // unset or empty FatherID builds no statement and fails at the gateway. Unlike the rest of
    // the family, the clerk hears of an error: it is logged and its words are in why (empty when
    // told already) for the caller to tell; without why its box shows here.
    bool SelectSubUnits(const CNewUnit& parent, List& out, QString* why = nullptr) const;
    // Every row, in the database's order, for walks that need the whole tree at once.
    bool SelectWholeTree(List& out) const;
};
