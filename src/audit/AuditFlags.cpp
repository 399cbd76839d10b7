/*
 * Stores and reads the per-unit audit flags, and gathers a run's flags so that few statements
 * write them. Write and WriteNotAudited record what a pass found in the unit's entry, and Put
 * turns that entry into one value and queues it when it differs from what was last written. Flush
 * sends the queue through SetUnitsCheckState. Once a statement is refused, Put and Flush return
 * false without touching the database.
 */
#include "audit/AuditFlags.h"

#include "appcore/ErrorTrap.h"
#include "audit/UnitFigures.h"
#include "db/DBTable.h"
#include "db/SqlText.h"
#include "units/CheckFlags.h"

#include <map>

bool SetUnitsCheckState(const QStringList& unitIds, std::optional<qint16> state, qint16 kind, QString* why)
{
    return ModelTrap(QStringLiteral("[SetUnitsCheckState]:"), false, why, [&] {
        return gDBTable.ExecUpdate(QStringLiteral("UPDATE tblunit SET ") + CheckFlagColumns(kind).front() +
                                   QLatin1Char('=') + (state ? QString::number(*state) : QStringLiteral("NULL")) +
                                   QStringLiteral(" where ") + SqlInCondition(QStringLiteral("unitid"), unitIds));
    });
}

std::optional<int> ReadUnitCheckFlag(const QString& unitId, qint16 kind, bool* failed, QString* why)
{
    // Set before the trap, so an error thrown on the way also reports failure; only a query that
    // ran clears it, even when it finds no unit.
    if (failed) *failed = true;
    return ModelTrap(QStringLiteral("[ReadUnitCheckFlag]:"), std::optional<int>(), why, [&]() -> std::optional<int> {
        RecordsetPtr rs;
        const QString sql = QStringLiteral("select ") + CheckFlagColumns(kind).front() +
                            QStringLiteral(" from tblunit where unitid= ") + SqlQuote(unitId);
        if (!gDBTable.ExecQuery(sql, rs, 3)) return std::nullopt;
        if (failed) *failed = false;
        if (rs->Eof()) return std::nullopt;
        const Field flag = rs->Fields(0);
        if (flag.IsNull()) return std::nullopt;
        bool number = false;
        const int value = flag.Text().trimmed().toInt(&number);
        // Anything but a whole number is no audit result.
        if (!number) return std::nullopt;
        return value;
    });
}

AuditFlagLedger::Flag& AuditFlagLedger::Of(const QString& unitId, qint16 kind) { return flags_[{CodeKey(unitId), kind}]; }

bool AuditFlagLedger::Write(const QString& unitId, bool passed, qint16 kind)
{
    Flag& flag = Of(unitId, kind);
    if (!passed) flag.failed = true;
    return Put(flag, unitId, kind);
}

bool AuditFlagLedger::WriteNotAudited(const QString& unitId, qint16 kind)
{
    Flag& flag = Of(unitId, kind);
    flag.unaudited = true;
    return Put(flag, unitId, kind);
}

bool AuditFlagLedger::Written(const QString& unitId, qint16 kind) const
{
    const auto found = flags_.find({CodeKey(unitId), kind});
    return found != flags_.end() && found->second.pass == pass_;
}

bool AuditFlagLedger::Put(Flag& flag, const QString& unitId, qint16 kind)
{
    if (refused_) return false;
    // A kind without a flag was refused by the pass that met it: there is nothing to flag.
    if (!HasCheckFlag(kind)) return true;
    // Stamped before the early return below, so Written() answers true for this pass even when no
    // statement is needed.
    flag.pass = pass_;
    // Failed outranks unaudited, and neither is ever reset: a unit failed by one pass and passed
    // by the next still gives 0, and an unaudited one later passed stays -1.
    const int state = flag.failed ? 0 : flag.unaudited ? -1 : 1;
    // Every pass flags every unit: what the run wrote last is not written again.
    if (flag.written == state) {
        if (flag.waiting) --waitingCount_;
        flag.waiting = false;
        return true;
    }
    if (!flag.waiting) {
        flag.waiting = true;
        ++waitingCount_;
        // The pointer stays valid while flags_ grows, since an unordered_map does not move its
        // elements when it rehashes.
        waiting_.push_back(&flag);
    }
    flag.state = state;
    flag.kind = kind;
    flag.given = unitId;
    // Flushing at this count also keeps each statement's list of codes within kSqlInListMost, as a
    // group is at most the whole queue.
    return waitingCount_ < size_t(kSqlInListMost) || Flush();
}

bool AuditFlagLedger::Flush()
{
    if (refused_) return false;
    // The codes of each kind and value, each group one statement.
    std::map<std::pair<qint16, int>, QStringList> groups;
    for (const Flag* flag : waiting_)
        if (flag->waiting) groups[{flag->kind, flag->state}] << flag->given;
    for (const auto& [group, codes] : groups) {
        const auto [kind, state] = group;
        // The ledger's -1 becomes an empty optional, which is written as NULL.
        const std::optional<qint16> value = state < 0 ? std::nullopt : std::optional<qint16>(qint16(state));
        QString why;
        if (!SetUnitsCheckState(codes, value, kind, &why)) {
            refused_ = true;
            refusal_ = gDBTable.LastUpdateReason();
            Trapped(why);
            return false;
        }
    }
    // Marked written only after every group went through, so later passes giving the same value
    // queue nothing.
    for (Flag* flag : waiting_)
        if (flag->waiting) {
            flag->written = flag->state;
            flag->waiting = false;
        }
    waiting_.clear();
    waitingCount_ = 0;
    return true;
}
