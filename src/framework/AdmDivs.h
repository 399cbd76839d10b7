#pragma once
#include "db/Entity.h"

// An administrative division, a row of table AdmDiv: a numeric code and a name.
class CAdmDiv : public EntityOf<CAdmDiv> {
public:
    enum Prop { kAdmDivCode, kAdmDivName };
    static const TableDesc& Description();

    qint32 AdmDivCode() const { return Int32At(kAdmDivCode); }
    void SetAdmDivCode(qint32 v) { SetValue(kAdmDivCode, v); }
    QVariant AdmDivName() const { return VariantAt(kAdmDivName); }
    void SetAdmDivName(const QVariant& v) { SetValue(kAdmDivName, v); }
};

class CAdmDivDAO : public EntityDAO<CAdmDiv> {};
