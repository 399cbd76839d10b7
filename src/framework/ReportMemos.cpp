/*
 * Stores and reads the long memo texts of report sheets. Insert and Update open an updatable
 * result set, fill its fields and let the set write the row; SelectByPK is a plain read. The key
 * fields of a new row are filled by one helper, which turns unset text keys into empty texts so
 * that a later search by key finds the row. Each operation runs inside entity_detail::Run under
 * its own label and returns false when its query fails.
 */
#include "framework/ReportMemos.h"

#include "db/DBTable.h"
#include "framework/FrameworkGlobals.h"

namespace {

// Names the key columns as well as the text, because a row added through the result set needs
// fields for all of them.
QString MemoColumnsFrom()
{
    return QStringLiteral("SELECT RSID,Sheetid,UnitID,DeptID,MemoNo,MemoInfo FROM ") +
           EntitySql::TableName(CReportMemo::Description());
}

// An empty text, not a null one, which the database would store as NULL.
QVariant KeyText(const QVariant& v) { return v.isValid() ? v : QVariant(QStringLiteral("")); }

// Needed only for added rows; a row found by its key already holds these values.
void WriteKey(Recordset& rs, const CReportMemo& memo)
{
    rs.SetValue(QStringLiteral("RSID"), memo.rsid());
    rs.SetValue(QStringLiteral("Sheetid"), memo.sheetid());
    rs.SetValue(QStringLiteral("UnitID"), KeyText(memo.UnitID()));
    rs.SetValue(QStringLiteral("DeptID"), KeyText(memo.deptid()));
    rs.SetValue(QStringLiteral("MemoNo"), KeyText(memo.MemoNo()));
}

}  // namespace

const TableDesc& CReportMemo::Description()
{
    static const TableDesc d{
        .table = QStringLiteral("ReportMemo"),
        .props = {KeyColumn("RSID", PropKind::Int32),
                  KeyColumn("sheetid", PropKind::Int32),
                  KeyColumn("UnitID"),
                  KeyColumn("DeptID"),
                  KeyColumn("MemoNo"),
                  Column("MemoInfo")},
        .keyJoin = QStringLiteral(" AND "),
        .tablePrefix = TablePrefix,
    };
    return d;
}

bool CReportMemoDAO::Insert(const CReportMemo& condValue) const
{
    return entity_detail::Run(QStringLiteral("[Insert]:"), [&] {
        RecordsetPtr rs;
        // The condition 1=2 matches no row: the query serves only to get an empty set with the
        // right fields, to which the new row is added.
        if (!gDBTable.ExecQueryForUpdate(MemoColumnsFrom() + QStringLiteral(" WHERE 1=2"), rs)) return false;
        rs->AddNew();
        WriteKey(*rs, condValue);
        rs->SetValue(QStringLiteral("MemoInfo"), condValue.memoInfo());
        rs->Update();
        return true;
    });
}

bool CReportMemoDAO::Update(const CReportMemo& condValue) const
{
    return entity_detail::Run(QStringLiteral("[Update]:"), [&] {
        RecordsetPtr rs;
        if (!gDBTable.ExecQueryForUpdate(MemoColumnsFrom() + QStringLiteral(" WHERE ") + getPKSql(condValue), rs))
            return false;
        // No row has this key, so a new one is begun. The text and the final Update below are
        // shared by both cases, and without the key fields written here the new row would have
        // none.
        if (rs->RecordCount() == 0) {
            rs->AddNew();
            WriteKey(*rs, condValue);
        }
        rs->SetValue(QStringLiteral("MemoInfo"), condValue.memoInfo());
        rs->Update();
        return true;
    });
}

bool CReportMemoDAO::SelectByPK(const CReportMemo& condValue, Ptr& returnValue) const
{
    return entity_detail::Run(QStringLiteral("[SelectByPK]:"), [&] {
        RecordsetPtr rs;
        const QString sql = QStringLiteral("SELECT MemoInfo FROM ") + EntitySql::TableName(CReportMemo::Description()) +
                            QStringLiteral(" WHERE ") + getPKSql(condValue);
        if (!gDBTable.ExecQuery(sql, rs, 3) || rs->Eof()) return false;
        // The key comes from the caller's record and only the text from the database. The caller's
        // pointer is replaced last, so a missing memo or a failed query leaves it as it was.
        auto memo = condValue.Clone();
        memo->SetMemoInfo(gDBTable.GetFieldValue(rs->Fields(QStringLiteral("MemoInfo")), QStringLiteral("N")).toString());
        returnValue = std::move(memo);
        return true;
    });
}
