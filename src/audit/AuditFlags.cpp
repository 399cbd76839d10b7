#include "audit/AuditFlags.h"

#include "appcore/ErrorTrap.h"
#include "db/DBTable.h"
#include "db/SqlText.h"

QString CheckFlagColumn(qint16 kind) { return kind == 0 ? QStringLiteral("XCHECKFLAG") : QStringLiteral("SCHECKFLAG"); }

bool SetUnitCheckState(const QString& unitId, qint16 state, qint16 kind)
{
    return LoggedTrap(QStringLiteral("[SetUnitCheckState]:"), false, [&] {
        return gDBTable.ExecUpdate(QStringLiteral("UPDATE tblunit SET ") + CheckFlagColumn(kind) + QLatin1Char('=') +
                                   QString::number(state) + QStringLiteral(" where unitid=") + SqlQuote(unitId));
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

bool AuditFlagLedger::Write(const QString& unitId, bool passed, qint16 kind)
{
    const auto key = std::make_pair(unitId.toUpper(), kind);
    if (!passed) failed_.insert(key);
    return SetUnitCheckState(unitId, failed_.count(key) ? 0 : 1, kind);
}
