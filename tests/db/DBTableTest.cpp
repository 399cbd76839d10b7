#include "ProgramFolderFixture.h"
#include "appcore/Globals.h"
#include "appcore/Messages.h"
#include "db/DBTable.h"
#include "db/SqlText.h"
#include "platform/AnsiText.h"
#include "platform/RuntimeError.h"

#include <QDir>
#include <QFileInfo>

namespace {

class DBTableTest : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        CreateDatabase(QStringLiteral("Quorvel"),
                       {QStringLiteral("CREATE TABLE TBLUNIT (UNITID VARCHAR(20) COLLATE NOCASE PRIMARY KEY, "
                                       "UNITNAME VARCHAR(100), ASSETLENGTH NUMBER(18,2), MEMO VARCHAR(50))"),
                        QStringLiteral("INSERT INTO TBLUNIT VALUES ('101', '财政厅', 12.5, NULL)"),
                        QStringLiteral("INSERT INTO TBLUNIT VALUES ('102', 'a||b', NULL, 'm')")});
    }
    int Count(const QString& where = QStringLiteral("1=1"))
    {
        RecordsetPtr rs;
        EXPECT_TRUE(gDBTable.ExecQuery(QStringLiteral("select count(*) as n from TBLUNIT where ") + where, rs, 3));
        return rs ? rs->Fields(QStringLiteral("N")).Value().toInt() : -1;
    }
};

TEST_F(DBTableTest, QueryReadsWholeResultWithFieldsByAnyCase)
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
    try {
        rs->Fields(QStringLiteral("NOSUCH"));
        ADD_FAILURE();
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), 3265);
    }
    // Text comparison on key columns ignores case, as on the original databases.
    EXPECT_TRUE(gDBTable.ExecUpdate(QStringLiteral("insert into TBLUNIT (UNITID) values ('abc')")));
    EXPECT_EQ(Count(QStringLiteral("UNITID='ABC'")), 1);
}

TEST_F(DBTableTest, NamesAndLiteralsReachTheLocalDatabaseUnchanged)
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
        QStringLiteral("delete from TBLUNIT where UNITNAME='x_Decode_y'"),
    };
    for (const QString& sql : refused) {
        messages.Clear();
        EXPECT_FALSE(gDBTable.ExecUpdate(sql));
        ASSERT_EQ(messages.boxes.size(), 1u) << sql.toStdString();
        EXPECT_EQ(messages.Last().text, QStringLiteral("ACCESS不支持的语法\r\n\r\n") + sql);
        EXPECT_EQ(messages.Last().style, 16);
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

TEST_F(DBTableTest, FailingUpdateIsSilentFailingQueryIsLoggedAndShown)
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
    EXPECT_TRUE(messages.Last().text.startsWith("[ExecQuery]:1-")) << messages.Last().text.toStdString();
    EXPECT_TRUE(messages.Last().text.contains("NOSUCH"));
    EXPECT_EQ(messages.Last().title, "错误提示");
    EXPECT_EQ(gErrMsg, messages.Last().text);
    EXPECT_TRUE(ErrorLogText().contains(gErrMsg));
}

TEST_F(DBTableTest, DebugFlagLeavesOnlyTheAlwaysTrapped)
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

TEST_F(DBTableTest, TransactionsCommitAndRollBack)
{
    gDBTable.BeginTrans();
    ASSERT_TRUE(gDBTable.ExecUpdate(QStringLiteral("delete from TBLUNIT")));
    gDBTable.RollbackTrans();
    EXPECT_EQ(Count(), 2);
    gDBTable.BeginTrans();
    ASSERT_TRUE(gDBTable.ExecUpdate(QStringLiteral("delete from TBLUNIT where UNITID='101'")));
    gDBTable.CommitTrans();
    EXPECT_EQ(Count(), 1);
    gDBTable.CommitTrans();  // nothing open: logged and shown
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_TRUE(messages.Last().text.startsWith("[EndTrans]:"));
}

TEST_F(DBTableTest, GetFieldValueOnNull)
{
    RecordsetPtr rs;
    ASSERT_TRUE(gDBTable.ExecQuery(QStringLiteral("select MEMO, ASSETLENGTH from TBLUNIT where UNITID='101'"), rs, 3));
    const Field memo = rs->Fields(QStringLiteral("MEMO"));
    EXPECT_FALSE(gDBTable.GetFieldValue(memo, QStringLiteral("N")).isValid());
    EXPECT_EQ(gDBTable.GetFieldValue(memo, QStringLiteral("Y")).toString(), "0");
    EXPECT_EQ(gDBTable.GetFieldValue(memo, QStringLiteral("n")).toString(), "0");
    EXPECT_DOUBLE_EQ(gDBTable.GetFieldValue(rs->Fields(QStringLiteral("ASSETLENGTH")), QStringLiteral("Y")).toDouble(), 12.5);
}

