#pragma once
#include <QString>

// Shown when the inventory system's Unit table has no valid unit: rebuilding from it would empty
// the registry and every declaration.
inline const QString kNoValidInventoryUnit =
    QStringLiteral("Lumbrix系统单位表中没有有效单位，未同步，Quorvel系统单位保持不变。");

// Deletes the declaration rows (both kinds) of the reporting units at or below the unit of unitId
// and sets their three flags to 0, in one transaction: a statement the database refuses is
// reported under "[DelUnit]:" with its reason, undoes the others and gives false. Summary units
// keep their rows and flags; the unit records in memory are not read again.
bool DelUnit(const QString& unitId);

// Rebuilds TBLUNIT from the valid units of the inventory system's Unit table: codes, names, kinds,
// levels and parents from there, the three flags kept for units that stay (NULL becoming 0), the
// declaration rows of units that go deleted. One transaction: any failure leaves TBLUNIT, the
// flags and the declaration rows as they were and gives false; the reason goes to the error log.
bool SyncTblUnit();
