#pragma once
#include "db/Entity.h"

// A reporting year of the report framework, a row of table GlobalYearList.
class CGlobalYearList : public EntityOf<CGlobalYearList> {
public:
    enum Prop { kYearInfo, kCycYear };
    static const TableDesc& Description();

    QVariant YearInfo() const { return VariantAt(kYearInfo); }
    void SetYearInfo(const QVariant& v) { SetValue(kYearInfo, v); }
    QVariant CycYear() const { return VariantAt(kCycYear); }
    void SetCycYear(const QVariant& v) { SetValue(kCycYear, v); }
};

// Update writes the year itself too, with the value its condition looks for, so it never changes
// a row's year.
class CGlobalYearListDAO : public EntityDAO<CGlobalYearList> {};
