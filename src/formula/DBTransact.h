#pragma once
#include "appcore/ErrorTrap.h"
#include "framework/FixReportData.h"
#include "framework/FloatReportData.h"

class CUnit;
class CDept;

// Table-name prefix of a reporting year: "Y" + year, the year being digits only; anything else
// is refused with RuntimeError 5.
QString YearPrefix(const QString& year);

// Reads report values from the fixed-cell and floating-row report-data tables: the current ones
// (gTablePrefix + "FixReportData", ...) or those of a year (a prefix from YearPrefix), and
// rewrites the stored cells that show a unit's attributes. Holds no data.
//
// Tells the clerk nothing but what the gateway tells itself (a query the database refuses): any
// other error is logged under the operation's name, its words wait in the failure list
// (TakeFailures), and the operation gives 0 or false and leaves its out arguments alone.
class CDBTransact {
public:
    // The words of the run-time errors caught since the last call, each once, in the order they
    // first came (CaughtFailures); the list starts again empty. A window tells them (TellFailure).
    QStringList TakeFailures() { return failures_.Take(); }

    // DataValue of the fixed cell at that row and column; 0 when there is none or it is NULL.
    double GetFixCellDValue(const QString& unitId, const QString& deptId, qint32 rsid, qint32 sheetId, qint32 row,
                            qint32 col) const;
    // Column NUMcol of the floating row at `row`; with sumSwitch exactly "Y" the sum of that column
    // over the rows the unit added under template row `row`. extraCond, when not empty, is one
    // more condition over the floating-row columns, checked as a formula's condition
    // (CheckedSqlCondition). 0 when no row or NULL.
    double GetFloatCellDValue(const QString& unitId, const QString& deptId, qint32 rsid, qint32 sheetId, qint32 row,
                              qint32 col, const QString& extraCond, const QString& sumSwitch) const;
    // The template rows of a floating sheet in row order, each with the sheet's column pairs.
    bool GetDetailCellValue(CFloatReportDataDAO::List& retColl, const QString& unitId, const QString& deptId,
                            qint32 rsid, qint32 sheetId) const;
    // The total row of a floating sheet (the first such row, or the one given): its cells'
    // columns ("2|3|4"), captions (the unit name in front of those holding "合计"; "横线" shown
    // as "—") and column names ("Str2|Num3|Num4"). True when the cells could be read.
    bool GetTotalCaptionColRow(qint32 rsid, qint32 sheetId, QString& cols, QString& captions, QString& colNames,
                               const QString& unitName, const QString& row = QString()) const;
    // The fixed values of a unit's sheet in a year's table; -1 for row or column is no filter.
    // The column comes before the row.
    bool GetFixValueFromYear(CFixReportDataDAO::List& retColl, const QString& yearPrefix, qint32 rsid, qint32 sheetId,
                             const QString& unitId, const QString& deptId, qint32 col, qint32 row) const;
    // The floating rows of a unit's sheet in a year's table; -1 for row or base row is no filter.
    bool GetFloatValueFromYear(CFloatReportDataDAO::List& retColl, const QString& yearPrefix, qint32 rsid,
                               qint32 sheetId, const QString& unitId, const QString& deptId, qint32 row,
                               qint32 baseRow) const;

    // After a change of a unit or its department: rewrites, in one transaction over the sheets of
    // gSheets (the sheet with id 99 aside), every stored cell of the report set bound to a unit
    // attribute whose value differs between before and after. True when committed; nothing is
    // written when any step fails.
    bool UpdataRptUnitData(qint32 rsid, const CUnit& unitAfter, const CUnit& unitBefore, const CDept& deptAfter,
                           const CDept& deptBefore) const;
    // One attribute of the unit, or of the department (DEPTID, DEPTNAME), by its column name
    // without regard to case; an unset attribute and an unknown key give the empty text. The key
    // is not trimmed.
    static QString GetUnitFieldValue(const QString& key, const CUnit& unit, const CDept& dept);

private:
    // Kept by the const reads too: a read that fails is still the caller's failure to tell.
    mutable CaughtFailures failures_;
};
