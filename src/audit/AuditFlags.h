#pragma once
#include <QString>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>

class DBStatement;

// The audit flags of TBLUNIT: XCHECKFLAG for kind 0 (administrative), SCHECKFLAG for any other
// kind (institution); 1 passed, 0 not passed, no value not audited (never, or not by every pass of
// the last run). Only an audit writes 1; the upload refuses a unit whose flag of an uploaded kind
// is not 1.

// The flag column of a kind.
QString CheckFlagColumn(qint16 kind);

// Writes the audit result (1 or 0, none: not audited) into the unit's flag of the kind; true when
// the statement ran. A statement the database refuses leaves the flag as it was.
bool SetUnitCheckState(const QString& unitId, std::optional<qint16> state, qint16 kind);

// The unit's flag of the kind as stored; none when the unit is unknown, the flag holds no value
// or the read failed (the read reports its own failure).
std::optional<int> ReadUnitCheckFlag(const QString& unitId, qint16 kind);

// The flags written during one audit run. A unit and kind found wanting by one pass stays 0 for
// the rest of the run, and one that a pass did not audit stays without a value unless a pass
// finds it wanting: a later pass that finds nothing does not raise either back to 1. A flag the
// database refuses fails the whole run, whose flags go together or not at all: the ledger then
// keeps why and writes nothing more.
class AuditFlagLedger {
public:
    AuditFlagLedger();
    ~AuditFlagLedger();
    // Writes passed (1) unless a 0 or a not audited was written for the unit and kind earlier in
    // the run; true when the statement ran.
    bool Write(const QString& unitId, bool passed, qint16 kind);
    // Writes that a pass did not audit the unit (no value), unless it was found wanting (0).
    bool WriteNotAudited(const QString& unitId, qint16 kind);
    // Starts a pass: Written() then tells what it has written.
    void BeginPass() { ofPass_.clear(); }
    bool Written(const QString& unitId, qint16 kind) const;
    bool Refused() const { return refused_; }
    const QString& Refusal() const { return refusal_; }  // why, in words for the user

private:
    bool refused_ = false;
    QString refusal_;
    bool Put(const QString& unitId, qint16 kind);
    std::set<std::pair<QString, qint16>> failed_, unaudited_, ofPass_;  // upper-cased code, kind
    // The flag last written (-1 no value), by code as given and kind.
    std::map<std::pair<QString, qint16>, int> written_;
    // A run writes every unit's flags after every pass: one statement per kind, prepared once.
    std::array<std::unique_ptr<DBStatement>, 2> writes_;
};
