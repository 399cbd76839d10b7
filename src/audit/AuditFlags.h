#pragma once
#include <QString>
#include <QStringList>
#include <QHash>
#include <optional>
#include <unordered_map>
#include <vector>

// The audit flags of TBLUNIT, a column for each kind (units/CheckFlags): 1 passed, 0 not passed,
// no value not audited (never, or not by every pass of the last run). Only an audit writes 1; the
// upload refuses a unit whose flag of an uploaded kind is not 1.

// Writes the audit result (1 or 0, none: not audited) into the flag of the kind of every unit given,
// in one statement; true when it ran. A statement the database refuses leaves the flags as they were.
// The words of a run-time error on the way are left in why (cleared at entry) for the caller to tell.
bool SetUnitsCheckState(const QStringList& unitIds, std::optional<qint16> state, qint16 kind,
                        QString* why = nullptr);

// The unit's flag of the kind as stored; none when the unit is unknown, the flag holds no value
// or the read failed (a refused read tells its own failure, and sets *failed when given; a
// run-time error leaves its words in why for the caller to tell).
std::optional<int> ReadUnitCheckFlag(const QString& unitId, qint16 kind, bool* failed = nullptr,
                                     QString* why = nullptr);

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
    void BeginPass() { ++pass_; }
    bool Written(const QString& unitId, qint16 kind) const;
    bool Refused() const { return refused_; }
    const QString& Refusal() const { return refusal_; }  // why, in words for the user
    // The words of the run-time errors that the run's flag writes and passes caught and logged,
    // in the order they came, for the window to tell.
    void Trapped(const QString& words)
    {
        if (!words.isEmpty()) trapped_ << words;
    }
    const QStringList& Trapped() const { return trapped_; }

private:
    // A unit by its code as the database compares it (CodeKey) and a kind.
    struct Key {
        QString code;
        qint16 kind;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const { return qHash(k.code, size_t(k.kind)); }
    };
    // What the run knows of a unit and kind. Each pass flags every unit, so these are looked up a
    // few times per unit and pass: hashed, not sorted.
    struct Flag {
        bool failed = false, unaudited = false;
        quint64 pass = 0;  // the last pass that flagged it
        int written = -2;  // the flag last written (-1 no value), -2 none yet
        bool waiting = false;
        int state = 0;  // waiting to be written, of the kind
        qint16 kind = 0;
        QString given;  // the code as given
    };
    Flag& Of(const QString& unitId, qint16 kind);
    bool Put(Flag& flag, const QString& unitId, qint16 kind);

    bool refused_ = false;
    QString refusal_;
    QStringList trapped_;
    quint64 pass_ = 1;
    std::unordered_map<Key, Flag, KeyHash> flags_;
    std::vector<Flag*> waiting_;  // in the order first flagged; one no longer waiting is passed over
    size_t waitingCount_ = 0;
};
