#include "FakeLoader.h"
#include "ProgramFolderFixture.h"
#include "appcore/Globals.h"
#include "db/DBTable.h"
#include "exchange/BulkImport.h"
#include "platform/AnsiText.h"
#include "platform/TempFiles.h"

#include <QDir>
#include <QFile>
#include <QTimer>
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
// empty field is NULL as "null" is, the escapes come back, quotes are plain text.
TEST_F(BulkImportTest, LinesBecomeRowsOfBoundValues)
{
    struct Case {
        QByteArray line;
        QString row;
    };
    const Case cases[] = {
        {"a|b|", "a|b|<null>"},
        {"  a | b |3|  ", "a | b |3"},
        {"a||3|", "a|<null>|3"},
        {"|", "<null>|<null>|<null>"},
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

// A member of many batches of lines, most taken on their fields and some (with escapes) checked
// as rows, goes in whole and in its order; a refusal far in, by the check or by the database,
// names its line, and the lines before it are in.
TEST_F(BulkImportTest, ManyLinesGoInInTheirOrderAndAFarRefusalNamesItsLine)
{
    constexpr int kLines = 9000;
    QByteArray member;
    QStringList expected;
    for (int i = 1; i <= kLines; ++i) {
        const bool escaped = i % 7 == 0;
        member += "n" + QByteArray::number(i) + (escaped ? "\x01x" : "") + "|b|" + QByteArray::number(i) + "|\r\n";
        expected << QStringLiteral("n%1%2|b|%1").arg(i).arg(escaped ? QStringLiteral("|x") : QString());
    }
    const FieldsCheck surely = [](const std::vector<QStringView>&) { return true; };
    const auto rows = [] { return Rows(QStringLiteral("SELECT a,b,c FROM t ORDER BY rowid")); };
    // Each in one transaction that keeps what went in, as a commit a line would take long.
    ImportResult r;
    const auto import = [&](const QByteArray& bytes, const RowCheck& check) {
        Exec(QStringLiteral("DELETE FROM t"));
        ASSERT_TRUE(RunInTransaction([&] {
            r = ImportDataFromTxt(Member(bytes), QStringLiteral("t"), check, {}, surely);
            return true;
        }));
    };
    import(member, {});
    EXPECT_TRUE(r.Complete()) << r.error.toStdString();
    EXPECT_EQ(r.rows, kLines);
    EXPECT_EQ(rows(), expected);

    import(member, [](int number, const QVariantList&) { return number == 6006 ? QStringLiteral("不要") : QString(); });
    EXPECT_EQ(r.error, QStringLiteral("T.txt第6006行不要"));
    EXPECT_TRUE(r.badLine);
    EXPECT_EQ(rows(), expected.mid(0, 6005));

    import(QByteArray(member).insert(member.indexOf("\r\n", member.indexOf("n7500|")), "x|"), {});
    EXPECT_EQ(r.refused, QStringList{QStringLiteral("T.txt第7500行：字段多于表的列数")});
    EXPECT_FALSE(r.badLine);
    EXPECT_EQ(rows(), expected.mid(0, 7499));
}

// The take-in on the local file, one insert a line, and on PostgreSQL, by COPY: the same rows
// from the same lines, and a line the database refuses named by its place in the member.
class ImportOnEveryKind : public ProgramFolderTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        CreateDatabase(QStringLiteral("Quorvel"),
                       {QStringLiteral("CREATE TABLE t (a TEXT, b TEXT, c INTEGER CHECK (c < 100))")}, GetParam());
    }
    QString Member(const QByteArray& bytes)
    {
        WriteFile(QStringLiteral("tmp/T.txt"), bytes);
        return PathIn(QStringLiteral("tmp/T.txt"));
    }
};

INSTANTIATE_TEST_SUITE_P(Kinds, ImportOnEveryKind, ::testing::Values(0, kDBTypePostgreSql), DatabaseKindName);

