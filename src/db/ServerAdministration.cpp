/*
 * Asks a PostgreSQL server for administration and turns its answers into plain values for the
 * callers. Changes go through OwnerStep, which runs one server function and gives back an empty
 * string or the refusal in words; ChangeOwnPassword alone sends its own statement. Reads go
 * through ReadOwnerRows, which delivers columns as text that each reader picks by position, so a
 * select list and the indexes under it must change together. Both share the gateway gDBTable,
 * whose last reason is fetched right after the call that failed.
 */
#include "db/ServerAdministration.h"

#include "appcore/Settings.h"
#include "db/DBTable.h"
#include "db/DBTableInternal.h"
#include "db/PgQueryRows.h"
#include "db/ServerConnection.h"
#include "db/ServerRights.h"
#include "db/SqlText.h"
#include "platform/PgConnection.h"
#include "platform/ProgramFolder.h"

#include <QRegularExpression>

ServerAdministration CurrentAdministration()
{
    const ServerGuard& guard = CurrentServerGuard();
    return {guard.installed, guard.owner};
}

void NoteServerConnection(PGconn* pg)
{
    // The function is looked up before it is called: to_regprocedure gives NULL for an unknown
    // name, the privilege of NULL is NULL, and toBool() makes that false. A server without the
    // function is thus left alone with no error raised.
    PgQueryRows asked;
    if (!pg ||
        !asked.Exec(pg, QStringLiteral("select has_function_privilege(to_regprocedure('quorvel_note_connection()'), "
                                       "'execute')")) ||
        asked.Rows() != 1 || !asked.Value(0, 0).toBool())
        return;
    PgQueryRows noted;
    noted.Exec(pg, QStringLiteral("select quorvel_note_connection()"));
}

// The difference is reported before the length. Blanks count, as nothing is trimmed: seven
// characters are refused and eight are taken.
QString NewPasswordProblem(const QString& password, const QString& again)
{
    if (password != again) return QStringLiteral("两次输入的新密码不一致，请重新输入。");
    if (password.size() < kShortestPassword) return QStringLiteral("新密码至少要有%1个字符。").arg(kShortestPassword);
    return QString();
}

// The steps run from the harmless to the final one: the alter comes last, so each earlier return
// leaves the password as it was. The old password is tried on a connection built from the
// settings, while the change itself runs on the one already open.
QString ChangeOwnPassword(const QString& oldPassword, const QString& newPassword)
{
    const DbSettings s = CurrentDbSettings();
    PGconn* pg = PgHandleOf(DBTable::Connection());
    if (!pg) return QStringLiteral("没有连接到数据库服务器，不能修改密码。");
    // The old password proves that the clerk at the screen is the role's; the server answers it
    // as it answers a start.
    const PgConnectProblem old = TryPgConnection(s.serverName, s.dbName, s.user, oldPassword, s.connectionTimeout,
                                                 ServerTls(s, ProgramFolder()));
    if (!old.text.isEmpty()) return QStringLiteral("以原密码") + old.text + QStringLiteral("密码没有修改。");
    const QByteArray stored = PgStoredPasswordForm(pg, s.user, newPassword);
    if (stored.isEmpty()) return QStringLiteral("无法生成新密码的存储形式，密码没有修改。");
    if (!gDBTable.ExecUpdate(QStringLiteral("alter role current_user password ") +
                             SqlQuote(QString::fromLatin1(stored))))
        return QStringLiteral("服务器拒绝修改密码：") + gDBTable.LastUpdateReason();
    return QString();
}

namespace {

// The server's refusal of the last update as the clerk reads it: its own words without the
// server's "ERROR:" and state; a cut line, a stop or a wait in the gateway's words.
QString RefusalWords()
{
    // The gateway's own words go first, since they need none of the cutting below.
    if (!gDBTable.LastUpdateProblem().isEmpty()) return gDBTable.LastUpdateProblem();
    // Only the first line is kept, and trimmed so that the state stands at its very end for the
    // second pattern. "ERROR:  no such unit (P0001)" loses "ERROR:  " and then " (P0001)", leaving
    // "no such unit". The first pattern takes any word before a colon, so a translated severity
    // goes too.
    QString words = gDBTable.LastUpdateError().section(QLatin1Char('\n'), 0, 0).trimmed();
    words.remove(QRegularExpression(QStringLiteral("^\\S+:\\s+")));
    words.remove(QRegularExpression(QStringLiteral("\\s*\\([0-9A-Z]{5}\\)$")));
    return words;
}

// One call of an owner's function; empty when done, else the refusal in words.
QString OwnerStep(const QString& sql)
{
    // Success means that the select ran without an error; whatever the function returns is not
    // read.
    if (gDBTable.ExecUpdate(QStringLiteral("select ") + sql)) return QString();
    return RefusalWords();
}

// The stored form of a password for the role, as a literal; empty when it cannot be made.
QString StoredPasswordLiteral(const QString& role, const QString& password)
{
    // A failed form is handed on as empty before any quoting, so that callers can tell it by
    // isEmpty().
    const QByteArray stored = PgStoredPasswordForm(PgHandleOf(DBTable::Connection()), role, password);
    return stored.isEmpty() ? QString() : SqlQuote(QString::fromLatin1(stored));
}

const QString kNoStoredForm = QStringLiteral("无法生成密码的存储形式，没有修改。");

}  // namespace

