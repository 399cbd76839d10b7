#include "db/ServerRights.h"

#include "appcore/Globals.h"
#include "db/DBTable.h"
#include "db/Dialect.h"
#include "platform/PgConnection.h"

namespace {

// RoleKeptToItsUnits, with the role's name when it is.
bool KeptToItsUnits(QString* role)
{
    if (!CurrentDialect().rowSecurity) return false;
    RecordsetPtr rs;
    // Whether the server applies the units' rows to this role, and knows its assignments.
    if (!gDBTable.ExecQuery(QStringLiteral("select case when row_security_active('tblunit') and "
                                           "to_regclass('quorvel_own_units') is not null then 1 else 0 end, "
                                           "current_user"),
                            rs, 3) ||
        rs->Eof() || rs->Fields(0).Value().toInt() != 1)
        return false;
    if (role) *role = rs->Fields(1).Value().toString();
    return true;
}

}  // namespace

bool RoleKeptToItsUnits() { return KeptToItsUnits(nullptr); }

QString UnassignedRoleProblem()
{
    QString role;
    RecordsetPtr rs;
    if (!KeptToItsUnits(&role) ||
        !gDBTable.ExecQuery(QStringLiteral("select count(*) from quorvel_own_units"), rs, 3) || rs->Eof() ||
        rs->Fields(0).Value().toLongLong() > 0)
        return QString();
    return QStringLiteral("用户“%1”在%2中没有分配单位，不能处理任何单位的数据。"
                          "请数据库的所有者用quorvel_assign_unit为这个用户分配单位。")
        .arg(role, PgDatabaseName(gServerName, gDBName));
}
