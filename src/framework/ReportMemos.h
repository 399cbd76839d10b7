#pragma once
#include "db/Entity.h"

// A long text attached to one sheet of a unit's report, a row of the table gTablePrefix +
// "ReportMemo"; the key is report set, sheet, unit, department and memo number.
class CReportMemo : public EntityOf<CReportMemo> {
public:
    enum Prop { kRsid, kSheetid, kUnitID, kDeptid, kMemoNo, kMemoInfo };
    static const TableDesc& Description();

    qint32 rsid() const { return Int32At(kRsid); }
    void SetRsid(qint32 v) { SetValue(kRsid, v); }
    qint32 sheetid() const { return Int32At(kSheetid); }
    void SetSheetid(qint32 v) { SetValue(kSheetid, v); }
    QVariant UnitID() const { return VariantAt(kUnitID); }
    void SetUnitID(const QVariant& v) { SetValue(kUnitID, v); }
    QVariant deptid() const { return VariantAt(kDeptid); }
    void SetDeptid(const QVariant& v) { SetValue(kDeptid, v); }
    QVariant MemoNo() const { return VariantAt(kMemoNo); }
    void SetMemoNo(const QVariant& v) { SetValue(kMemoNo, v); }
    QVariant memoInfo() const { return VariantAt(kMemoInfo); }
    void SetMemoInfo(const QVariant& v) { SetValue(kMemoInfo, v); }
};

// Memos are written through an updatable result set rather than INSERT and UPDATE texts; there is
// no SelectAll and no Selects. An unset text key is stored as the empty text, the value the key
// condition looks for.
class CReportMemoDAO : private EntityDAO<CReportMemo> {
public:
    using EntityDAO::getPKSql;
    using EntityDAO::Delete;
    using EntityDAO::Deletes;
    using EntityDAO::Ptr;

    // A new row; a key already stored fails.
    bool Insert(const CReportMemo& condValue) const;
    // Writes the memo text into the row of the key, adding the whole memo when the key is missing.
    bool Update(const CReportMemo& condValue) const;
    // A new record with the key of condValue and the stored text; false when there is no such memo.
    bool SelectByPK(const CReportMemo& condValue, Ptr& returnValue) const;
};
