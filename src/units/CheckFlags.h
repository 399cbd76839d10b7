#pragma once
#include <QString>
#include <QStringList>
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
