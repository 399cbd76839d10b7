#pragma once
#include <QString>
#include <QVariant>

// Per-user settings of application "TAVO", section "RUDK", shared with the upgrade program.
QVariant GetUserSetting(const QString& key, const QVariant& defaultValue = QVariant());
// The empty text when saved, else why not, naming the file and the cause; a failure is noted for
// the error log too. The callers go on without the setting, as they would without a settings file.
QString SaveUserSetting(const QString& key, const QVariant& value);
