#pragma once
#include <QList>
#include <QString>

// Sectioned settings files ("[section]" then "key=value" lines) read and written the way the
// Windows profile-string functions do: section and key matched without regard to case, values
// trimmed, surrounding quotes removed, writing keeps every other line of the file.
// A file that is valid UTF-8 is read and written as UTF-8, any other as GBK; a new file is GBK.

// Reads a value. Returns the number of bytes of the value (in the file's encoding) that fit in a
// buffer of bufferSize bytes with its terminating zero; 0 when file, section or key is missing or
// the value is empty, and then `value` is `defaultValue`.
int ReadProfileString(const QString& file, const QString& section, const QString& key,
                      const QString& defaultValue, QString& value, int bufferSize = 10000);

// Writes key=value into the section, creating file, section and key as needed. The file is
// replaced whole through a temporary file, so a failure leaves the old file as it was.
// A section, key or value that the file cannot hold is refused and the file left untouched: a
// line break (it would start new lines and sections), or a character that the file's encoding
// lacks (it would be stored as "?"); `why` then says which.
bool WriteProfileString(const QString& file, const QString& section, const QString& key, const QString& value,
                        QString* why = nullptr);

// One key of a profile file with its value as ReadProfileString gives it.
struct ProfileEntry {
    QString section, key, value;
};
// Every key of the file that has a value, in the order of the file; empty when it cannot be read.
QList<ProfileEntry> ReadProfileEntries(const QString& file);
