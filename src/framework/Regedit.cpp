/*
 * Keeps text settings in one INI file in the program folder. Reading and writing build the
 * setting's path with the same helper, so a value is found again whichever kind of slash its key
 * is written with.
 */
#include "framework/Regedit.h"

#include "platform/ProgramFolder.h"
#include "platform/TempFiles.h"

#include <QSettings>
#include <QStringList>

namespace {

// "Software\TAVO" and "Software/TAVO/" name one key; the value is the last part of the path.
QString SettingPath(const QString& key, const QString& valueKey)
{
    // Empty parts are dropped, so leading, doubled and trailing separators do not matter: key
    // "\A\\B\" with value "C" gives "A/B/C".
    QStringList parts = QString(key).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    parts << valueKey;
    return parts.join(QLatin1Char('/'));
}

}  // namespace

QString RegistryFile() { return ProgramPath(QStringLiteral("Registry.ini")); }

bool CRegedit::SetValue(const QString& key, const QString& valueKey, const QString& value)
{
    return ChangeSettingsDurably(RegistryFile(),
                                 [&](QSettings& store) { store.setValue(SettingPath(key, valueKey), value); })
        .isEmpty();
}

QString CRegedit::GetValue(const QString& key, const QString& valueKey)
{
    const QSettings store(RegistryFile(), QSettings::IniFormat);
    return store.value(SettingPath(key, valueKey)).toString();
}
