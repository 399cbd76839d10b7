/*
 * Describes table ReportSet to the shared entity code: RSID is the whole key and also the order in
 * which lists are read.
 */
#include "framework/ReportSets.h"

const TableDesc& CReportSet::Description()
{
    static const TableDesc d{
        .table = QStringLiteral("ReportSet"),
        .props = {KeyColumn("RSID", PropKind::Int32),
                  Column("RSName"),
                  Column("SheetNo", PropKind::Int32),
                  Column("FileName")},
        .selectAllOrder = QStringLiteral("RSID"),
        .selectsOrder = QStringLiteral("a.RSID"),
        .aliasInSelectByPK = true,
    };
    return d;
}
