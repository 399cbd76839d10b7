#include "db/ServerRights.h"

#include "appcore/Globals.h"
#include "db/DBTable.h"
#include "platform/PgConnection.h"

QString UnassignedRoleProblem()
{
    if (gDBType != kDBTypePostgreSql) return QString();
    RecordsetPtr rs;
    // Whether the server applies the units' rows to this role, and knows its assignments.
    if (!gDBTable.ExecQuery(
            QStringLiteral("select case when row_security_active('tblunit') and "
                           "to_regclass('quorvel_own_units') is not null then 1 else 0 end, current_user"),
            rs, 3) ||
        rs->Eof() || rs->Fields(0).Value().toInt() != 1)
        return QString();
    const QString role = rs->Fields(1).Value().toString();
    if (!gDBTable.ExecQuery(QStringLiteral("select count(*) from quorvel_own_units"), rs, 3) || rs->Eof() ||
        rs->Fields(0).Value().toLongLong() > 0)
        return QString();
    return QStringLiteral("用户“%1”在%2中没有分配单位，不能处理任何单位的数据。请数据库的所有者用quorvel_assign_"
                          "unit为这个用户分配单位。")
        .arg(role, PgDatabaseName(gServerName, gDBName));
}
