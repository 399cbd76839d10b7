#pragma once
#include <QString>

// Text values of the machine-wide settings store, which stands in for the system registry: the
// file "Registry.ini" in the program folder. Keys are paths written with "\" as in the registry;
// values may be of any length.
class CRegedit {
public:
    // False when the value could not be written (the store is then as it was).
    bool SetValue(const QString& key, const QString& valueKey, const QString& value);
    // The stored text, or the empty text when there is none. A read creates nothing.
    QString GetValue(const QString& key, const QString& valueKey);
};

// The file of the store.
QString RegistryFile();
