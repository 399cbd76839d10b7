#include "LocalCauses.h"
#include "ProgramFolderFixture.h"
#include "ThrownError.h"
#include "appcore/Globals.h"
#include "appcore/Messages.h"
#include "db/DBTable.h"
#include "db/ReadAhead.h"
#include "db/StoredField.h"
#include "db/SqlText.h"
#include "db/SqliteStatement.h"
#include "platform/AnsiText.h"
#include "platform/OdbcConnection.h"
#include "platform/RuntimeError.h"
#include "platform/UserSettings.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <cstdio>
#include <optional>
#include <iterator>
#include <memory>
#include <sqlite3.h>
#include <thread>

namespace {

class DBTableTest : public ProgramFolderTest {
protected:
    virtual int Kind() const { return 0; }
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        CreateDatabase(QStringLiteral("Quorvel"),
                       {QStringLiteral("CREATE TABLE TBLUNIT (UNITID VARCHAR(20) COLLATE NOCASE PRIMARY KEY, "
                                       "UNITNAME VARCHAR(100), ASSETLENGTH NUMBER(18,2), MEMO VARCHAR(50), NOTE TEXT)"),
                        QStringLiteral("INSERT INTO TBLUNIT VALUES ('101', '财政厅', 12.5, NULL, NULL)"),
                        QStringLiteral("INSERT INTO TBLUNIT VALUES ('102', 'a||b', NULL, 'm', '')")},
                       Kind());
    }
    int Count(const QString& where = QStringLiteral("1=1"))
    {
        RecordsetPtr rs;
        EXPECT_TRUE(gDBTable.ExecQuery(QStringLiteral("select count(*) as n from TBLUNIT where ") + where, rs, 3));
        return rs ? rs->Fields(QStringLiteral("N")).Value().toInt() : -1;
    }
};

// The same gateway behaviour on the local database and, through a real ODBC driver, on the
// connections of the server kinds.
class DBTableOnEveryKind : public DBTableTest, public ::testing::WithParamInterface<int> {
protected:
    int Kind() const override { return GetParam(); }
    bool OnPostgreSql() const { return Kind() == kDBTypePostgreSql; }
};

INSTANTIATE_TEST_SUITE_P(Kinds, DBTableOnEveryKind, ::testing::Values(0, 1, 2, kDBTypePostgreSql), DatabaseKindName);

TEST_P(DBTableOnEveryKind, ConnectionIsOfTheKind)
{
    const char* const drivers[] = {"QSQLITE", "QODBC", "QODBC", "QPSQL"};
    EXPECT_EQ(DBTable::Connection().driverName(), drivers[Kind()]);
    EXPECT_TRUE(DBTable::Connection().isOpen());
}

TEST_P(DBTableOnEveryKind, QueryReadsWholeResultWithFieldsByAnyCase)
{
    RecordsetPtr rs;
    ASSERT_TRUE(gDBTable.ExecQuery(QStringLiteral("select UnitID, substr(UNITID,1,2)||'x' as P, length(UNITNAME) as L "
                                                  "from TBLUNIT order by UNITID"),
                                   rs, 3));
    ASSERT_EQ(rs->RecordCount(), 2);
    EXPECT_EQ(rs->Fields(QStringLiteral("unitid")).Text(), "101");
    EXPECT_EQ(rs->Fields(QStringLiteral("p")).Text(), "10x");
    EXPECT_EQ(rs->Fields(QStringLiteral("L")).Value().toInt(), 3);
    rs->MoveNext();
    EXPECT_EQ(rs->Fields(0).Text(), "102");
    rs->MoveNext();
    EXPECT_TRUE(rs->Eof());
    EXPECT_THROW(rs->Fields(QStringLiteral("UNITID")), RuntimeError);
    rs->MoveFirst();
    EXPECT_EQ(ErrorNumber([&] { rs->Fields(QStringLiteral("NOSUCH")); }), 3265);
    // Text comparison on key columns ignores case, as on the original databases; a PostgreSQL
    // server compares codes as they are written.
    EXPECT_TRUE(gDBTable.ExecUpdate(QStringLiteral("insert into TBLUNIT (UNITID) values ('abc')")));
    EXPECT_EQ(Count(QStringLiteral("UNITID='ABC'")), OnPostgreSql() ? 0 : 1);
    EXPECT_EQ(Count(QStringLiteral("UNITID='abc'")), 1);
}