QString MakeClerk(const QString& role, const QString& password, const QString& firstUnit)
{
    // The form is made before the transaction opens, so a failure here has nothing to roll back.
    const QString stored = StoredPasswordLiteral(role, password);
    if (stored.isEmpty()) return kNoStoredForm;
    // All or nothing: a clerk whose first unit is refused is not made. A role the server knew
    // already gets the password and may log in as well.
    if (!gDBTable.BeginTrans(TrapReport::LogOnly)) return gDBTable.LastQueryReason();
    // Both values go in with one arg() call, which does not search the inserted text again: a role
    // name holding "%2" stays as it is. Chained calls would replace it.
    QString refused = OwnerStep(QStringLiteral("quorvel_make_clerk(%1, %2)").arg(SqlQuote(role), stored));
    if (refused.isEmpty())
        refused = OwnerStep(QStringLiteral("quorvel_set_clerk_password(%1, %2)").arg(SqlQuote(role), stored));
    if (refused.isEmpty()) refused = AllowLogin(role, true);
    if (refused.isEmpty()) refused = GiveUnit(role, firstUnit);
    // OwnerStep has already put the refusal into words, so the rollback cannot replace the reason
    // the caller gets.
    if (!refused.isEmpty()) {
        gDBTable.RollbackTrans(TrapReport::LogOnly);
        return refused;
    }
    if (!gDBTable.CommitTrans(TrapReport::LogOnly)) return gDBTable.LastQueryReason();
    return QString();
}

// Also the third step of MakeClerk, where it runs inside that transaction.
QString AllowLogin(const QString& role, bool allowed)
{
    return OwnerStep(QStringLiteral("quorvel_allow_login(%1, %2)").arg(SqlQuote(role), allowed ? "true" : "false"));
}

// Makes the same call as MakeClerk's second step, but neither creates the role nor touches its
// right to log in.
QString SetClerkPassword(const QString& role, const QString& password)
{
    const QString stored = StoredPasswordLiteral(role, password);
    if (stored.isEmpty()) return kNoStoredForm;
    return OwnerStep(QStringLiteral("quorvel_set_clerk_password(%1, %2)").arg(SqlQuote(role), stored));
}

QString RemoveClerk(const QString& role)
{
    return OwnerStep(QStringLiteral("quorvel_remove_clerk(%1)").arg(SqlQuote(role)));
}

QString GiveUnit(const QString& role, const QString& unitCode)
{
    return OwnerStep(QStringLiteral("quorvel_give_unit(%1, %2)").arg(SqlQuote(role), SqlQuote(unitCode)));
}

QString WithdrawUnit(const QString& role, const QString& unitCode)
{
    return OwnerStep(QStringLiteral("quorvel_withdraw_unit(%1, %2)").arg(SqlQuote(role), SqlQuote(unitCode)));
}

// The rows are emptied first, so a refused query leaves none of an earlier read. Each row gets
// exactly the asked number of texts, which lets the readers index them unchecked; columns must
// therefore match the select list.
bool ReadOwnerRows(const QString& sql, int columns, std::vector<QStringList>& rows, QString* why)
{
    rows.clear();
    DBCursor cursor;
    if (!gDBTable.ExecQueryRows(sql, cursor, TrapReport::LogOnly)) {
        if (why) *why = gDBTable.LastQueryReason();
        return false;
    }
    while (cursor.Next()) {
        QStringList row;
        for (int c = 0; c < columns; ++c) row << cursor.Value(c).toString();
        rows.push_back(std::move(row));
    }
    return true;
}

namespace {

// Serves the queries of one column; the order of the rows is kept.
QStringList FirstColumn(const std::vector<QStringList>& rows)
{
    QStringList column;
    for (const QStringList& row : rows) column << row.value(0);
    return column;
}

}  // namespace

// The coalesce gives a unit without a parent an empty father.
bool ReadUnitTree(std::vector<UnitTreeRow>& units, QString* why)
{
    units.clear();
    std::vector<QStringList> rows;
    // A parent's grade is below its children's; a unit whose parent is missing stands at the top.
    if (!ReadOwnerRows(
            QStringLiteral("select unitid, unitname, coalesce(fatherid, '') from tblunit order by grade, unitid"), 3,
            rows, why))
        return false;
    for (const QStringList& r : rows) units.push_back({r[0], r[1], r[2]});
    return true;
}

