/*
 * Reads and writes main.ini and turns its texts into the program-wide variables. A value passes
 * from GetIniValue, which marks a missing key as "none", through IniValue, which puts the key's
 * fallback in its place. InitParam sets the box styles first, then has ReadDbSettings fill a local
 * DbSettings and copies it to the variables; CurrentDbSettings gathers them again into one struct.
 * ReadWindowColours stands apart: it has no trap and throws to its caller at the first bad key.
 */
#include "appcore/Settings.h"

#include "appcore/ErrorTrap.h"
#include "appcore/Globals.h"
#include "appcore/Messages.h"
#include "platform/Cipher.h"
#include "platform/FileProblem.h"
#include "platform/MessageBox.h"
#include "platform/ProfileFile.h"
#include "platform/ProgramFolder.h"
#include "platform/UserSettings.h"

#include <QDir>

#include <cmath>
#include <utility>
#include <limits>

namespace {
// Marks a key that yields nothing. A key whose text is exactly "none" therefore counts as missing
// too, while "None" is a value.
const QString kNone = QStringLiteral("none");
// The key the program has always used for stored passwords; a site may set its own.
const QString kDefaultCryptoKey = QStringLiteral("2007-05-20!");

bool Present(const QString& v) { return v != kNone; }
bool FlagOn(const QString& v) { return v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0; }
}  // namespace

QString GetIniValue(const QString& file, const QString& section, const QString& key)
{
    QString value;
    // The test comes before the trimming, so a text of blanks that gets through it returns as
    // empty text, not as "none".
    if (ReadProfileString(file, section, key, QString(), value, 10000) == 0) return kNone;
    return value.trimmed();
}

bool SetIniValue(const QString& file, const QString& section, const QString& key, const QString& value,
                 QString* refused)
{
    // Cleared first, so that words left from an earlier call cannot be taken for this one's.
    if (refused) refused->clear();
    QString why;
    try {
        if (WriteProfileString(file, section, key, value, &why)) return true;
    } catch (...) {
        // To the caller a thrown error looks like a file that could not be written: false, with
        // refused empty.
        return false;
    }
    if (!why.isEmpty() && refused)
        *refused = QStringLiteral("设置文件“%1”未修改：[%2] %3 的值%4。").arg(QDir::toNativeSeparators(file), section, key, why);
    return false;
}

QString MainIniFile() { return ProgramPath(QStringLiteral("main.ini")); }

namespace {
QString IniValue(const QString& file, const IniKey& key)
{
    const QString v = GetIniValue(file, QLatin1String(key.section), QLatin1String(key.key));
    // A required key has no fallback, so its "none" goes through; ReadWindowColours relies on this
    // to tell a missing key.
    if (Present(v) || !key.fallback) return v;
    return QString::fromUtf8(key.fallback);
}
}  // namespace

QString MainIniValue(const IniKey& key) { return IniValue(MainIniFile(), key); }

bool SetMainIniValue(const IniKey& key, const QString& value, QString* refused)
{
    return SetIniValue(MainIniFile(), QLatin1String(key.section), QLatin1String(key.key), value, refused);
}

// Looked up at each call, so a changed setting takes effect with the next password deciphered.
QString CryptoKey() { return GetUserSetting(QStringLiteral("CryptoKey"), kDefaultCryptoKey).toString(); }

QString DecryptText(const QString& enciphered) { return DecryptWithKey(CryptoKey(), enciphered); }

// Surrounding blanks are allowed: " 30 " gives 30, "2.5" gives 2 and "3.5" gives 4. Empty text is
// not a number and throws. The decimal sign is a point whatever the system's locale, so "2,5"
// throws as well.
int ToWholeNumber(const QString& text)
{
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d)) throw StandardError(kErrTypeMismatch);
    const double r = std::nearbyint(d);  // the default rounding mode rounds half to even
    // Compared while still a double, because converting a value outside the range of int is
    // undefined behaviour.
    if (r < std::numeric_limits<int>::min() || r > std::numeric_limits<int>::max()) throw StandardError(kErrOverflow);
    return static_cast<int>(r);
}

// The range is tested after rounding: "32767.4" gives 32767, but "32767.5" rounds to 32768 and
// overflows.
short ToSmallWholeNumber(const QString& text)
{
    const int n = ToWholeNumber(text);
    if (n < std::numeric_limits<short>::min() || n > std::numeric_limits<short>::max())
        throw StandardError(kErrOverflow);
    return static_cast<short>(n);
}

