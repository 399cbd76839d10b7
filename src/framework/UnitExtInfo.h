#pragma once
#include "db/Entity.h"

// A unit's extension attributes for one report set and department, a row of the table
// gTablePrefix + "UnitExtInfo": twenty free texts Param1 to Param20.
class CUnitExtInfo : public EntityOf<CUnitExtInfo> {
public:
    enum Prop { kRsid, kUnitID, kDeptid, kParam1 };
    static constexpr int kParams = 20;
    static const TableDesc& Description();

    qint32 rsid() const { return Int32At(kRsid); }
    void SetRsid(qint32 v) { SetValue(kRsid, v); }
    QVariant UnitID() const { return VariantAt(kUnitID); }
    void SetUnitID(const QVariant& v) { SetValue(kUnitID, v); }
    QVariant deptid() const { return VariantAt(kDeptid); }
    void SetDeptid(const QVariant& v) { SetValue(kDeptid, v); }
    // Param1 to Param20 by their number; RuntimeError 9 for any other.
    QVariant Param(int n) const { return VariantAt(ParamProp(n)); }
    void SetParam(int n, const QVariant& v) { SetValue(ParamProp(n), v); }

private:
    static int ParamProp(int n);
};

class CUnitExtInfoDAO : public EntityDAO<CUnitExtInfo> {};
