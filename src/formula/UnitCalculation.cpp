// The calculation of one unit's formula cells in the aggregation engine's store.
#include "appcore/ErrorTrap.h"
#include "db/DBTable.h"
#include "framework/Depts.h"
#include "framework/FrameworkGlobals.h"
#include "formula/CountUtils.h"
#include "platform/RuntimeError.h"

#include <algorithm>

// Reads the sheet's cells that carry a formula or a unit attribute key, sorted by FormulaOrder
// because CalcSheet works through the list in the order it gets. An empty list means there is
// nothing to calculate; null means the read failed, either by a false from SelectSql or by an
// error the trap caught.
std::shared_ptr<CCellDAO::List> GetFormulaCells(qint32 sheetId, QString* why)
{
    using Ptr = std::shared_ptr<CCellDAO::List>;
    return ModelTrap(QStringLiteral("[GetFormulaCells]:"), Ptr(), why, [&]() -> Ptr {
        const QString cond = QStringLiteral("RSID=") + QString::number(gCurReportSet->rsid()) +
                             QStringLiteral(" AND SheetID=") + QString::number(sheetId) +
                             QStringLiteral(" AND (UnitExtField IS NOT NULL OR Formula IS NOT NULL) AND 1=1");
        auto cells = std::make_shared<CCellDAO::List>();
        if (!CCellDAO().SelectSql(cond, *cells, QStringLiteral("FormulaOrder"))) return nullptr;
        return cells;
    });
}

// Calculates one sheet or the whole set inside a single transaction. A caller may pass the cells;
// with null they are read sheet by sheet. An error on a later sheet leaves the transaction body
// before its closing return, and the trap turns it into false for the caller.
bool CCountUtils::CalCountData(const CUnit& unit, const CDept& dept, qint32 sheetId, const CCellDAO::List* cells)
{
    return LoggedTrap(QStringLiteral("[CalCountData]:"), false, [&] {
        if (!unitFixData_) unitFixData_ = std::make_shared<FixList>();
        if (!unitFloatData_) unitFloatData_ = std::make_shared<FloatList>();
        // 100 stands for the whole set: with 7 current sheets the loop runs from 1 to 7, so sheet
        // ids are taken to be consecutive from 1. Another id gives a single pass.
        const qint32 first = sheetId == 100 ? 1 : sheetId;
        const qint32 last = sheetId == 100 ? qint32(CurrentSheets().size()) : sheetId;
        qint64 cellsHandled = 0;
        double value = 0;
        const bool committed = RunInTransaction([&] {
            for (qint32 s = first; s <= last; ++s) {
                std::shared_ptr<CCellDAO::List> own;
                if (!cells) {
                    own = failures_.Keep([&](QString* why) { return GetFormulaCells(s, why); });
                    // Only null is an error here; an empty list goes on to CalcSheet and writes
                    // nothing.
                    if (!own) throw StandardError(kErrNoObject, QStringLiteral("表%1的单元格不能读取").arg(s));
                }
                CalcSheet(unit, dept, s, cells ? *cells : *own, cellsHandled, value);
                if (CalcProgress) CalcProgress(cellsHandled);
            }
            return true;
        });
        if (!committed) throw RuntimeError(kErrInvalidCall, QStringLiteral("计算结果不能提交"));
        return true;
    }, TrapWhen::UnlessDebug, TrapReport::LogOnly);
}

// Puts each result into the in-memory store at once, but leaves the database writes to the end.
// The caller's value runs on from cell to cell and may still hold an earlier number; valueSet
// tells whether it is this cell's.
void CCountUtils::CalcSheet(const CUnit& unit, const CDept& dept, qint32 sheetId, const CCellDAO::List& cells,
                            qint64& cellsHandled, double& value)
{
    // Labels without a sheet prefix in the sheet's formulas are its own cells.
    sheetid_ = sheetId;
    std::shared_ptr<CSheet> sheet = failures_.Keep([&](QString* why) { return GetSheet(sheetId, why); });
    if (!sheet) sheet = std::make_shared<CSheet>();  // only prepares new floating rows
    const QString unitId = unit.UnitID().toString(), deptId = dept.deptid().toString();

    // Every fixed record written for the sheet is deleted before the sheet's inserts; a plain
    // list, so two records of one column do not collide.
    FixList written, inserts;
    FloatList floatWrites;
    qint32 lastRow = 0;
    std::shared_ptr<CFloatReportData> currentRow;
    for (const std::shared_ptr<CCell>& cell : cells) {
        ++cellsHandled;
        bool valueSet = false, textSet = false;
        const QString formula = cell->Formula().toString();
        if (!formula.trimmed().isEmpty()) value = CalcExpress(formula, cell->dataLen().toString(), valueSet);
        QString text;
        QString key = cell->UnitExtField().toString();
        if (!key.trimmed().isEmpty()) {
            text = unit.GetExtInfo(key);
            textSet = !text.isEmpty();
        }
        // A cell without a result joins no write list, so its stored record is not deleted either.
        if (!valueSet && !textSet) continue;

        if (cell->IsFloatRow().toString().toUpper() != QLatin1String("N")) {
            // Neighbouring cells on one RowPos share a row object; the null test covers a first
            // cell whose RowPos equals the starting 0.
            if (cell->RowPos() != lastRow || !currentRow) {
                const FloatListPtr found = GetFloatCellValues(*unitFloatData_, cell.get(), -1, QString());
                if (found && !found->empty()) {
                    // This is the store's own object, so the values set below change the store in
                    // place.
                    currentRow = found->front();
                } else {
                    currentRow = std::make_shared<CFloatReportData>();
                    InitInsertFloatSD(*currentRow, *sheet);
                }
                lastRow = cell->RowPos();
            }
            // A row found in the store keeps its place: its key is what the table knows it by.
            const bool stored = currentRow->IsSet(CFloatReportData::kIndexRowPos);
            const qint32 index = currentRow->IndexRowPos(), rowPos = currentRow->RowPos();
            SetFloatDataValue(*currentRow, cell->RowPos(), *cell, unitId, deptId, valueSet, value, textSet, text);
            if (stored) {
                currentRow->SetIndexRowPos(index);
                currentRow->SetRowPos(rowPos);
            }
            const auto same = std::find_if(floatWrites.begin(), floatWrites.end(), [&](const auto& r) {
                return r->IndexRowPos() == currentRow->IndexRowPos();
            });
            // Two calculated cells of one floating row leave one entry here, so the row is
            // inserted once with both results.
            if (same != floatWrites.end()) *same = currentRow;
            else floatWrites.push_back(currentRow);
            failures_.Keep([&](QString* why) { return ::AddFloatColl(*unitFloatData_, currentRow, why); });
            continue;
        }
        auto record = std::make_shared<CFixReportData>();
        SetFixDataValue(*record, *cell, unitId, deptId, valueSet, value, textSet, text);
        written.push_back(record);
        inserts.push_back(record);
        failures_.Keep([&](QString* why) { return ::AddColl(*unitFixData_, record, why); });
    }
    // Deleting comes first, so that a recalculated record does not meet its older self on insert.
    DeleteFixData(written);
    InsertFixData(inserts);
    if (!floatWrites.empty()) {
        DeleteFloatData(floatWrites);
        InsertFloatData(floatWrites);
    }
}
