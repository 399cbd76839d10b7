/*
 * Maps the adjusted values of report cells to their database table and adds the queries and the
 * row move that the general entity code does not provide. The table description supplies the table
 * name and the column list; the functions of AdjustReportSql only build statement text, and the
 * DAO methods run it. The two lookups go through Read, which fills a list from which one record is
 * handed out. The row move instead reads the distinct cell labels first and then updates label by
 * label in one transaction.
 */
#include "formula/AdjustReportData.h"

#include "db/DBTable.h"
#include "db/SqlText.h"
#include "framework/FrameworkGlobals.h"
#include "formula/CellRefs.h"

namespace {

using A = CAdjustReportData;

QString Table() { return EntitySql::TableName(A::Description()); }

}  // namespace

const TableDesc& CAdjustReportData::Description()
{
    // Built once, on the first call, and shared from then on. The entries of props stand in the
    // order of the enum Prop, whose values serve as property indices: RowPos is the eighth of
    // both, index 7. A column added or moved in one list must be added or moved in the other, or
    // the accessors reach the wrong column.
    static const TableDesc d{
        .table = QStringLiteral("AdjustReportData"),
        .props = {KeyColumn("UnitID"),
                  KeyColumn("Deptid", "DeptID"),
                  KeyColumn("RSID", PropKind::Int32),
                  Column("SheetID", PropKind::Int32),
                  Column("Cell"),
                  Column("DataValue", PropKind::Double),
                  Column("TextValue"),
                  Column("RowPos", PropKind::Int32),
                  Column("ColPos", PropKind::Int32),
                  Column("BaseRowPos", PropKind::Int32),
                  ZeroTextWhenNull(Column("BaseCell")),
                  KeyColumn("AdjustUnitId"),
                  // The key condition has always had two blanks before this term.
                  KeyColumn("AdjustDeptId", " AdjustDeptId"),
                  Column("AdjustCount", PropKind::Int16),
                  Column("AdjustType", PropKind::Int16),
                  Column("RowType", PropKind::Int16),
                  Column("MemoNo"),
                  Column("AdjustInfo")},
        .keyJoin = QStringLiteral(" AND "),
        .selectAllOrder = QStringLiteral("UnitID,DeptId,RSID,SheetID,Cell,AdjustUnitId"),
        .selectsOrder = QStringLiteral("a.unitid,a.deptid,a.rsid,a.SheetID,a.RowPos,a.ColPos,a.adjustunitid,a.adjustDeptid"),
        .tablePrefix = TablePrefix,
        .termAlias = QString(),
        // The adjusting unit and department are assigned although the key names them too.
        .keysInSet = true,
        .updateOrder = {kDatavalue, kTextValue, kRowPos, kColPos, kBaseRowPos, kBaseCell, kAdjustUnitId, kAdjustDeptId,
                        kAdjustcount, kAdjustType, kRowType, kMemoNo, kAdjustInfo},
    };
    return d;
}

namespace AdjustReportSql {

// Text goes through SqlQuote, numbers are written as decimals. The adjusting unit and department
// are not in the condition, so more than one row can match.
QString SelectBy(const QString& UnitID, const QString& deptid, qint32 rsid, qint32 sheetid, qint32 RowPos,
                 qint32 ColPos, qint32 adjustcount)
{
    return QStringLiteral("SELECT * FROM ") + Table() + QStringLiteral(" WHERE  unitid=") + SqlQuote(UnitID) +
           QStringLiteral(" and deptid=") + SqlQuote(deptid) + QStringLiteral(" and rsid=") + QString::number(rsid) +
           QStringLiteral(" and sheetid=") + QString::number(sheetid) + QStringLiteral(" and rowpos=") +
           QString::number(RowPos) + QStringLiteral(" and colpos=") + QString::number(ColPos) +
           QStringLiteral(" and adjustcount=") + QString::number(adjustcount);
}

QString MaxAdjustCount(const CAdjustReportData& condValue)
{
    // Every set property adds a term that must bring its own trailing "and"; the closing 1=1
    // completes the condition, also when no property is set and terms is empty.
    QString terms;
    for (int i = 0; i < condValue.PropCount(); ++i)
        if (condValue.IsSet(i)) terms += EntitySql::ConditionTerm(condValue, i, QStringLiteral("T2."));
    // The sub-query reads the same table as the outer one. No AS before an alias: Oracle refuses it.
    return QStringLiteral("SELECT * FROM ") + Table() +
           QStringLiteral(" T1 where T1.adjustcount =(select max(T2.adjustcount) from ") + Table() +
           QStringLiteral(" T2 where T2.unitid=T1.unitid and T2.deptid=T1.deptid and T2.rsid = T1.rsid and "
                          "T2.sheetid =T1.sheetid and T2.rowpos=T1.rowpos and t2.colpos=t1.colpos and ") +
           terms + QStringLiteral("1=1)");
}

}  // namespace AdjustReportSql

