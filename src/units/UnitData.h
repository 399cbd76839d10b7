#pragma once
#include <QString>

// Why a synchronisation refuses when the inventory system's Unit table has no valid unit:
// rebuilding from it would empty the registry and every declaration.
inline const QString kNoValidInventoryUnit =
    QStringLiteral("Lumbrix系统单位表中没有有效单位，未同步，Quorvel系统单位保持不变。");

// Deletes the declaration rows (both kinds) of the reporting units at or below the unit of unitId
// and sets their three flags to 0, in one transaction: a statement the database refused undoes
// the others and gives false, logged under "[DelUnit]:" with its reason. Summary units keep their
// rows and flags; the unit records in memory are not read again. On false why holds the words for
// the clerk (the cause in words when the database file is at fault, else the logged text), which
// the window tells; empty when a box of the action has told it already.
bool DelUnit(const QString& unitId, QString& why);

// Rebuilds TBLUNIT from the valid units of the inventory system's Unit table: codes, names, kinds,
// levels and parents from there, the three flags kept for units that stay (NULL becoming 0), the
// declaration rows of units that go deleted. One transaction: any failure leaves TBLUNIT, the
// flags and the declaration rows as they were and gives false; the reason goes to the error log.
// A refusal for what the inventory holds (no valid unit, a code or name the database cannot
// store) gives false with its words in refusal, for the window to tell; else refusal is empty.
bool SyncTblUnit(QString& refusal);
