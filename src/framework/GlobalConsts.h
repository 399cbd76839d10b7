#pragma once
#include "db/Entity.h"

// A named constant of the report framework, a row of table GlobalConst, keyed by the constant and
// its interior id.
class CGlobalConst : public EntityOf<CGlobalConst> {
public:
    enum Prop { kGlobalConst, kInteriorId, kConstDisplayName, kConstMemo };
    static const TableDesc& Description();

    QVariant GlobalConst() const { return VariantAt(kGlobalConst); }
    void SetGlobalConst(const QVariant& v) { SetValue(kGlobalConst, v); }
    QVariant InteriorId() const { return VariantAt(kInteriorId); }
    void SetInteriorId(const QVariant& v) { SetValue(kInteriorId, v); }
    QVariant ConstDisplayName() const { return VariantAt(kConstDisplayName); }
    void SetConstDisplayName(const QVariant& v) { SetValue(kConstDisplayName, v); }
    QVariant ConstMemo() const { return VariantAt(kConstMemo); }
    void SetConstMemo(const QVariant& v) { SetValue(kConstMemo, v); }
};

class CGlobalConstDAO : public EntityDAO<CGlobalConst> {};
