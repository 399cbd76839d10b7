#include "units/UnitGlobals.h"

CurrentUnit gCurUnit;
RefArray<CNewUnit> gUnits;
RefArray<CNewUnit> gSelUnits;

std::shared_ptr<CNewUnit>& CurrentUnit::Ref()
{
    if (!unit_) unit_ = std::make_shared<CNewUnit>();
    return unit_;
}

CurrentUnit& CurrentUnit::operator=(std::shared_ptr<CNewUnit> unit)
{
    unit_ = std::move(unit);
    return *this;
}

void ResetUnitGlobals()
{
    gCurUnit.Clear();
    gUnits.Clear();
    gSelUnits.Clear();
}
