/*
 * Changes the user's own password, stopping at the first refusal: the check of the new password,
 * its difference from the old one, then the server. Only after that do gDBPwd and the main ini
 * follow. The result's flag tells whether the server's password changed, so a failed ini write
 * still gives true, with a message.
 */
#include "windows/admin/PasswordChange.h"

#include "appcore/Globals.h"
#include "appcore/MainIni.h"
#include "appcore/Settings.h"
#include "db/ServerAdministration.h"
#include "platform/Cipher.h"

PasswordChangeResult ChangePassword(const QString& oldPassword, const QString& newPassword, const QString& again)
{
    if (const QString problem = NewPasswordProblem(newPassword, again); !problem.isEmpty()) return {false, problem};
    if (newPassword == oldPassword) return {false, QStringLiteral("新密码与原密码相同，密码没有修改。")};
    if (const QString refused = ChangeOwnPassword(oldPassword, newPassword); !refused.isEmpty())
        return {false, refused};
    // A password left to libpq's own files (an empty Pwd) is the clerk's to change there.
    if (gDBPwd.isEmpty()) return {true, QStringLiteral("密码已修改。")};
    // Set only once the server has accepted, so a refusal leaves the old password in use.
    gDBPwd = newPassword;
    QString refused;
    if (!SetMainIniValue(kIniPwd, gCryptoFlag ? EncryptText(CryptoKey(), newPassword) : newPassword, &refused))
        return {true,
                QStringLiteral("密码已修改，但") + refused + QStringLiteral("下次启动前请把其中的Pwd改为新密码。")};
    return {true, QStringLiteral("密码已修改。")};
}