// Whatever a text form of the rows could read as something else arrives as the line holds it:
// TAB, backslash, LF and CR, a text "\N" or "\.".
TEST_P(ImportOnEveryKind, ValuesArriveAsTheLineHoldsThem)
{
    const struct {
        QByteArray line;
        QString row;
    } cases[] = {
        {"a\tb|c\\d|1|", "a\tb|c\\d|1"},
        {"x\\N|\\.|2|", "x\\N|\\.|2"},
        {"\\N|b|3|", "\\N|b|3"},
        {"x\x01y|l\x02m\x03n|4|", "x|y|l\nm\rn|4"},
        {"null||5|", "<null>|<null>|5"},
        {ToAnsi(QStringLiteral("亅\x01|晐|6|")), QStringLiteral("亅||晐|6")},
    };
    for (const auto& c : cases) {
        Exec(QStringLiteral("DELETE FROM t"));
        const ImportResult r = ImportDataFromTxt(Member(c.line + "\r\n"), QStringLiteral("t"));
        EXPECT_TRUE(r.Complete()) << c.line.toStdString() << r.error.toStdString()
                                  << r.refused.join(QLatin1Char(';')).toStdString();
        EXPECT_EQ(Rows(QStringLiteral("SELECT a,b,c FROM t")), QStringList{c.row}) << c.line.toStdString();
    }
}

// Inside the caller's transaction a refused line rolls all back. The database's refusal names the
// line of the member (an empty line brings no row), as the check's refusal does.
TEST_P(ImportOnEveryKind, RefusedLinesAreNamedAndNothingStays)
{
    const QByteArray member = "a|b|1|\r\n\r\nc|d|100|\r\ne|f|2|\r\n";
    const auto import = [&](const RowCheck& check) {
        ImportResult r;
        EXPECT_FALSE(RunInTransaction([&] {
            r = ImportDataFromTxt(Member(member), QStringLiteral("t"), check);
            return r.Complete();
        }));
        EXPECT_EQ(Rows(QStringLiteral("SELECT a FROM t")), QStringList());
        return r;
    };
    const ImportResult refused = import({});
    ASSERT_EQ(refused.refused.size(), 1);
    EXPECT_TRUE(refused.refused[0].startsWith(QStringLiteral("T.txt第3行："))) << refused.refused[0].toStdString();
    EXPECT_FALSE(refused.badLine);

    const ImportResult checked = import([](int, const QVariantList& row) {
        return row[0].toString() == QLatin1String("c") ? QStringLiteral("不要c") : QString();
    });
    EXPECT_TRUE(checked.refused.isEmpty());
    EXPECT_EQ(checked.error, QStringLiteral("T.txt第3行不要c"));
    EXPECT_TRUE(checked.badLine);
}

