#pragma once
#include "db/Entity.h"

#include <memory>
#include <vector>

// One sheet of a report set, a row of table Sheet. ColNumber is the number of STR/NUM column
// pairs of the sheet's floating rows.
class CSheet : public EntityOf<CSheet> {
public:
    enum Prop { kRsid, kSheetid, kSheetName, kSheetType, kUseCond, kPrintType, kPageSize, kColNumber, kSheetType2 };
    static const TableDesc& Description();

    qint32 rsid() const { return Int32At(kRsid); }
    void SetRsid(qint32 v) { SetValue(kRsid, v); }
    qint32 sheetid() const { return Int32At(kSheetid); }
    void SetSheetid(qint32 v) { SetValue(kSheetid, v); }
    QVariant SheetName() const { return VariantAt(kSheetName); }
    void SetSheetName(const QVariant& v) { SetValue(kSheetName, v); }
    QVariant SheetType() const { return VariantAt(kSheetType); }
    void SetSheetType(const QVariant& v) { SetValue(kSheetType, v); }
    QVariant UseCond() const { return VariantAt(kUseCond); }
    void SetUseCond(const QVariant& v) { SetValue(kUseCond, v); }
    QVariant PrintType() const { return VariantAt(kPrintType); }
    void SetPrintType(const QVariant& v) { SetValue(kPrintType, v); }
    qint32 pageSize() const { return Int32At(kPageSize); }
    void SetPageSize(qint32 v) { SetValue(kPageSize, v); }
    qint32 ColNumber() const { return Int32At(kColNumber); }
    void SetColNumber(qint32 v) { SetValue(kColNumber, v); }
    QVariant SheetType2() const { return VariantAt(kSheetType2); }
    void SetSheetType2(const QVariant& v) { SetValue(kSheetType2, v); }
};

class CSheetDAO : public EntityDAO<CSheet> {};

// The sheet of that number in the current report set, from gSheets, which is first filled from
// table Sheet when it is empty; null when there is none. A run-time error (no current report set
// among them) gives null; it is logged and its words left in why (cleared at entry) for the
// caller to tell, its box shown here without why.
std::shared_ptr<CSheet> GetSheet(qint32 sheetid, QString* why = nullptr);
// gSheets, first filled from table Sheet for the current report set when it is empty. Errors (no
// current report set among them) are raised to the caller.
const std::vector<std::shared_ptr<CSheet>>& CurrentSheets();
// The number of STR/NUM column pairs of a sheet's floating rows: its ColNumber, 0 when that is
// unset or negative; gMaxCol when the current report set has no such sheet or GetSheet failed
// (its words in why).
qint32 SheetColumnPairs(qint32 sheetid, QString* why = nullptr);
