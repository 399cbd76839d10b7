#pragma once
#include "framework/CellRecords.h"
#include "framework/ReportSets.h"
#include "framework/Sheets.h"

#include <memory>
#include <vector>

// The report framework's program-wide state. The program assigns none of it itself; whoever
// drives the framework sets it through the setters.

// Written in front of the names of the report-data tables (DataStatus, ReportMemo, ...).
extern const QString& gTablePrefix;
void SetTablePrefix(const QString& prefix);

// The number of STR/NUM column pairs handled when no sheet gives it.
extern const qint32& gMaxCol;
void SetMaxCol(qint32 pairs);

// The sheets of the current report set; GetSheet fills it from table Sheet when it is empty.
using SheetList = std::vector<std::shared_ptr<CSheet>>;
extern const SheetList& gSheets;
void SetSheets(SheetList sheets);

// The cell definitions that the formula engines look labels up in (GetCell); a null slot is a
// reset definition that matches no sheet.
using CellList = std::vector<std::shared_ptr<CCell>>;
extern const CellList& gCells;
void SetCells(CellList cells);

// The current report set. Reading it while none is assigned raises run-time error 91, which the
// reader's trap reports.
class CurrentReportSet {
public:
    bool IsSet() const { return set_ != nullptr; }
    const CReportSet& operator*() const;
    const CReportSet* operator->() const { return &**this; }

private:
    friend void SetCurReportSet(std::shared_ptr<CReportSet> set);
    std::shared_ptr<CReportSet> set_;
};
extern const CurrentReportSet& gCurReportSet;
// A null set makes none current.
void SetCurReportSet(std::shared_ptr<CReportSet> set);

// gTablePrefix, as the table descriptions of the prefixed tables ask for it.
QString TablePrefix();
