#include "audit/AuditFlags.h"

#include "appcore/ErrorTrap.h"
#include "audit/UnitFigures.h"
#include "db/DBTable.h"
#include "db/SqlText.h"
#include "units/CheckFlags.h"

bool SetUnitsCheckState(const QStringList& unitIds, std::optional<qint16> state, qint16 kind)
{
    return LoggedTrap(QStringLiteral("[SetUnitsCheckState]:"), false, [&] {
        return gDBTable.ExecUpdate(QStringLiteral("UPDATE tblunit SET ") + CheckFlagColumns(kind).front() +
                                   QLatin1Char('=') + (state ? QString::number(*state) : QStringLiteral("NULL")) +
                                   QStringLiteral(" where ") + SqlInCondition(QStringLiteral("unitid"), unitIds));
    }, TrapWhen::UnlessDebug, TrapReport::LogAndShow);
}

std::optional<int> ReadUnitCheckFlag(const QString& unitId, qint16 kind, bool* failed)
{
    if (failed) *failed = true;
    return LoggedTrap(QStringLiteral("[ReadUnitCheckFlag]:"), std::optional<int>(), [&]() -> std::optional<int> {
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
    }, TrapWhen::UnlessDebug, TrapReport::LogAndShow);
}

bool AuditFlagLedger::Write(const QString& unitId, bool passed, qint16 kind)
{
    if (!passed) failed_.insert({CodeKey(unitId), kind});
    return Put(unitId, kind);
}

bool AuditFlagLedger::WriteNotAudited(const QString& unitId, qint16 kind)
{
    unaudited_.insert({CodeKey(unitId), kind});
    return Put(unitId, kind);
}

bool AuditFlagLedger::Written(const QString& unitId, qint16 kind) const
{
    return ofPass_.count({CodeKey(unitId), kind}) != 0;
}

bool AuditFlagLedger::Put(const QString& unitId, qint16 kind)
{
    if (refused_) return false;
    // A kind without a flag was refused by the pass that met it: there is nothing to flag.
    if (!HasCheckFlag(kind)) return true;
    const auto key = std::make_pair(CodeKey(unitId), kind);
    ofPass_.insert(key);
    const int state = failed_.count(key) ? 0 : unaudited_.count(key) ? -1 : 1;
    // Every pass flags every unit: what the run wrote last is not written again.
    const auto written = written_.find(key);
    if (written != written_.end() && written->second == state) {
        waiting_.erase(key);
        return true;
    }
    waiting_[key] = {unitId, state};
    return waiting_.size() < size_t(kSqlInListMost) || Flush();
}

bool AuditFlagLedger::Flush()
{
    if (refused_) return false;
    // The codes of each kind and value, each group one statement.
    std::map<std::pair<qint16, int>, QStringList> groups;
    for (const auto& [key, flag] : waiting_) groups[{key.second, flag.second}] << flag.first;
    for (const auto& [group, codes] : groups) {
        const auto [kind, state] = group;
        const std::optional<qint16> flag = state < 0 ? std::nullopt : std::optional<qint16>(qint16(state));
        if (!SetUnitsCheckState(codes, flag, kind)) {
            refused_ = true;
            refusal_ = gDBTable.LastUpdateReason();
            return false;
        }
    }
    for (const auto& [key, flag] : waiting_) written_[key] = flag.second;
    waiting_.clear();
    return true;
}
