/*
 * Keeps the framework's shared state in file-local variables and lends it out through const
 * references, so readers see a new value at once while changes go through the setters.
 */
#include "framework/FrameworkGlobals.h"

#include "platform/RuntimeError.h"

namespace {
QString tablePrefix;
qint32 maxCol = 0;
SheetList sheets;
CellList cells;
CurrentReportSet curReportSet;
}  // namespace

const QString& gTablePrefix = tablePrefix;
const qint32& gMaxCol = maxCol;
const SheetList& gSheets = sheets;
const CellList& gCells = cells;
const CurrentReportSet& gCurReportSet = curReportSet;

void SetTablePrefix(const QString& prefix) { tablePrefix = prefix; }
void SetMaxCol(qint32 pairs) { maxCol = pairs; }
void SetSheets(SheetList list) { sheets = std::move(list); }
void SetCells(CellList list) { cells = std::move(list); }
void SetCurReportSet(std::shared_ptr<CReportSet> set) { curReportSet.set_ = std::move(set); }

const CReportSet& CurrentReportSet::operator*() const
{
    // Tested at each access, so a set withdrawn with a null pointer raises the error here.
    if (!set_) throw StandardError(kErrNoObject);
    return *set_;
}

QString TablePrefix() { return gTablePrefix; }
