#include "DemoDatabase.h"
#include "PgTestServer.h"
#include "appcore/Globals.h"
#include "db/DBTable.h"
#include "db/ServerMove.h"
#include "db/TableSetup.h"
#include "platform/PgConnection.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

namespace {

// The demo's local file with rows whose values test the move: texts with quotes, line breaks,
// edge blanks and characters beyond GBK, empty texts beside NULLs, codes in either case and with
// leading zeros, amounts at their column's widest and below zero. Each test then moves it onto a
// fresh database of the test server, whose connection the gateway holds.
class ServerMoveTest : public DemoDatabaseTest {
protected:
    void SetUp() override
    {
        DemoDatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        FillUnitsFromInventory();
        Exec(QStringLiteral("INSERT INTO TBLUNIT (UNITID, UNITNAME, FATHERID, UNITFLAG) VALUES ('0011ab', ' 小写 ', '1101', 1)"));
        Exec(QStringLiteral("INSERT INTO TBLASDE VALUES ('110100',0,'1',9999999999999.99,-0.01,NULL,0,1.5,3,4,5,6)"));
        Exec(QStringLiteral("INSERT INTO TBLDETAIL VALUES (1,'110100',0,'O''Brien 的\n電腦 ','1234.5','0','0201','',NULL,"
                            "'  2 ','😀|\\',1)"));
        Exec(QStringLiteral("CREATE VIEW VALIDUNITS AS SELECT UnitID FROM Unit WHERE IsValid=1"));
        local_ = DBTable::LocalDatabaseFile();
        gDBTable.CloseDB();
        if (UsePgDatabase().isEmpty()) return;
        ASSERT_TRUE(gDBTable.OpenDB()) << gErrMsg.toStdString();
        // The program's script for servers, where the program finds it.
        ASSERT_NO_FATAL_FAILURE(CopyShipped(QStringLiteral("Script/Rpt/CreateTableServerQV.sql")));
    }
    void TearDown() override
    {
        QSqlDatabase::removeDatabase(kLocal);
        DemoDatabaseTest::TearDown();
    }

    // Runs a statement on the local file beside the gateway's server connection.
    void LocalExec(const QString& sql)
    {
        QSqlQuery q(Local());
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }
    // The tables of the local file.
    QStringList LocalTables()
    {
        QSqlQuery q(Local());
        EXPECT_TRUE(q.exec(QStringLiteral("select name from sqlite_master where type='table' order by name")));
        QStringList names;
        while (q.next()) names << q.value(0).toString();
        return names;
    }
    // The rows of a table of the local file as text, sorted, and the same columns of the server's
    // table: NULL as "<null>", a real number by its shortest digits, a server's decimal without the
    // zeros its scale adds.
    void BothSides(const QString& table, QStringList& local, QStringList& server)
    {
        QSqlQuery info(Local());
        ASSERT_TRUE(info.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table)));
        QStringList columns;
        while (info.next()) columns << info.value(1).toString();
        const QString select = QStringLiteral("select ") + columns.join(QLatin1Char(',')) + QStringLiteral(" from ") + table;
        QSqlQuery rows(Local());
        ASSERT_TRUE(rows.exec(select));
        local.clear();
        while (rows.next()) {
            QStringList fields;
            for (int c = 0; c < columns.size(); ++c) {
                const QVariant v = rows.value(c);
                fields << (v.isNull() ? QStringLiteral("<null>")
                           : v.typeId() == QMetaType::Double
                               ? QString::number(v.toDouble(), 'f', QLocale::FloatingPointShortest)
                               : v.toString());
            }
            local << fields.join(QLatin1Char('|'));
        }
        static const QRegularExpression scaleZeros(QStringLiteral("\\.(\\d*?)0+(?=\\||$)")),
            point(QStringLiteral("(?<=\\d)\\.(?=\\||$)"));
        server = Rows(select);
        for (QString& row : server) row.replace(scaleZeros, QStringLiteral(".\\1")).replace(point, QString());
        std::sort(local.begin(), local.end());
        std::sort(server.begin(), server.end());
    }
    static QStringList ServerTables()
    {
        return Rows(QStringLiteral("select table_name from information_schema.tables where table_schema = "
                                   "current_schema() order by table_name"));
    }

    static inline const QString kLocal = QStringLiteral("local-file");
    QString local_;

private:
    QSqlDatabase Local()
    {
        if (QSqlDatabase::contains(kLocal)) return QSqlDatabase::database(kLocal);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kLocal);
        db.setDatabaseName(local_);
        EXPECT_TRUE(db.open());
        return db;
    }
};

