/*
 * Ties the CCell record to table Cell and adds one read with a free condition. Description lists
 * the columns, their kinds and the three key parts for the general entity code. SelectSql writes
 * its own statement and borrows only the default order from that description.
 */
#include "framework/CellRecords.h"

const TableDesc& CCell::Description()
{
    // The entries stand in the order of CCell::Prop and must keep step with it: kMaxAmt has the
    // value 9, and maxAmt is the tenth entry.
    static const TableDesc d{
        .table = QStringLiteral("Cell"),
        .props = {KeyColumn("RSID", PropKind::Int32),
                  KeyColumn("SheetID", PropKind::Int32),
                  KeyColumn("Cell"),
                  Column("RowPos", PropKind::Int32),
                  Column("ColPos", PropKind::Int32),
                  Column("Caption"),
                  Column("CellType"),
                  Column("IsSum"),
                  Column("dataLen"),
                  Column("maxAmt", PropKind::Double),
                  Column("minAmt", PropKind::Double),
                  Column("CodeTableID"),
                  Column("IsMust"),
                  Column("IsInput"),
                  Column("UnitExtField"),
                  Column("Formula"),
                  Column("FormulaOrder", PropKind::Int32),
                  Column("IsExtended"),
                  Column("IsFloatRow"),
                  Column("EndRowPos", PropKind::Int32),
                  Column("InitCell"),
                  Column("CountFormula"),
                  Column("CountFormulaOrder", PropKind::Int32),
                  Column("InCount"),
                  Column("IsCountChg"),
                  Column("DetailCell"),
                  Column("CountUnitExtField"),
                  Column("AdjustFormula"),
                  Column("AdjustFormulaOrder", PropKind::Int32),
                  Column("DeptId"),
                  Column("YearList"),
                  Column("IsSaveDB"),
                  Column("CellFormulaConn")},
        .keyJoin = QStringLiteral(" AND "),
        .selectAllOrder = QStringLiteral("RSID,SheetID,Cell"),
        .selectsOrder = QStringLiteral("a.RSID,a.SheetID,a.Cell"),
    };
    return d;
}

// An empty condSql would leave WHERE without a condition, which is not valid SQL. With "RSID=3"
// and no orderBy the text is SELECT * FROM Cell WHERE RSID=3 ORDER BY RSID,SheetID,Cell;
// selectsOrder would not fit, as no alias a is declared here.
bool CCellDAO::SelectSql(const QString& condSql, List& retColl, const QString& orderBy) const
{
    return Read(QStringLiteral("[SelectSql]:"), [&] {
        return QStringLiteral("SELECT * FROM Cell WHERE ") + condSql + QStringLiteral(" ORDER BY ") +
               (orderBy.isEmpty() ? CCell::Description().selectAllOrder : orderBy);
    }, retColl);
}
