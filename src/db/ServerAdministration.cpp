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
    PgQueryRows asked;
    if (!pg || !asked.Exec(pg, QStringLiteral("select has_function_privilege(to_regprocedure('quorvel_note_connection()'), "
                                              "'execute')")) ||
        asked.Rows() != 1 || !asked.Value(0, 0).toBool())
        return;
    PgQueryRows noted;
    noted.Exec(pg, QStringLiteral("select quorvel_note_connection()"));
}

QString NewPasswordProblem(const QString& password, const QString& again)
{
    if (password != again) return QStringLiteral("两次输入的新密码不一致，请重新输入。");
    if (password.size() < kShortestPassword)
        return QStringLiteral("新密码至少要有%1个字符。").arg(kShortestPassword);
    return QString();
}

QString ChangeOwnPassword(const QString& oldPassword, const QString& newPassword)
{
    const DbSettings s = CurrentDbSettings();
    PGconn* pg = PgHandleOf(DBTable::Connection());
    if (!pg) return QStringLiteral("没有连接到数据库服务器，不能修改密码。");
    // The old password proves that the clerk at the screen is the role's; the server answers it
    // as it answers a start.
    const PgConnectProblem old =
        TryPgConnection(s.serverName, s.dbName, s.user, oldPassword, s.connectionTimeout, ServerTls(s, ProgramFolder()));
    if (!old.text.isEmpty()) return QStringLiteral("以原密码") + old.text + QStringLiteral("密码没有修改。");
    const QByteArray stored = PgStoredPasswordForm(pg, s.user, newPassword);
    if (stored.isEmpty()) return QStringLiteral("无法生成新密码的存储形式，密码没有修改。");
    if (!gDBTable.ExecUpdate(QStringLiteral("alter role current_user password ") + SqlQuote(QString::fromLatin1(stored))))
        return QStringLiteral("服务器拒绝修改密码：") + gDBTable.LastUpdateReason();
    return QString();
}

namespace {

// The server's refusal of the last update as the clerk reads it: its own words without the
// server's "ERROR:" and state; a cut line, a stop or a wait in the gateway's words.
QString RefusalWords()
{
    if (!gDBTable.LastUpdateProblem().isEmpty()) return gDBTable.LastUpdateProblem();
    QString words = gDBTable.LastUpdateError().section(QLatin1Char('\n'), 0, 0).trimmed();
    words.remove(QRegularExpression(QStringLiteral("^\\S+:\\s+")));
    words.remove(QRegularExpression(QStringLiteral("\\s*\\([0-9A-Z]{5}\\)$")));
    return words;
}

// One call of an owner's function; empty when done, else the refusal in words.
QString OwnerStep(const QString& sql)
{
    if (gDBTable.ExecUpdate(QStringLiteral("select ") + sql)) return QString();
    return RefusalWords();
}

// The stored form of a password for the role, as a literal; empty when it cannot be made.
QString StoredPasswordLiteral(const QString& role, const QString& password)
{
    const QByteArray stored = PgStoredPasswordForm(PgHandleOf(DBTable::Connection()), role, password);
    return stored.isEmpty() ? QString() : SqlQuote(QString::fromLatin1(stored));
}

const QString kNoStoredForm = QStringLiteral("无法生成密码的存储形式，没有修改。");

}  // namespace

bool ReadClerks(std::vector<ClerkRow>& clerks, QString* why)
{
    clerks.clear();
    DBCursor rows;
    if (!gDBTable.ExecQueryRows(
            QStringLiteral("select role_name, login_allowed, connection_limit, "
                           "to_char(last_connection, 'YYYY-MM-DD HH24:MI:SS'), array_to_string(units, ',') "
                           "from quorvel_clerks()"),
            rows, TrapReport::LogOnly)) {
        if (why) *why = gDBTable.LastQueryReason();
        return false;
    }
    while (rows.Next()) {
        ClerkRow c;
        c.role = rows.Value(0).toString();
        c.loginAllowed = rows.Value(1).toBool();
        c.connectionLimit = rows.Value(2).toInt();
        c.lastConnection = rows.Value(3).toString();
        c.units = rows.Value(4).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
        clerks.push_back(std::move(c));
    }
    return true;
}

QString MakeClerk(const QString& role, const QString& password, const QString& firstUnit)
{
    const QString stored = StoredPasswordLiteral(role, password);
    if (stored.isEmpty()) return kNoStoredForm;
    // All or nothing: a clerk whose first unit is refused is not made. The password is set for a
    // role the server knew already as well.
    if (!gDBTable.BeginTrans(TrapReport::LogOnly)) return gDBTable.LastQueryReason();
    QString refused = OwnerStep(QStringLiteral("quorvel_make_clerk(%1, %2)").arg(SqlQuote(role), stored));
    if (refused.isEmpty())
        refused = OwnerStep(QStringLiteral("quorvel_set_clerk_password(%1, %2)").arg(SqlQuote(role), stored));
    if (refused.isEmpty()) refused = GiveUnit(role, firstUnit);
    if (!refused.isEmpty()) {
        gDBTable.RollbackTrans(TrapReport::LogOnly);
        return refused;
    }
    if (!gDBTable.CommitTrans(TrapReport::LogOnly)) return gDBTable.LastQueryReason();
    return QString();
}

QString AllowLogin(const QString& role, bool allowed)
{
    return OwnerStep(QStringLiteral("quorvel_allow_login(%1, %2)").arg(SqlQuote(role), allowed ? "true" : "false"));
}

QString SetClerkPassword(const QString& role, const QString& password)
{
    const QString stored = StoredPasswordLiteral(role, password);
    if (stored.isEmpty()) return kNoStoredForm;
    return OwnerStep(QStringLiteral("quorvel_set_clerk_password(%1, %2)").arg(SqlQuote(role), stored));
}

QString RemoveClerk(const QString& role) { return OwnerStep(QStringLiteral("quorvel_remove_clerk(%1)").arg(SqlQuote(role))); }

QString GiveUnit(const QString& role, const QString& unitCode)
{
    return OwnerStep(QStringLiteral("quorvel_give_unit(%1, %2)").arg(SqlQuote(role), SqlQuote(unitCode)));
}

QString WithdrawUnit(const QString& role, const QString& unitCode)
{
    return OwnerStep(QStringLiteral("quorvel_withdraw_unit(%1, %2)").arg(SqlQuote(role), SqlQuote(unitCode)));
}