TEST_P(DBTableOnEveryKind, NamesAndLiteralsReachTheDatabaseUnchanged)
{
    RecordsetPtr rs;
    ASSERT_TRUE(gDBTable.ExecQuery(QStringLiteral("select ASSETLENGTH, UNITNAME from TBLUNIT where UNITNAME='a||b'"), rs, 3));
    ASSERT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(rs->Fields(QStringLiteral("UNITNAME")).Text(), "a||b");
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(DBTableTest, TransSqlRefusesOracleFormsWithoutRunningThem)
{
    const QString refused[] = {
        QStringLiteral("delete from TBLUNIT where UNITID(+)='101'"),
        QStringLiteral("delete from TBLUNIT where DECODE(UNITID,'101',1,0)=1"),
        QStringLiteral("delete from TBLUNIT where UNITNAME='it''s' and decode(UNITID,'1',1,0)=1"),
        QStringLiteral("delete from TBLUNIT where UNITNAME='open quote' or UNITID(+)='1"),
    };
    for (const QString& sql : refused) {
        messages.Clear();
        EXPECT_FALSE(gDBTable.ExecUpdate(sql));
        ASSERT_EQ(messages.boxes.size(), 1u) << sql.toStdString();
        EXPECT_EQ(messages.Last().text, QStringLiteral("ACCESS不支持的语法\r\n\r\n") + sql);
        EXPECT_EQ(messages.Last().style, kMsgCritical);
        EXPECT_EQ(messages.Last().title, "错误提示");
    }
    EXPECT_EQ(Count(), 2);

    RecordsetPtr rs = std::make_shared<Recordset>(QStringList{QStringLiteral("keep")}, std::vector<std::vector<QVariant>>{});
    RecordsetPtr before = rs;
    messages.Clear();
    EXPECT_FALSE(gDBTable.ExecQuery(QStringLiteral("select decode(1,1,1) from TBLUNIT"), rs, 3));
    EXPECT_EQ(rs, before);
    EXPECT_EQ(messages.boxes.size(), 1u);  // the refusal only
    EXPECT_FALSE(QFileInfo::exists(PathIn(QStringLiteral("Log"))));

    QString out = QStringLiteral("untouched");
    EXPECT_FALSE(gDBTable.TransSql(QStringLiteral("x (+)"), out));
    EXPECT_EQ(out, "untouched");
    EXPECT_TRUE(gDBTable.TransSql(QStringLiteral("select substr(a,1,2)||b from t"), out));
    EXPECT_EQ(out, "select substr(a,1,2)||b from t");
}

// The refusals are for the statement's own syntax: values may say anything.
TEST_F(DBTableTest, WordsOfTheRefusedFormsInsideValuesAreStored)
{
    const QString values[] = {
        QStringLiteral("barcode decoder"), QStringLiteral("DECODE(1,2)"), QStringLiteral("a(+)b"),
        QStringLiteral("it's a decoder"), QStringLiteral("'decode'"),
    };
    for (const QString& value : values) {
        SCOPED_TRACE(value.toStdString());
        messages.Clear();
        ASSERT_TRUE(gDBTable.ExecUpdate(QStringLiteral("update TBLUNIT set UNITNAME=") + SqlQuote(value) +
                                        QStringLiteral(" where UNITID='101'")));
        RecordsetPtr rs;
        ASSERT_TRUE(gDBTable.ExecQuery(QStringLiteral("select UNITNAME from TBLUNIT where UNITNAME=") + SqlQuote(value), rs, 3));
        ASSERT_EQ(rs->RecordCount(), 1);
        EXPECT_EQ(rs->Fields(0).Text(), value);
        EXPECT_TRUE(messages.boxes.empty());
    }
}

TEST(SqlText, TextsTheDatabaseCannotStore)
{
    EXPECT_TRUE(IsStorableText(QStringLiteral("办公桌 decoder 😀")));
    EXPECT_TRUE(IsStorableText(QString()));
    EXPECT_FALSE(IsStorableText(QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b")));
    EXPECT_FALSE(IsStorableText(QStringLiteral("a") + QChar(0xD83D)));        // first half only
    EXPECT_FALSE(IsStorableText(QString(QChar(0xDE00)) + QStringLiteral("a")));  // second half only
    EXPECT_EQ(UnstorableTextMessage(QStringLiteral("备注"), QStringLiteral("明细第2行的")),
              QStringLiteral("明细第2行的“备注”含有数据库不能保存的字符（空字符或不成对的代理字符）。"));
}

TEST_P(DBTableOnEveryKind, FailingUpdateIsSilentFailingQueryIsLoggedAndShown)
{
    gErrMsg = QStringLiteral("earlier");
    EXPECT_FALSE(gDBTable.ExecUpdate(QStringLiteral("insert into TBLUNIT (UNITID) values ('101')")));  // duplicate key
    EXPECT_FALSE(gDBTable.ExecUpdate(QStringLiteral("insret into nothing")));
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(gErrMsg, "earlier");
    EXPECT_FALSE(QFileInfo::exists(PathIn(QStringLiteral("Log"))));

    RecordsetPtr rs;
    EXPECT_FALSE(gDBTable.ExecQuery(QStringLiteral("select NOSUCH from TBLUNIT"), rs, 3));
    EXPECT_FALSE(rs);
    ASSERT_EQ(messages.boxes.size(), 1u);
    // SQLite's code is a number; PostgreSQL's is a state of five characters, which stays in the text.
    EXPECT_TRUE(messages.Last().text.startsWith(OnPostgreSql() ? "[ExecQuery]:-2147467259-" : "[ExecQuery]:1-"))
        << messages.Last().text.toStdString();
    EXPECT_TRUE(messages.Last().text.contains("NOSUCH", Qt::CaseInsensitive));
    EXPECT_EQ(messages.Last().title, "错误提示");
    EXPECT_EQ(gErrMsg, messages.Last().text);
    EXPECT_TRUE(ErrorLogText().contains(gErrMsg));
}

// The words a caller adds to its own after a failed query are the query's, whatever another trap
// caught since; a query that ran leaves none.
TEST_P(DBTableOnEveryKind, TheReasonOfAFailedQueryIsTheQuerysOwn)
{
    DBCursor none;
    EXPECT_FALSE(gDBTable.ExecQueryRows(QStringLiteral("select NOSUCH from TBLUNIT"), none, TrapReport::LogOnly));
    const QString reason = gDBTable.LastQueryReason();
    EXPECT_TRUE(reason.startsWith("[ExecQuery]:")) << reason.toStdString();
    EXPECT_TRUE(reason.contains("NOSUCH", Qt::CaseInsensitive)) << reason.toStdString();
    LoggedTrapVoid(QStringLiteral("[Elsewhere]:"), [] { throw StandardError(kErrInvalidCall); });
    EXPECT_EQ(gDBTable.LastQueryReason(), reason);
    EXPECT_TRUE(messages.boxes.empty());

    RecordsetPtr rs;
    ASSERT_TRUE(gDBTable.ExecQuery(QStringLiteral("select UNITID from TBLUNIT"), rs, 3));
    EXPECT_EQ(gDBTable.LastQueryReason(), QString());
}

TEST_P(DBTableOnEveryKind, DebugFlagLeavesOnlyTheAlwaysTrapped)
{
    gDebugFlag = true;
    RecordsetPtr rs;
    EXPECT_FALSE(gDBTable.ExecQuery(QStringLiteral("select NOSUCH from TBLUNIT"), rs, 3));
    EXPECT_EQ(messages.boxes.size(), 1u);
    EXPECT_FALSE(gDBTable.ExecUpdate(QStringLiteral("bad sql")));
    gDBTable.BeginTrans();
    EXPECT_THROW(gDBTable.BeginTrans(), RuntimeError);  // a second begin is refused by the database
    gDBTable.RollbackTrans();
    EXPECT_THROW(gDBTable.ExecQueryForUpdate(QStringLiteral("select NOSUCH from TBLUNIT"), rs), RuntimeError);
}

TEST_P(DBTableOnEveryKind, TransactionsCommitAndRollBack)
{
    gDBTable.BeginTrans();
    ASSERT_TRUE(gDBTable.ExecUpdate(QStringLiteral("delete from TBLUNIT")));
    gDBTable.RollbackTrans();
    EXPECT_EQ(Count(), 2);
    gDBTable.BeginTrans();
    ASSERT_TRUE(gDBTable.ExecUpdate(QStringLiteral("delete from TBLUNIT where UNITID='101'")));
    gDBTable.CommitTrans();
    EXPECT_EQ(Count(), 1);
    EXPECT_TRUE(messages.boxes.empty());
    // Nothing open, or one open already: refused, logged and shown, whatever the driver allows.
    EXPECT_FALSE(gDBTable.CommitTrans());
    EXPECT_FALSE(gDBTable.RollbackTrans());
    ASSERT_TRUE(gDBTable.BeginTrans());
    EXPECT_FALSE(gDBTable.BeginTrans());
    ASSERT_TRUE(gDBTable.ExecUpdate(QStringLiteral("delete from TBLUNIT")));
    EXPECT_TRUE(gDBTable.RollbackTrans());  // the first transaction was left open and whole
    EXPECT_EQ(Count(), 1);
    const QStringList shown = messages.Texts();
    EXPECT_EQ(shown,
              QStringList({"[EndTrans]:-2147168242-没有活动的事务。", "[CancelTrans]:-2147168242-没有活动的事务。",
                           "[BeginTrans]:-2147168237-此会话中只能有一个活动的事务。"}));
    EXPECT_TRUE(ErrorLogText().contains(shown.last()));
}

TEST_P(DBTableOnEveryKind, GetFieldValueOnNull)
{
    RecordsetPtr rs;
    ASSERT_TRUE(gDBTable.ExecQuery(QStringLiteral("select MEMO, ASSETLENGTH from TBLUNIT where UNITID='101'"), rs, 3));
    const Field memo = rs->Fields(QStringLiteral("MEMO"));
    EXPECT_FALSE(gDBTable.GetFieldValue(memo, QStringLiteral("N")).isValid());
    EXPECT_EQ(gDBTable.GetFieldValue(memo, QStringLiteral("Y")).toString(), "0");
    EXPECT_EQ(gDBTable.GetFieldValue(memo, QStringLiteral("n")).toString(), "0");
    EXPECT_DOUBLE_EQ(gDBTable.GetFieldValue(rs->Fields(QStringLiteral("ASSETLENGTH")), QStringLiteral("Y")).toDouble(), 12.5);
}

TEST_P(DBTableOnEveryKind, NullIsToldFromEmptyTextInEveryColumnType)
{
    // The server gives a decimal column's digits as it keeps them.
    EXPECT_EQ(Rows(QStringLiteral("select UNITID, ASSETLENGTH, MEMO, NOTE from TBLUNIT order by UNITID")),
              QStringList({OnPostgreSql() ? "101|12.50|<null>|<null>" : "101|12.5|<null>|<null>", "102|<null>|m|"}));
    RecordsetPtr rs;
    ASSERT_TRUE(gDBTable.ExecQuery(QStringLiteral("select NOTE from TBLUNIT where UNITID='102'"), rs, 3));
    EXPECT_FALSE(rs->Fields(QStringLiteral("NOTE")).IsNull());
    EXPECT_EQ(rs->Fields(QStringLiteral("NOTE")).Text(), "");
}

TEST_P(DBTableOnEveryKind, LongAndCjkTextsReadBackWhole)
{
    // Longer than any fetch buffer, and a full VARCHAR(100) of characters that take three bytes each.
    const QString note = QStringLiteral("资产清查核实申报，O'Neil; ").repeated(3000);
    const QString name = QStringLiteral("省").repeated(100);
    Exec(QStringLiteral("update TBLUNIT set NOTE=") + SqlQuote(note) + QStringLiteral(", UNITNAME=") + SqlQuote(name) +
         QStringLiteral(" where UNITID='101'"));
    RecordsetPtr rs;
    ASSERT_TRUE(gDBTable.ExecQuery(QStringLiteral("select UNITNAME, NOTE, UNITID from TBLUNIT order by UNITID"), rs, 3));
    ASSERT_EQ(rs->RecordCount(), 2);
    EXPECT_EQ(rs->Fields(QStringLiteral("note")).Text(), note);
    EXPECT_EQ(rs->Fields(QStringLiteral("UNITNAME")).Text(), name);
    EXPECT_EQ(rs->Fields(QStringLiteral("UNITID")).Text(), "101");

    // Written back through an updatable result set, whose row key holds the long text.
    ASSERT_TRUE(gDBTable.ExecQueryForUpdate(QStringLiteral("select * from TBLUNIT where UNITID='101'"), rs));
    rs->SetValue(QStringLiteral("NOTE"), note + QStringLiteral("末"));
    rs->Update();
    EXPECT_EQ(Rows(QStringLiteral("select length(NOTE) from TBLUNIT where UNITID='101'")),
              QStringList{QString::number(note.size() + 1)});
}

TEST_P(DBTableOnEveryKind, QuotedTextIsStoredAndReadBackIntact)
{
    const QString name = QStringLiteral("O'Brien's 单位'); drop table TBLUNIT; --");
    ASSERT_TRUE(gDBTable.ExecUpdate(QStringLiteral("insert into TBLUNIT (UNITID, UNITNAME) values ('103', ") +
                                    SqlQuote(name) + QStringLiteral(")")));
    RecordsetPtr rs;
    ASSERT_TRUE(gDBTable.ExecQuery(QStringLiteral("select UNITNAME from TBLUNIT where UNITNAME=") + SqlQuote(name), rs, 3));
    ASSERT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(rs->Fields(QStringLiteral("UNITNAME")).Text(), name);
    EXPECT_EQ(SqlQuote(QStringLiteral("101")), "'101'");
}

// Oracle refuses an IN list of more than 1,000 values, and a summary unit may have far more.
TEST(SqlTextTest, InConditionSplitsListsBeyondAThousandValues)
{
    auto values = [](int n) {
        QStringList v;
        for (int i = 1; i <= n; ++i) v << QString::number(i);
        return v;
    };
    EXPECT_EQ(SqlInCondition(QStringLiteral("a.unitid"), {QStringLiteral("O'B")}), "a.unitid in ('O''B')");
    EXPECT_EQ(SqlQuotedLists(values(1000)).size(), 1);
    const QStringList lists = SqlQuotedLists(values(2001));
    ASSERT_EQ(lists.size(), 3);
    EXPECT_TRUE(lists[1].startsWith(QLatin1String("'1001','1002',")));
    EXPECT_EQ(lists[2], "'2001'");
    const int kind = gDBType;
    gDBType = 2;
    EXPECT_EQ(SqlInCondition(QStringLiteral("u"), values(1001)),
              QStringLiteral("(u in (") + SqlQuotedLists(values(1000)).front() + QStringLiteral(") or u in ('1001'))"));
    // The local database has no such limit, and one list keeps its index walk in order.
    gDBType = 0;
    EXPECT_EQ(SqlInCondition(QStringLiteral("u"), values(1001)),
              QStringLiteral("u in (") + SqlQuotedLists(values(1000)).front() + QStringLiteral(",'1001')"));
    gDBType = kind;
}

TEST_P(DBTableOnEveryKind, UpdatableResultSetWritesRowsBack)
{
    RecordsetPtr rs;
    ASSERT_TRUE(gDBTable.ExecQueryForUpdate(QStringLiteral("select * from TBLUNIT where UNITID='102'"), rs));
    ASSERT_TRUE(rs->Updatable());
    rs->SetValue(QStringLiteral("memo"), QStringLiteral("changed"));
    rs->Update();
    rs->AddNew();
    rs->SetValue(QStringLiteral("UNITID"), QStringLiteral("104"));
    rs->SetValue(QStringLiteral("UNITNAME"), QStringLiteral("新单位"));
    rs->Update();
    EXPECT_EQ(Count(QStringLiteral("MEMO='changed' and UNITID='102'")), 1);
    EXPECT_EQ(Count(QStringLiteral("UNITNAME='新单位'")), 1);
    rs->Delete();
    EXPECT_EQ(Count(QStringLiteral("UNITID='104'")), 0);

    ASSERT_TRUE(gDBTable.ExecQuery(QStringLiteral("select * from TBLUNIT"), rs, 3));
    EXPECT_THROW(rs->SetValue(QStringLiteral("MEMO"), QStringLiteral("x")), RuntimeError);
}

// A page of a query's rows in the order they come, numbered where the server numbers rows.
TEST_F(DBTableTest, SqlByPageBounds)
{
    gDBTable.CloseDB();  // without a connection, the texts of the kind the settings name
    EXPECT_EQ(gDBTable.GetSqlByPage(QStringLiteral("select 1"), 3, 20), "SELECT * FROM ( select 1 ) a LIMIT 20 OFFSET 40");
    gDBType = 2;
    EXPECT_EQ(gDBTable.GetSqlByPage(QStringLiteral("select * from T"), 3, 20),
              "SELECT * FROM (SELECT a.*,ROW_NUMBER() OVER (ORDER BY NULL) AS rid FROM ( select * from T ) a) b WHERE "
              "b.rid BETWEEN 41 AND 60 ORDER BY b.rid");
    gDBType = 1;
    EXPECT_EQ(gDBTable.GetSqlByPage(QStringLiteral("select * from T"), 1, 20),
              "SELECT * FROM (SELECT a.*,ROW_NUMBER() OVER (ORDER BY (SELECT NULL)) AS rid FROM ( select * from T ) a) b "
              "WHERE b.rid BETWEEN 1 AND 20 ORDER BY b.rid");
    EXPECT_EQ(gDBTable.GetSqlByPage(QStringLiteral("select * from T"), 0, 20), QString());
    EXPECT_EQ(gDBTable.GetSqlByPage(QString(), 1, 20), QString());
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(gDBTable.GetSqlByPage(QStringLiteral("select * from T"), 100000, 100000), QString());
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.Last().text, "[GetSqlByPage]:6-溢出");
    gDBType = 0;
}

// The pages of a query's rows hold each row once, in the order the rows come, whatever the kind.
TEST_P(DBTableOnEveryKind, PagesHoldEachRowOnce)
{
    ASSERT_TRUE(gDBTable.ExecUpdate(QStringLiteral("insert into TBLUNIT (UNITID) values ('103')")));
    const QString sql = QStringLiteral("select UNITID from TBLUNIT where UNITID<>'102'");
    // The servers that number the rows give the number after the query's columns.
    const auto page = [&](int number, int size) {
        QStringList units = Rows(gDBTable.GetSqlByPage(sql, number, size));
        for (QString& unit : units) unit = unit.section(QLatin1Char('|'), 0, 0);
        return units;
    };
    EXPECT_EQ(page(1, 1), QStringList({"101"}));
    EXPECT_EQ(page(2, 1), QStringList({"103"}));
    EXPECT_EQ(page(2, 2), QStringList());
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_P(DBTableOnEveryKind, CloseTwiceIsHarmless)
{
    gDBTable.CloseDB();
    gDBTable.CloseDB();
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_FALSE(gDBTable.ExecUpdate(QStringLiteral("delete from TBLUNIT")));
}

class OpenDBTest : public ProgramFolderTest {};

TEST_F(OpenDBTest, MissingLocalFileFailsQuietlyAndIsNotCreated)
{
    UseLocalDatabase(QStringLiteral("Absent"));
    gDBPwd = QStringLiteral("secret-pw");
    EXPECT_FALSE(gDBTable.OpenDB());
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_FALSE(QFileInfo::exists(PathIn(QStringLiteral("db/Absent.db"))));
    EXPECT_TRUE(gErrMsg.startsWith("[OpenDB]:-2147467259-找不到文件")) << gErrMsg.toStdString();
    const QString log = ErrorLogText();
    EXPECT_EQ(log.count(QStringLiteral("[OpenDB]:")), 1);
    EXPECT_FALSE(log.contains("secret-pw"));
}

// The pages of the local file the connection has read from the disk since it opened.
int PagesRead()
{
    int read = 0, highest = 0;
    sqlite3_db_status(SqliteStatement::HandleOf(DBTable::Connection()), SQLITE_DBSTATUS_CACHE_MISS, &read, &highest, 0);
    return read;
}

// The whole file is read at the opening only when it may have changed since the program last
// closed it cleanly: after a clean close the opening reads a few pages of a large file; after a
// run that wrote and ended without closing, or after another hand wrote the file, every page.
TEST_F(OpenDBTest, WholeFileIsReadAtOpeningOnlyWhenItMayHaveChangedSinceACleanClose)
{
    CreateDatabase(QStringLiteral("Quorvel"),
                   {QStringLiteral("CREATE TABLE BULK (A BLOB)"),
                    QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 1000) "
                                   "INSERT INTO BULK SELECT randomblob(3000) FROM c")});
    const int pages = PagesRead();  // brought by another connection: checked whole
    ASSERT_GT(pages, 700);
    const auto reopened = [] {
        EXPECT_TRUE(gDBTable.OpenDB()) << gErrMsg.toStdString();
        return PagesRead();
    };

    gDBTable.CloseDB();
    EXPECT_LT(reopened(), 10);
    EXPECT_LT(reopened(), 10);  // the run before wrote nothing: the file is as it was left

    ASSERT_TRUE(gDBTable.ExecUpdate(QStringLiteral("insert into BULK values (x'01')")));
    EXPECT_GE(reopened(), pages);  // the run that wrote was never closed

    gDBTable.CloseDB();
    EXPECT_LT(reopened(), 10);
    gDBTable.CloseDB();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        db.setDatabaseName(DBTable::LocalDatabaseFile());
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("insert into BULK values (x'02')")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    EXPECT_GE(reopened(), pages);
}

TEST_F(OpenDBTest, DatabaseFileFoundWithoutRegardToCase)
{
    CreateDatabase(QStringLiteral("quorvel"));
    gDBTable.CloseDB();
    UseLocalDatabase(QStringLiteral("QUORVEL"));
    EXPECT_TRUE(gDBTable.OpenDB());
    EXPECT_TRUE(gDBTable.ExecUpdate(QStringLiteral("create table t (a int)")));
}

TEST_F(OpenDBTest, OdbcConnectionStringsKeepValuesInside)
{
    gDBType = 1;
    gServerName = QStringLiteral("host");
    gDBUser = QStringLiteral("sa");
    gDBPwd = QStringLiteral("p;w}d");
    gDBName = QStringLiteral("Quorvel");
    EXPECT_EQ(DBTable::OdbcConnectionString(), "DRIVER={FreeTDS};SERVER=host;UID=sa;PWD={p;w}}d};DATABASE=Quorvel;");
    gDBType = 2;
    EXPECT_EQ(DBTable::OdbcConnectionString(), "DRIVER={Oracle};DBQ=Quorvel;UID=sa;PWD={p;w}}d};");
    // Only what could end the value early or lose a blank is braced.
    const std::pair<QString, QString> values[] = {
        {"a=b", "a=b"}, {"{x", "{{x}"}, {" pw", "{ pw}"}, {"pw ", "{pw }"}, {"p w", "p w"}, {"", ""}};
    for (const auto& [pwd, written] : values) {
        gDBPwd = pwd;
        EXPECT_TRUE(DBTable::OdbcConnectionString().endsWith(";PWD=" + written + ";")) << pwd.toStdString();
    }
}

TEST_F(OpenDBTest, OdbcDriverOfEachServerKindIsAUserSetting)
{
    struct Restore {
        ~Restore()
        {
            SaveUserSetting(QStringLiteral("SqlServerDriver"), QVariant());
            SaveUserSetting(QStringLiteral("OracleDriver"), QVariant());
        }
    } restore;
    gDBType = 1;
    EXPECT_EQ(OdbcDriverName(OdbcServer::SqlServer), "FreeTDS");
    SaveUserSetting(QStringLiteral("SqlServerDriver"), QStringLiteral("ODBC Driver 18 for SQL Server"));
    SaveUserSetting(QStringLiteral("OracleDriver"), QStringLiteral("Oracle in {Home}"));
    EXPECT_TRUE(DBTable::OdbcConnectionString().startsWith("DRIVER={ODBC Driver 18 for SQL Server};SERVER="));
    gDBType = 2;
    EXPECT_TRUE(DBTable::OdbcConnectionString().startsWith("DRIVER={Oracle in {Home}}};DBQ="));
    SaveUserSetting(QStringLiteral("OracleDriver"), QString());
    EXPECT_EQ(OdbcDriverName(OdbcServer::Oracle), "Oracle");

    // A driver the installation does not have fails the connection, which names the driver.
    UseOdbcDatabase(1);
    gDBPwd = QStringLiteral("secret-pw");
    SaveUserSetting(QStringLiteral("SqlServerDriver"), QStringLiteral("NoSuchDriver"));
    EXPECT_FALSE(gDBTable.OpenDB());
    EXPECT_TRUE(gErrMsg.startsWith("[OpenDB]:")) << gErrMsg.toStdString();
    EXPECT_TRUE(gErrMsg.contains("NoSuchDriver")) << gErrMsg.toStdString();
    SaveUserSetting(QStringLiteral("SqlServerDriver"), QVariant());
    EXPECT_TRUE(gDBTable.OpenDB()) << gErrMsg.toStdString();
    EXPECT_EQ(DBTable::Connection().driverName(), "QODBC");
}

TEST_F(OpenDBTest, FailedOdbcConnectionIsLoggedWithoutThePasswordAndShowsNothing)
{
    UseOdbcDatabase(1);
    gDBName = PathIn(QStringLiteral("no such folder/Quorvel.db"));
    gDBPwd = QStringLiteral("secret-pw");
    gConnectionTimeout = 1;
    EXPECT_FALSE(gDBTable.OpenDB());
    EXPECT_TRUE(gErrMsg.startsWith("[OpenDB]:")) << gErrMsg.toStdString();
    EXPECT_FALSE(ErrorLogText().contains("secret-pw"));
    EXPECT_TRUE(ErrorLogText().contains(gErrMsg));
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_FALSE(gDBTable.ExecUpdate(QStringLiteral("create table t (a int)")));
    RecordsetPtr rs;
    EXPECT_FALSE(gDBTable.ExecQuery(QStringLiteral("select 1"), rs, 3));
    EXPECT_FALSE(rs);
}

}  // namespace

