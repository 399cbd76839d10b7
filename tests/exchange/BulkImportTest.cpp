#include "ProgramFolderFixture.h"
#include "appcore/Globals.h"
#include "exchange/BulkImport.h"
#include "platform/AnsiText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

class BulkImportTest : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        CreateDatabase(QStringLiteral("Quorvel"), {QStringLiteral("CREATE TABLE t (a TEXT, b TEXT, c INTEGER)")});
    }
    QString Member(const QByteArray& bytes)
    {
        WriteFile(QStringLiteral("tmp/T.txt"), bytes);
        return PathIn(QStringLiteral("tmp/T.txt"));
    }
};

// Lines become rows with the values bound: blanks around the line go, blanks inside stay, an
// empty field is an empty text, "null" a NULL, the escapes come back, quotes are plain text.
TEST_F(BulkImportTest, LinesBecomeRowsOfBoundValues)
{
    struct Case {
        QByteArray line;
        QString row;
    };
    const Case cases[] = {
        {"a|b|", "a|b|<null>"},
        {"  a | b |3|  ", "a | b |3"},
        {"a||3|", "a||3"},
        {"|", "|<null>|<null>"},
        {"null|x|null|", "<null>|x|<null>"},
        {"x\x01y|l\x02m\x03n|1|", "x|y|l\nm\rn|1"},
        {"O'Brien|'); drop table t; --|2|", "O'Brien|'); drop table t; --|2"},
        {ToAnsi(QStringLiteral("亅\x01|晐|4|")), QStringLiteral("亅||晐|4")},
    };
    for (const Case& c : cases) {
        Exec(QStringLiteral("DELETE FROM t"));
        const ImportResult r = ImportDataFromTxt(Member(c.line + "\r\n\r\n"), QStringLiteral("t"));
        EXPECT_TRUE(r.Complete()) << c.line.toStdString() << r.error.toStdString() << r.refused.join(QLatin1Char(';')).toStdString();
        EXPECT_EQ(Rows(QStringLiteral("SELECT a,b,c FROM t")), QStringList{c.row}) << c.line.toStdString();
    }
}

// The first line the database refuses ends the import and is named; nothing after it is tried.
TEST_F(BulkImportTest, FirstRefusedLineEndsTheImportAndIsNamed)
{
    const ImportResult r =
        ImportDataFromTxt(Member("a|b|1|\r\na|b|1|x|\r\nc|d|2|\r\nc|d|3|x|\r\n"), QStringLiteral("t"));
    EXPECT_EQ(r.rows, 1);
    EXPECT_EQ(r.refused, QStringList{"T.txt第2行：字段多于表的列数"});
    EXPECT_FALSE(r.badLine);
    EXPECT_EQ(Rows(QStringLiteral("SELECT a FROM t")), QStringList{"a"});
    EXPECT_NE(ImportDataFromTxt(PathIn(QStringLiteral("gone.txt")), QStringLiteral("t")).error, QString());
}

namespace {

// A stand-in for SQL*Loader: records its arguments, the mode and text of its parameter file and
// the control file, and writes a bad file when asked.
const char kFakeLoader[] = R"(#!/bin/sh
out="$FAKE_LOADER_OUT"
printf '%s\n' "$@" > "$out/args"
par="${1#parfile=}"
stat -c %a "$par" > "$out/mode"
cp "$par" "$out/par"
ctl=$(sed -n "s/^control='\(.*\)'$/\1/p" "$par")
cp "$ctl" "$out/ctl"
bad=$(sed -n "s/^bad='\(.*\)'$/\1/p" "$par")
[ -n "$FAKE_LOADER_BAD" ] && echo rejected > "$bad"
exit 0
)";

}  // namespace

