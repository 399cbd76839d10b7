/*
 * Holds the current unit and the unit caches and moves them together. SetCurrentUnit writes the
 * code into the record first, because InitCurUnitInfo takes its key from there; InitUnitInfo then
 * reads the children of the reloaded record.
 */
#include "units/UnitGlobals.h"

#include "appcore/ErrorTrap.h"
#include "appcore/Globals.h"
#include "db/DBTable.h"
#include "units/UnitTree.h"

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

bool SetCurrentUnit(const QString& code, const QString& name, QString* why)
{
    gCurrUnitID = code;
    gCurUnit->SetUnitID(code);
    // Null means no name was given; an empty but non-null name does overwrite the record's.
    if (!name.isNull()) gCurUnit->SetUnitName(name);
    if (!InitCurUnitInfo(why)) return false;
    // The result is not passed on: true here says the unit was found, not that its children were
    // read.
    InitUnitInfo();
    return true;
}

bool InitCurUnitInfo(QString* why)
{
    return ModelTrap(QStringLiteral("[InitCurUnitInfo]:"), false, why, [] {
        return RunInTransaction([] {
            CNewUnit key;
            key.SetUnitID(gCurUnit->UnitID());
            return CNewUnitDao().SelectByPK2(key, gCurUnit.Ref());
        });
    });
}

bool InitUnitInfo()
{
    return LoadCache(QStringLiteral("[InitUnitInfo]:"), gUnits, kUnitReadError, [](CNewUnitDao::List& rows, QString& why) {
        return ReadUnitLevel(gCurUnit.Ref(), gCurUnit->UnitID().toString(), rows, &why);
    }, kNoCacheLimit);
}
