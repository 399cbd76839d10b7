#include "framework/Modules.h"

namespace {

// The status of the example takes no part: Selects lists the modules in use only.
QString ModulesInUse(const Entity&, std::vector<bool>& done)
{
    done[CGlobalModule::kStatus] = true;
    return QStringLiteral("a.status='1' and ");
}

}  // namespace

const TableDesc& CGlobalModule::Description()
{
    static const TableDesc d{
        .table = QStringLiteral("GLOBALMODULE"),
        .props = {KeyColumn("Moduleid", "ModuleId"), Column("ModuleName"), Column("Status"), Column("ModuleSort")},
        .selectAllOrder = QStringLiteral("ModuleSort"),
        .selectsOrder = QStringLiteral("ModuleSort"),
        .selectAllRestriction = QStringLiteral(" where status='1' "),
        .selectsRestriction = ModulesInUse,
    };
    return d;
}
