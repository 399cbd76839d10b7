/*
 * Learns once per gateway session what the PostgreSQL server enforces for the connected role, and
 * offers what a role kept to its units needs in place of direct statements. The password check and
 * the unassigned-role message both consult that cached answer first and do nothing for other
 * roles. The delete and rebuild helpers only build SQL text and leave running it to their caller.
 */
#include "db/ServerRights.h"

#include "appcore/Globals.h"
#include "db/DBTable.h"
#include "db/DBTableInternal.h"
#include "db/Dialect.h"
#include "db/PgQueryRows.h"
#include "db/SqlText.h"
#include "platform/PasswordHash.h"
#include "platform/PgConnection.h"

#include <QRegularExpression>

namespace {

// RoleKeptToItsUnits, with the role's name when it is.
bool KeptToItsUnits(QString* role)
{
    if (!CurrentServerGuard().keptToUnits) return false;
    RecordsetPtr rs;
    // A failed name query leaves role as it was; the result is still true.
    if (role && gDBTable.ExecQuery(QStringLiteral("select current_user"), rs, 3) && !rs->Eof())
        *role = rs->Fields(0).Value().toString();
    return true;
}

}  // namespace

const ServerGuard& CurrentServerGuard()
{
    // The reference handed out is to this one static, so a later call in a new session changes
    // what earlier holders see.
    static ServerGuard guard;
    static quint64 session = 0;
    static bool known = false;
    if (known && session == gDBTable.Session()) return guard;
    guard = ServerGuard{};
    // This return and the one after a failed query leave known and session unset, so the next call
    // asks again.
    if (!CurrentDialect().rowSecurity) return guard;
    // Asked beside the gateway's traps: a connection that cannot answer has no guard to tell.
    PGconn* pg = PgHandleOf(DBTable::Connection());
    PgQueryRows asked;
    // to_regproc and to_regclass give null for a missing name instead of an error, so a server
    // without the script still answers with one row.
    if (!pg || !asked.Exec(pg,
                    QStringLiteral("select to_regproc('quorvel_lock_units') is not null, "
                                   "coalesce(row_security_active(to_regclass('tblunit')), false), "
                                   "current_user = (select pg_get_userbyid(d.datdba) from pg_database d "
                                   "where d.datname = current_database())")) ||
        asked.Rows() != 1)
        return guard;
    guard.installed = asked.Value(0, 0).toBool();
    guard.keptToUnits = guard.installed && asked.Value(0, 1).toBool();
    guard.owner = guard.installed && asked.Value(0, 2).toBool();
    session = gDBTable.Session();
    known = true;
    return guard;
}

bool RoleKeptToItsUnits() { return KeptToItsUnits(nullptr); }

QString UnassignedRoleProblem()
{
    QString role;
    RecordsetPtr rs;
    // A query that fails also ends here with an empty text: only a count actually read as 0 gives
    // the message.
    if (!KeptToItsUnits(&role) ||
        !gDBTable.ExecQuery(QStringLiteral("select count(*) from quorvel_own_units"), rs, 3) || rs->Eof() ||
        rs->Fields(0).Value().toLongLong() > 0)
        return QString();
    return QStringLiteral("用户“%1”在%2中没有分配单位，不能处理任何单位的数据。"
                          "请数据库的所有者用quorvel_assign_unit为这个用户分配单位。")
        .arg(role, PgDatabaseName(gServerName, gDBName));
}

QString DeleteThroughServer(const QString& sql)
{
    // Only a plain, unquoted table name with an optional where matches. "delete from T where a=1"
    // becomes "select quorvel_delete_rows('T'::regclass, array(select ctid from T where a=1))";
    // without a where, the select takes every row the policies show.
    static const QRegularExpression re(
        QStringLiteral("^\\s*delete\\s+from\\s+([A-Za-z_][A-Za-z0-9_]*)(\\s+where\\s.*)?$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = re.match(sql);
    if (!m.hasMatch()) return QString();
    const QString table = m.captured(1);
    // The role's own select finds the rows under the row policies, with its own rights; the
    // owner's function deletes those of them that are rows of the role's units.
    return QStringLiteral("select quorvel_delete_rows(") + SqlQuote(table) + QStringLiteral("::regclass, array(select ctid from ") +
           table + m.captured(2) + QStringLiteral("))");
}

QString SyncUnitsThroughServer() { return QStringLiteral("select quorvel_sync_units()"); }

std::optional<bool> OperatorPasswordOnServer(const QString& operatorId, const QString& password)
{
    if (!CurrentServerGuard().keptToUnits) return std::nullopt;
    RecordsetPtr rs;
    // False, not nullopt: nullopt is reserved for roles that are not kept to their units.
    if (!gDBTable.ExecQuery(QStringLiteral("select quorvel_operator_salt(") + SqlQuote(operatorId) + QLatin1Char(')'), rs, 3) ||
        rs->Eof())
        return false;
    const QString hash = PasswordHashForSalt(password, rs->Fields(0).Value().toString());
    if (hash.isEmpty()) return false;
    if (!gDBTable.ExecQuery(QStringLiteral("select quorvel_operator_password_is(") + SqlQuote(operatorId) +
                                QStringLiteral(", ") + SqlQuote(hash) + QLatin1Char(')'),
                            rs, 3) ||
        rs->Eof())
        return false;
    return rs->Fields(0).Value().toBool();
}