class LoaderTest : public BulkImportTest {
protected:
    void SetUp() override
    {
        BulkImportTest::SetUp();
        gDBType = 2;
        gDBUser = QStringLiteral("scott");
        gDBPwd = QStringLiteral("s3cret!pw");
        gDBName = QStringLiteral("orcl");
        WriteFile(QStringLiteral("fake/sqlldr"), kFakeLoader);
        QFile::setPermissions(PathIn(QStringLiteral("fake/sqlldr")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QDir().mkpath(PathIn(QStringLiteral("seen")));
        qputenv("FAKE_LOADER_OUT", PathIn(QStringLiteral("seen")).toLocal8Bit());
        previous_ = SetBulkLoader(std::make_unique<LoaderProcess>(PathIn(QStringLiteral("fake/sqlldr"))));
    }
    void TearDown() override
    {
        SetBulkLoader(std::move(previous_));
        qunsetenv("FAKE_LOADER_OUT");
        qunsetenv("FAKE_LOADER_BAD");
        BulkImportTest::TearDown();
    }
    std::unique_ptr<BulkLoader> previous_;
};

// The password reaches the loader only in a parameter file readable by the user alone, which is
// gone after the run, as is the control file; the loader's log folder is made.
TEST_F(LoaderTest, PasswordTravelsInAPrivateParameterFileOnly)
{
    WriteFile(QStringLiteral("log/imp/t.bad"), "left by an earlier load");
    const ImportResult r = ImportDataFromTxt(Member("a|b|1|\r\n"), QStringLiteral("t"));
    EXPECT_TRUE(r.Complete()) << r.error.toStdString();
    const QByteArray args = ReadFile(QStringLiteral("seen/args"));
    EXPECT_TRUE(args.startsWith("parfile=")) << args.toStdString();
    EXPECT_FALSE(args.contains("s3cret")) << args.toStdString();
    EXPECT_EQ(ReadFile(QStringLiteral("seen/mode")), "600\n");
    const QByteArray par = ReadFile(QStringLiteral("seen/par"));
    EXPECT_TRUE(par.startsWith("userid=scott/s3cret!pw@orcl\n")) << par.toStdString();
    EXPECT_FALSE(QFile::exists(QString::fromLocal8Bit(args.mid(8).trimmed())));
    EXPECT_FALSE(QFile::exists(PathIn(QStringLiteral("t.ctl"))));
    EXPECT_FALSE(QFile::exists(PathIn(QStringLiteral("log/imp/t.bad"))));

    const QByteArray ctl = ReadFile(QStringLiteral("seen/ctl"));
    EXPECT_TRUE(ctl.startsWith("Load Data\r\ninfile '" + PathIn(QStringLiteral("tmp/T.txt")).toLocal8Bit() +
                               "'\r\nbadfile 't.bad'\r\nappend into table t\r\nfields terminated by '|'\r\ntrailing nullcols\r\n(\r\n"))
        << ctl.toStdString();
    EXPECT_TRUE(ctl.endsWith("\")\r\n"));
    EXPECT_TRUE(ctl.contains("\r\nc CHAR(4000) \"decode(:c,'null',NULL,replace(")) << ctl.toStdString();
}

TEST_F(LoaderTest, BadFileIsReported)
{
    qputenv("FAKE_LOADER_BAD", "1");
    const ImportResult r = ImportDataFromTxt(Member("a|b|1|\r\n"), QStringLiteral("t"));
    EXPECT_EQ(r.error, QStringLiteral("恢复数据库表t发生错误，详细信息请查看\r\n") + PathIn(QStringLiteral("log/imp/t.log")) +
                           QStringLiteral("文件。"));
    EXPECT_FALSE(QFile::exists(PathIn(QStringLiteral("t.ctl"))));
}

TEST_F(LoaderTest, LoaderThatCannotStartIsReported)
{
    SetBulkLoader(std::make_unique<LoaderProcess>(PathIn(QStringLiteral("fake/none"))));
    const ImportResult r = ImportDataFromTxt(Member("a|b|1|\r\n"), QStringLiteral("t"));
    EXPECT_TRUE(r.error.startsWith(QStringLiteral("不能启动数据装载程序"))) << r.error.toStdString();
    EXPECT_FALSE(QFile::exists(PathIn(QStringLiteral("t.ctl"))));
}
