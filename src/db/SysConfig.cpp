/*
 * Describes the GlobalSysConfig table in one function-local static, built on the first call and
 * returned by reference from then on.
 */
#include "db/SysConfig.h"

const TableDesc& CGlobalSysConfig::Description()
{
    // The columns stand in the order of Prop: DefaultValue comes third, as kDefaultValue is 2.
    static const TableDesc d{
        .table = QStringLiteral("GlobalSysConfig"),
        .props = {KeyColumn("SysCfgName"),
                  Column("SysCfgValue"),
                  Column("DefaultValue"),
                  Column("CommentMemo"),
                  Column("ValidRange")},
        .selectAllOrder = QStringLiteral("SysCfgName"),
        .selectsOrder = QStringLiteral("a.SysCfgName"),
        .selectAllRestriction = QString(),  // no restriction
        .selectsRestriction = nullptr,
    };
    return d;
}
