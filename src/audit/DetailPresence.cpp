#include "audit/DetailPresence.h"

#include "appcore/ErrorTrap.h"
#include "db/DBTable.h"
#include "db/SqlText.h"

bool chkSj(const QString& unitId, qint16 kind)
{
    return NoticeTrap(QStringLiteral("chkSj"), true, [&] {
        RecordsetPtr rs;
        const QString sql = QStringLiteral("select count(*) as cnt from tbldetail where rpttype=") + QString::number(kind) +
                            QStringLiteral(" and unitid=") + SqlQuote(unitId);
        if (!gDBTable.ExecQuery(sql, rs, 3)) return true;
        return rs->Fields(QStringLiteral("cnt")).Text().trimmed() != QLatin1String("0");
    });
}
