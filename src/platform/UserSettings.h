#pragma once
#include <QString>
#include <QVariant>

// Per-user settings of application "TAVO", section "RUDK", shared with the upgrade program.
QVariant GetUserSetting(const QString& key, const QVariant& defaultValue = QVariant());
void SaveUserSetting(const QString& key, const QVariant& value);
void RemoveUserSetting(const QString& key);
