/*
 * Runs one count over the detail table for a unit and kind, and gives false only when that count
 * was read and is zero; the trap's fallback is true.
 */
#include "audit/DetailPresence.h"

#include "appcore/ErrorTrap.h"
#include "db/DBTable.h"
#include "db/SqlText.h"

bool chkSj(qint16 kind, const QString& unitId)
{
    return NoticeTrap(QStringLiteral("chkSj"), true, [&] {
        const QString sql = QStringLiteral("select count(*) as cnt from tbldetail where rpttype=") + QString::number(kind) +
                            QStringLiteral(" and unitid=") + SqlQuote(unitId);
        RecordsetPtr rs;
        if (!gDBTable.ExecQuery(sql, rs, 3)) return true;
        return rs->Fields(QStringLiteral("cnt")).Value().toLongLong() != 0;
    });
}