// Runs two queries, and held is filled before the second one: when that is refused, held is new
// and assigned still has its former content. Use neither after false.
bool ReadClerkUnits(const QString& role, QStringList& held, QStringList& assigned, QString* why)
{
    std::vector<QStringList> rows;
    // to_regrole reads its text as an identifier and would fold Anna to anna; quote_ident keeps
    // the spelling. An unknown role gives NULL, which equals no role_id, so both lists come back
    // empty with true.
    const QString id = QStringLiteral("to_regrole(quote_ident(%1))").arg(SqlQuote(role));
    if (!ReadOwnerRows(QStringLiteral("select unit_code from quorvel_role_units where role_id = %1 order by 1").arg(id),
                       1, rows, why))
        return false;
    held = FirstColumn(rows);
    if (!ReadOwnerRows(
            QStringLiteral("select unit_code from quorvel_unit_rights where role_id = %1 order by 1").arg(id), 1, rows,
            why))
        return false;
    assigned = FirstColumn(rows);
    return true;
}

// Rights are kept by the role's id, and the join brings its present name, so a renamed role shows
// under the new one. A unit nobody holds gives an empty list and true.
bool ReadUnitHolders(const QString& unitCode, QStringList& roles, QString* why)
{
    std::vector<QStringList> rows;
    if (!ReadOwnerRows(
            QStringLiteral("select r.rolname from quorvel_role_units k join pg_roles r on r.oid = k.role_id::oid "
                           "where k.unit_code = %1 order by 1")
                .arg(SqlQuote(unitCode)),
            1, rows, why))
        return false;
    roles = FirstColumn(rows);
    return true;
}

bool ReadClerks(std::vector<ClerkRow>& clerks, QString* why)
{
    clerks.clear();
    std::vector<QStringList> rows;
    // The boolean is cast to int so that its text is "1" or "0", which the comparison below relies
    // on. The units travel as one text joined by commas.
    if (!ReadOwnerRows(QStringLiteral("select role_name, login_allowed::int, connection_limit, "
                                      "to_char(last_connection, 'YYYY-MM-DD HH24:MI:SS'), array_to_string(units, ',') "
                                      "from quorvel_clerks()"),
                       5, rows, why))
        return false;
    // SkipEmptyParts matters for a clerk without units: splitting "" would otherwise give a list
    // of one empty code. "01,02" gives two codes.
    for (const QStringList& r : rows)
        clerks.push_back(
            {r[0], r[1] == QLatin1String("1"), r[2].toInt(), r[3], r[4].split(QLatin1Char(','), Qt::SkipEmptyParts)});
    return true;
}

bool ReadSessions(std::vector<SessionRow>& sessions, QString* why)
{
    sessions.clear();
    std::vector<QStringList> rows;
    // The -1 must be set in the query: a NULL would arrive as empty text, which toInt() turns into
    // 0, and a session outside a transaction would look as if it had just gone idle in one.
    if (!ReadOwnerRows(QStringLiteral("select pid, role_name, coalesce(host(client_addr), ''), program, "
                                      "to_char(connected_at, 'YYYY-MM-DD HH24:MI:SS'), state, statement, "
                                      "coalesce(extract(epoch from idle_in_transaction)::int, -1), "
                                      "array_to_string(locked_units, ',') from quorvel_sessions()"),
                       9, rows, why))
        return false;
    for (const QStringList& r : rows)
        sessions.push_back({r[0].toInt(), r[1], r[2], r[3], r[4], r[5], r[6], r[7].toInt(),
                            r[8].split(QLatin1Char(','), Qt::SkipEmptyParts)});
    return true;
}

QString SessionStateProblem()
{
    std::vector<QStringList> rows;
    // The order of the conditions counts, as rows[0] may be read only once a row is known to be
    // there. A failed query gives an empty answer too, so empty does not prove that the right is
    // held.
    if (!ReadOwnerRows(
            QStringLiteral("select pg_has_role(current_user, 'pg_read_all_stats', 'MEMBER')::int, current_user"), 2,
            rows, nullptr) ||
        rows.empty() || rows[0][0] == QLatin1String("1"))
        return QString();
    // One arg() fills both places of %1, the sentence and the GRANT.
    return QStringLiteral(
               "所有者“%1”看不到其他用户会话的状态、语句和地址：请超级用户执行 GRANT pg_read_all_stats TO %1;")
        .arg(rows[0][1]);
}

// The pid goes in as a number and needs no quoting, unlike the names above.
QString EndSession(int pid) { return OwnerStep(QStringLiteral("quorvel_end_session(%1)").arg(pid)); }
