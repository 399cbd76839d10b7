#pragma once
#include "db/Entity.h"

// One adjusted value of a report cell of a unit and department, a row of the table gTablePrefix +
// "AdjustReportData", with the unit and department that made the adjustment and its number at
// the cell's position. The key condition names unit, department, report set and the adjusting
// unit and department only, so several rows (other sheets, cells, numbers) can share it.
// Properties are declared in the order the statements write their columns.
class CAdjustReportData : public EntityOf<CAdjustReportData> {
public:
    enum Prop { kUnitID, kDeptid, kRsid, kSheetid, kCell, kDatavalue, kTextValue, kRowPos, kColPos, kBaseRowPos, kBaseCell, kAdjustUnitId, kAdjustDeptId, kAdjustcount, kAdjustType, kRowType, kMemoNo, kAdjustInfo };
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
    qint32 BaseRowPos() const { return Int32At(kBaseRowPos); }
    void SetBaseRowPos(qint32 v) { SetValue(kBaseRowPos, v); }
    // A NULL base cell reads as the text "0".
    QVariant BaseCell() const { return VariantAt(kBaseCell); }
    void SetBaseCell(const QVariant& v) { SetValue(kBaseCell, v); }
    QVariant AdjustUnitId() const { return VariantAt(kAdjustUnitId); }
    void SetAdjustUnitId(const QVariant& v) { SetValue(kAdjustUnitId, v); }
    QVariant AdjustDeptId() const { return VariantAt(kAdjustDeptId); }
    void SetAdjustDeptId(const QVariant& v) { SetValue(kAdjustDeptId, v); }
    qint16 AdjustType() const { return Int16At(kAdjustType); }
    void SetAdjustType(qint16 v) { SetValue(kAdjustType, v); }
    qint16 adjustcount() const { return Int16At(kAdjustcount); }
    void SetAdjustcount(qint16 v) { SetValue(kAdjustcount, v); }
    qint16 RowType() const { return Int16At(kRowType); }
    void SetRowType(qint16 v) { SetValue(kRowType, v); }
    QVariant MemoNo() const { return VariantAt(kMemoNo); }
    void SetMemoNo(const QVariant& v) { SetValue(kMemoNo, v); }
    QVariant AdjustInfo() const { return VariantAt(kAdjustInfo); }
    void SetAdjustInfo(const QVariant& v) { SetValue(kAdjustInfo, v); }
};

// The texts of the adjustment queries beyond the family's own.
namespace AdjustReportSql {
QString SelectBy(const QString& UnitID, const QString& deptid, qint32 rsid, qint32 sheetid, qint32 RowPos,
                 qint32 ColPos, qint32 adjustcount);
// The rows of the highest adjustment number of their position among those that meet the set
// properties of condValue.
QString MaxAdjustCount(const CAdjustReportData& condValue);
}  // namespace AdjustReportSql

// Only logs its errors, except GetMaxAdjustCountInfo, which hands their words back as well.
class CAdjustReportDataDAO : public EntityDAO<CAdjustReportData> {
public:
    // The record of one position and adjustment number: the last row read, or null when none
    // matches (still true).
    bool SelectBy(Ptr& retValue, const QString& UnitID, const QString& deptid, qint32 rsid, qint32 sheetid,
                  qint32 RowPos, qint32 ColPos, qint32 adjustcount) const;
    // Moves every record of the record's unit, department, report set, sheet and row to row
    // newRow, each keeping its own column letters in its cell label (a label without digits
    // becomes empty). One transaction; true also when no record was there.
    bool UpdateRowpos(const CAdjustReportData& value, qint32 newRow) const;
    // A record holding the greatest adjustment number of its position among the records that
    // meet condValue's set properties; false when there is none, or after a run-time error whose
    // words are left in why (cleared at entry) for the caller to tell, its box shown here without
    // why.
    bool GetMaxAdjustCountInfo(const CAdjustReportData& condValue, Ptr& retValue, QString* why = nullptr) const;
};
