#pragma once
#include "audit/AuditRun.h"

// The declaration table (TBLASDE) of each audited unit against the inventory system's summary
// sheet (Y2007FixReportData, department "00"): for every named item its book value, increase and
// decrease must equal the summary's cells, exactly. A cell the summary leaves out and an amount
// without a value count as 0. Data on one side only, a side that cannot be read and every
// difference are findings of type "与清查汇总表审核"; every unit is compared and its flag of the
// kind written from its own result. A summary cell is read as every stored amount is
// (ReadRowAmount): one that holds no figure equals no amount and is named as it is stored. The
// findings go to the sheet in one batch after the last unit, also when a run-time error ends the
// pass early; the progress steps once per unit.
class InventoryComparisonPass : public AuditPass {
    bool Run(CellBook& result, qint16 kind, const SubUnitArray& units, ProgressMeter& progress) override;
};

inline const QString kInventoryMissing = QStringLiteral("Lumbrix系统汇总表数据未录入");
inline const QString kDeclarationMissing = QStringLiteral("Quorvel系统数据未录入");
inline const QString kInventoryUnreadable = QStringLiteral("Lumbrix系统汇总表数据读取失败");
inline const QString kDeclarationUnreadable = QStringLiteral("Quorvel系统数据读取失败");

// "<a>(<value 1>)应等于<b>(<value 2>)", the values as plain decimal text.
QString BuildEqualMsg(const QString& a, const QString& b, double value1, double value2);
