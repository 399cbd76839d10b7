/*
 * Describes the DataStatus table for the general entity code: a key of unit, department and report
 * set, joined with AND, and a prefixed table name.
 */
#include "framework/DataStatus.h"

#include "framework/FrameworkGlobals.h"

const TableDesc& CDataStatus::Description()
{
    // The entries must stay in the order of CDataStatus::Prop, since the accessors find their
    // values by that number.
    static const TableDesc d{
        .table = QStringLiteral("DataStatus"),
        .props = {KeyColumn("UnitID"),
                  KeyColumn("DeptID"),
                  KeyColumn("RSID", PropKind::Int32),
                  Column("CheckFlag", PropKind::Int32),
                  Column("SumFlag", PropKind::Int32),
                  Column("AdjustFlag", PropKind::Int32),
                  Column("HaveDataFlag"),
                  Column("HaveSheetFlag"),
                  Column("UState"),
                  Column("TranFlag", PropKind::Int32)},
        .keyJoin = QStringLiteral(" AND "),
        .selectAllOrder = QStringLiteral("UnitID,DeptId,RSID"),
        .selectsOrder = QStringLiteral("a.UnitID,a.DeptId,a.RSID"),
        .tablePrefix = TablePrefix,
    };
    return d;
}
