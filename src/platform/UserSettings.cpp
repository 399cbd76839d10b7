#include "platform/UserSettings.h"

#include <QSettings>

namespace {
QSettings& Store()
{
    static QSettings s(QStringLiteral("TAVO"), QStringLiteral("TAVO"));
    return s;
}
}  // namespace

QVariant GetUserSetting(const QString& key, const QVariant& defaultValue)
{
    Store().sync();
    return Store().value(QStringLiteral("RUDK/") + key, defaultValue);
}

void SaveUserSetting(const QString& key, const QVariant& value)
{
    Store().setValue(QStringLiteral("RUDK/") + key, value);
    Store().sync();
}

void RemoveUserSetting(const QString& key)
{
    Store().remove(QStringLiteral("RUDK/") + key);
    Store().sync();
}
