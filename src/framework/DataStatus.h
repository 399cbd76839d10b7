/*
 * Gives typed access to the status row of a unit, department and report set. The accessors go
 * through Prop numbers to values held by the base class, and CDataStatusDAO reads and writes the
 * rows by the same description.
 */
#pragma once
#include "db/Entity.h"

// The status of one unit's report data for one department and report set, a row of the table
// gTablePrefix + "DataStatus". The status values are carried, not interpreted.
class CDataStatus : public EntityOf<CDataStatus> {
public:
    // Keep this order equal to that of the entries in Description; the first three are the key.
    enum Prop { kUnitID, kDeptid, kRsid, kCheckFlag, kSumFlag, kAdjustFlag, kHaveDataFlag, kHaveSheetFlag, kUState, kTranFlag };
    static const TableDesc& Description();

    QVariant UnitID() const { return VariantAt(kUnitID); }
    void SetUnitID(const QVariant& v) { SetValue(kUnitID, v); }
    QVariant deptid() const { return VariantAt(kDeptid); }
    void SetDeptid(const QVariant& v) { SetValue(kDeptid, v); }
    qint32 rsid() const { return Int32At(kRsid); }
    void SetRsid(qint32 v) { SetValue(kRsid, v); }
    // The check, sum, adjust and tran flags are whole numbers, while HaveDataFlag, HaveSheetFlag
    // and UState are handed over as variants for the caller to convert.
    qint32 CheckFlag() const { return Int32At(kCheckFlag); }
    void SetCheckFlag(qint32 v) { SetValue(kCheckFlag, v); }
    qint32 SumFlag() const { return Int32At(kSumFlag); }
    void SetSumFlag(qint32 v) { SetValue(kSumFlag, v); }
    qint32 AdjustFlag() const { return Int32At(kAdjustFlag); }
    void SetAdjustFlag(qint32 v) { SetValue(kAdjustFlag, v); }
    QVariant HaveDataFlag() const { return VariantAt(kHaveDataFlag); }
    void SetHaveDataFlag(const QVariant& v) { SetValue(kHaveDataFlag, v); }
    QVariant HaveSheetFlag() const { return VariantAt(kHaveSheetFlag); }
    void SetHaveSheetFlag(const QVariant& v) { SetValue(kHaveSheetFlag, v); }
    QVariant UState() const { return VariantAt(kUState); }
    void SetUState(const QVariant& v) { SetValue(kUState, v); }
    qint32 TranFlag() const { return Int32At(kTranFlag); }
    void SetTranFlag(qint32 v) { SetValue(kTranFlag, v); }
};

class CDataStatusDAO : public EntityDAO<CDataStatus> {};
