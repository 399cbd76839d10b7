#pragma once
#include <QString>

// 修改密码: the connected clerk changes his own password on the shared server (the old one asked,
// the new one typed twice). Where main.ini keeps the password the program connects with, it keeps
// the new one, in the same form (enciphered with CryptoFlag), so that the next start and the next
// connection of this run use it.
struct PasswordChangeResult {
    bool changed = false;
    // What the clerk is told: why not, or that it is done (and what of main.ini was not written).
    QString words;
};
PasswordChangeResult ChangePassword(const QString& oldPassword, const QString& newPassword, const QString& again);
