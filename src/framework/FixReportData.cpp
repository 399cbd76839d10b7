/*
 * Ties the CFixReportData record to its prefixed table and lets the selections name another
 * prefix. Each selection passes SelYear to EntitySql, which builds the statement, and leaves
 * running it to the inherited Read or ReadOne. The statement is built inside a function handed
 * over with a log tag.
 */
#include "framework/FixReportData.h"

#include "framework/FrameworkGlobals.h"

const TableDesc& CFixReportData::Description()
{
    // updateOrder names the columns an update sets by their Prop number, so its order may differ
    // from the list above: kBaserow comes before kBaseCell. The key parts and the memory-only
    // YearId are left out of it.
    static const TableDesc d{
        .table = QStringLiteral("FixReportData"),
        .props = {KeyColumn("UnitID"),
                  KeyColumn("DeptID"),
                  KeyColumn("RSID", PropKind::Int32),
                  KeyColumn("SheetID", PropKind::Int32),
                  KeyColumn("Cell"),
                  Column("DataValue", PropKind::Double),
                  Column("TextValue"),
                  Column("RowPos", PropKind::Int32),
                  Column("ColPos", PropKind::Int32),
                  Column("AdjustType", PropKind::Int16),
                  // Read as a text, so that a NULL base cell is written back as NULL.
                  Column("BaseCell"),
                  Column("BaseRow", PropKind::Int32),
                  Column("MemoNo"),
                  MemoryOnly("YearId", PropKind::Int16)},
        .keyJoin = QStringLiteral(" AND "),
        .selectAllOrder = QStringLiteral("UnitID,DeptId,RSID,SheetID,Cell"),
        .selectsOrder = QStringLiteral("a.unitid,a.deptid,a.rsid,a.SheetID,a.RowPos,a.ColPos"),
        .tablePrefix = TablePrefix,
        .termAlias = QString(),
        .updateOrder = {kDatavalue, kTextValue, kRowPos, kColPos, kAdjustType, kBaserow, kBaseCell, kMemoNo},
    };
    return d;
}

bool CFixReportDataDAO::SelectAll(List& retColl, const QString& orderBy, const QString& SelYear) const
{
    // With SelYear "Y2007" the rows come from Y2007FixReportData; with an empty one gTablePrefix
    // applies.
    return Read(QStringLiteral("[SelectAll]:"),
                [&] { return EntitySql::SelectAll(CFixReportData::Description(), orderBy, SelYear); }, retColl);
}

bool CFixReportDataDAO::Selects(const CFixReportData& condValue, List& retColl, const QString& orderBy,
                                const QString& SelYear) const
{
    // Without orderBy the rows come by row and column position within a sheet, whereas SelectAll
    // sorts by cell label.
    return Read(QStringLiteral("[Selects]:"),
                [&] { return EntitySql::Selects(condValue, SelectText{.order = orderBy, .prefix = SelYear}); }, retColl);
}

bool CFixReportDataDAO::SelectByPK(const CFixReportData& condValue, Ptr& returnValue, const QString& SelYear) const
{
    return ReadOne(QStringLiteral("[SelectByPK]:"), [&] { return EntitySql::SelectByPK(condValue, SelYear); },
                   returnValue);
}