bool CAdjustReportDataDAO::SelectBy(Ptr& retValue, const QString& UnitID, const QString& deptid, qint32 rsid,
                                    qint32 sheetid, qint32 RowPos, qint32 ColPos, qint32 adjustcount) const
{
    List rows;
    if (!Read(QStringLiteral("[SelectBy]:"), [&] {
            return AdjustReportSql::SelectBy(UnitID, deptid, rsid, sheetid, RowPos, ColPos, adjustcount);
        }, rows))
        return false;
    // Reached only after a successful read; a failed one leaves retValue as the caller passed it.
    retValue = rows.empty() ? nullptr : rows.back();
    return true;
}

bool CAdjustReportDataDAO::UpdateRowpos(const CAdjustReportData& value, qint32 newRow) const
{
    return entity_detail::Run(QStringLiteral("[UpdateRowpos]:"), [&] {
        const QString table = Table();
        // Names the old row but no column, adjusting unit or number, so all of the row's records
        // move together.
        const QString where = QStringLiteral(" where unitid=") + EntitySql::Value(value, A::kUnitID) +
                              QStringLiteral(" and deptid=") + EntitySql::Value(value, A::kDeptid) +
                              QStringLiteral(" and rsid=") + EntitySql::Value(value, A::kRsid) +
                              QStringLiteral(" and sheetid=") + EntitySql::Value(value, A::kSheetid) +
                              QStringLiteral(" and rowpos=") + EntitySql::Value(value, A::kRowPos);
        // One label for the whole row would give every column the passed record's letters: each
        // label keeps its own.
        RecordsetPtr rs;
        if (!gDBTable.ExecQuery(QStringLiteral("SELECT DISTINCT Cell FROM ") + table + where, rs, 3)) return false;
        std::vector<QVariant> labels;
        // The labels are all collected before the first update, so the updates cannot disturb the
        // reading.
        for (; !rs->Eof(); rs->MoveNext())
            labels.push_back(gDBTable.GetFieldValue(rs->Fields(QStringLiteral("Cell")), QStringLiteral("N")));
        return RunInTransaction([&] {
            for (const QVariant& label : labels) {
                // Moving row 5 to 8 with labels A5 and B5 runs two updates, giving A8 and B8. The
                // condition still asks for row 5, which the second label's records keep until
                // their own update. A NULL label needs "is null", since an equality never matches
                // NULL.
                const QString sql = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET rowpos=") +
                                    QString::number(newRow) + QStringLiteral(", cell=") +
                                    SqlQuote(ReplaceRow(label.toString(), newRow)) + where +
                                    (label.isValid() ? QStringLiteral(" and cell=") + SqlQuote(label.toString())
                                                     : QStringLiteral(" and cell is null"));
                if (!gDBTable.ExecUpdate(sql)) return false;
            }
            return true;
        });
    });
}

bool CAdjustReportDataDAO::GetMaxAdjustCountInfo(const CAdjustReportData& condValue, Ptr& retValue,
                                                 QString* why) const
{
    List rows;
    if (!Read(QStringLiteral("[GetMaxAdjustCountInfo]:"), [&] { return AdjustReportSql::MaxAdjustCount(condValue); },
              rows, why) ||
        rows.empty())
        return false;
    // Unlike SelectBy, an empty result has already returned false here, with retValue untouched.
    retValue = rows.front();
    return true;
}
