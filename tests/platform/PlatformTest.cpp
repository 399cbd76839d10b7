/*
 * Exercises the platform helpers that read and change ini settings, build a user's program folder,
 * convert between GBK and Unicode, encrypt text, and show boxes and dialogs. The file tests work
 * in temporary folders and compare raw bytes or whole snapshots, so a change of encoding, line
 * ends or a shipped file shows up. The settings tests share one path: they write bytes, call the
 * helper, then read back through that path. The faster encoders and decoders are measured against
 * ToAnsi and FromAnsi. Boxes and dialogs are answered by scoped objects, so the tests need no
 * clicks.
 */
#include "ThrownError.h"
#include "platform/AnsiText.h"
#include "platform/Cipher.h"
#include "platform/MessageBox.h"
#include "platform/ProfileFile.h"
#include "platform/ProgramFolder.h"
#include "platform/RuntimeError.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The helpers work on whatever path holds at the time of the call, so a test can point it at an
// absent file and go on using Get. Each test gets its own folder, since gtest builds a new fixture
// object for each.
class ProfileFileTest : public ::testing::Test {
protected:
    // Replaces the whole file with exactly these bytes. The file is opened without the Text flag
    // so that \r\n and \n reach the disk as written, and it is closed on return, before a helper
    // under test opens it.
    QString Write(const QByteArray& bytes)
    {
        QFile f(path);
        // EXPECT and not ASSERT, here and in Read: a failing ASSERT returns without a value, which
        // does not compile in a function that returns one.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }
    QByteArray Read() const
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    // Asks with the default "dflt", a text the test files do not contain, so a value that was not
    // found cannot be mistaken for one that was. The helper's return value, the length read, goes
    // to n when the caller wants it.
    QString Get(const QString& section, const QString& key, int* n = nullptr)
    {
        QString v;
        const int count = ReadProfileString(path, section, key, QStringLiteral("dflt"), v);
        if (n) *n = count;
        return v;
    }
    QTemporaryDir dir;
    // Must stay declared after dir: members are initialised in order of declaration, and this one
    // uses dir.path().
    QString path = dir.path() + QStringLiteral("/main.ini");
};

TEST_F(ProfileFileTest, ReadsWithoutRegardToCaseAndTrims)
{
    // The spaces around the key and the value, the quotes, the empty value and the second DBType
    // in another section are each there for one of the checks below.
    Write("; comment\r\n[DB]\r\n  DBType =  Oracle  \r\nName=\"quoted value\"\r\nEmpty=\r\n[other]\r\nDBType=x\r\n");
    int n = 0;
    EXPECT_EQ(Get("db", "dbtype", &n), "Oracle");
    // The six letters of Oracle: the spaces before and after it are not counted.
    EXPECT_EQ(n, 6);
    EXPECT_EQ(Get("db", "name"), "quoted value");
    EXPECT_EQ(Get("other", "DBTYPE"), "x");
    // Missing section, key or value: nothing read, the default given back.
    for (const auto& [section, key] : {std::pair{"db", "Empty"}, {"db", "missing"}, {"nosuch", "DBType"}}) {
        EXPECT_EQ(Get(section, key, &n), "dflt") << section << "/" << key;
        EXPECT_EQ(n, 0);
    }
    path = dir.path() + QStringLiteral("/absent.ini");
    EXPECT_EQ(Get("db", "DBType", &n), "dflt");
    EXPECT_EQ(n, 0);
}

TEST_F(ProfileFileTest, ChineseValuesInGbkAndUtf8Files)
{
    const QString unit = QStringLiteral("财政厅本级");
    // No encoding is passed to the reader, so it has to tell GBK from UTF-8 by the file's bytes.
    // The count follows the file: five characters give 5 x 2 = 10 here and 5 x 3 = 15 in the UTF-8
    // file below.
    Write(ToAnsi(QStringLiteral("[SysState]\r\nCurrUnit=") + unit + QStringLiteral("\r\n")));
    int n = 0;
    EXPECT_EQ(Get("SysState", "CurrUnit", &n), unit);
    EXPECT_EQ(n, 10);  // bytes in GBK

    Write((QStringLiteral("[SysState]\nCurrUnit=") + unit + QStringLiteral("\n")).toUtf8());
    EXPECT_EQ(Get("SysState", "CurrUnit", &n), unit);
    EXPECT_EQ(n, 15);  // bytes in UTF-8
}

TEST_F(ProfileFileTest, LongValueIsCutWithoutHalfACharacter)
{
    // In GBK this is 9998 + 2 x 2 = 10002 bytes. The first Chinese character takes bytes 9999 and
    // 10000; as it does not fit whole, it is dropped whole, and the count is 9998 and not 9999.
    const QString longValue = QString(9998, QLatin1Char('a')) + QStringLiteral("中文");
    Write(ToAnsi(QStringLiteral("[s]\r\nk=") + longValue + QStringLiteral("\r\n")));
    int n = 0;
    const QString v = Get("s", "k", &n);
    EXPECT_EQ(n, 9998);
    EXPECT_EQ(v, QString(9998, QLatin1Char('a')));
}

TEST_F(ProfileFileTest, WritingKeepsOtherLinesAndEncoding)
{
    const QByteArray gbk = ToAnsi(QStringLiteral("[db]\r\nDBName=测试\r\n\r\n[SysState]\r\nCurrUnit=001\r\nCurrOperator=op\r\n"));
    Write(gbk);
    // Section and key are given in lower case on purpose: the existing line must be found and
    // changed in place, keeping the file's own spelling CurrUnit, not added a second time.
    ASSERT_TRUE(WriteProfileString(path, QStringLiteral("sysstate"), QStringLiteral("currunit"), QStringLiteral("单位002")));
    // A key the section lacks goes after the section's last line, and below, a section the file
    // lacks goes at the end of the file.
    ASSERT_TRUE(WriteProfileString(path, QStringLiteral("SysState"), QStringLiteral("CurrRSID"), QStringLiteral("7")));
    ASSERT_TRUE(WriteProfileString(path, QStringLiteral("New"), QStringLiteral("Key"), QStringLiteral("v")));
    EXPECT_EQ(FromAnsi(Read()), QStringLiteral("[db]\r\nDBName=测试\r\n\r\n[SysState]\r\nCurrUnit=单位002\r\n"
                                               "CurrOperator=op\r\nCurrRSID=7\r\n[New]\r\nKey=v\r\n"));

    // The added line takes over the file's habits: it ends in a bare \n and is written in UTF-8,
    // where the file above kept \r\n and GBK.
    Write(QStringLiteral("[a]\nx=中\n").toUtf8());
    ASSERT_TRUE(WriteProfileString(path, QStringLiteral("a"), QStringLiteral("y"), QStringLiteral("文")));
    EXPECT_EQ(QString::fromUtf8(Read()), QStringLiteral("[a]\nx=中\ny=文\n"));

    // A byte-order mark is read past and written back.
    Write(QByteArray("\xEF\xBB\xBF") + QStringLiteral("[a]\r\nx=中\r\n").toUtf8());
    EXPECT_EQ(Get("a", "x"), "中");
    ASSERT_TRUE(WriteProfileString(path, QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("文")));
    EXPECT_EQ(Read(), QByteArray("\xEF\xBB\xBF") + QStringLiteral("[a]\r\nx=文\r\n").toUtf8());
}

TEST_F(ProfileFileTest, WritingIntoAMissingFolderFailsAndCreatesNothing)
{
    path = dir.path() + QStringLiteral("/nofolder/main.ini");
    EXPECT_FALSE(WriteProfileString(path, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")));
    EXPECT_FALSE(QFile::exists(path));
}

// A value that the file cannot hold is refused; the file stays byte for byte as it was.
TEST_F(ProfileFileTest, ValuesTheFileCannotHoldAreRefused)
{
    const QByteArray gbk = ToAnsi(QStringLiteral("[db]\r\nDBName=测试\r\n[SysState]\r\nCurrUnit=001\r\n"));
    const QByteArray utf8 = QStringLiteral("[SysState]\nCurrUnit=中\n").toUtf8();
    // The first half of a surrogate pair with no second half is no character, so neither GBK nor
    // UTF-8 has bytes for it.
    const QString halfPair = QStringLiteral("单位") + QChar(0xD83D);
    // Each case starts from a fresh file and gives the exact reason expected. In the first, the
    // value would bring a [db] section of its own into the file if its line breaks were let
    // through.
    const struct {
        const char* name;
        QByteArray file;
        QString section, key, value, why;
    } cases[] = {
        {"line break", gbk, "SysState", "CurrUnit", "001\r\n[db]\r\nDBName=other", "含有换行符"},
        {"bare line feed", utf8, "SysState", "CurrUnit", "a\nb", "含有换行符"},
        {"line break in the key", gbk, "SysState", "Curr\nUnit", "1", "含有换行符"},
        {"no GBK form", gbk, "SysState", "CurrUnit", "单位😀", "含有GBK编码不能表示的字符"},
        {"half a pair in GBK", gbk, "SysState", "CurrUnit", halfPair, "含有GBK编码不能表示的字符"},
        {"half a pair in UTF-8", utf8, "SysState", "CurrUnit", halfPair, "含有UTF-8编码不能表示的字符"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.file);
        QString why;
        EXPECT_FALSE(WriteProfileString(path, c.section, c.key, c.value, &why));
        EXPECT_EQ(why, c.why);
        // Compares raw bytes, so even a rewrite with the same values but other line ends would
        // fail.
        EXPECT_EQ(Read(), c.file);
    }
    // A new file is GBK: it is not made for a value GBK cannot hold.
    path = dir.path() + QStringLiteral("/new.ini");
    EXPECT_FALSE(WriteProfileString(path, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("😀")));
    EXPECT_FALSE(QFile::exists(path));
    // UTF-8 holds every character.
    path = dir.path() + QStringLiteral("/main.ini");
    Write(utf8);
    ASSERT_TRUE(WriteProfileString(path, QStringLiteral("SysState"), QStringLiteral("CurrUnit"), QStringLiteral("单位😀")));
    EXPECT_EQ(Get("SysState", "CurrUnit"), QStringLiteral("单位😀"));
}

TEST(ProgramFolder, PathsMeetWithoutRegardToCase)
{
    QTemporaryDir dir;
    // Only these two folders exist, in this spelling; the paths asked for below differ from them
    // in case or go beyond them.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Log/Err")));
    qputenv("QUORVEL_HOME", dir.path().toLocal8Bit());
    EXPECT_EQ(ProgramFolder(), dir.path());
    // Backslashes count as separators, and the parts that exist take the spelling found on disk:
    // log\err becomes Log/Err. The part that does not exist, x.log, stays as given.
    EXPECT_EQ(ProgramPath(QStringLiteral("log\\err\\x.log")), dir.path() + QStringLiteral("/Log/Err/x.log"));
    // A leading backslash does not make the path absolute: it is still taken below the program
    // folder.
    EXPECT_EQ(ProgramPath(QStringLiteral("\\LOG\\Tmp")), dir.path() + QStringLiteral("/Log/Tmp"));
    EXPECT_EQ(ProgramPath(QStringLiteral("ReportCell/1.cll")), dir.path() + QStringLiteral("/ReportCell/1.cll"));
    // The variable belongs to the whole process; left set, it would point later tests at a folder
    // that is deleted when dir goes out of scope.
    qunsetenv("QUORVEL_HOME");
}

// Every file below a folder with its bytes (a link by what it leads to), to see that nothing was written.
QMap<QString, QByteArray> FolderSnapshot(const QString& folder)
{
    // Keys are paths relative to the folder. Links carry the mark "-> ", so a link and a copy with
    // the same bytes differ; a file that cannot be opened is noted as "?". Empty folders leave no
    // entry.
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        QFile file(f.filePath());
        files[QDir(folder).relativeFilePath(f.filePath())] =
            f.isSymLink() ? "-> " + f.symLinkTarget().toUtf8() : (file.open(QIODevice::ReadOnly) ? file.readAll() : "?");
    }
    return files;
}

// Makes the folders on the way first. A failed ASSERT leaves only this helper, not the test that
// called it. Opening follows links, so a path that is a link has its target overwritten.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

TEST(ProgramFolder, UsersFolderIsMadeFromTheShippedFilesAndFollowsANewerPackage)
{
    QTemporaryDir dir;
    const QString shipped = dir.path() + QStringLiteral("/share/quorvel");
    const QString machine = dir.path() + QStringLiteral("/etc/main.ini");
    const QString user = dir.path() + QStringLiteral("/home/.local/share/Quorvel");
    // The two settings files overlap in part: DBType is in both, servername only in the machine's,
    // DBName and FgColor only in the shipped one. The checks below thus show which file each value
    // came from.
    WriteFile(shipped + QStringLiteral("/main.ini"), "[db]\r\nDBType=access\r\nDBName=Quorvel\r\n[WindowInfo]\r\nFgColor=0,0,128\r\n");
    WriteFile(shipped + QStringLiteral("/db/Quorvel.db"), "empty database");
    WriteFile(shipped + QStringLiteral("/ReportCell/1.cll"), "template 1");
    WriteFile(shipped + QStringLiteral("/Help/手册.html"), "help");
    WriteFile(shipped + QStringLiteral("/demo/inventory_demo.sql"), "demo");
    WriteFile(machine, "; the province's server\n[db]\nDBType=postgresql\nservername=province.host\nUser=\n");
    const QMap<QString, QByteArray> shippedBefore = FolderSnapshot(shipped);

    // An empty text means success; otherwise the text tells the problem, and ASSERT_EQ prints it.
    ASSERT_EQ(PrepareProgramFolder(shipped, machine, user), QString());
    const QString ini = user + QStringLiteral("/main.ini");
    const auto iniValue = [&ini](const char* section, const char* key) {
        QString value;
        ReadProfileString(ini, QLatin1String(section), QLatin1String(key), QString(), value);
        return value;
    };
    // The settings and the database are the user's to change, so they have to be real files;
    // templates and help are links into the shipped folder, and demo is not carried over at all.
    EXPECT_FALSE(QFileInfo(ini).isSymLink());
    EXPECT_EQ(iniValue("db", "DBType"), "postgresql");
    EXPECT_EQ(iniValue("db", "servername"), "province.host");
    EXPECT_EQ(iniValue("db", "DBName"), "Quorvel");
    EXPECT_EQ(iniValue("WindowInfo", "FgColor"), "0,0,128");
    const QFileInfo db(user + QStringLiteral("/db/Quorvel.db"));
    EXPECT_TRUE(db.isFile() && !db.isSymLink() && db.isWritable());
    EXPECT_EQ(QFileInfo(user + QStringLiteral("/ReportCell/1.cll")).symLinkTarget(), shipped + QStringLiteral("/ReportCell/1.cll"));
    EXPECT_TRUE(QFileInfo(user + QStringLiteral("/Help/手册.html")).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(user + QStringLiteral("/demo")));

    // The user's work, and a file of his own where a link stood, stay through a newer package, whose
    // added files are linked and whose dropped ones leave no link behind; the machine's file counts
    // only for a new main.ini.
    ASSERT_TRUE(WriteProfileString(ini, QStringLiteral("SysState"), QStringLiteral("CurrUnit"), QStringLiteral("1101")));
    WriteFile(user + QStringLiteral("/db/Quorvel.db"), "entered figures");
    // The link has to go first: writing through it would change the shipped template instead of
    // giving the user a file of his own.
    ASSERT_TRUE(QFile::remove(user + QStringLiteral("/ReportCell/1.cll")));
    WriteFile(user + QStringLiteral("/ReportCell/1.cll"), "the user's own template");
    WriteFile(shipped + QStringLiteral("/ReportCell/8.cll"), "template 8");
    ASSERT_TRUE(QFile::remove(shipped + QStringLiteral("/Help/手册.html")));
    WriteFile(shipped + QStringLiteral("/db/Quorvel.db"), "newer empty database");
    WriteFile(machine, "[db]\nservername=other.host\n");
    // Taken after the package was changed and before the second call, so any difference found
    // later was made by that call.
    const QMap<QString, QByteArray> upgraded = FolderSnapshot(shipped);

    ASSERT_EQ(PrepareProgramFolder(shipped, machine, user), QString());
    EXPECT_EQ(iniValue("SysState", "CurrUnit"), "1101");
    // Still the value from the first call, not other.host: an existing main.ini does not take the
    // machine's values again.
    EXPECT_EQ(iniValue("db", "servername"), "province.host");
    const QMap<QString, QByteArray> mine = FolderSnapshot(user);
    EXPECT_EQ(mine.value(QStringLiteral("db/Quorvel.db")), "entered figures");
    EXPECT_EQ(mine.value(QStringLiteral("ReportCell/1.cll")), "the user's own template");
    EXPECT_EQ(mine.value(QStringLiteral("ReportCell/8.cll")), "-> " + (shipped + QStringLiteral("/ReportCell/8.cll")).toUtf8());
    // Asks about the link itself. QFileInfo::exists follows links and would answer false for a
    // dangling one too, so it could not show that the link was removed.
    EXPECT_FALSE(QFileInfo(user + QStringLiteral("/Help/手册.html")).isSymLink());
    EXPECT_EQ(FolderSnapshot(shipped), upgraded);
    // Shows that a snapshot does tell two states of the folder apart, so the equality above is not
    // an empty check.
    EXPECT_NE(upgraded, shippedBefore);
}

TEST(ProgramFolder, AMachineValueTheFileCannotHoldLeavesNoHalfMadeSettings)
{
    QTemporaryDir dir;
    const QString shipped = dir.path() + QStringLiteral("/share");
    const QString machine = dir.path() + QStringLiteral("/machine.ini");
    const QString user = dir.path() + QStringLiteral("/user");
    WriteFile(shipped + QStringLiteral("/main.ini"), "[db]\r\nDBName=\xD6\xD0\xCE\xC4\r\n");  // GBK: no emoji
    WriteFile(machine, "[About]\nBody=\xF0\x9F\x98\x80\n");
    const QString problem = PrepareProgramFolder(shipped, machine, user);
    // The message has to name the key that could not be written, so that the line can be found in
    // the machine's file.
    EXPECT_TRUE(problem.contains(QStringLiteral("Body"))) << problem.toStdString();
    // A main.ini left here would count as the user's own on the next call, and the machine's
    // values would then not be taken over any more.
    EXPECT_FALSE(QFileInfo::exists(user + QStringLiteral("/main.ini")));
}

TEST(AnsiText, GbkRoundTripAndReplacement)
{
    const QString text = QStringLiteral("资产核实申报表 A-1");
    // Seven Chinese characters of two bytes and four ASCII ones: 7 x 2 + 4 = 18.
    EXPECT_EQ(ToAnsi(text).size(), 18);
    EXPECT_EQ(FromAnsi(ToAnsi(text)), text);
    // The emoji is two UTF-16 units in the QString but one character, so it gives one question
    // mark and not two.
    EXPECT_EQ(ToAnsi(QStringLiteral("a😀b")), QByteArray("a?b"));
    // An unreadable byte costs only itself: the b after it survives. The literal is split because
    // b is a hex digit and would otherwise be read as part of the \xFF escape.
    EXPECT_EQ(FromAnsi(QByteArray("a\xFF" "b")), QStringLiteral("a\uFFFDb"));
    EXPECT_TRUE(IsValidUtf8(QStringLiteral("中").toUtf8()));
    EXPECT_FALSE(IsValidUtf8(ToAnsi(QStringLiteral("中文"))));
}

// One encoder for many texts: what it writes equals ToAnsi, a text GBK cannot hold adds nothing
// and leaves the encoder fit for the next text.
TEST(AnsiText, EncoderAppendsWhatToAnsiGivesAndRefusesWhatGbkLacks)
{
    AnsiEncoder encoder;
    // Starts with some bytes already in it, to see that Append adds to the buffer and does not
    // replace it.
    QByteArray out("head:");
    // The second text begins with a character GBK has and fails on the next, so the bytes of the
    // first must not stay behind. The empty text is held but adds nothing: only the answer, not
    // the growth of the buffer, tells success. The last text, over 10000 bytes long, follows the
    // refused ones to show that the encoder still works.
    const struct {
        QString text;
        bool held;
    } cases[] = {{QStringLiteral("资产|a\r\n"), true},
                 {QStringLiteral("笑😀"), false},
                 {QString(QChar(0xD800)) + QStringLiteral("x"), false},
                 {QString(), true},
                 {QStringLiteral("核实 ") + QString(5000, QChar(0x4E2D)), true}};
    QByteArray expected = out;
    for (const auto& c : cases) {
        EXPECT_EQ(encoder.Append(c.text, out), c.held) << c.text.left(8).toStdString();
        if (c.held) expected += ToAnsi(c.text);
        EXPECT_EQ(out, expected) << c.text.left(8).toStdString();
    }
}

// One decoder for many lines into one reused text: a shorter line leaves nothing of a longer one
// before it, bytes that are not GBK (or a character cut at the end) give false.
TEST(AnsiText, DecoderReusesItsTextAndRefusesWhatIsNotGbk)
{
    AnsiDecoder decoder;
    QString text;
    // Long before short shows that the text is cut to the new length. In the last case the second
    // byte has the code of '|' but belongs to a two-byte character; only the '|' after it is a
    // separator.
    const struct {
        QByteArray bytes;
        bool gbk;
    } cases[] = {{ToAnsi(QStringLiteral("资产核实申报表|12")), true},
                 {ToAnsi(QStringLiteral("表")), true},
                 {QByteArray("a\xFF" "b"), false},
                 {ToAnsi(QStringLiteral("表")).left(1), false},
                 {QByteArray(), true},
                 {QByteArray("\x81\x7c|x"), true}};
    for (const auto& c : cases) {
        EXPECT_EQ(decoder.Decode(c.bytes, text), c.gbk) << c.bytes.toHex().constData();
        // After a refusal the text is empty: neither the part read so far nor the line before is
        // left in it.
        EXPECT_EQ(text, c.gbk ? FromAnsi(c.bytes) : QString()) << c.bytes.toHex().constData();
    }
}

// Every pair of bytes that starts above ASCII, between ASCII and a character of two bytes, is
// decoded as the converter reads the whole line, or refused when the converter cannot read it.
TEST(AnsiText, DecoderReadsEveryDoubleBytePairAsTheConverter)
{
    AnsiDecoder decoder;
    QString text;
    // 128 first bytes times 256 second bytes, 32768 lines in all. The checks inside are ASSERTs,
    // so the first mismatch ends the test instead of printing thousands.
    for (int lead = 0x80; lead <= 0xFF; ++lead)
        for (int trail = 0; trail <= 0xFF; ++trail) {
            // The middle term is a QByteArray so that + joins bytes; a literal plus a char would
            // move a pointer. The two-byte character behind the pair shows whether decoding is
            // still in step after it.
            const QByteArray line = "a|" + QByteArray(1, char(lead)) + char(trail) + "\xB1\xED|1";
            const QString read = FromAnsi(line);
            // FromAnsi does not report failure but puts U+FFFD for what it cannot read, so that
            // character is the sign of a bad line.
            const bool gbk = !read.contains(QChar(0xFFFD));
            ASSERT_EQ(decoder.Decode(line, text), gbk) << line.toHex().constData();
            ASSERT_EQ(text, gbk ? read : QString()) << line.toHex().constData();
        }
}

// Every character of the basic plane, between ASCII and a character of two bytes, is encoded as
// the converter encodes the whole line, or refused with nothing added when GBK lacks it; bytes
// that are no UTF-8 are refused.
TEST(AnsiText, Utf8EncoderWritesEveryCharacterAsTheConverter)
{
    Utf8AnsiEncoder encoder;
    QByteArray out;
    for (char32_t c = 0x80; c < 0x10000; ++c) {
        // Surrogates are halves of pairs, not characters, and have no UTF-8 form of their own to
        // feed the encoder.
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const QString line = QStringLiteral("a|") + QChar(c) + QStringLiteral("表|1");
        // Set anew each round, so a refused line must leave exactly "x", although its leading "a|"
        // could have been encoded.
        out = "x";
        const bool gbk = IsAnsiText(line);
        ASSERT_EQ(encoder.Append(line.toUtf8(), out), gbk) << int(c);
        ASSERT_EQ(out, gbk ? "x" + ToAnsi(line) : QByteArray("x")) << int(c);
    }
    // In turn: an overlong form, an encoded surrogate, a character cut short, a continuation byte
    // alone, and a well-formed character that lies beyond the basic plane and so was not reached
    // by the loop above. The literal before "b" is split so that b is not taken into the hex
    // escape.
    for (const QByteArray& bytes : {QByteArray("a\xC0\x80"),
                                    QByteArray("\xED\xA0\x80"
                                               "b"),
                                    QByteArray("\xE8\xA1"), QByteArray("\x80"), QByteArray("\xF0\x9F\x98\x80")}) {
        out = "x";
        EXPECT_FALSE(encoder.Append(bytes, out)) << bytes.toHex().constData();
        EXPECT_EQ(out, "x") << bytes.toHex().constData();
    }
}

TEST(Cipher, RoundTripAndRefusals)
{
    // Encrypting the same text twice gives different results, so stored values cannot be compared
    // with each other; they have to be decrypted first.
    const QString stored = EncryptText(QStringLiteral("key-1"), QStringLiteral("pa;ss'密码"));
    EXPECT_NE(stored, EncryptText(QStringLiteral("key-1"), QStringLiteral("pa;ss'密码")));  // fresh nonce
    EXPECT_EQ(DecryptWithKey(QStringLiteral("key-1"), stored), QStringLiteral("pa;ss'密码"));
    for (const auto& [key, text] : {std::pair{QStringLiteral("key-2"), stored},
                                    {QStringLiteral("key-1"), QStringLiteral("plain")},
                                    {QStringLiteral("key-1"), QString()}}) {
        // A wrong key or a text that was never encrypted has to end in an error with a negative
        // number, not come back as some text.
        EXPECT_LT(ErrorNumber([&] { (void)DecryptWithKey(key, text); }), 0) << text.toStdString();
    }
}

TEST(MessageSeam, RecordsAndAnswersFromScript)
{
    RecordingPresenter rec;
    // One answer is scripted for three boxes. The first box uses it up; the others get the
    // presenter's own answers, Yes where there is a choice and OK for plain information.
    rec.Answer(kAnswerNo);
    EXPECT_EQ(ShowMessageBox(QStringLiteral("q?"), kMsgQuestion | kMsgYesNo, QStringLiteral("t")), kAnswerNo);
    EXPECT_EQ(ShowMessageBox(QStringLiteral("q2?"), kMsgQuestion | kMsgYesNoCancel, QStringLiteral("t")), kAnswerYes);
    EXPECT_EQ(ShowMessageBox(QStringLiteral("i"), kMsgInformation, QStringLiteral("t")), kAnswerOk);
    // ASSERT, because the lines below index into boxes and would read past its end if one were
    // missing.
    ASSERT_EQ(rec.boxes.size(), 3u);
    EXPECT_EQ(rec.boxes[0].kind, "question");
    EXPECT_EQ(rec.boxes[2].kind, "info");
    EXPECT_EQ(rec.boxes[1].style, kMsgQuestion | kMsgYesNoCancel);
}

}  // namespace

#include "platformui/Modal.h"
#include <QDialog>

namespace {
// A runner takes the place of the user for as long as it lives: ShowModal hands it the dialog and
// returns its number unchanged, 7 included. Runners nest, so they must be destroyed in reverse
// order of creation, which block scopes ensure.
TEST(Modal, RunnerStandsInForTheUserAndIsRestored)
{
    QDialog d;
    {
        ScopedModalRunner runner([](QDialog& dialog) {
            dialog.setWindowTitle(QStringLiteral("driven"));
            return int(QDialog::Accepted);
        });
        EXPECT_EQ(ShowModal(d), QDialog::Accepted);
        EXPECT_EQ(d.windowTitle(), "driven");
        {
            ScopedModalRunner inner([](QDialog&) { return 7; });
            EXPECT_EQ(ShowModal(d), 7);
        }
        EXPECT_EQ(ShowModal(d), QDialog::Accepted);
    }
}
}  // namespace
