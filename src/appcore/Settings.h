#pragma once
#include "appcore/MainIni.h"
#include "platform/ProgramFolder.h"

#include <QString>
#include <QStringList>

// The trimmed value of a key of a settings file, or "none" when the key yields nothing.
QString GetIniValue(const QString& file, const QString& section, const QString& key);
// Writes one value; true when the file was written. A value the file cannot hold (a line break,
// a character its encoding lacks) is refused, the file as it was, and refused (when given) gets
// the words for the clerk naming the file and the key; otherwise it is left empty.
bool SetIniValue(const QString& file, const QString& section, const QString& key, const QString& value,
                 QString* refused = nullptr);
// Writes the chosen unit to main.ini as [SysState] CurrUnit, unless it holds it already. A file
// that cannot be written is logged, and the words for the clerk come back, naming the file and the
// cause (the next start would propose another unit): the boxes the window tells, in order; none
// when the unit was kept.
QStringList RememberCurrentUnit(const QString& code);

// main.ini of the program folder.
QString MainIniFile();
// The trimmed value of a key of main.ini, or its fallback when it yields nothing ("none" for a
// required key).
QString MainIniValue(const IniKey& key);
// Writes one value of main.ini; true when the file was written (refused: as SetIniValue).
bool SetMainIniValue(const IniKey& key, const QString& value, QString* refused = nullptr);
// The [db] section of a main.ini: which database the program connects to, and how.
struct DbSettings {
    QString kindText;  // DBType as written
    int kind = 0;      // numbered as gDBType
    QString dbName, user, password, serverName, sslMode, sslRootCert;
    bool crypto = false;
    int connectionTimeout = 0, commandTimeout = 0;
};
// Reads the [db] section of a settings file key after key, the password deciphered when
// CryptoFlag asks. A bad key ends the reading with a RuntimeError, what came before it read.
// The machine's settings file (installed: MachineSettingsFile()) fixes the line's TLS, SSLMode and
// SSLRootCert, where it gives them a value: a user's own file cannot loosen them.
void ReadDbSettings(const QString& iniFile, DbSettings& into, const QString& machineFile = MachineSettingsFile());
// The settings the program runs with (the program-wide variables).
DbSettings CurrentDbSettings();
// Reads main.ini of the program folder into the program-wide variables (not the colours).
void InitParam();
// Whether main.ini names a kind of database ([db] DBType): without one the program has never
// been set up.
bool DatabaseKindConfigured();
// Reads the fourteen colours of section WindowInfo ("r,g,b" each) into the colour variables.
// A file that cannot be read, a missing or a malformed key is a RuntimeError whose text for the
// user names the file, the key and the cause.
void ReadWindowColours();
// Whether main.ini asks for the error log: [debug] ErrLogFlag, on when the key is missing.
bool ErrLogSwitch();
// Deciphers a stored password with the program's key (per-user setting "CryptoKey", which
// defaults to the program's constant).
QString DecryptText(const QString& enciphered);
QString CryptoKey();

// Whole seconds from a settings text, rounded half to even; RuntimeError 13 when not a number,
// 6 when it does not fit 32 bits.
int ToWholeNumber(const QString& text);
// The same for a 16-bit number: RuntimeError 6 when it does not fit.
short ToSmallWholeNumber(const QString& text);
