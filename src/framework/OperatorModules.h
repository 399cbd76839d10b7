#pragma once
#include "db/Entity.h"

// The module list of one operator, a row of table OperatorModule. The list is one text, stored,
// compared and read back whole.
class COperatorModule : public EntityOf<COperatorModule> {
public:
    enum Prop { kOperatorId, kModuleList };
    static const TableDesc& Description();

    QVariant OperatorId() const { return VariantAt(kOperatorId); }
    void SetOperatorId(const QVariant& v) { SetValue(kOperatorId, v); }
    QVariant ModuleList() const { return VariantAt(kModuleList); }
    void SetModuleList(const QVariant& v) { SetValue(kModuleList, v); }
};

class COperatorModuleDAO : public EntityDAO<COperatorModule> {};
