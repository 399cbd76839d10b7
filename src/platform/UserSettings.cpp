/*
 * Reads go through one QSettings object kept for the process, while saves rewrite that object's
 * file through ChangeSettingsDurably.
 */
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

QString Change(const std::function<void(QSettings&)>& change)
{
    const QString why = ChangeSettingsDurably(Store().fileName(), change);
    if (!why.isEmpty()) NoteForErrorLog(QStringLiteral("[UserSettings]:") + why);
    return why;
}

}  // namespace

QVariant GetUserSetting(const QString& key, const QVariant& defaultValue)
{
    // A save changes the file without telling this object, so without the sync a value just saved
    // could still read as the old one.
    Store().sync();
    return Store().value(kGroup + key, defaultValue);
}

QString SaveUserSetting(const QString& key, const QVariant& value)
{
    return Change([&](QSettings& s) { s.setValue(kGroup + key, value); });
}
