/*
 * Describes table AdmDiv, built once on first use; AdmDivCode is its key and the default order of
 * its selections.
 */
#include "framework/AdmDivs.h"

const TableDesc& CAdmDiv::Description()
{
    static const TableDesc d{
        .table = QStringLiteral("AdmDiv"),
        .props = {KeyColumn("AdmDivCode", PropKind::Int32), Column("AdmDivName")},
        .selectAllOrder = QStringLiteral("AdmDivCode"),
        .selectsOrder = QStringLiteral("a.AdmDivCode"),
    };
    return d;
}