// The keys are read in the table's order and the first bad one ends the reading: colours before it
// are already set, those after it keep their earlier values.
void ReadWindowColours()
{
    const struct {
        const IniKey& key;
        int* colour;
    } keys[] = {
        {kIniCellBorderColor, &gCellBorderColor},
        {kIniCellErrBorderColor, &gCellErrBorderColor},
        {kIniCellForeColor, &gCellForeColor},
        {kIniCellReadOnlyColor, &gCellReadOnlyColor},
        {kIniCellWndBkColor, &gCellWndBkColor},
        {kIniCellFixedColor, &gCellFixedColor},
        {kIniCellGridLineColor, &gCellGridLineColor},
        {kIniFgColor, &gFgColor},
        {kIniCellCollectFontColor, &gCellCollectFontColor},
        {kIniCellDefaultFontColor, &gCellDefaultFontColor},
        {kIniCellBKColor1, &gCellBKColor1},
        {kIniCellBKColor2, &gCellBKColor2},
        {kIniCellBKColor4, &gCellBKColor4},
        {kIniCellBKColor8, &gCellBKColor8},
    };
    const QString file = MainIniFile();
    // Checked before the keys, since an unreadable file would otherwise be reported as one that
    // lacks its first colour.
    const QString unreadable = WhyNotReadable(file);
    if (!unreadable.isEmpty())
        throw StandardError(kErrPathAccess, file,
                            QStringLiteral("无法读取设置文件“%1”：%2。系统不能启动。").arg(file, unreadable));
    for (const auto& k : keys) {
        const QString key = QLatin1String(k.key.key);
        const QString value = MainIniValue(k.key);
        const QString where =
            QStringLiteral("（") + file + QStringLiteral("的[WindowInfo]节") + key + QStringLiteral("项）");
        if (value == kNone)
            throw RuntimeError(kErrSubscript, StandardErrorText(kErrSubscript) + where,
                               QStringLiteral("设置文件“%1”缺少[WindowInfo]节的%2项。系统不能启动。").arg(file, key));
        const QString malformed =
            QStringLiteral("设置文件“%1”中[WindowInfo]节的%2项“%3”不是用逗号分开的红、绿、蓝三个整数。系统不能启动。")
                .arg(file, key, value);
        const QStringList parts = value.split(QLatin1Char(','));
        // Fewer than three parts is an error; parts after the third are ignored.
        if (parts.size() < 3) throw RuntimeError(kErrSubscript, StandardErrorText(kErrSubscript) + where, malformed);
        // "255,128,0" gives 255 + 256*128 + 65536*0 = 33023. The variable is assigned only once
        // all three parts are converted, so a bad part leaves the old colour.
        try {
            *k.colour = ToWholeNumber(parts[0]) + 256 * ToWholeNumber(parts[1]) + 65536 * ToWholeNumber(parts[2]);
        } catch (const RuntimeError& e) {
            // The error number is kept, so that text that is no number and a number too large stay
            // distinguishable, while the description gains the file and the key.
            throw RuntimeError(e.Number(), e.Description() + where, malformed);
        }
    }
}

bool ErrLogSwitch()
{
    return FlagOn(MainIniValue(kIniErrLogFlag));
}

void InitParam()
{
    // Styles and titles come first, so that a bad key does not leave later boxes without them.
    gMsgStyleInfo = kMsgInformation;
    gMsgStyleYesNo = kMsgQuestion | kMsgYesNo;
    gMsgStyleYesNoCancel = kMsgQuestion | kMsgYesNoCancel;
    gMsgStyleError = kMsgCritical;
    gMsgTitle = QStringLiteral("操作提示");
    gErrTitle = QStringLiteral("错误提示");

    LoggedTrapVoid(
        QStringLiteral("[InitParam]:"),
        [] {
            gIniFile = MainIniFile();
            // The flags' defaults hold even when a bad key ends the reading before them.
            gDebugFlag = FlagOn(QLatin1String(kIniDebugFlag.fallback));
            gSQLLogFlag = FlagOn(QLatin1String(kIniSQLLogFlag.fallback));
            // Already on while ReadDbSettings runs, so that a failure there can be logged; LogErr
            // writes nothing while this flag is off.
            gErrLogFlag = FlagOn(QLatin1String(kIniErrLogFlag.fallback));
            DbSettings db;
            // The variables take what was read even when a bad key ends the reading.
            const auto take = [&db] {
                gDBTypeText = db.kindText;
                gDBType = db.kind;
                gDBName = db.dbName;
                gCryptoFlag = db.crypto;
                gDBUser = db.user;
                gDBPwd = db.password;
                gServerName = db.serverName;
                gSSLMode = db.sslMode;
                gSSLRootCert = db.sslRootCert;
                gConnectionTimeout = db.connectionTimeout;
                gCommandTimeout = db.commandTimeout;
            };
            try {
                ReadDbSettings(gIniFile, db);
            } catch (...) {
                take();
                // Passed on to the trap, so the lines below are skipped: the flags keep the
                // defaults set above, and the unit, operator and year variables what they held
                // before.
                throw;
            }
            take();
            gDebugFlag = FlagOn(MainIniValue(kIniDebugFlag));
            gSQLLogFlag = FlagOn(MainIniValue(kIniSQLLogFlag));
            gErrLogFlag = ErrLogSwitch();
            gCurrUnitID = MainIniValue(kIniCurrUnit);
            gCurrDeptID = QStringLiteral("00");
            gCurrOperator = MainIniValue(kIniCurrOperator);
            gCurYear = gYear = QStringLiteral("2007");
            gCurrRSID = MainIniValue(kIniCurrRSID);
        },
        TrapWhen::Always, TrapReport::LogAndShow);
}

