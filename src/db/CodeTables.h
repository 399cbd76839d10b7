#pragma once
#include "db/Entity.h"

#include <QStringList>
#include <utility>
#include <vector>

// The code tables the program uses; the catalogue and code reads return rows of these only,
// unless a caller names another code table.
const QStringList& UsedCodeTables();
// UsedCodeTables as an SQL list: ('artsptequassets','culequassets',...).
QString UsedCodeTablesList();

// One row of the catalogue of code tables, CodeInfoTable.
class CCodeInfoTable : public EntityOf<CCodeInfoTable> {
public:
    enum Prop { kCodeTableID, kCodeTableType, kCodeTableName, kCodeRule, kIsEdit, kIsType, kIsDept };
    static const TableDesc& Description();

    QVariant CodeTableID() const { return VariantAt(kCodeTableID); }
    void SetCodeTableID(const QVariant& v) { SetValue(kCodeTableID, v); }
    QVariant CodeTableType() const { return VariantAt(kCodeTableType); }
    void SetCodeTableType(const QVariant& v) { SetValue(kCodeTableType, v); }
    QVariant CodeTableName() const { return VariantAt(kCodeTableName); }
    void SetCodeTableName(const QVariant& v) { SetValue(kCodeTableName, v); }
    QVariant CodeRule() const { return VariantAt(kCodeRule); }
    void SetCodeRule(const QVariant& v) { SetValue(kCodeRule, v); }
    QVariant IsEdit() const { return VariantAt(kIsEdit); }
    void SetIsEdit(const QVariant& v) { SetValue(kIsEdit, v); }
    QVariant IsType() const { return VariantAt(kIsType); }
    void SetIsType(const QVariant& v) { SetValue(kIsType, v); }
    QVariant IsDept() const { return VariantAt(kIsDept); }
    void SetIsDept(const QVariant& v) { SetValue(kIsDept, v); }
};

class CCodeInfoTableDAO : public EntityDAO<CCodeInfoTable> {};

// One code of a code table, CodeTable.
class CCodeTable : public EntityOf<CCodeTable> {
public:
    enum Prop { kCodeTableID, kCode, kName, kGrade, kIsLeaf, kFatherCode, kCodeType };
    static const TableDesc& Description();

    QVariant CodeTableID() const { return VariantAt(kCodeTableID); }
    void SetCodeTableID(const QVariant& v) { SetValue(kCodeTableID, v); }
    QVariant Code() const { return VariantAt(kCode); }
    void SetCode(const QVariant& v) { SetValue(kCode, v); }
    QVariant Name() const { return VariantAt(kName); }
    void SetName(const QVariant& v) { SetValue(kName, v); }
    qint32 Grade() const { return Int32At(kGrade); }
    void SetGrade(qint32 v) { SetValue(kGrade, v); }
    QVariant IsLeaf() const { return VariantAt(kIsLeaf); }
    void SetIsLeaf(const QVariant& v) { SetValue(kIsLeaf, v); }
    QVariant FatherCode() const { return VariantAt(kFatherCode); }
    void SetFatherCode(const QVariant& v) { SetValue(kFatherCode, v); }
    QVariant CodeType() const { return VariantAt(kCodeType); }
    void SetCodeType(const QVariant& v) { SetValue(kCodeType, v); }
};

class CCodeTableDAO : public EntityDAO<CCodeTable> {};

// The first level of the fixed-asset classes' code tables (CodeTableType '1'), code and name in the
// order of their codes; false when the gateway refused the read, which it told.
bool ReadAssetClassHeads(std::vector<std::pair<QString, QString>>& classes);