// A work table load of a small table "t" whose rows have a kind.
class LoaderTest : public BulkImportTest {
protected:
    void SetUp() override
    {
        BulkImportTest::SetUp();
        gDBType = 2;
        gDBUser = QStringLiteral("scott");
        gDBPwd = QStringLiteral("s3cret!pw");
        gDBName = QStringLiteral("orcl");
        Exec(QStringLiteral("CREATE TABLE TMPT (a TEXT, RPTTYPE INTEGER, c INTEGER)"));
        WriteFile(QStringLiteral("fake/sqlldr"), kFakeLoader);
        QFile::setPermissions(PathIn(QStringLiteral("fake/sqlldr")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QDir().mkpath(PathIn(QStringLiteral("seen")));
        qputenv("FAKE_LOADER_OUT", PathIn(QStringLiteral("seen")).toLocal8Bit());
        loader_.emplace(PathIn(QStringLiteral("fake/sqlldr")));
    }
    void TearDown() override
    {
        qunsetenv("FAKE_LOADER_OUT");
        for (const char* name : {"FAKE_LOADER_BAD", "FAKE_LOADER_EXIT", "FAKE_LOADER_KILL", "FAKE_LOADER_LOGGED", "FAKE_LOADER_WAIT_FOR"})
            qunsetenv(name);
        BulkImportTest::TearDown();
    }
    // Prepares and runs a load of the member; the error of the step that failed, else empty.
    static QString Load(WorkTableLoad& load, const QString& member, const RowCheck& check = {})
    {
        ImportResult r = load.Prepare(member, check);
        if (r.Complete()) r = load.Load();
        return r.error;
    }
    const TableRules rules_{QStringLiteral("t"),
                            {{QStringLiteral("a"), QStringLiteral("甲"), ColumnHolds::Text, 10},
                             {QStringLiteral("RPTTYPE"), QStringLiteral("套表类型"), ColumnHolds::Whole, 0, 0, 1},
                             {QStringLiteral("c"), QStringLiteral("丙"), ColumnHolds::Whole, 0, 0, 9}}};
    std::optional<LoaderProcess> loader_;  // the stand-in for SQL*Loader
};

// The password reaches the loader only in a parameter file readable by the user alone, which is
// gone after the run, as is the control file; the loader's log folder is made. The loader reads
// a data file the program wrote: the rows as checked (the line's outer blanks gone, escapes and
// "null" as in the member), each kind marked; the data file goes with the load, and the load
// removes its rows from the work table but nothing else there.
TEST_F(LoaderTest, LoaderReadsTheCheckedRowsFromAPrivateRun)
{
    WriteFile(QStringLiteral("log/imp/TMPT.bad"), "left by an earlier load");
    Exec(QStringLiteral("INSERT INTO TMPT VALUES ('a save''s', 0, 0)"));
    QString dataFile;
    {
        WorkTableLoad load(rules_, *loader_);
        ASSERT_EQ(Load(load, Member(" \ta|0|1|\t\r\nx\x01y|1|null|\r\n")), QString());
        const QString mark = QString::number(load.Mark());
        EXPECT_EQ(QString::fromUtf8(ReadFile(QStringLiteral("seen/data"))),
                  "a|" + mark + "|1\nx\x01y|" + QString::number(load.Mark() + 1) + "|null\n");
        const QByteArray args = ReadFile(QStringLiteral("seen/args"));
        EXPECT_TRUE(args.startsWith("parfile=")) << args.toStdString();
        EXPECT_FALSE(args.contains("s3cret")) << args.toStdString();
        EXPECT_EQ(ReadFile(QStringLiteral("seen/mode")), "600\n");
        const QByteArray par = ReadFile(QStringLiteral("seen/par"));
        EXPECT_TRUE(par.startsWith("userid=scott/s3cret!pw@orcl\n")) << par.toStdString();
        EXPECT_FALSE(QFile::exists(QString::fromLocal8Bit(args.mid(8).trimmed())));
        EXPECT_FALSE(QFile::exists(PathIn(QStringLiteral("TMPT.ctl"))));
        EXPECT_FALSE(QFile::exists(PathIn(QStringLiteral("log/imp/TMPT.bad"))));

        const QByteArray ctl = ReadFile(QStringLiteral("seen/ctl"));
        const qsizetype infile = ctl.indexOf("infile '") + 8;
        dataFile = QString::fromLocal8Bit(ctl.mid(infile, ctl.indexOf('\'', infile) - infile));
        EXPECT_TRUE(dataFile.startsWith(ScratchFolder() + "/")) << dataFile.toStdString();
        EXPECT_TRUE(QFile::exists(dataFile));
        EXPECT_TRUE(ctl.startsWith("Load Data\r\ninfile '" + dataFile.toLocal8Bit() +
                                   "'\r\nbadfile 'TMPT.bad'\r\nappend into table TMPT\r\nfields terminated by "
                                   "'|'\r\ntrailing nullcols\r\n(\r\n"))
            << ctl.toStdString();
        EXPECT_TRUE(ctl.endsWith("\")\r\n"));
        EXPECT_TRUE(ctl.contains("\r\nc CHAR(4000) \"decode(:c,'null',NULL,replace(")) << ctl.toStdString();
        Exec(QStringLiteral("INSERT INTO TMPT VALUES ('loaded', %1, 1)").arg(mark));
    }
    EXPECT_FALSE(QFile::exists(dataFile));
    EXPECT_EQ(Rows(QStringLiteral("SELECT a FROM TMPT")), QStringList{"a save's"});
}

// A loader that takes its time keeps the windows' events coming while the program waits for it: the
// loader here, once started, goes on only when an event of the windows' thread has answered it.
TEST_F(LoaderTest, WaitingForTheLoaderKeepsTheEventsComing)
{
    const QString answer = PathIn(QStringLiteral("seen/answer"));
    qputenv("FAKE_LOADER_WAIT_FOR", answer.toLocal8Bit());
    WorkTableLoad load(rules_, *loader_);
    QTimer events;
    QObject::connect(&events, &QTimer::timeout, [&] {
        if (QFile::exists(answer + QStringLiteral(".asked"))) WriteFile(QStringLiteral("seen/answer"), "1");
    });
    events.start(10);
    EXPECT_EQ(Load(load, Member("a|0|1|\r\n")), QString());
    EXPECT_TRUE(QFile::exists(answer)) << "no event ran while the program waited for the loader";
}

// A row the check refuses ends the load before the loader runs, naming the line.
TEST_F(LoaderTest, RefusedRowEndsTheLoadBeforeTheLoaderRuns)
{
    WorkTableLoad load(rules_, *loader_);
    const ImportResult r = load.Prepare(Member("a|0|1|\r\nb|0|2|\r\n"), [](int, const QVariantList& row) {
        return row[0] == QStringLiteral("b") ? QStringLiteral("不行") : QString();
    });
    EXPECT_EQ(r.error, QStringLiteral("T.txt第2行不行"));
    EXPECT_TRUE(r.badLine);
    EXPECT_FALSE(QFile::exists(PathIn(QStringLiteral("seen/args"))));
}

// A load counts only when the loader ended by itself with status 0, wrote no bad file and logged
// every row as loaded.
TEST_F(LoaderTest, FailedLoadsAreReportedWithTheirLog)
{
    const QString log = PathIn(QStringLiteral("log/imp/TMPT.log"));
    const QString seeLog = QStringLiteral("，详细信息请查看\r\n") + log + QStringLiteral("文件。");
    struct Case {
        const char* variable;
        QString error;
    } cases[] = {
        {"FAKE_LOADER_BAD", QStringLiteral("恢复数据库表t发生错误") + seeLog},
        {"FAKE_LOADER_EXIT", QStringLiteral("数据装载程序以退出码1结束，未能装入表t") + seeLog},
        {"FAKE_LOADER_KILL", QStringLiteral("数据装载程序被异常终止，未能装入表t。")},
        {"FAKE_LOADER_LOGGED", QStringLiteral("数据装载程序未记载装入了表t的全部2行") + seeLog},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        qputenv(c.variable, "1");
        WorkTableLoad load(rules_, *loader_);
        EXPECT_EQ(Load(load, Member("a|0|1|\r\n\r\nc|1|2|\r\n")), c.error);
        qunsetenv(c.variable);
        EXPECT_FALSE(QFile::exists(PathIn(QStringLiteral("TMPT.ctl"))));
    }
}

TEST_F(LoaderTest, LoaderThatCannotStartIsReported)
{
    const LoaderProcess none(PathIn(QStringLiteral("fake/none")));
    WorkTableLoad load(rules_, none);
    const QString error = Load(load, Member("a|0|1|\r\n"));
    EXPECT_TRUE(error.startsWith(QStringLiteral("不能启动数据装载程序"))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(PathIn(QStringLiteral("TMPT.ctl"))));
}