void ReadDbSettings(const QString& iniFile, DbSettings& into, const QString& machineFile)
{
    into.kindText = IniValue(iniFile, kIniDBType);
    const QString kind = into.kindText.toUpper();
    // Case does not matter: "PostgreSQL" gives 3. An empty or unknown text gives 0, the local
    // database file, so kind alone cannot show that nothing was configured; DatabaseKindConfigured
    // looks at the text instead.
    into.kind = kind == QLatin1String("ORACLE")       ? 2
                : kind == QLatin1String("SQLSERVER")  ? 1
                : kind == QLatin1String("POSTGRESQL") ? kDBTypePostgreSql
                                                      : 0;
    into.dbName = IniValue(iniFile, kIniDBName);
    into.crypto = FlagOn(IniValue(iniFile, kIniCryptoFlag));
    into.user = IniValue(iniFile, kIniUser);
    into.password = IniValue(iniFile, kIniPwd);
    into.serverName = IniValue(iniFile, kIniServerName);
    into.sslMode = IniValue(iniFile, kIniSSLMode);
    into.sslRootCert = IniValue(iniFile, kIniSSLRootCert);
    if (!machineFile.isEmpty()) {
        // Each key is decided by itself: if the machine's file gives only SSLMode, that replaces
        // the user's mode, while the user's SSLRootCert stays. An empty machineFile skips this
        // step.
        for (const auto& [key, value] : {std::pair{&kIniSSLMode, &into.sslMode}, {&kIniSSLRootCert, &into.sslRootCert}}) {
            const QString fixed = GetIniValue(machineFile, QLatin1String(key->section), QLatin1String(key->key));
            if (Present(fixed)) *value = fixed;
        }
    }
    if (into.crypto) into.password = DecryptText(into.password);
    // The timeouts come last because their text may fail to convert. With "abc" here the error
    // leaves every earlier member filled, the password already deciphered, and both timeouts as
    // they were.
    into.connectionTimeout = ToWholeNumber(IniValue(iniFile, kIniConnectionTimeout));
    into.commandTimeout = ToWholeNumber(IniValue(iniFile, kIniCommandTimeout));
}

DbSettings CurrentDbSettings()
{
    // The values go by position and must follow the order of DbSettings' members; two texts
    // swapped would still compile. The password is the deciphered one even when crypto is true, so
    // it must not be deciphered again.
    return {gDBTypeText, gDBType,     gDBName,     gDBUser,          gDBPwd,         gServerName,
            gSSLMode,    gSSLRootCert, gCryptoFlag, gConnectionTimeout, gCommandTimeout};
}

// Has a meaning only after InitParam, as the text is empty until then.
bool DatabaseKindConfigured() { return !gDBTypeText.isEmpty(); }

QStringList RememberCurrentUnit(const QString& code)
{
    // Spares the write when nothing changes. An empty code also counts as kept when the key is
    // missing, its fallback being empty.
    if (MainIniValue(kIniCurrUnit) == code) return {};
    const QString file = MainIniFile();
    QString refused;
    if (SetMainIniValue(kIniCurrUnit, code, &refused)) return {};
    QString why = WhyNotWritable(file);
    // The file itself may be writable, for instance when only the value was refused; the message
    // then needs a general cause.
    if (why.isEmpty()) why = QStringLiteral("无法写入");
    RecordError(QStringLiteral("[RememberCurrentUnit]:75-Path/File access error: ") + file);
    QStringList words;
    // The refused value comes first, as the box that names the exact key, followed by what it
    // means for the next start.
    if (!refused.isEmpty()) words << refused;
    words << QStringLiteral("当前单位无法记入设置文件“%1”：%2。下次启动时不会提议这个单位。").arg(file, why);
    return words;
}
