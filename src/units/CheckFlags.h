#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The audit flags of TBLUNIT, one column for each sheet kind (RPTTYPE): the audit writes them, the
// upload reads them, and whatever changes a unit's figures (a save, a received upload, a deletion
// of its data) resets them to 0, so that the upload waits for a new audit.
struct CheckFlagOfKind {
    qint16 kind;
    const char* column;
};
inline constexpr CheckFlagOfKind kCheckFlags[] = {{0, "XCHECKFLAG"}, {1, "SCHECKFLAG"}};

// The flag columns of the kind, or of every kind when none is given; a kind without a flag is
// error 5.
QStringList CheckFlagColumns(std::optional<qint16> kind = std::nullopt);

// Whether the kind has a flag.
bool HasCheckFlag(qint16 kind);

// The assignments that reset the flags of the kind (every kind when none is given) to 0, for the
// SET clause of an update of TBLUNIT.
QString CheckFlagsReset(std::optional<qint16> kind = std::nullopt);

// Resets the audit flags of the kind for the units: kind 0 the administrative flag, 1 the
// institution flag, any other kind (or none) every flag. A row whose flags are reset already is
// not written: the units above a unit lie above every unit of their clerks, and on a server a
// write of their row would hold it until the transaction ends, so that all clerks of a county
// would save one after the other. False when the database refused an update; error then holds
// its reason in words.
bool ResetCheckFlags(const QStringList& units, std::optional<qint16> kind, QString& error);

// A unit of TBLUNIT with its kind and its flags as stored: the collection flag and the two audit
// flags, -1 where NULL.
struct UnitFlagsRow {
    QString code, name, father, unitType;
    int collected = -1, x = -1, s = -1;
};
// Every unit of TBLUNIT with its flags, read forward a block at a time (a province's tens of
// thousands); false when the gateway refused the read.
bool ReadEveryUnitsFlags(const std::function<void(const UnitFlagsRow&)>& each);
