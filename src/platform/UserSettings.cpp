#include "platform/UserSettings.h"

#include "platform/ErrorLogNote.h"
#include "platform/TempFiles.h"

#include <QSettings>

namespace {

const QString kGroup = QStringLiteral("RUDK/");

// Reads only: every save goes through ChangeSettingsDurably, to the file this reads.
QSettings& Store()
{
    static QSettings s(QStringLiteral("TAVO"), QStringLiteral("TAVO"));
    return s;
}

void Change(const std::function<void(QSettings&)>& change)
{
    // The callers go on without the setting, as they would without a settings file.
    if (const QString why = ChangeSettingsDurably(Store().fileName(), change); !why.isEmpty())
        NoteForErrorLog(QStringLiteral("[UserSettings]:") + why);
}

}  // namespace

QVariant GetUserSetting(const QString& key, const QVariant& defaultValue)
{
    Store().sync();
    return Store().value(kGroup + key, defaultValue);
}

void SaveUserSetting(const QString& key, const QVariant& value)
{
    Change([&](QSettings& s) { s.setValue(kGroup + key, value); });
}

void RemoveUserSetting(const QString& key)
{
    Change([&](QSettings& s) { s.remove(kGroup + key); });
}
