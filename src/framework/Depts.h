#pragma once
#include "db/Entity.h"

// A department of the report framework, a row of table Dept. The formula engine works for one
// department and reads its deptid and DeptName as text (an unset value as the empty text).
class CDept : public EntityOf<CDept> {
public:
    enum Prop { kDeptid, kDeptName, kGrade, kFatherDeptID };
    static const TableDesc& Description();

    QVariant deptid() const { return VariantAt(kDeptid); }
    void SetDeptid(const QVariant& v) { SetValue(kDeptid, v); }
    QVariant DeptName() const { return VariantAt(kDeptName); }
    void SetDeptName(const QVariant& v) { SetValue(kDeptName, v); }
    qint32 Grade() const { return Int32At(kGrade); }
    void SetGrade(qint32 v) { SetValue(kGrade, v); }
    QVariant FatherDeptID() const { return VariantAt(kFatherDeptID); }
    void SetFatherDeptID(const QVariant& v) { SetValue(kFatherDeptID, v); }
};

// SelectAll lists all departments, whatever report set is current: no report set restricts them
// (GetRsidDeptFilter).
class CDeptDAO : public EntityDAO<CDept> {};

// The departments a report set shows, as a list of quoted ids for an IN condition; the empty
// text places no restriction, which holds for every report set.
QString GetRsidDeptFilter(qint32 rsid);
