#pragma once
#include "db/Entity.h"

// The value of one fixed cell of a unit's report, a row of the table gTablePrefix +
// "FixReportData"; the key is unit, department, report set, sheet and cell label. YearId is held
// with the record only.
class CFixReportData : public EntityOf<CFixReportData> {
public:
    enum Prop { kUnitID, kDeptid, kRsid, kSheetid, kCell, kDatavalue, kTextValue, kRowPos, kColPos, kAdjustType, kBaseCell, kBaserow, kMemoNo, kYearId };
    static const TableDesc& Description();

    QVariant UnitID() const { return VariantAt(kUnitID); }
    void SetUnitID(const QVariant& v) { SetValue(kUnitID, v); }
    QVariant deptid() const { return VariantAt(kDeptid); }
    void SetDeptid(const QVariant& v) { SetValue(kDeptid, v); }
    qint32 rsid() const { return Int32At(kRsid); }
    void SetRsid(qint32 v) { SetValue(kRsid, v); }
    qint32 sheetid() const { return Int32At(kSheetid); }
    void SetSheetid(qint32 v) { SetValue(kSheetid, v); }
    QVariant cell() const { return VariantAt(kCell); }
    void SetCell(const QVariant& v) { SetValue(kCell, v); }
    double datavalue() const { return DoubleAt(kDatavalue); }
    void SetDatavalue(double v) { SetValue(kDatavalue, v); }
    QVariant TextValue() const { return VariantAt(kTextValue); }
    void SetTextValue(const QVariant& v) { SetValue(kTextValue, v); }
    qint32 RowPos() const { return Int32At(kRowPos); }
    void SetRowPos(qint32 v) { SetValue(kRowPos, v); }
    qint32 ColPos() const { return Int32At(kColPos); }
    void SetColPos(qint32 v) { SetValue(kColPos, v); }
    qint16 AdjustType() const { return Int16At(kAdjustType); }
    void SetAdjustType(qint16 v) { SetValue(kAdjustType, v); }
    QVariant BaseCell() const { return VariantAt(kBaseCell); }
    void SetBaseCell(const QVariant& v) { SetValue(kBaseCell, v); }
    qint32 baserow() const { return Int32At(kBaserow); }
    void SetBaserow(qint32 v) { SetValue(kBaserow, v); }
    QVariant MemoNo() const { return VariantAt(kMemoNo); }
    void SetMemoNo(const QVariant& v) { SetValue(kMemoNo, v); }
    qint16 YearId() const { return Int16At(kYearId); }
    void SetYearId(qint16 v) { SetValue(kYearId, v); }
};

// The writes use gTablePrefix; the selections take SelYear, a table-name prefix such as "Y2007"
// that replaces it when not empty.
class CFixReportDataDAO : public EntityDAO<CFixReportData> {
public:
    bool SelectAll(List& retColl, const QString& orderBy = QString(), const QString& SelYear = QString()) const;
    bool Selects(const CFixReportData& condValue, List& retColl, const QString& orderBy = QString(),
                 const QString& SelYear = QString()) const;
    bool SelectByPK(const CFixReportData& condValue, Ptr& returnValue, const QString& SelYear = QString()) const;
};
