#pragma once
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <set>
#include <utility>

// The audit flags of TBLUNIT, a column for each kind (units/CheckFlags): 1 passed, 0 not passed,
// no value not audited (never, or not by every pass of the last run). Only an audit writes 1; the
// upload refuses a unit whose flag of an uploaded kind is not 1.

// Writes the audit result (1 or 0, none: not audited) into the flag of the kind of every unit given,
// in one statement; true when it ran. A statement the database refuses leaves the flags as they were.
bool SetUnitsCheckState(const QStringList& unitIds, std::optional<qint16> state, qint16 kind);

// The unit's flag of the kind as stored; none when the unit is unknown, the flag holds no value
// or the read failed (the read reports its own failure, and sets *failed when given).
std::optional<int> ReadUnitCheckFlag(const QString& unitId, qint16 kind, bool* failed = nullptr);

// The flags written during one audit run. A unit and kind found wanting by one pass stays 0 for
// the rest of the run, and one that a pass did not audit stays without a value unless a pass
// finds it wanting: a later pass that finds nothing does not raise either back to 1. The flags wait
// in the ledger and go to the database together, a statement per kind and value, when
// kSqlInListMost of them wait and at Flush; a ledger let go without Flush leaves the ones still
// waiting unwritten, as a run that fails or stops keeps none of its flags. A flag the database
// refuses fails the whole run, whose flags go together or not at all: the ledger then keeps why
// and writes nothing more.
class AuditFlagLedger {
public:
    // Flags passed (1) unless a 0 or a not audited was flagged for the unit and kind earlier in
    // the run; false when the database has refused a flag of the run.
    bool Write(const QString& unitId, bool passed, qint16 kind);
    // Flags that a pass did not audit the unit (no value), unless it was found wanting (0).
    bool WriteNotAudited(const QString& unitId, qint16 kind);
    // Writes the flags still waiting; false when the database refuses them or refused one before.
    bool Flush();
    // Starts a pass: Written() then tells what it has written.
    void BeginPass() { ofPass_.clear(); }
    bool Written(const QString& unitId, qint16 kind) const;
    bool Refused() const { return refused_; }
    const QString& Refusal() const { return refusal_; }  // why, in words for the user

private:
    bool refused_ = false;
    QString refusal_;
    bool Put(const QString& unitId, qint16 kind);
    // All by the code as the database compares it (CodeKey) and the kind.
    std::set<std::pair<QString, qint16>> failed_, unaudited_, ofPass_;
    // The flag last written (-1 no value), and the code as given with the flag waiting to be.
    std::map<std::pair<QString, qint16>, int> written_;
    std::map<std::pair<QString, qint16>, std::pair<QString, int>> waiting_;
};
