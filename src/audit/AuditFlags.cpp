#include "audit/AuditFlags.h"

#include "appcore/ErrorTrap.h"
#include "audit/UnitFigures.h"
#include "db/DBTable.h"
#include "db/SqlText.h"

QString CheckFlagColumn(qint16 kind) { return kind == 0 ? QStringLiteral("XCHECKFLAG") : QStringLiteral("SCHECKFLAG"); }

bool SetUnitCheckState(const QString& unitId, std::optional<qint16> state, qint16 kind)
{
    return LoggedTrap(QStringLiteral("[SetUnitCheckState]:"), false, [&] {
        return gDBTable.ExecUpdate(QStringLiteral("UPDATE tblunit SET ") + CheckFlagColumn(kind) + QLatin1Char('=') +
                                   (state ? QString::number(*state) : QStringLiteral("NULL")) +
                                   QStringLiteral(" where unitid=") + SqlQuote(unitId));
    });
}

std::optional<int> ReadUnitCheckFlag(const QString& unitId, qint16 kind)
{
    return LoggedTrap(QStringLiteral("[ReadUnitCheckFlag]:"), std::optional<int>(), [&]() -> std::optional<int> {
        RecordsetPtr rs;
        const QString sql = QStringLiteral("select ") + CheckFlagColumn(kind) + QStringLiteral(" from tblunit where unitid= ") +
                            SqlQuote(unitId);
        if (!gDBTable.ExecQuery(sql, rs, 3) || rs->Eof()) return std::nullopt;
        const Field flag = rs->Fields(0);
        if (flag.IsNull()) return std::nullopt;
        bool number = false;
        const int value = flag.Text().trimmed().toInt(&number);
        // Anything but a whole number is no audit result.
        if (!number) return std::nullopt;
        return value;
    });
}

AuditFlagLedger::AuditFlagLedger() = default;
AuditFlagLedger::~AuditFlagLedger() = default;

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
    const auto key = std::make_pair(CodeKey(unitId), kind);
    ofPass_.insert(key);
    const int state = failed_.count(key) ? 0 : unaudited_.count(key) ? -1 : 1;
    // Every pass writes every unit's flag: what the run wrote last is not written again.
    const auto code = std::make_pair(unitId, kind);
    const auto written = written_.find(code);
    if (written != written_.end() && written->second == state) return true;
    std::unique_ptr<DBStatement>& write = writes_[kind == 0 ? 0 : 1];
    if (!write) {
        write = std::make_unique<DBStatement>();
        if (!write->Prepare(QStringLiteral("UPDATE tblunit SET ") + CheckFlagColumn(kind) + QStringLiteral("=? where unitid=?")))
            write.reset();
    }
    const std::optional<qint16> flag = state < 0 ? std::nullopt : std::optional<qint16>(qint16(state));
    // A statement the database would not prepare leaves the write to the text of its own.
    if (write) {
        write->Bind(0, flag ? QVariant(int(*flag)) : QVariant());
        write->Bind(1, unitId);
        refused_ = !write->Exec();
        if (refused_) refusal_ = write->Reason();
    } else {
        refused_ = !SetUnitCheckState(unitId, flag, kind);
        if (refused_) refusal_ = gDBTable.LastUpdateReason();
    }
    if (refused_) return false;
    written_[code] = state;
    return true;
}