// Every table of the file arrives with every row as the file holds it, onto a database where the
// program's first start had already made its own tables; what holds no rows is named.
TEST_F(ServerMoveTest, EveryRowOfEveryTableArrivesAsTheFileHoldsIt)
{
    ASSERT_TRUE(createTable());
    QStringList told;
    const ServerMove move = MoveToServer(local_, [&](const QString& table, qint64) { told << table; });
    ASSERT_EQ(move.refusal, QString());
    EXPECT_EQ(move.left, QStringList{"视图VALIDUNITS"});
    const QStringList tables = LocalTables();
    QStringList moved;
    for (const auto& [table, rows] : move.tables) moved << table;
    QStringList sortedMoved = moved;
    sortedMoved.sort();
    EXPECT_EQ(sortedMoved, tables);
    EXPECT_EQ(told, moved);
    for (const QString& table : tables) {
        SCOPED_TRACE(table.toStdString());
        QStringList local, server;
        ASSERT_NO_FATAL_FAILURE(BothSides(table, local, server));
        EXPECT_EQ(server, local);
        const auto it = std::find_if(move.tables.begin(), move.tables.end(), [&](const auto& t) { return t.first == table; });
        ASSERT_NE(it, move.tables.end());
        EXPECT_EQ(it->second, local.size());
    }
    // Quorvel's tables are the program's for servers, not the file's declarations.
    EXPECT_EQ(Rows(QStringLiteral("select data_type || ' ' || numeric_precision || ',' || numeric_scale from "
                                  "information_schema.columns where table_name = 'tblasde' and column_name = 'bookvalue'")),
              QStringList{"numeric 18,2"});
}

// A database that holds rows is refused, naming its tables with rows, and keeps what it held.
TEST_F(ServerMoveTest, ADatabaseThatHoldsRowsIsRefusedNamingTheTables)
{
    Exec(QStringLiteral("CREATE TABLE NOTES (N INT)"));
    Exec(QStringLiteral("INSERT INTO NOTES VALUES (1), (2)"));
    Exec(QStringLiteral("CREATE TABLE TBLUNIT (UNITID VARCHAR(30))"));
    Exec(QStringLiteral("INSERT INTO TBLUNIT VALUES ('1101')"));
    Exec(QStringLiteral("CREATE TABLE EMPTY (N INT)"));
    const ServerMove move = MoveToServer(local_);
    EXPECT_EQ(move.refusal, QStringLiteral("%1中已有数据，没有迁移：notes（2行）、tblunit（1行）。请迁移到一个空的数据库。")
                                .arg(PgDatabaseName(gServerName, gDBName)));
    EXPECT_TRUE(move.tables.empty());
    EXPECT_EQ(ServerTables(), (QStringList{"empty", "notes", "tblunit"}));
    EXPECT_EQ(Rows(QStringLiteral("select * from TBLUNIT")), QStringList{"1101"});
}

// A value the server's column would hold otherwise, or refuses, stops the move naming the table,
// the row and the column; the database is left without a table of it.
TEST_F(ServerMoveTest, AValueTheServerWouldNotHoldAsItIsLeavesNothingMoved)
{
    const struct Case {
        QString row;
        QString refusal;  // the start of the refusal
    } cases[] = {
        {QStringLiteral("INSERT INTO TBLASDE VALUES ('110110',0,'1',100.255,0,0,0,0,0,0,0,0)"),
         QStringLiteral("表TBLASDE第2行的BOOKVALUE“100.255”的小数多于服务器上的列所存的2位，没有迁移。")},
        {QStringLiteral("INSERT INTO TBLDETAIL (PJID, UNITID, RPTTYPE, PJNAME) VALUES ('x','110110',0,'文字行号')"),
         QStringLiteral("表TBLDETAIL第2行没有迁移：")},
        {QStringLiteral("INSERT INTO TBLDETAIL (PJID, UNITID, RPTTYPE, PJNAME) VALUES (2,'110110',0,'%1')")
             .arg(QString(201, QChar(u'长'))),
         QStringLiteral("表TBLDETAIL第2行没有迁移：")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row.toStdString());
        LocalExec(c.row);
        const ServerMove move = MoveToServer(local_);
        EXPECT_TRUE(move.refusal.startsWith(c.refusal)) << move.refusal.toStdString();
        EXPECT_TRUE(move.tables.empty());
        EXPECT_EQ(ServerTables(), QStringList());
        LocalExec(QStringLiteral("DELETE FROM TBLASDE WHERE UNITID='110110'"));
        LocalExec(QStringLiteral("DELETE FROM TBLDETAIL WHERE UNITID='110110'"));
    }
}

// Only a PostgreSQL database is a target, and only a sound file a source.
TEST_F(ServerMoveTest, OnlyASoundFileMovesOnlyOntoAServer)
{
    EXPECT_EQ(MoveToServer(PathIn(QStringLiteral("db/none.db"))).refusal,
              QStringLiteral("找不到要迁移的数据库文件“%1”。").arg(PathIn(QStringLiteral("db/none.db"))));
    WriteFile(QStringLiteral("db/text.db"), QByteArray(4096, 'x'));
    EXPECT_TRUE(MoveToServer(PathIn(QStringLiteral("db/text.db"))).refusal.contains(QStringLiteral("没有迁移")));
    EXPECT_EQ(ServerTables(), QStringList());
    gDBTable.CloseDB();
    UseLocalDatabase();
    EXPECT_TRUE(MoveToServer(local_).refusal.startsWith(QStringLiteral("迁移的目标须是PostgreSQL数据库")));
}

}  // namespace
