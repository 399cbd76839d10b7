/*
 * Gives typed access to the nodes of a sheet tree. Each node is a row of its own that names its
 * father by id; no pointers link the records, so whoever needs the tree must join them by these
 * ids.
 */
#pragma once
#include "db/Entity.h"

// One node of the tree in which a report set's sheets are arranged, a row of table SheetTree.
class CSheetTree : public EntityOf<CSheetTree> {
public:
    // Positions in the column list of Description(); a column added or moved there must be added
    // or moved here too.
    enum Prop { kRsid, kTreeID, kTreeName, kTreeFatherID, kIsLeaf, kToSheetId, kTreeGrade };
    static const TableDesc& Description();

    qint32 rsid() const { return Int32At(kRsid); }
    void SetRsid(qint32 v) { SetValue(kRsid, v); }
    QVariant TreeID() const { return VariantAt(kTreeID); }
    void SetTreeID(const QVariant& v) { SetValue(kTreeID, v); }
    QVariant TreeName() const { return VariantAt(kTreeName); }
    void SetTreeName(const QVariant& v) { SetValue(kTreeName, v); }
    QVariant TreeFatherID() const { return VariantAt(kTreeFatherID); }
    void SetTreeFatherID(const QVariant& v) { SetValue(kTreeFatherID, v); }
    QVariant IsLeaf() const { return VariantAt(kIsLeaf); }
    void SetIsLeaf(const QVariant& v) { SetValue(kIsLeaf, v); }
    QVariant ToSheetId() const { return VariantAt(kToSheetId); }
    void SetToSheetId(const QVariant& v) { SetValue(kToSheetId, v); }
    qint32 TreeGrade() const { return Int32At(kTreeGrade); }
    void SetTreeGrade(qint32 v) { SetValue(kTreeGrade, v); }
};

// Adds nothing to the base operations, so keeping fathers and children consistent is left to the
// caller.
class CSheetTreeDAO : public EntityDAO<CSheetTree> {};
