/*
 * Maps the sheets of report sets to their table and looks them up for the current report set. The
 * lookups share the global list gSheets, which is filled from the database on first use;
 * SheetColumnPairs builds on GetSheet, and that on CurrentSheets. The current report set must be
 * chosen before any of them is called.
 */
#include "framework/Sheets.h"

#include "framework/FrameworkGlobals.h"

#include <algorithm>

const TableDesc& CSheet::Description()
{
    static const TableDesc d{
        .table = QStringLiteral("Sheet"),
        .props = {KeyColumn("RSID", PropKind::Int32),
                  KeyColumn("SheetID", PropKind::Int32),
                  Column("SheetName"),
                  Column("SheetType"),
                  Column("UseCond"),
                  Column("PrintType"),
                  Column("PageSize", PropKind::Int32),
                  Column("ColNumber", PropKind::Int32),
                  Column("SheetType2")},
        .keyJoin = QStringLiteral(" AND "),
        .selectAllOrder = QStringLiteral("RSID,SheetID"),
        .selectsOrder = QStringLiteral("a.RSID,a.SheetID"),
        .keysInSet = true,
        .selectsTermOrder = {kRsid, kSheetid, kSheetName, kSheetType, kUseCond, kPrintType, kSheetType2, kPageSize,
                             kColNumber},
    };
    return d;
}

const SheetList& CurrentSheets()
{
    // Only an empty list is read. A failed read or a set without sheets leaves it empty, so the
    // next call queries again.
    if (gSheets.empty()) {
        CSheet example;
        example.SetRsid(gCurReportSet->rsid());
        CSheetDAO::List read;
        if (CSheetDAO().Selects(example, read)) SetSheets(SheetList(read.begin(), read.end()));
    }
    return gSheets;
}

std::shared_ptr<CSheet> GetSheet(qint32 sheetid, QString* why)
{
    using Ptr = std::shared_ptr<CSheet>;
    return ModelTrap(QStringLiteral("[GetSheet]:"), Ptr(), why, [&]() -> Ptr {
        const qint32 rsid = gCurReportSet->rsid();
        // The set is compared as well as the sheet number, because a list already filled is not
        // read again and its sheets may belong to another set.
        for (const Ptr& s : CurrentSheets())
            if (s && s->rsid() == rsid && s->sheetid() == sheetid) return s;
        return nullptr;
    });
}

qint32 SheetColumnPairs(qint32 sheetid, QString* why)
{
    const std::shared_ptr<CSheet> sheet = GetSheet(sheetid, why);
    // A negative column count becomes 0, while a sheet that is not found gives the general limit
    // gMaxCol.
    return sheet ? std::max<qint32>(sheet->ColNumber(), 0) : gMaxCol;
}
