#include "framework/Depts.h"

#include "framework/FrameworkGlobals.h"

namespace {

QString CurrentSetsDepartments()
{
    if (!gCurReportSet.IsSet()) return QString();
    const QString filter = GetRsidDeptFilter(gCurReportSet->rsid());
    return filter.isEmpty() ? QString() : QStringLiteral(" where DeptID in (") + filter + QLatin1Char(')');
}

}  // namespace

const TableDesc& CDept::Description()
{
    static const TableDesc d{
        .table = QStringLiteral("Dept"),
        .props = {KeyColumn("DeptID"), Column("DeptName"), Column("Grade", PropKind::Int32), Column("FatherDeptID")},
        .selectAllOrder = QStringLiteral("DeptID"),
        .selectsOrder = QStringLiteral("a.DeptID"),
        .selectAllFilter = CurrentSetsDepartments,
    };
    return d;
}

QString GetRsidDeptFilter(qint32) { return QString(); }
