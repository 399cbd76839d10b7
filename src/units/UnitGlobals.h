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
