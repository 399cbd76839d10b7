/*
 * Describes table Dept, keyed and ordered by DeptID, and answers the department filter.
 */
#include "framework/Depts.h"

const TableDesc& CDept::Description()
{
    static const TableDesc d{
        .table = QStringLiteral("Dept"),
        .props = {KeyColumn("DeptID"), Column("DeptName"), Column("Grade", PropKind::Int32), Column("FatherDeptID")},
        .selectAllOrder = QStringLiteral("DeptID"),
        .selectsOrder = QStringLiteral("a.DeptID"),
    };
    return d;
}

// The argument is unnamed because the answer does not depend on it.
QString GetRsidDeptFilter(qint32) { return QString(); }