namespace {
TEST_P(DBTableOnEveryKind, RunInTransactionCommitsOnlyWhatSucceeded)
{
    auto del = [] { return gDBTable.ExecUpdate(QStringLiteral("delete from TBLUNIT where UNITID='101'")); };
    EXPECT_FALSE(RunInTransaction([&] { return del() && false; }));
    EXPECT_EQ(Count(), 2);
    EXPECT_THROW(RunInTransaction([&]() -> bool { del(); throw RuntimeError(5, QStringLiteral("x")); }), RuntimeError);
    EXPECT_EQ(Count(), 2);
    // A transaction that cannot be begun runs nothing.
    ASSERT_TRUE(gDBTable.BeginTrans());
    bool ran = false;
    EXPECT_FALSE(RunInTransaction([&] { return ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_TRUE(gDBTable.RollbackTrans());
    messages.Clear();
    EXPECT_TRUE(RunInTransaction(del));
    EXPECT_EQ(Count(), 1);
    EXPECT_TRUE(messages.boxes.empty());
}
}  // namespace

// One prepared insert serves many rows; a value is data only, NULL included.
TEST_P(DBTableOnEveryKind, PreparedStatementRunsOnceTranslatedForEveryRow)
{
    DBStatement insert;
    ASSERT_TRUE(insert.Prepare(QStringLiteral("INSERT INTO TBLUNIT (UNITID, UNITNAME, MEMO) VALUES (?, ?, ?)")));
    const QString awkward = QStringLiteral("x'); delete from TBLUNIT; --");
    const std::pair<QString, QVariant> rows[] = {{QStringLiteral("201"), awkward}, {QStringLiteral("202"), QVariant()}};
    for (const auto& [id, memo] : rows) {
        insert.Bind(0, id);
        insert.Bind(1, QStringLiteral("单位"));
        insert.Bind(2, memo);
        ASSERT_TRUE(insert.Exec()) << insert.LastError().toStdString();
    }
    EXPECT_EQ(Count(QStringLiteral("UNITID in ('201','202') and UNITNAME='单位'")), 2);
    EXPECT_EQ(Count(QStringLiteral("MEMO=") + SqlQuote(awkward)), 1);
    EXPECT_EQ(Count(QStringLiteral("UNITID='202' and MEMO is null")), 1);

    // A key that is taken is refused with the database's reason; the statement stays usable.
    insert.Bind(0, QStringLiteral("101"));
    EXPECT_FALSE(insert.Exec());
    EXPECT_TRUE(insert.LastError().contains(QStringLiteral("UNIQUE"), Qt::CaseInsensitive)) << insert.LastError().toStdString();
    insert.Bind(0, QStringLiteral("203"));
    EXPECT_TRUE(insert.Exec());
    // A value for a place the statement does not have is refused, not dropped.
    insert.Bind(3, QStringLiteral("x"));
    EXPECT_FALSE(insert.Exec());
    EXPECT_FALSE(insert.LastError().isEmpty());

    if (Kind() != 0) return;
    // The local database's refusals hold for a prepared text as for any other.
    DBStatement refused;
    EXPECT_FALSE(refused.Prepare(QStringLiteral("select decode(UNITID, 1, 2) from TBLUNIT where UNITID=?")));
    EXPECT_FALSE(refused.LastError().isEmpty());
    EXPECT_FALSE(refused.Exec());
}

TEST_P(DBTableOnEveryKind, CursorYieldsTheRowsOneAtATime)
{
    DBCursor rows;
    ASSERT_TRUE(gDBTable.ExecQueryRows(QStringLiteral("select UNITID, MEMO from TBLUNIT order by UNITID"), rows));
    const int id = rows.Column(QStringLiteral("unitid")), memo = rows.Column(QStringLiteral("Memo"));
    QStringList seen;
    while (rows.Next()) seen << rows.Fields(id).Text() + QLatin1Char('|') + (rows.Fields(memo).IsNull() ? "<null>" : rows.Fields(memo).Text());
    EXPECT_EQ(seen, (QStringList{"101|<null>", "102|m"}));
    EXPECT_FALSE(rows.Next());
    EXPECT_EQ(ErrorNumber([&] { rows.Column(QStringLiteral("nope")); }), kErrItemNotFound);

    // A query the database refuses is reported as any query is, and yields nothing.
    DBCursor none;
    EXPECT_FALSE(gDBTable.ExecQueryRows(QStringLiteral("select * from NOSUCHTABLE"), none));
    EXPECT_FALSE(none.Next());
    EXPECT_EQ(messages.boxes.size(), 1u);
    // So is one that fails only when it runs.
    EXPECT_FALSE(gDBTable.ExecQueryRows(QStringLiteral("select abs(-9223372036854775807 - 1) from TBLUNIT"), none));
    EXPECT_FALSE(none.Next());
    EXPECT_EQ(messages.boxes.size(), 2u);
}

// A reader of more rows than a server hands out at a time gets every row in order while its own
// statements (a write, another reader) run between them, outside a transaction and inside one.
TEST_P(DBTableOnEveryKind, CursorOfManyRowsGoesOnWhileStatementsRunBetweenItsRows)
{
    const int n = 25000;
    const QString numbers =
        QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                       "select i from n order by i")
            .arg(n);
    for (const bool inTransaction : {false, true}) {
        if (inTransaction) {
            ASSERT_TRUE(gDBTable.BeginTrans());
        }
        DBCursor rows;
        ASSERT_TRUE(gDBTable.ExecQueryRowsInBlocks(numbers, rows));
        int read = 0, outOfOrder = 0;
        while (rows.Next()) {
            outOfOrder += rows.Integer(0) != ++read;
            if (read % 4000 != 1) continue;
            const QString memo = QString::number(read);
            ASSERT_TRUE(gDBTable.ExecUpdate(QStringLiteral("update TBLUNIT set MEMO='") + memo +
                                            QStringLiteral("' where UNITID='101'")));
            DBCursor other;
            ASSERT_TRUE(gDBTable.ExecQueryRows(QStringLiteral("select MEMO from TBLUNIT where UNITID='101'"), other));
            ASSERT_TRUE(other.Next());
            EXPECT_EQ(other.Text(0), memo);
        }
        EXPECT_EQ(read, n) << inTransaction;
        EXPECT_EQ(outOfOrder, 0) << inTransaction;
        if (inTransaction) {
            ASSERT_TRUE(gDBTable.CommitTrans());
        }
    }
    EXPECT_TRUE(messages.boxes.empty());
}

// The local database runs prepared statements and cursors on its own handle; what they store and
// read must be what the driver's own queries store and read.
TEST_F(DBTableTest, StatementAndCursorCarryEveryValueAsTheDriverDoes)
{
    Exec(QStringLiteral("CREATE TABLE V (K INTEGER, X)"));
    // Among the texts one repeated from the row before, then one of its length that differs in its
    // last byte only, then the first again.
    const QVariant values[] = {QVariant(7),
                               QVariant(qint64(1) << 40),
                               QVariant(12.25),
                               QVariant(true),
                               QVariant(uint(5)),
                               QVariant(qulonglong(6)),
                               QVariant(1.5f),
                               QVariant(QStringLiteral("资产 a'b")),
                               QVariant(QStringLiteral("资产 a'b")),
                               QVariant(QStringLiteral("资产 a'c")),
                               QVariant(QStringLiteral("资产 a'b")),
                               QVariant(QStringLiteral("é ß © ω")),
                               QVariant(QStringLiteral("é资😀a 资")),
                               QVariant(QStringLiteral("")),
                               QVariant(QString()),
                               QVariant(),
                               QVariant(QByteArray("\0\1b", 3)),
                               QVariant(QDate(2026, 12, 14)),
                               QVariant(QDateTime(QDate(2026, 12, 14), QTime(8, 30, 1, 5)))};
    const int n = int(std::size(values));
    DBStatement ours;
    ASSERT_TRUE(ours.Prepare(QStringLiteral("insert into V values (?, ?)")));
    QSqlQuery driver(DBTable::Connection());
    ASSERT_TRUE(driver.prepare(QStringLiteral("insert into V values (?, ?)")));
    for (int k = 0; k < n; ++k) {
        ours.Bind(0, k);
        ours.Bind(1, values[k]);
        ASSERT_TRUE(ours.Exec()) << k << ' ' << ours.LastError().toStdString();
        driver.bindValue(0, 1000 + k);
        driver.bindValue(1, values[k]);
        ASSERT_TRUE(driver.exec()) << k;
    }
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from V")), QStringList{QString::number(2 * n)});
    EXPECT_EQ(Rows(QStringLiteral("select a.K from V a join V b on b.K = a.K + 1000 "
                                  "where not (a.X is b.X and typeof(a.X) = typeof(b.X))")),
              QStringList{});

    const QString sql = QStringLiteral("select K, X as \"Value\" from V where K < 1000 order by K");
    RecordsetPtr whole;
    ASSERT_TRUE(gDBTable.ExecQuery(sql, whole, 3));
    DBCursor rows;
    ASSERT_TRUE(gDBTable.ExecQueryRows(sql, rows));
    const int column = rows.Column(QStringLiteral("value"));
    for (int k = 0; k < n; ++k) {
        ASSERT_TRUE(rows.Next());
        const QVariant read = rows.Fields(column).Value(), expected = whole->Fields(column).Value();
        EXPECT_EQ(read.typeId(), expected.typeId()) << k;
        EXPECT_EQ(read, expected) << k;
        EXPECT_EQ(read.isNull(), expected.isNull()) << k;
        whole->MoveNext();
    }
    EXPECT_FALSE(rows.Next());
}

// How many of this process's open files are the file at path.
static int OpenHandlesOn(const QString& path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    int n = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        n += QFile::symLinkTarget(fds.filePath(fd)) == target;
    return n;
}

// A connection closes whole even while a statement or a cursor still lives: the database file is
// let go, and the statement and the cursor refuse afterwards instead of touching it.
TEST_F(DBTableTest, ClosingTheDatabaseEndsOpenStatementsAndCursors)
{
    const QString file = DBTable::LocalDatabaseFile();
    DBStatement insert;
    ASSERT_TRUE(insert.Prepare(QStringLiteral("INSERT INTO TBLUNIT (UNITID) VALUES (?)")));
    DBCursor rows;
    ASSERT_TRUE(gDBTable.ExecQueryRows(QStringLiteral("select UNITID from TBLUNIT"), rows));
    ASSERT_TRUE(rows.Next());
    ASSERT_GT(OpenHandlesOn(file), 0);

    gDBTable.CloseDB();
    EXPECT_EQ(OpenHandlesOn(file), 0);
    insert.Bind(0, QStringLiteral("301"));
    EXPECT_FALSE(insert.Exec());
    EXPECT_FALSE(insert.LastError().isEmpty());
    EXPECT_THROW(rows.Next(), RuntimeError);

    ASSERT_TRUE(gDBTable.OpenDB());
    EXPECT_EQ(Count(), 2);
}

// On the local file a query asked ahead runs on a connection of its own: it sees what was
// committed, not the gateway's open transaction. A query that no connection could take up (each
// holds a query not yet read) is read on the gateway instead of waited for, as is one the file
// refuses there; and what was read or let go holds nothing that keeps the gateway's commit waiting.
TEST_F(DBTableTest, RowsAskedAheadOnTheLocalFileAreTheCommittedOnesAndHoldNoCommit)
{
    const std::unique_ptr<ReadAhead> ahead = ReadAhead::Open(2);
    ASSERT_TRUE(ahead);
    const auto read = [&](const QString& sql) {
        DBCursor rows;
        QStringList got;
        EXPECT_TRUE(gDBTable.ExecQueryRowsAsked(sql, rows, ahead.get(), false));
        while (rows.Next()) got << rows.Text(0) + '|' + rows.Text(1);
        return got;
    };
    const QString units = QStringLiteral("select UNITID, UNITNAME from TBLUNIT order by UNITID");
    const QString count = QStringLiteral("select count(*), 'count' from TBLUNIT");
    const QString third = QStringLiteral("select count(*), 'third' from TBLUNIT");
    ASSERT_TRUE(gDBTable.BeginTrans());
    ASSERT_TRUE(gDBTable.ExecUpdate(QStringLiteral("insert into TBLUNIT (UNITID, UNITNAME) values ('103', '新')")));
    for (const QString& sql : {units, count, third}) ahead->Ask(sql);

    EXPECT_EQ(read(third), QStringList{"3|third"});
    EXPECT_EQ(read(units), QStringList({"101|财政厅", "102|a||b"}));
    EXPECT_EQ(read(units), QStringList({"101|财政厅", "102|a||b", "103|新"}));
    const QString refused = QStringLiteral("select NOSUCH, UNITID from TBLUNIT");
    ahead->Ask(refused);
    DBCursor rows;
    EXPECT_FALSE(gDBTable.ExecQueryRowsAsked(refused, rows, ahead.get(), false));
    EXPECT_EQ(messages.boxes.size(), 1u);
    ahead->Forget(count);
    ASSERT_TRUE(gDBTable.CommitTrans());
    EXPECT_EQ(Count(), 3);
    ahead->Ask(count);
    EXPECT_EQ(read(count), QStringList{"3|count"});
}

// A query read ahead hands every row to its reader on the connection's own thread, the committed
// rows as the file holds them (a number as a number, a text as its bytes, NULL as none); Read
// waits for the last row, and is false for a query the file refuses there or that was not asked.
TEST_F(DBTableTest, RowsReadAheadGoToTheirReaderOnAnotherThreadAsTheFileHoldsThem)
{
    const std::unique_ptr<ReadAhead> ahead = ReadAhead::Open(2);
    ASSERT_TRUE(ahead);
    const QString sql = QStringLiteral("select UNITID, ASSETLENGTH, UNITNAME, MEMO, 7 from TBLUNIT order by UNITID");
    const QString refused = QStringLiteral("select NOSUCH from TBLUNIT");
    const auto shown = [](const std::function<StoredField(int)>& stored) {
        QStringList fields;
        for (int c = 0; c < 5; ++c) {
            const StoredField f = stored(c);
            fields << (f.kind == StoredField::Kind::Null      ? QStringLiteral("null")
                       : f.kind == StoredField::Kind::Integer ? QString::number(f.integer)
                       : f.kind == StoredField::Kind::Real    ? QString::number(f.real)
                       : f.kind == StoredField::Kind::Text    ? QString::fromUtf8(f.bytes)
                                                              : QStringLiteral("?"));
        }
        return fields.join('/');
    };
    QStringList committed;
    DBCursor rows;
    ASSERT_TRUE(gDBTable.ExecQueryRows(sql, rows));
    while (rows.Next()) committed << shown([&](int c) { return rows.Stored(c); });
    ASSERT_EQ(committed, QStringList({"101/12.5/财政厅/null/7", "102/null/a||b/m/7"}));
    const auto got = std::make_shared<QStringList>();
    const auto thread = std::make_shared<std::thread::id>();
    const auto reader = [got, thread, shown](const ReadAhead::Row& row) {
        *thread = std::this_thread::get_id();
        *got << shown([&](int c) { return row.Stored(c); });
    };
    ASSERT_TRUE(gDBTable.BeginTrans());
    ASSERT_TRUE(gDBTable.ExecUpdate(QStringLiteral("insert into TBLUNIT (UNITID, UNITNAME) values ('103', '新')")));
    ahead->AskRead(sql, reader);
    ahead->AskRead(refused, reader);

    EXPECT_TRUE(ahead->Read(sql));
    EXPECT_NE(*thread, std::this_thread::get_id());
    EXPECT_EQ(*got, committed);
    EXPECT_FALSE(ahead->Read(refused));
    EXPECT_FALSE(ahead->Read(sql));  // taken once
    ASSERT_TRUE(gDBTable.CommitTrans());
    EXPECT_EQ(Count(), 3);
}

// A query read whole goes before queries run to their first row, which hold their connection
// until their reader takes them: with both connections held, the whole read waits for the first
// connection let go, not for every query asked before it.
TEST_F(DBTableTest, AWholeReadGoesBeforeQueriesThatHoldTheirConnection)
{
    const std::unique_ptr<ReadAhead> ahead = ReadAhead::Open(2);
    ASSERT_TRUE(ahead);
    const QString first = QStringLiteral("select UNITID from TBLUNIT order by UNITID");
    const QString second = QStringLiteral("select UNITNAME from TBLUNIT order by UNITID");
    const QString third = QStringLiteral("select count(*) from TBLUNIT");
    const QString whole = QStringLiteral("select UNITID, UNITNAME from TBLUNIT order by UNITID");
    for (const QString& sql : {first, second, third}) ahead->Ask(sql);
    const auto got = std::make_shared<QStringList>();
    ahead->AskRead(whole, [got](const ReadAhead::Row& row) { *got << QString::fromUtf8(row.Stored(0).bytes); });
    {
        DBCursor rows;
        ASSERT_TRUE(gDBTable.ExecQueryRowsAsked(first, rows, ahead.get(), false));
        while (rows.Next()) {}
    }
    EXPECT_TRUE(ahead->Read(whole));
    EXPECT_EQ(*got, QStringList({"101", "102"}));
}

// One step of the local database that runs long (a sum over a province's lines, or a sort, comes
// whole with the first row) lets the windows repaint, as a wait on a server does: an event due
// 10 ms after the start has run before the result is there, for a result read whole and for one
// read a row at a time.
TEST_F(DBTableTest, TheWindowsRepaintWhileOneStepRunsLong)
{
    const QString longStep = QStringLiteral(
        "with recursive n(x) as (select 1 union all select x + 1 from n where x < 3000000) select count(*), sum(x) from n");
    const auto repainted = [](const std::function<qint64()>& read) {
        const auto ran = std::make_shared<bool>(false);
        QTimer::singleShot(10, [ran] { *ran = true; });
        EXPECT_EQ(read(), 3000000);
        return *ran;
    };
    EXPECT_TRUE(repainted([&] {
        RecordsetPtr rs;
        return gDBTable.ExecQuery(longStep, rs, 3) ? rs->Fields(0).Value().toLongLong() : -1;
    }));
    EXPECT_TRUE(repainted([&] {
        DBCursor rows;
        return gDBTable.ExecQueryRows(longStep, rows) && rows.Next() ? rows.Integer(0) : -1;
    }));
    EXPECT_TRUE(messages.boxes.empty());
}

namespace {

// The work of one transaction: a new unit, then a change of another; it gives true whatever
// happened, as a careless caller would, so that the gateway alone must keep it whole.
bool CarelessWork(bool& secondRan)
{
    gDBTable.ExecUpdate(QStringLiteral("insert into TBLUNIT (UNITID, NOTE) values ('201', zeroblob(200000))"));
    secondRan = gDBTable.ExecUpdate(QStringLiteral("update TBLUNIT set MEMO='changed' where UNITID='101'"));
    return true;
}

// The same work with the new unit written through an updatable result set, whose error the
// careless caller drops.
bool CarelessRecordsetWork(bool& secondRan)
{
    RecordsetPtr rs;
    if (gDBTable.ExecQueryForUpdate(QStringLiteral("select * from TBLUNIT where 1=2"), rs)) {
        try {
            rs->AddNew();
            rs->SetValue(QStringLiteral("UNITID"), QStringLiteral("201"));
            rs->SetValue(QStringLiteral("NOTE"), QString(200000, QLatin1Char('n')));
            rs->Update();
        } catch (const RuntimeError&) {}
    }
    secondRan = gDBTable.ExecUpdate(QStringLiteral("update TBLUNIT set MEMO='changed' where UNITID='101'"));
    return true;
}

}  // namespace

// A transaction that meets a cause on this machine (a full disk, a database another program
// holds) or that the database ends itself runs nothing more, is rolled back whole, names the
// cause once, and leaves the session able to do the same work as soon as the cause is gone;
// whether the write that meets it is a statement or a row of an updatable result set.
TEST_F(DBTableTest, TransactionEndedByACauseOnThisMachineChangesNothingAndTheSessionGoesOn)
{
    OtherProgram other;
    std::optional<ReadOnly> readOnly;
    const QStringList before = Rows(QStringLiteral("select UNITID, MEMO from TBLUNIT order by UNITID"));
    for (const auto& [what, careless] :
         {std::pair{"statements", &CarelessWork}, std::pair{"result set", &CarelessRecordsetWork}})
        for (const LocalCause& c : LocalCauses(other, readOnly)) {
            SCOPED_TRACE(what);
            SCOPED_TRACE(c.what);
            messages.Clear();
            c.bring();
            bool secondRan = false;
            QString why;
            EXPECT_FALSE(RunInTransaction([&] { return careless(secondRan); }, &why));
            // Only a commit that must wait lets the work run to its end.
            const bool secondRuns = QByteArray(c.what).contains("reading");
            EXPECT_EQ(secondRan, secondRuns);
            if (!secondRuns) {
                EXPECT_TRUE(gDBTable.LastUpdateError().contains("语句未执行"))
                    << gDBTable.LastUpdateError().toStdString();
            }
            c.remove();
            EXPECT_EQ(why, c.words);
            EXPECT_FALSE(gDBTable.InTransaction());
            EXPECT_TRUE(messages.boxes.empty()) << messages.Texts().join('\n').toStdString();
            EXPECT_EQ(Rows(QStringLiteral("select UNITID, MEMO from TBLUNIT order by UNITID")), before);

            // The same session does the same work once the cause is gone.
            EXPECT_TRUE(RunInTransaction([&] { return careless(secondRan); }, &why)) << why.toStdString();
            EXPECT_EQ(Count(), 3);
            Exec(QStringLiteral("delete from TBLUNIT where UNITID='201'"));
            Exec(QStringLiteral("update TBLUNIT set MEMO=NULL where UNITID='101'"));
            // The new unit's freed pages would hold it again on the next full disk.
            Exec(QStringLiteral("VACUUM"));
        }
    EXPECT_FALSE(ErrorLogText().contains("[CancelTrans]"));
}

// A statement after which the database has ended the transaction itself: what follows is refused
// instead of being committed on its own, and the rollback finds nothing left to do.
TEST_F(DBTableTest, TransactionTheDatabaseEndedItselfIsNotContinued)
{
    ASSERT_TRUE(gDBTable.BeginTrans());
    RecordsetPtr rs;
    ASSERT_TRUE(gDBTable.ExecQueryForUpdate(QStringLiteral("select * from TBLUNIT where UNITID='101'"), rs));
    ASSERT_TRUE(gDBTable.ExecUpdate(QStringLiteral("delete from TBLUNIT where UNITID='102'")));
    EXPECT_FALSE(gDBTable.ExecUpdate(QStringLiteral("insert or rollback into TBLUNIT (UNITID) values ('101')")));
    EXPECT_FALSE(gDBTable.ExecUpdate(QStringLiteral("delete from TBLUNIT")));
    // A result set's write as well.
    try {
        rs->Delete();
        ADD_FAILURE() << "the row was deleted";
    } catch (const RuntimeError& e) {
        EXPECT_TRUE(e.Description().startsWith("事务已因错误中止，语句未执行：1555-UNIQUE")) << e.what();
    }
    EXPECT_EQ(rs->RecordCount(), 1);
    EXPECT_FALSE(gDBTable.CommitTrans());
    EXPECT_FALSE(gDBTable.InTransaction());
    EXPECT_EQ(Count(), 2);
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_TRUE(messages.Last().text.startsWith("[EndTrans]:-2147467259-事务已因错误中止，修改没有提交：1555-UNIQUE"))
        << messages.Last().text.toStdString();

    messages.Clear();
    ASSERT_TRUE(gDBTable.BeginTrans());
    EXPECT_FALSE(gDBTable.ExecUpdate(QStringLiteral("insert or rollback into TBLUNIT (UNITID) values ('101')")));
    EXPECT_TRUE(gDBTable.RollbackTrans());
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_TRUE(
        RunInTransaction([] { return gDBTable.ExecUpdate(QStringLiteral("delete from TBLUNIT where UNITID='102'")); }));
    EXPECT_EQ(Count(), 1);
}

// The cause of a refusal comes from the database's result code and, for a file that is gone or
// swapped, from the file itself.
TEST_F(DBTableTest, CausesOnThisMachineAreToldFromTheCodeAndTheFile)
{
    const QString file = DBTable::LocalDatabaseFile();
    const FileIdentity opened = IdentityOf(file);
    auto cause = [&](const char* code) {
        return LocalDbCause(QSqlError(QString(), QString(), QSqlError::StatementError, QString::fromLatin1(code)), file,
                            opened);
    };
    const std::pair<const char*, DbCause> codes[] = {
        {"13", DbCause::DiskFull}, {"5", DbCause::Busy},         {"6", DbCause::Busy},     {"261", DbCause::Busy},
        {"8", DbCause::ReadOnly},  {"26", DbCause::NotDatabase}, {"11", DbCause::Corrupt}, {"1032", DbCause::Replaced},
        {"19", DbCause::None},     {"2067", DbCause::None},      {"1", DbCause::None},     {"", DbCause::None},
        {"HY000", DbCause::None},  {"14", DbCause::None},
    };
    for (const auto& [code, expected] : codes) EXPECT_EQ(cause(code), expected) << code;

    {  // a folder where the journal beside the file cannot be made
        ReadOnly folder(PathIn(QStringLiteral("db")));
        EXPECT_FALSE(gDBTable.ExecUpdate(QStringLiteral("delete from TBLUNIT")));
        EXPECT_EQ(gDBTable.LastUpdateProblem(),
                  "数据库文件“" + file + "”不能写入：所在文件夹只读，没有写入权限。修改没有保存。");
    }

    // Swapped for a copy while open, then gone: the next write says so.
    const QString copy = PathIn(QStringLiteral("db/copy.db"));
    ASSERT_TRUE(QFile::copy(file, copy));
    ASSERT_EQ(std::rename(QFile::encodeName(copy).constData(), QFile::encodeName(file).constData()), 0);
    EXPECT_EQ(cause("8"), DbCause::Replaced);
    EXPECT_FALSE(gDBTable.ExecUpdate(QStringLiteral("delete from TBLUNIT")));
    EXPECT_EQ(gDBTable.LastUpdateProblem(),
              "数据库文件“" + file + "”在程序运行时被移动或替换，请重新启动程序。修改没有保存。");
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_EQ(cause("8"), DbCause::Missing);
    EXPECT_EQ(cause("14"), DbCause::Missing);
    EXPECT_FALSE(gDBTable.ExecUpdate(QStringLiteral("delete from TBLUNIT")));
    EXPECT_EQ(gDBTable.LastUpdateProblem(), "数据库文件“" + file + "”已不存在（被删除或移走）。修改没有保存。");
}

// A write that meets a damaged page says so, and from then on nothing is written to the file,
// not even to tables whose pages are sound, until the database is opened again.
TEST_F(DBTableTest, AfterMeetingADamagedFileNothingMoreIsWrittenToIt)
{
    ASSERT_TRUE(gDBTable.ExecUpdate(QStringLiteral("CREATE TABLE SPARE (A INTEGER)")));
    // Writes prepared before the damage shows: a statement and an updatable result set.
    DBStatement insert;
    ASSERT_TRUE(insert.Prepare(QStringLiteral("insert into SPARE values (?)")));
    RecordsetPtr spare;
    ASSERT_TRUE(gDBTable.ExecQueryForUpdate(QStringLiteral("select * from SPARE"), spare));
    const QString file = DBTable::LocalDatabaseFile();
    const int page = Rows(QStringLiteral("PRAGMA page_size")).value(0).toInt();
    const int root = Rows(QStringLiteral("select rootpage from sqlite_master where name='TBLUNIT'")).value(0).toInt();
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(qint64(root - 1) * page));
        ASSERT_EQ(f.write(QByteArray(64, '\xEE')), 64);
        ASSERT_TRUE(f.seek(24));  // a new change counter: the library reads the pages again
        ASSERT_EQ(f.write(QByteArray("\x7F\x7F\x7F\x7F", 4)), 4);
    }
    const QString damaged =
        "数据库文件“" + file + "”已损坏，不能再使用。请退出程序，用这个文件的备份替换它后再启动。修改没有保存。";
    EXPECT_FALSE(gDBTable.ExecUpdate(QStringLiteral("insert into TBLUNIT (UNITID) values ('103')")));
    EXPECT_EQ(gDBTable.LastUpdateProblem(), damaged);
    EXPECT_FALSE(gDBTable.ExecUpdate(QStringLiteral("insert into SPARE values (1)")));
    EXPECT_EQ(gDBTable.LastUpdateProblem(), damaged);
    EXPECT_FALSE(gDBTable.BeginTrans(TrapReport::LogOnly));
    insert.Bind(0, 1);
    EXPECT_FALSE(insert.Exec());
    EXPECT_EQ(insert.Reason(), damaged);
    spare->AddNew();
    spare->SetValue(QStringLiteral("A"), 2);
    EXPECT_THROW(spare->Update(), RuntimeError);
    EXPECT_EQ(gDBTable.LastUpdateProblem(), damaged);
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from SPARE")), QStringList{"0"});
}
