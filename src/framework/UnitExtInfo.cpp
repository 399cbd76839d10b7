/*
 * Describes the table to the entity layer and turns a Param number into its column index. The
 * description is built once, on first use. The order of its props must follow enum Prop, since the
 * accessors reach a column by that index.
 */
#include "framework/UnitExtInfo.h"

#include "framework/FrameworkGlobals.h"
#include "platform/RuntimeError.h"

const TableDesc& CUnitExtInfo::Description()
{
    static const TableDesc d = [] {
        TableDesc t{
            .table = QStringLiteral("UnitExtInfo"),
            .props = {KeyColumn("RSID", PropKind::Int32), KeyColumn("UnitID"), KeyColumn("DeptID")},
            .selectAllOrder = QStringLiteral("RSID,UnitID,DeptId"),
            .selectsOrder = QStringLiteral("a.RSID,a.UnitID"),
            .tablePrefix = TablePrefix,
            .keyCondition =
                [](const Entity& e) {
                    return QStringLiteral("RSID=") + EntitySql::Value(e, kRsid) + QStringLiteral(" AND UnitID=") +
                           EntitySql::Value(e, kUnitID) + QStringLiteral(" and Deptid =") + EntitySql::Value(e, kDeptid);
                },
        };
        for (int n = 1; n <= kParams; ++n)
            t.props.push_back({QStringLiteral("Param") + QString::number(n), PropKind::Variant});
        return t;
    }();
    return d;
}

int CUnitExtInfo::ParamProp(int n)
{
    if (n < 1 || n > kParams) throw StandardError(kErrSubscript);
    // With kParam1 at 3, Param1 is column 3 and Param20 column 22.
    return kParam1 + n - 1;
}
