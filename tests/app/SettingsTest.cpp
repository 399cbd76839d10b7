/*
 * Writes variants of main.ini, runs InitParam and checks the globals it fills, then exercises the
 * calls that read and write single settings. Values are read in a fixed order, and the first bad
 * one ends the reading: earlier globals keep what was read, later ones their defaults, and one box
 * reports it. Globals survive from one InitParam to the next, so loops over cases reset them
 * first. SetIniValue, in contrast, reports failure through its result and an optional string,
 * never a box in these tests.
 */
#include "ProgramFolderFixture.h"
#include "ProgramGlobals.h"
#include "WithoutFileOverride.h"
#include "appcore/Globals.h"
#include "appcore/Messages.h"
#include "appcore/Operator.h"
#include "appcore/Settings.h"
#include "platform/Cipher.h"
#include "platform/UserSettings.h"

#include <QDir>
#include <QFile>

namespace {

class InitParamTest : public ProgramFolderTest {};

TEST_F(InitParamTest, DatabaseKindFromItsText)
{
    // The kind is matched without regard to case, while the text keeps the file's spelling.
    // Unknown names such as "postgres" give kind 0 but keep their text; an empty value and the
    // word "none" both give empty text.
    const struct {
        const char* line;
        int kind;
        const char* text;
    } cases[] = {
        {"DBType=Oracle", 2, "Oracle"},   {"DBType=SQLSERVER", 1, "SQLSERVER"}, {"DBType=sqlserver", 1, "sqlserver"},
        {"DBType=access", 0, "access"},   {"DBType=mysql", 0, "mysql"},         {"", 0, ""},
        {"DBType=none", 0, ""},           {"DBType=", 0, ""},
        {"DBType=postgresql", kDBTypePostgreSql, "postgresql"}, {"DBType=PostgreSQL", kDBTypePostgreSql, "PostgreSQL"},
        {"DBType=postgres", 0, "postgres"},
    };
    for (const auto& c : cases) {
        // Without the reset a kind from the case before, such as 2 for Oracle, could hide a value
        // that was not set.
        ResetGlobals();
        WriteIni(StandardIni(QString::fromLatin1(c.line)));
        InitParam();
        EXPECT_EQ(gDBType, c.kind) << c.line;
        EXPECT_EQ(gDBTypeText, QString::fromLatin1(c.text)) << c.line;
    }
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(InitParamTest, MachineFileFixesTheLinesTlsAndNothingElse)
{
    WriteIni(StandardIni(QStringLiteral("DBType=postgresql\r\nservername=user.host\r\nSSLMode=disable\r\n"
                                        "SSLRootCert=mine.crt")));
    const QString machine = PathIn(QStringLiteral("machine.ini"));
    // Truncating makes each case replace the last one's text entirely. The lambda returns nothing,
    // as ASSERT_TRUE requires of the function it stands in.
    const auto machineFile = [&machine](const QByteArray& text) {
        QFile f(machine);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };
    const struct {
        QByteArray machineText;
        const char *sslMode, *rootCert;
    } cases[] = {
        {"[db]\nservername=machine.host\nSSLMode=verify-full\nSSLRootCert=/etc/quorvel/root.crt\n", "verify-full",
         "/etc/quorvel/root.crt"},
        {"[db]\nSSLMode=verify-ca\nSSLRootCert=\n", "verify-ca", "mine.crt"},  // an empty key fixes nothing
        {"; only comments\n;[db]\n;SSLMode=require\n", "disable", "mine.crt"},
    };
    for (const auto& c : cases) {
        machineFile(c.machineText);
        // A fresh structure each round keeps one case's TLS values out of the next. In the first
        // case the machine file also names a server, yet user.host stays, since only the two TLS
        // keys are taken from it.
        DbSettings db;
        ReadDbSettings(MainIniFile(), db, machine);
        EXPECT_EQ(db.serverName, "user.host") << c.machineText.constData();
        EXPECT_EQ(db.sslMode, QString::fromLatin1(c.sslMode)) << c.machineText.constData();
        EXPECT_EQ(db.sslRootCert, QString::fromLatin1(c.rootCert)) << c.machineText.constData();
    }
    // Without a machine file (a build tree, QUORVEL_HOME in tests) the user's file alone counts.
    DbSettings db;
    ReadDbSettings(MainIniFile(), db, QString());
    EXPECT_EQ(db.sslMode, "disable");
}

TEST_F(InitParamTest, FlagsAndDefaults)
{
    WriteIni(QStringLiteral("[db]\r\nCryptoFlag=1\r\n"));
    InitParam();
    // CryptoFlag=1 is present in the file but does not count as on; the values below belong to
    // keys the file leaves out.
    EXPECT_FALSE(gCryptoFlag);
    EXPECT_FALSE(gDebugFlag);
    EXPECT_TRUE(gSQLLogFlag);
    EXPECT_TRUE(gErrLogFlag);
    EXPECT_EQ(gCurrDeptID, "00");
    EXPECT_EQ(gCurYear, "2007");
    EXPECT_EQ(gYear, "2007");
    EXPECT_EQ(gIniFile, PathIn(QStringLiteral("main.ini")));
    EXPECT_EQ(gMsgStyleYesNoCancel, 35);
    EXPECT_EQ(gErrTitle, "错误提示");

    const struct {
        const char* value;
        bool on;
    } flags[] = {{"true", true}, {"TRUE", true}, {"True", true}, {"1", false}, {"yes", false}, {"false", false}, {"0", false}};
    // Only the word "true", in any case, switches a flag on. The two log flags default to on, so
    // "1" or "yes" actually turns them off rather than leaving the default.
    for (const auto& f : flags) {
        ResetGlobals();
        WriteIni(QStringLiteral("[debug]\r\nDebugFlag=%1\r\nErrLogFlag=%1\r\nSQLLogFlag=%1\r\n").arg(QLatin1String(f.value)));
        InitParam();
        EXPECT_EQ(gDebugFlag, f.on) << f.value;
        EXPECT_EQ(gErrLogFlag, f.on) << f.value;
        EXPECT_EQ(gSQLLogFlag, f.on) << f.value;
    }
}

TEST_F(InitParamTest, TrimmedAndChineseValuesFromAGbkFile)
{
    // Section and key names are in mixed case on purpose. Spaces around a value are dropped, but
    // the one inside "p w" must survive, as must the single backslash in the server name.
    WriteIni(QStringLiteral("[DB]\r\nDBName=  申报库  \r\nuser= sa \r\nPWD=p w\r\nServerName=host\\SQL\r\n"
                            "ConnectionTimeout=2.5\r\nCommandTimeout= 3.5 \r\n"
                            "[sysstate]\r\nCurrUnit=  101001  \r\nCurrOperator=张三\r\nCurrRSID=3\r\n"),
             true);
    InitParam();
    EXPECT_EQ(gDBName, "申报库");
    EXPECT_EQ(gDBUser, "sa");
    EXPECT_EQ(gDBPwd, "p w");
    EXPECT_EQ(gServerName, "host\\SQL");
    // Rounding halves up would give 3 here, while 3.5 gives 4 either way, so this is the value
    // that tells the two rules apart.
    EXPECT_EQ(gConnectionTimeout, 2);  // halves round to even
    EXPECT_EQ(gCommandTimeout, 4);
    EXPECT_EQ(gCurrUnitID, "101001");
    EXPECT_EQ(gCurrOperator, "张三");
    EXPECT_EQ(gCurrRSID, "3");
}

TEST_F(InitParamTest, BadTimeoutStopsReadingButKeepsStylesAndTitles)
{
    WriteIni(QStringLiteral("[db]\r\nDBName=Quorvel\r\nConnectionTimeout=abc\r\nCommandTimeout=9\r\n"
                            "[debug]\r\nErrLogFlag=false\r\n[SysState]\r\nCurrUnit=001\r\n"));
    InitParam();
    EXPECT_EQ(gDBName, "Quorvel");  // read before the bad key
    EXPECT_EQ(gCommandTimeout, 0);  // later keys keep their defaults
    // The file says false, but the [debug] section comes after the bad key and is never reached.
    // That is also why the error below still gets into the log.
    EXPECT_TRUE(gErrLogFlag);
    EXPECT_EQ(gCurrUnitID, "");
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.Last().text, "[InitParam]:13-类型不匹配");
    EXPECT_EQ(messages.Last().title, "错误提示");
    EXPECT_EQ(messages.Last().style, kMsgCritical);
    EXPECT_EQ(gErrMsg, "[InitParam]:13-类型不匹配");
    EXPECT_TRUE(ErrorLogText().contains("[InitParam]:13"));
}

TEST_F(InitParamTest, EncipheredPasswordIsDeciphered)
{
    // The text is enciphered with the same key InitParam will use. CurrUnit, read after the
    // password, shows that reading carried on.
    const QString stored = EncryptText(CryptoKey(), QStringLiteral("s3cret;"));
    WriteIni(QStringLiteral("[db]\r\nCryptoFlag=TRUE\r\nPwd=") + stored + QStringLiteral("\r\n[SysState]\r\nCurrUnit=1\r\n"));
    InitParam();
    EXPECT_EQ(gDBPwd, "s3cret;");
    EXPECT_EQ(gCurrUnitID, "1");

    // The key is a setting; a site with its own key keeps working with its own stored texts.
    SaveUserSetting(QStringLiteral("CryptoKey"), QStringLiteral("site key"));
    // Here the key is passed explicitly, whereas DecryptText is given none and must find "site
    // key" in the user settings.
    const QString siteStored = EncryptText(QStringLiteral("site key"), QStringLiteral("x"));
    EXPECT_EQ(DecryptText(siteStored), "x");
    SaveUserSetting(QStringLiteral("CryptoKey"), QVariant());
}

TEST_F(InitParamTest, PasswordThatCannotBeDecipheredIsReported)
{
    WriteIni(QStringLiteral("[db]\r\nCryptoFlag=true\r\nPwd=not-enciphered\r\nCommandTimeout=5\r\n"));
    InitParam();
    // The password is read before this key, so the failure to decipher it leaves the timeout at 0
    // instead of 5.
    EXPECT_EQ(gCommandTimeout, 0);
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_TRUE(messages.Last().text.startsWith("[InitParam]:-2146893819-"));
    // The message must not repeat the stored password text, since it is shown on screen.
    EXPECT_FALSE(messages.Last().text.contains("not-enciphered"));
}

TEST_F(InitParamTest, SetIniValueWritesBackAndReportsFailure)
{
    WriteIni(StandardIni(QStringLiteral("DBName=Quorvel")));
    EXPECT_TRUE(SetIniValue(gIniFile, QStringLiteral("SysState"), QStringLiteral("CurrUnit"), QStringLiteral("单位A")));
    // Reading back with lower-case names shows that lookup ignores case. The other section must
    // come through the rewrite intact, and a key that is not there reads as "none".
    EXPECT_EQ(GetIniValue(gIniFile, QStringLiteral("sysstate"), QStringLiteral("currunit")), "单位A");
    EXPECT_EQ(GetIniValue(gIniFile, QStringLiteral("db"), QStringLiteral("DBName")), "Quorvel");
    EXPECT_EQ(GetIniValue(gIniFile, QStringLiteral("db"), QStringLiteral("nokey")), "none");
    EXPECT_FALSE(SetIniValue(PathIn(QStringLiteral("no/such/main.ini")), QStringLiteral("a"), QStringLiteral("b"),
                             QStringLiteral("c")));
    EXPECT_TRUE(messages.boxes.empty());

    // A file that cannot be read is not replaced by one holding the new key alone.
    const QByteArray before = ReadFile(QStringLiteral("main.ini"));
    QFile::setPermissions(gIniFile, QFileDevice::WriteOwner);
    {
        WithoutFileOverride asUser;
        EXPECT_FALSE(SetIniValue(gIniFile, QStringLiteral("SysState"), QStringLiteral("CurrUnit"), QStringLiteral("B")));
    }
    // Read permission has to return before the comparison, which reads the file itself.
    QFile::setPermissions(gIniFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(ReadFile(QStringLiteral("main.ini")), before);
}

TEST_F(InitParamTest, SetIniValueRefusesWhatTheFileCannotHoldAndSaysWhy)
{
    WriteIni(StandardIni(QStringLiteral("DBName=Quorvel")));
    // The file object closes when the lambda ends, so no handle is open on main.ini while
    // SetIniValue runs.
    const QByteArray before = [&] {
        QFile f(gIniFile);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    QString refused;
    // Written as it stands, this value would end the CurrUnit line and add a second [db] section
    // with DBName=other. The whole value is refused rather than cut at the break.
    EXPECT_FALSE(SetIniValue(gIniFile, QStringLiteral("SysState"), QStringLiteral("CurrUnit"),
                             QStringLiteral("1101\r\n[db]\r\nDBName=other"), &refused));
    // The reason names the file, section and key but not the value, and goes to the caller's
    // string.
    EXPECT_EQ(refused, QStringLiteral("设置文件“%1”未修改：[SysState] CurrUnit 的值含有换行符。")
                           .arg(QDir::toNativeSeparators(gIniFile)));
    EXPECT_TRUE(messages.boxes.empty());
    QFile f(gIniFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_EQ(GetIniValue(gIniFile, QStringLiteral("db"), QStringLiteral("DBName")), "Quorvel");
}

}  // namespace

// The operator named in records and printouts: main.ini's, else the database login, else the
// system's user.
TEST_F(InitParamTest, TheOperatorIsMainInisElseTheLoginElseTheSystemsUser)
{
    // Both globals are overwritten below and put back at the end.
    const QString savedOperator = gCurrOperator, savedUser = gDBUser;
    const struct {
        const char *iniOperator, *login, *expected;
    } cases[] = {{"张三", "clerk_3201", "张三"}, {" ", "clerk_3201", "clerk_3201"}, {"", "", nullptr}};
    // A null expected value stands for the USER environment variable. The second case holds a
    // single space, which counts as no operator, so the login clerk_3201 is used; in the third
    // both are empty and the system's user is left.
    for (const auto& c : cases) {
        gCurrOperator = QString::fromUtf8(c.iniOperator);
        gDBUser = QString::fromUtf8(c.login);
        EXPECT_EQ(OperatorName(), c.expected ? QString::fromUtf8(c.expected) : qEnvironmentVariable("USER")) << c.iniOperator;
    }
    gCurrOperator = savedOperator;
    gDBUser = savedUser;
}
