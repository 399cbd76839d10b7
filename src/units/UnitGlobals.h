#pragma once
#include "db/RefCaches.h"
#include "units/NewUnit.h"

#include <memory>

// The unit on whose behalf the user works. Nothing assigned yet means a new, empty unit, made on
// first use and kept; assigning replaces the object, so every holder of the old one keeps it.
class CurrentUnit {
public:
    std::shared_ptr<CNewUnit>& Ref();
    CNewUnit* operator->() { return Ref().get(); }
    CNewUnit& operator*() { return *Ref(); }
    CurrentUnit& operator=(std::shared_ptr<CNewUnit> unit);
    // Back to nothing assigned.
    void Clear() { unit_.reset(); }

private:
    std::shared_ptr<CNewUnit> unit_;
};

extern CurrentUnit gCurUnit;
// Indexes 1 to n: gCurUnit itself, then its direct children in the database's order.
extern RefArray<CNewUnit> gUnits;
// Indexes 1 to n: the unit whose level the unit picker shows, then its direct children.
extern RefArray<CNewUnit> gSelUnits;

// Puts the current unit and both unit caches back to their state before start-up.
void ResetUnitGlobals();

// The one way to change the current unit. Makes the unit of code current in every copy the
// program keeps in memory: the program-wide id gCurrUnitID (even when the unit turns out to be
// unknown), the record gCurUnit reloaded from TBLUNIT, and gUnits, its level. The window that
// changes it writes it to main.ini first (RememberCurrentUnit), so that the next start proposes
// it again even when it is unknown, and tells what could not be written.
// The code (and name, when given) is first written into the record gCurUnit holds, so gUnits'
// first element carries it too. False when TBLUNIT has no such unit or it cannot be read: gCurUnit
// then holds what was tried and gUnits is not reloaded; why (when given) as InitCurUnitInfo gives it.
bool SetCurrentUnit(const QString& code, const QString& name = QString(), QString* why = nullptr);

// Reloads gCurUnit by its code in a transaction of its own; false (gCurUnit kept) when not found
// or when the read failed, which is logged, why (when given) then holding the words for the clerk
// (TrapWords) for the window to tell; empty when the unit is not there or the failure was told.
bool InitCurUnitInfo(QString* why = nullptr);
// Rebuilds gUnits: gCurUnit and its direct children, in a transaction of its own.
bool InitUnitInfo();