TEST_F(DBTableTest, QuotedTextIsStoredAndReadBackIntact)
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

TEST_F(DBTableTest, UpdatableResultSetWritesRowsBack)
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

TEST_F(DBTableTest, SqlByPageBounds)
{
    EXPECT_EQ(gDBTable.GetSqlByPage(QStringLiteral("select 1"), 3, 20), QString());  // not on the local database
    gDBType = 2;
    EXPECT_EQ(gDBTable.GetSqlByPage(QStringLiteral("select * from T"), 3, 20),
              "SELECT * FROM ( SELECT a1.*, rowNum rn FROM ( select * from T ) a1 WHERE rownum<=60 ) a2 WHERE rn>=41");
    gDBType = 1;
    EXPECT_TRUE(gDBTable.GetSqlByPage(QStringLiteral("select * from T"), 1, 20).endsWith("rownum<=20 ) a2 WHERE rn>=1"));
    EXPECT_EQ(gDBTable.GetSqlByPage(QStringLiteral("select * from T"), 0, 20), QString());
    EXPECT_EQ(gDBTable.GetSqlByPage(QString(), 1, 20), QString());
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(gDBTable.GetSqlByPage(QStringLiteral("select * from T"), 100000, 100000), QString());
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.Last().text, "[GetSqlByPage]:6-Overflow");
    gDBType = 0;
}

TEST_F(DBTableTest, CloseTwiceIsHarmless)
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
    EXPECT_TRUE(gErrMsg.startsWith("[OpenDB]:-2147467259-Could not find file")) << gErrMsg.toStdString();
    const QString log = ErrorLogText();
    EXPECT_EQ(log.count(QStringLiteral("[OpenDB]:")), 1);
    EXPECT_FALSE(log.contains("secret-pw"));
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
    EXPECT_EQ(DBTable::OdbcConnectionString(), "DRIVER={FreeTDS};SERVER={host};UID={sa};PWD={p;w}}d};DATABASE={Quorvel};");
    gDBType = 2;
    EXPECT_EQ(DBTable::OdbcConnectionString(), "DRIVER={Oracle};DBQ={Quorvel};UID={sa};PWD={p;w}}d};");
    // No server runs here: opening fails, is logged without the password, and shows nothing.
    gConnectionTimeout = 1;
    EXPECT_FALSE(gDBTable.OpenDB());
    EXPECT_TRUE(gErrMsg.startsWith("[OpenDB]:"));
    EXPECT_FALSE(gErrMsg.contains("p;w"));
    EXPECT_TRUE(messages.boxes.empty());
}

}  // namespace

namespace {
TEST_F(DBTableTest, RunInTransactionCommitsOnlyWhatSucceeded)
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
TEST_F(DBTableTest, PreparedStatementRunsOnceTranslatedForEveryRow)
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
    EXPECT_TRUE(insert.LastError().contains(QStringLiteral("UNIQUE"))) << insert.LastError().toStdString();
    insert.Bind(0, QStringLiteral("203"));
    EXPECT_TRUE(insert.Exec());

    // The local database's refusals hold for a prepared text as for any other.
    DBStatement refused;
    EXPECT_FALSE(refused.Prepare(QStringLiteral("select decode(UNITID, 1, 2) from TBLUNIT where UNITID=?")));
    EXPECT_FALSE(refused.LastError().isEmpty());
    EXPECT_FALSE(refused.Exec());
}

TEST_F(DBTableTest, CursorYieldsTheRowsOneAtATime)
{
    DBCursor rows;
    ASSERT_TRUE(gDBTable.ExecQueryRows(QStringLiteral("select UNITID, MEMO from TBLUNIT order by UNITID"), rows));
    const int id = rows.Column(QStringLiteral("unitid")), memo = rows.Column(QStringLiteral("Memo"));
    QStringList seen;
    while (rows.Next()) seen << rows.Fields(id).Text() + QLatin1Char('|') + (rows.Fields(memo).IsNull() ? "<null>" : rows.Fields(memo).Text());
    EXPECT_EQ(seen, (QStringList{"101|<null>", "102|m"}));
    EXPECT_FALSE(rows.Next());
    try {
        rows.Column(QStringLiteral("nope"));
        ADD_FAILURE() << "an unknown field was found";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), kErrItemNotFound);
    }

    // A query the database refuses is reported as any query is, and yields nothing.
    DBCursor none;
    EXPECT_FALSE(gDBTable.ExecQueryRows(QStringLiteral("select * from NOSUCHTABLE"), none));
    EXPECT_FALSE(none.Next());
    EXPECT_EQ(messages.boxes.size(), 1u);
}
