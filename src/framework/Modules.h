#pragma once
#include "db/Entity.h"

// A program module of the report framework, a row of table GLOBALMODULE. Only modules of status
// '1' are listed; the look-up by key finds a module whatever its status.
class CGlobalModule : public EntityOf<CGlobalModule> {
public:
    enum Prop { kModuleId, kModuleName, kStatus, kModuleSort };
    static const TableDesc& Description();

    QVariant ModuleId() const { return VariantAt(kModuleId); }
    void SetModuleId(const QVariant& v) { SetValue(kModuleId, v); }
    QVariant ModuleName() const { return VariantAt(kModuleName); }
    void SetModuleName(const QVariant& v) { SetValue(kModuleName, v); }
    QVariant Status() const { return VariantAt(kStatus); }
    void SetStatus(const QVariant& v) { SetValue(kStatus, v); }
    QVariant ModuleSort() const { return VariantAt(kModuleSort); }
    void SetModuleSort(const QVariant& v) { SetValue(kModuleSort, v); }
};

class CGlobalModuleDAO : public EntityDAO<CGlobalModule> {};
