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
// kind (institution); 1 passed, 0 not passed, no value never audited. Only an audit writes 1; the
// upload refuses a unit whose flag of an uploaded kind is not 1.

// The flag column of a kind.
QString CheckFlagColumn(qint16 kind);

// Writes the audit result (1 or 0) into the unit's flag of the kind; true when the statement
// ran. A statement the database refuses leaves the flag as it was.
bool SetUnitCheckState(const QString& unitId, qint16 state, qint16 kind);

// The unit's flag of the kind as stored; none when the unit is unknown, the flag holds no value
// or the read failed (the read reports its own failure).
std::optional<int> ReadUnitCheckFlag(const QString& unitId, qint16 kind);

// The flags written during one audit run. A unit and kind found wanting by one pass stays 0 for
// the rest of the run: a later pass that finds nothing does not raise it back to 1. A flag the
// database refuses fails the whole run, whose flags go together or not at all: the ledger then
// keeps why and writes nothing more.
class AuditFlagLedger {
public:
    AuditFlagLedger();
    ~AuditFlagLedger();
    // Writes passed (1) unless a 0 was written for the unit and kind earlier in the run; true when
    // the statement ran.
    bool Write(const QString& unitId, bool passed, qint16 kind);
    bool Refused() const { return refused_; }
    const QString& Refusal() const { return refusal_; }  // why, in words for the user

private:
    bool refused_ = false;
    QString refusal_;
    std::set<std::pair<QString, qint16>> failed_;        // upper-cased code, kind
    std::map<std::pair<QString, qint16>, int> written_;  // the flag last written, by code as given and kind
    // A run writes every unit's flags after every pass: one statement per kind, prepared once.
    std::array<std::unique_ptr<DBStatement>, 2> writes_;
};
