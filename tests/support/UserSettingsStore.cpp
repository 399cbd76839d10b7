#include "UserSettingsStore.h"

#include "platform/TempFiles.h"

#include <QFileInfo>
#include <QSettings>
#include <gtest/gtest.h>

void RemoveUserSetting(const QString& key)
{
    // The store and the group the program's per-user settings live in.
    const QString file = QSettings(QStringLiteral("TAVO"), QStringLiteral("TAVO")).fileName();
    if (!QFileInfo::exists(file)) return;  // nothing kept yet
    const QString why = ChangeSettingsDurably(file, [&](QSettings& s) { s.remove(QStringLiteral("RUDK/") + key); });
    EXPECT_TRUE(why.isEmpty()) << why.toStdString();
}
