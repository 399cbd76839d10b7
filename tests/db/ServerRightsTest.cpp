#include "../units/UnitsFixture.h"
#include "PgTestServer.h"
#include "ServerRightsSupport.h"
#include "appcore/Globals.h"
#include "db/DBTable.h"
#include "db/ServerRights.h"
#include "db/TableSetup.h"
#include "db/UnitWorkLock.h"
#include "platform/PgConnection.h"

#include <QFile>

namespace {

// Every table that holds rows of a unit, Quorvel's and the inventory system's of the fixtures.
const QStringList kUnitTables{
    QStringLiteral("adjustreportdata"),
    QStringLiteral("datastatus"),
    QStringLiteral("fixreportdata"),
    QStringLiteral("floatreportdata"),
    QStringLiteral("reportmemo"),
    QStringLiteral("score"),
    QStringLiteral("tblasde"),
    QStringLiteral("tbldetail"),
    QStringLiteral("tblunit"),
    QStringLiteral("tmptblasde"),
    QStringLiteral("tmptbldetail"),
    QStringLiteral("tmptblunit"),
    QStringLiteral("unit"),
    QStringLiteral("unitextinfo"),
    QStringLiteral("y2007fixreportdata"),
    QStringLiteral("y2007floatreportdata"),
};

// Units that the test's rows are written for, in TBLUNIT below the counties: of north's county, of
// north's again, of south's; and a new unit below north's that its clerk adds.
const QString kNorthRow = QStringLiteral("110199"), kNorthSchool = QStringLiteral("11014199"),
              kSouthRow = QStringLiteral("120199"), kNorthNew = QStringLiteral("11014198");

// The demo on a database of the test server shared by two counties' clerks: north's role has
// 1101 (the demo), south's 1201.
class ServerRightsTest : public OnSharedServer<UnitsTest> {
protected:
    // An insert of a row of the unit into the table: its unit column the code, every other column
    // that takes no NULL a value of its type made from n (so that keys differ).
    static QString RowOf(const QString& table, const QString& unit, int n, const QString& father = {})
    {
        QStringList columns{QStringLiteral("fatherid")}, values{QLatin1Char('\'') + father + QLatin1Char('\'')};
        if (father.isEmpty()) columns.clear(), values.clear();
        for (const QString& column : PgRows(kPgOwner, QStringLiteral("select column_name, data_type, is_nullable "
                                                                     "from information_schema.columns where "
                                                                     "table_schema = current_schema() and "
                                                                     "table_name = '%1' order by ordinal_position")
                                                          .arg(table))) {
            const QStringList f = column.split(QLatin1Char('|'));
            if (f.value(0).compare(QLatin1String("fatherid"), Qt::CaseInsensitive) == 0) continue;
            if (f.value(0).compare(QLatin1String("unitid"), Qt::CaseInsensitive) == 0)
                values << QLatin1Char('\'') + unit + QLatin1Char('\'');
            else if (f.value(2) == QLatin1String("NO"))
                values << (f.value(1).contains(QLatin1String("char")) || f.value(1) == QLatin1String("text")
                               ? QStringLiteral("'k%1'").arg(n)
                               : QString::number(n));
            else continue;
            columns << f.value(0);
        }
        return QStringLiteral("insert into %1 (%2) values (%3)")
            .arg(table, columns.join(QLatin1Char(',')), values.join(QLatin1Char(',')));
    }
    // How many rows a statement changed, as the server counts them.
    static QString Changed(const QString& role, const QString& statement)
    {
        return PgRows(role,
                      QStringLiteral("with changed as (%1 returning 1) select count(*) from changed").arg(statement))
            .join(QLatin1Char(';'));
    }
    // The catalogue of what the script sets up, for comparing two runs.
    static QStringList RightsCatalogue()
    {
        QStringList all;
        for (const char* sql :
             {"select tablename, policyname, cmd, roles::text, qual, with_check from pg_policies order by 1, 2",
              "select relname, relrowsecurity, relforcerowsecurity, relacl::text from pg_class where relnamespace = "
              "current_schema()::regnamespace and relkind in ('r', 'v') order by 1",
              "select tgrelid::regclass::text, tgname, tgtype, tgfoid::regproc::text, tgoldtable, tgnewtable from "
              "pg_trigger where not tgisinternal order by 1, 2",
              "select proname, prosecdef, proacl::text, md5(prosrc) from pg_proc where pronamespace = "
              "current_schema()::regnamespace order by 1",
              "select role_id::text, unit_code from quorvel_unit_rights order by 1, 2",
              "select nspacl::text from pg_namespace where nspname = current_schema()"})
            all << PgRows(kPgOwner, QString::fromLatin1(sql));
        return all;
    }
};

// The policies cover every table with a unit column, and nothing else.
TEST_F(ServerRightsTest, EveryTableWithAUnitColumnKeepsToTheRolesUnits)
{
    EXPECT_EQ(PgRows(kPgOwner, QStringLiteral("select distinct tablename from pg_policies where policyname = "
                                              "'quorvel_units' order by 1")),
              kUnitTables);
    for (const auto& [unit, father] : {std::pair{kNorthRow, QStringLiteral("1101")},
                                       std::pair{kNorthSchool, QStringLiteral("110141")},
                                       std::pair{kSouthRow, kSouth}})
        ASSERT_EQ(PgExec(kPgOwner, RowOf(QStringLiteral("tblunit"), unit, 900, father)), QString());
    for (const QString& table : kUnitTables) {
        SCOPED_TRACE(table.toStdString());
        // The units' own rows in TBLUNIT are there already.
        const bool units = table == QLatin1String("tblunit");
        if (!units) {
            ASSERT_EQ(PgExec(kPgOwner, RowOf(table, kNorthRow, 901)), QString());
            ASSERT_EQ(PgExec(kPgOwner, RowOf(table, kSouthRow, 902)), QString());
        }
        const QString south = QStringLiteral("unitid = '%1'").arg(kSouthRow);
        const QStringList southRows =
            PgRows(kPgOwner, QStringLiteral("select * from %1 where %2 order by 1").arg(table, south));
        ASSERT_EQ(southRows.size(), 1);

        // North's clerk sees his units' rows only.
        EXPECT_EQ(PgRows(kClerkNorth, QStringLiteral("select count(*) from %1 where %2").arg(table, south)),
                  QStringList{"0"});
        EXPECT_EQ(
            PgRows(kClerkNorth, QStringLiteral("select count(*) from %1 where unitid not like '1101%'").arg(table)),
            QStringList{"0"});
        EXPECT_EQ(
            PgRows(kClerkNorth, QStringLiteral("select count(*) from %1 where unitid = '%2'").arg(table, kNorthRow)),
            QStringList{"1"});
        // A direct change of the other county's rows changes nothing.
        EXPECT_EQ(Changed(kClerkNorth, QStringLiteral("update %1 set unitid = unitid where %2").arg(table, south)),
                  "0");
        EXPECT_EQ(Changed(kClerkNorth, QStringLiteral("delete from %1 where %2").arg(table, south)), "0");
        // A row of the other county cannot be written, nor can one of his be moved there.
        EXPECT_TRUE(PgExec(kClerkNorth, RowOf(table, kSouthRow, 903)).contains(QLatin1String("row-level security")));
        EXPECT_TRUE(
            PgExec(kClerkNorth,
                   QStringLiteral("update %1 set unitid = '%2' where unitid = '%3'").arg(table, kSouthRow, kNorthRow))
                .contains(QLatin1String("row-level security")));
        // His own rows he writes, and a new unit below his.
        const QString own = units ? kNorthNew : kNorthSchool;
        EXPECT_EQ(PgExec(kClerkNorth, RowOf(table, own, 904, units ? QStringLiteral("110141") : QString())), QString());
        EXPECT_EQ(Changed(kClerkNorth, QStringLiteral("delete from %1 where unitid = '%2'").arg(table, own)), "1");
        // Both changes are on record, as his; the changes that changed nothing are not.
        EXPECT_EQ(PgRows(kPgOwner, QStringLiteral("select changed_by, operation, cardinality(coalesce(new_rows, "
                                                  "old_rows)) from quorvel_change_record where table_name = '%1' "
                                                  "and unit_code like '1%' and changed_by <> 'quorvel_owner' "
                                                  "order by changed_at")
                                       .arg(table)),
                  QStringList({"clerk_north|I|1", "clerk_north|D|1"}));
        // South's clerk sees the mirror image, and the owner everything, unchanged.
        EXPECT_EQ(PgRows(kClerkSouth, QStringLiteral("select count(*) from %1 where unitid like '1101%'").arg(table)),
                  QStringList{"0"});
        EXPECT_EQ(PgRows(kPgOwner, QStringLiteral("select * from %1 where %2 order by 1").arg(table, south)),
                  southRows);
    }
}

// A role's units are those below its units by the units' parent links, in Quorvel's unit table and
// the inventory system's, whatever their codes: not a unit of the other county whose code merely
// begins with the role's.
TEST_F(ServerRightsTest, ARolesUnitsAreThoseBelowItsUnitsWhateverTheirCodes)
{
    for (const QString& sql : {QStringLiteral("insert into tblunit (unitid, unitname, fatherid) values "
                                              "('9901', '北方的新编码单位', '1101'), ('110177', '南方的单位', '1201')"),
                               QStringLiteral("insert into unit (unitid, unitname, fatherid) values "
                                              "('9902', '北方清查系统里的单位', '9901')"),
                               QStringLiteral("insert into tblasde (unitid, rpttype, pjpos) values "
                                              "('9901', 0, '1'), ('9902', 0, '1'), ('110177', 0, '1')")})
        ASSERT_EQ(PgExec(kPgOwner, sql), QString()) << sql.toStdString();
    const QString mine = QStringLiteral("select unitid from tblasde where unitid in ('9901', '9902', '110177') order by 1");
    EXPECT_EQ(PgRows(kClerkNorth, mine), QStringList({"9901", "9902"}));
    EXPECT_EQ(PgRows(kClerkSouth, mine), QStringList{"110177"});
    EXPECT_EQ(Changed(kClerkNorth, QStringLiteral("delete from tblasde where unitid = '110177'")), "0");
    EXPECT_TRUE(PgExec(kClerkNorth, QStringLiteral("insert into tblasde (unitid, rpttype, pjpos) values ('110177', 1, '1')"))
                    .contains(QLatin1String("row-level security")));
}

TEST_F(ServerRightsTest, ARoleWithoutUnitsSeesNoUnitsRowAndIsToldSoAtTheStart)
{
    for (const QString& table : kUnitTables)
        EXPECT_EQ(PgRows(kClerkWithout, QStringLiteral("select count(*) from %1").arg(table)), QStringList{"0"})
            << table.toStdString();
    EXPECT_EQ(UnassignedRoleProblem(), QString());  // the owner
    ConnectProgramAs(kClerkNorth);
    EXPECT_EQ(UnassignedRoleProblem(), QString());
    ConnectProgramAs(kClerkWithout);
    EXPECT_EQ(UnassignedRoleProblem(),
              QStringLiteral("用户“clerk_without”在%1中没有分配单位，不能处理任何单位的数据。请数据库的所有者用"
                             "quorvel_assign_unit为这个用户分配单位。")
                  .arg(PgDatabaseName(gServerName, gDBName)));
}

// The assignments are the owner's: a clerk neither reads others' nor gives himself one.
TEST_F(ServerRightsTest, OnlyTheOwnerAssignsAndWithdrawsUnits)
{
    EXPECT_EQ(PgRows(kClerkNorth, QStringLiteral("select unit_code from quorvel_own_units")), QStringList{kNorth});
    for (const QString& sql : {QStringLiteral("select * from quorvel_unit_rights"),
                               QStringLiteral("insert into quorvel_unit_rights (role_id, unit_code) values "
                                              "('clerk_north', '1201')"),
                               QStringLiteral("update quorvel_unit_rights set unit_code = '1'"),
                               QStringLiteral("select quorvel_assign_unit('clerk_north', '1201')"),
                               QStringLiteral("select quorvel_withdraw_unit('clerk_south', '1201')")})
        EXPECT_TRUE(PgExec(kClerkNorth, sql).contains(QLatin1String("permission denied"))) << sql.toStdString();
    EXPECT_EQ(PgRows(kClerkSouth, QStringLiteral("select count(*) from tblunit")), QStringList{"3"});

    // Withdrawn, the unit's rows are gone for the role at its next statement; given back, there again.
    EXPECT_EQ(PgExec(kPgOwner, QStringLiteral("select quorvel_withdraw_unit('clerk_south', '1201')")), QString());
    EXPECT_EQ(PgRows(kClerkSouth, QStringLiteral("select count(*) from tblunit")), QStringList{"0"});
    EXPECT_EQ(PgExec(kPgOwner, QStringLiteral("select quorvel_assign_unit('clerk_south', '120100')")), QString());
    EXPECT_EQ(PgRows(kClerkSouth, QStringLiteral("select unitid from tblunit")), QStringList{kSouthUnit});
    // Mistakes are refused in words.
    EXPECT_TRUE(PgExec(kPgOwner, QStringLiteral("select quorvel_assign_unit('nobody_here', '1201')"))
                    .contains(QStringLiteral("服务器上没有用户“nobody_here”")));
    EXPECT_TRUE(PgExec(kPgOwner, QStringLiteral("select quorvel_assign_unit('clerk_south', '')"))
                    .contains(QStringLiteral("单位代码为空")));
}

// Only the owner creates, alters or drops tables and writes the tables without unit rows.
TEST_F(ServerRightsTest, AClerksRoleChangesNoTableAndNoSharedRow)
{
    for (const QString& sql :
         {QStringLiteral("create table mine (a int)"), QStringLiteral("alter table tbldetail add x int"),
          QStringLiteral("drop table tblasde"), QStringLiteral("truncate tbldetail"),
          QStringLiteral("alter table tblunit disable row level security"),
          QStringLiteral("insert into CodeTable (CodeTableID, Code) values ('X', '1')"),
          QStringLiteral("delete from GlobalSysConfig")}) {
        const QString refusal = PgExec(kClerkNorth, sql);
        EXPECT_TRUE(refusal.contains(QLatin1String("permission denied")) ||
                    refusal.contains(QLatin1String("must be owner")))
            << sql.toStdString() << ": " << refusal.toStdString();
    }
    EXPECT_NE(PgRows(kClerkNorth, QStringLiteral("select count(*) from CodeTable")), QStringList{"0"});

    // A clerk's program that finds the tables missing and tries to create them says who does.
    QFile script(QStringLiteral(QUORVEL_SOURCE_DIR "/programdir/Script/Rpt/CreateTableSQL2KQV.sql"));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    WriteFile(QStringLiteral("Script/Rpt/CreateTableSQL2KQV.sql"), script.readAll());
    ConnectProgramAs(kClerkNorth);
    ASSERT_TRUE(createTable());
    ASSERT_FALSE(RefusedStatements().isEmpty());
    EXPECT_EQ(RefusedStatements().first().problem,
              QStringLiteral(
                  "用户“clerk_north”无权在%1中建立数据表：Quorvel的数据表须由数据库的所有者建立（以所有者的用户启动一次"
                  "Quorvel），其他用户只使用建好的数据表。")
                  .arg(PgDatabaseName(gServerName, gDBName)));
}

// Whoever changes a unit's rows, the server writes down who, from where, when and what.
TEST_F(ServerRightsTest, EveryChangeOfAUnitsRowsIsRecordedAndOnlyTheOwnerReadsTheRecord)
{
    ASSERT_EQ(PgExec(kPgOwner, QStringLiteral("delete from quorvel_change_record")), QString());
    for (const QString& sql :
         {QStringLiteral("insert into tblasde (unitid, rpttype, pjpos, bookvalue) values ('110100', 1, '7', 12.50)"),
          QStringLiteral(
              "update tblasde set bookvalue = 13.75 where unitid = '110100' and rpttype = 1 and pjpos = '7'"),
          QStringLiteral("delete from tblasde where unitid = '110100' and rpttype = 1 and pjpos = '7'"),
          QStringLiteral("update tblunit set xcheckflag = 1 where unitid = '110100'")})
        ASSERT_EQ(PgExec(kClerkNorth, sql), QString()) << sql.toStdString();
    EXPECT_EQ(
        PgRows(kPgOwner, QStringLiteral("select changed_by, coalesce(host(client_addr), 'socket'), "
                                        "changed_at <= now() and changed_at > now() - interval '1 hour', "
                                        "table_name, operation, unit_code, old_row, new_row from quorvel_changes "
                                        "order by changed_at")),
        (QStringList{"clerk_north|socket|true|tblasde|I|110100|<null>|(110100,1,7,12.50,,,,,,,,)",
                     "clerk_north|socket|true|tblasde|U|110100|(110100,1,7,12.50,,,,,,,,)|(110100,1,7,13.75,,,,,,,,)",
                     "clerk_north|socket|true|tblasde|D|110100|(110100,1,7,13.75,,,,,,,,)|<null>",
                     "clerk_north|socket|true|tblunit|U|110100|(110100,江北省教育厅机关,0,1,1101,,,)|"
                     "(110100,江北省教育厅机关,0,1,1101,,1,)"}));
    // A recorded row casts back to its table's row.
    EXPECT_EQ(PgRows(kPgOwner, QStringLiteral("select (new_row::tblasde).bookvalue from quorvel_changes where "
                                              "operation = 'U' and table_name = 'tblasde'")),
              QStringList{"13.75"});
    for (const QString& sql :
         {QStringLiteral("select * from quorvel_change_record"), QStringLiteral("select * from quorvel_changes"),
          QStringLiteral("delete from quorvel_change_record"),
          QStringLiteral("update quorvel_change_record set changed_by = 'x'"),
          QStringLiteral("insert into quorvel_change_record (changed_at, changed_by, transaction_id, "
                         "table_name, operation) values (now(), 'x', '1', 'tblasde', 'I')")})
        EXPECT_TRUE(PgExec(kClerkNorth, sql).contains(QLatin1String("permission denied"))) << sql.toStdString();
    // The owner's own changes, and a table emptied at once, are recorded too.
    ASSERT_EQ(PgExec(kPgOwner, QStringLiteral("truncate tmptblasde, tbldetail")), QString());
    EXPECT_EQ(PgRows(kPgOwner, QStringLiteral("select changed_by, table_name, operation from quorvel_change_record "
                                              "where operation = 'T' order by table_name")),
              QStringList({"quorvel_owner|tbldetail|T", "quorvel_owner|tmptblasde|T"}));
}

// A statement of many rows costs the record a row per unit, not one per changed row; an update's
// old and new rows of a unit stand in the order of the table's key.
TEST_F(ServerRightsTest, TheRecordOfAStatementOfManyRowsIsARowPerUnit)
{
    ASSERT_EQ(PgExec(kPgOwner, QStringLiteral("delete from quorvel_change_record")), QString());
    ASSERT_EQ(PgExec(kClerkNorth, QStringLiteral("insert into tbldetail (pjid, unitid, rpttype, pjname, dpmoney) "
                                                 "select n, (array['110100','110110','11014110'])[n % 3 + 1], 0, "
                                                 "'line ' || n, n from generate_series(1001, 4000) n")),
              QString());
    ASSERT_EQ(PgExec(kClerkNorth, QStringLiteral("update tbldetail set dpmoney = dpmoney + 1 where pjid > 1000")),
              QString());
    EXPECT_EQ(PgRows(kPgOwner, QStringLiteral("select operation, unit_code, cardinality(coalesce(new_rows, old_rows)) "
                                              "from quorvel_change_record order by operation, unit_code")),
              (QStringList{"I|110100|1000", "I|110110|1000", "I|11014110|1000", "U|110100|1000", "U|110110|1000",
                           "U|11014110|1000"}));
    EXPECT_EQ(PgRows(kPgOwner,
                     QStringLiteral("select count(*), count(*) filter (where (old_row::tbldetail).pjid = "
                                    "(new_row::tbldetail).pjid and (new_row::tbldetail).dpmoney = "
                                    "(old_row::tbldetail).dpmoney + 1) from quorvel_changes where operation = 'U'")),
              QStringList{"3000|3000"});
}

// A clerk kept waiting for a unit is told whose session holds it; where the other session comes
// from, which the server shows a clerk's role only for its own sessions, is left unsaid.
TEST_F(ServerRightsTest, AClerkKeptWaitingIsToldWhoHoldsTheUnit)
{
    gCommandTimeout = 1;
    ConnectProgramAs(kClerkNorth);
    ASSERT_EQ(PgExec(kClerkSouth, QStringLiteral("begin; ") + UnitWorkLockSql(DialectOfKind(kDBTypePostgreSql), QStringLiteral("110100"))),
              QString());
    QString why;
    EXPECT_FALSE(RunInTransaction([&] {
        why = LockUnitWork({QStringLiteral("110100")});
        return why.isEmpty();
    }));
    EXPECT_TRUE(why.startsWith(QStringLiteral("单位110100正由用户“clerk_south”处理，没有等到处理结束，请稍后再试。")))
        << why.toStdString();
    EXPECT_EQ(PgExec(kClerkSouth, QStringLiteral("rollback")), QString());
}

// Run again, the script changes nothing; run by anyone but the database's owner, nothing at all.
TEST_F(ServerRightsTest, TheScriptRunAgainChangesNothingAndOnlyTheOwnerRunsIt)
{
    const QStringList before = RightsCatalogue();
    ASSERT_EQ(RunRightsScript(), QString());
    EXPECT_EQ(RightsCatalogue(), before);

    ASSERT_EQ(PgExec(kPgOwner, QStringLiteral("select quorvel_withdraw_unit('clerk_south', '1201')")), QString());
    const QStringList withdrawn = RightsCatalogue();
    EXPECT_TRUE(RunRightsScript(kClerkNorth).contains(QStringLiteral("本脚本须由数据库")));
    const QString superuser = RunRightsScript(kTestPgUser);
    EXPECT_TRUE(superuser.contains(QStringLiteral("的所有者“quorvel_owner”执行，现在的用户是“quorvel”")))
        << superuser.toStdString();
    EXPECT_EQ(RightsCatalogue(), withdrawn);
}

class ServerRightsWithoutTablesTest : public ProgramFolderTest {
protected:
    void TearDown() override
    {
        CloseRightsSessions();
        ProgramFolderTest::TearDown();
    }
};

TEST_F(ServerRightsWithoutTablesTest, TheScriptWaitsForTheTables)
{
    pgOwner = kPgOwner;
    if (UsePgDatabase().isEmpty()) return;
    EXPECT_TRUE(RunRightsScript().contains(
        QStringLiteral("数据库“%1”中还没有Quorvel的数据表：请先以所有者“quorvel_owner”的身份启动一次Quorvel")
            .arg(gDBName)));
    EXPECT_EQ(PgRows(kPgOwner, QStringLiteral("select count(*) from pg_class where relname like 'quorvel%'")),
              QStringList{"0"});
}

}  // namespace
