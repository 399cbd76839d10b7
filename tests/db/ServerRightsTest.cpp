#include "../units/UnitsFixture.h"
#include "PgTestServer.h"
#include "ServerRightsSupport.h"
#include "WaitFor.h"
#include "appcore/Globals.h"
#include "db/DBTable.h"
#include "db/ServerRights.h"
#include "db/TableSetup.h"
#include "db/UnitWorkLock.h"
#include "framework/Operators.h"
#include "platform/PgConnection.h"
#include "units/UnitData.h"

#include <QFile>
#include <QSqlError>
#include <QSqlDriver>
#include <QSqlQuery>
#include <libpq-fe.h>
#include <tuple>

namespace {

// Every table that holds rows of a unit, Quorvel's and the inventory system's, as the catalogue
// lists them: a table added later is guarded, or found here unguarded.
QStringList UnitTables()
{
    return PgRows(kPgOwner, QStringLiteral("select c.relname from pg_class c where c.relnamespace = "
                                           "current_schema()::regnamespace and c.relkind in ('r', 'p') and "
                                           "c.relname not like 'quorvel\\_%' and exists (select 1 from pg_attribute a "
                                           "where a.attrelid = c.oid and lower(a.attname) = 'unitid' and a.attnum > 0 "
                                           "and not a.attisdropped) order by 1"));
}

// A clerk's delete as the program sends it: his own select of the rows, the owner's function deleting them.
QString DeleteOf(const QString& table, const QString& where)
{
    return QStringLiteral("select quorvel_delete_rows('%1', array(select ctid from %1 where %2))").arg(table, where);
}

// The libpq connection under the role's session, for a statement sent without waiting for it.
PGconn* PgConnOf(const QString& role)
{
    const QVariant handle = PgSession(role).driver()->handle();
    return *static_cast<PGconn* const*>(handle.constData());
}

// Waits until the statements sent on the connection have ended; the server's words of each, empty
// where it went through.
QStringList PgResults(PGconn* pg, const std::string& what)
{
    QStringList results;
    if (!WaitFor(what, [&] { return PQconsumeInput(pg) == 1 && !PQisBusy(pg); })) return {QStringLiteral("still running")};
    while (PGresult* result = PQgetResult(pg)) {
        results << QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
        PQclear(result);
    }
    return results;
}

// Waits until one session of the role waits on the server as the condition on pg_stat_activity says.
bool WaitUntilWaiting(const std::string& what, const QString& role, const QString& waiting)
{
    QSqlQuery admin(TestPgAdmin());
    return WaitFor(what, [&] {
        return admin.exec(QStringLiteral("select count(*) from pg_stat_activity where usename = '%1' and %2").arg(role, waiting)) &&
               admin.next() && admin.value(0).toInt() == 1;
    });
}

// The operator 7, active, with the name and password, written by the program.
bool AddOperator7(const QString& name, const QString& password)
{
    COperator op;
    op.SetOperatorId(QStringLiteral("7"));
    op.SetOperatorName(name);
    op.SetOperatorPW(password);
    op.SetStatus(1);
    return COperatorDAO().Insert(op);
}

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
              "select attrelid::regclass::text, attname, attacl::text from pg_attribute where attacl is not null and "
              "attrelid::regclass::text not like 'pg\\_%' order by 1, 2",
              "select relname, oid from pg_class where relkind = 'v' and relname like 'quorvel%' order by 1",
              "select polrelid::regclass::text, oid from pg_policy order by 1",
              "select count(*) from quorvel_unit_locks",
              "select nspacl::text from pg_namespace where nspname = current_schema()"})
            all << PgRows(kPgOwner, QString::fromLatin1(sql));
        return all;
    }
};

// The policies cover every table with a unit column, and nothing else: a clerk reads and writes
// his units' rows, deletes them through the owner's function, and reaches no row of another's.
TEST_F(ServerRightsTest, EveryTableWithAUnitColumnKeepsToTheRolesUnits)
{
    const QStringList tables = UnitTables();
    ASSERT_TRUE(tables.contains(QStringLiteral("tbldetail")) && tables.contains(QStringLiteral("unit")));
    EXPECT_EQ(PgRows(kPgOwner, QStringLiteral("select distinct tablename from pg_policies where policyname = "
                                              "'quorvel_units' order by 1")),
              tables);
    EXPECT_EQ(PgRows(kPgOwner, QStringLiteral("select count(*) from pg_class where relrowsecurity and relname = "
                                              "any('{%1}'::text[])").arg(tables.join(QLatin1Char(',')))),
              QStringList{QString::number(tables.size())});
    const std::map<QString, QString> fathers{{kNorthRow, QStringLiteral("1101")},
                                             {kNorthSchool, QStringLiteral("110141")},
                                             {kSouthRow, kSouth}};
    for (const auto& [unit, father] : fathers)
        ASSERT_EQ(PgExec(kPgOwner, RowOf(QStringLiteral("tblunit"), unit, 900, father)), QString());
    for (const QString& table : tables) {
        SCOPED_TRACE(table.toStdString());
        // The tables of units (TBLUNIT, its work table, the inventory's Unit) carry parent links;
        // the units' own rows in TBLUNIT are there already.
        const bool units = PgRows(kPgOwner, QStringLiteral("select count(*) from information_schema.columns where "
                                                           "table_schema = current_schema() and table_name = '%1' and "
                                                           "column_name = 'fatherid'")
                                                .arg(table)) == QStringList{"1"};
        if (table != QLatin1String("tblunit")) {
            ASSERT_EQ(PgExec(kPgOwner, RowOf(table, kNorthRow, 901, units ? fathers.at(kNorthRow) : QString())), QString());
            ASSERT_EQ(PgExec(kPgOwner, RowOf(table, kSouthRow, 902, units ? fathers.at(kSouthRow) : QString())), QString());
        }
        const QString south = QStringLiteral("unitid = '%1'").arg(kSouthRow);
        const QStringList southRows =
            PgRows(kPgOwner, QStringLiteral("select * from %1 where %2 order by 1").arg(table, south));
        ASSERT_EQ(southRows.size(), 1);
        const QString southRow = PgRows(kPgOwner, QStringLiteral("select ctid from %1 where %2").arg(table, south)).value(0);

        // North's clerk sees his units' rows only.
        EXPECT_EQ(PgRows(kClerkNorth, QStringLiteral("select count(*) from %1 where %2").arg(table, south)),
                  QStringList{"0"});
        EXPECT_EQ(
            PgRows(kClerkNorth, QStringLiteral("select count(*) from %1 where unitid not like '1101%'").arg(table)),
            QStringList{"0"});
        EXPECT_EQ(
            PgRows(kClerkNorth, QStringLiteral("select count(*) from %1 where unitid = '%2'").arg(table, kNorthRow)),
            QStringList{"1"});
        // A direct change of the other county's rows changes nothing; he deletes no row himself,
        // and the owner's function, given the other county's row, deletes nothing.
        const QString touched = Changed(kClerkNorth, QStringLiteral("update %1 set %2 = %2 where %3")
                                                         .arg(table, units ? QStringLiteral("unitname") : QStringLiteral("unitid"), south));
        // The inventory's units and the collection record he changes not at all.
        const bool unchangeable = table == QLatin1String("unit") || table == QLatin1String("tblcollect");
        EXPECT_TRUE(touched == QLatin1String("0") || (unchangeable && touched.contains(QLatin1String("permission denied"))))
            << touched.toStdString();
        EXPECT_TRUE(PgExec(kClerkNorth, QStringLiteral("delete from %1 where %2").arg(table, south))
                        .contains(QLatin1String("permission denied")));
        EXPECT_EQ(PgExec(kClerkNorth, QStringLiteral("select quorvel_delete_rows('%1', '{\"%2\"}')").arg(table, southRow))
                      .isEmpty(),
                  !units);
        // A row of the other county cannot be written, nor can one of his be moved there.
        EXPECT_FALSE(PgExec(kClerkNorth, RowOf(table, kSouthRow, 903, units ? kSouth : QString())).isEmpty());
        EXPECT_FALSE(
            PgExec(kClerkNorth,
                   QStringLiteral("update %1 set unitid = '%2' where unitid = '%3'").arg(table, kSouthRow, kNorthRow))
                .isEmpty());
        // His own rows he writes and deletes; units only through the owner's functions.
        if (!units) {
            EXPECT_EQ(PgExec(kClerkNorth, RowOf(table, kNorthSchool, 904)), QString());
            EXPECT_EQ(PgRows(kClerkNorth, DeleteOf(table, QStringLiteral("unitid = '%1'").arg(kNorthSchool))),
                      QStringList{"1"});
            // Both changes are on record, as his; the changes that changed nothing are not.
            EXPECT_EQ(PgRows(kPgOwner, QStringLiteral("select changed_by, operation, row_count from "
                                                      "quorvel_change_record where table_name = '%1' "
                                                      "and unit_code like '1%' and changed_by <> 'quorvel_owner' "
                                                      "order by changed_at")
                                           .arg(table)),
                      QStringList({"clerk_north|I|1", "clerk_north|D|1"}));
        }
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
    EXPECT_EQ(PgRows(kClerkNorth, DeleteOf(QStringLiteral("tblasde"), QStringLiteral("unitid = '110177'"))),
              QStringList{"0"});
    EXPECT_TRUE(PgExec(kClerkNorth, QStringLiteral("insert into tblasde (unitid, rpttype, pjpos) values ('110177', 1, '1')"))
                    .contains(QLatin1String("row-level security")));
}

TEST_F(ServerRightsTest, ARoleWithoutUnitsSeesNoUnitsRowAndIsToldSoAtTheStart)
{
    for (const QString& table : UnitTables())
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
    QFile script(QStringLiteral(QUORVEL_SOURCE_DIR "/programdir/Script/Rpt/CreateTableServerQV.sql"));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    WriteFile(QStringLiteral("Script/Rpt/CreateTableServerQV.sql"), script.readAll());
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
          DeleteOf(QStringLiteral("tblasde"), QStringLiteral("unitid = '110100' and rpttype = 1 and pjpos = '7'")),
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
          QStringLiteral("select * from quorvel_rows_tblasde"), QStringLiteral("select * from quorvel_rows_as_text"),
          QStringLiteral("select * from quorvel_keys_tblasde"),
          QStringLiteral("insert into quorvel_keys_tblasde (quorvel_change, quorvel_count) values (1, 1)"),
          QStringLiteral("insert into quorvel_rows_tblasde (quorvel_change, quorvel_side, quorvel_rows) "
                         "values (1, 'N', '{}')"),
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
// old and new rows of a unit stand in the order of the table's key. An insert keeps its rows' keys
// alone, and shows each row as it went in however it was changed, deleted or emptied later.
TEST_F(ServerRightsTest, TheRecordOfAStatementOfManyRowsIsARowPerUnit)
{
    ASSERT_EQ(PgExec(kPgOwner, QStringLiteral("delete from quorvel_change_record")), QString());
    ASSERT_EQ(PgExec(kClerkNorth, QStringLiteral("insert into tbldetail (pjid, unitid, rpttype, pjname, dpmoney) "
                                                 "select n, (array['110100','110110','11014110'])[n % 3 + 1], 0, "
                                                 "'line ' || n, n from generate_series(1001, 4000) n")),
              QString());
    const QString insertedAsTheyWent = QStringLiteral(
        "select count(*) from quorvel_changes where operation = 'I' and table_name = 'tbldetail' "
        "and (new_row::tbldetail).pjname = 'line ' || (new_row::tbldetail).pjid "
        "and (new_row::tbldetail).dpmoney = (new_row::tbldetail).pjid");
    EXPECT_EQ(PgRows(kPgOwner, insertedAsTheyWent), QStringList{"3000"});
    // An update that changes no row leaves nothing to record.
    ASSERT_EQ(PgExec(kClerkNorth, QStringLiteral("update tbldetail set dpmoney = dpmoney, pjname = pjname where pjid > 1000")),
              QString());
    EXPECT_EQ(PgRows(kPgOwner, QStringLiteral("select count(*) from quorvel_change_record where operation = 'U'")),
              QStringList{"0"});
    ASSERT_EQ(PgExec(kClerkNorth, QStringLiteral("update tbldetail set dpmoney = dpmoney + 1 where pjid > 1000")),
              QString());
    ASSERT_EQ(PgExec(kClerkNorth, DeleteOf(QStringLiteral("tbldetail"), QStringLiteral("pjid <= 1500"))), QString());
    ASSERT_EQ(PgExec(kPgOwner, QStringLiteral("truncate tbldetail")), QString());
    EXPECT_EQ(PgRows(kPgOwner, insertedAsTheyWent), QStringList{"3000"});
    EXPECT_EQ(PgRows(kPgOwner, QStringLiteral("select operation, count(*) from quorvel_changes where operation in "
                                              "('D', 'T') and (old_row::tbldetail).pjid > 1000 group by 1 order by 1")),
              (QStringList{"D|500", "T|2500"}));
    ASSERT_EQ(PgExec(kPgOwner, QStringLiteral("delete from quorvel_change_record where operation in ('D', 'T')")),
              QString());
    EXPECT_EQ(PgRows(kPgOwner, QStringLiteral("select operation, unit_code, row_count "
                                              "from quorvel_change_record order by operation, unit_code")),
              (QStringList{"I|110100|1000", "I|110110|1000", "I|11014110|1000", "U|110100|1000", "U|110110|1000",
                           "U|11014110|1000"}));
    EXPECT_EQ(PgRows(kPgOwner,
                     QStringLiteral("select count(*), count(*) filter (where (old_row::tbldetail).pjid = "
                                    "(new_row::tbldetail).pjid and (new_row::tbldetail).dpmoney = "
                                    "(old_row::tbldetail).dpmoney + 1) from quorvel_changes where operation = 'U'")),
              QStringList{"3000|3000"});
}

// A record written before the rows went into the tables' record tables held them as row literals
// in the change's own row: run again, the script keeps every one of them, shown as before, and
// records the changes after it in the new form.
TEST_F(ServerRightsTest, TheScriptRunAgainKeepsAnOlderRecordsRows)
{
    for (const QString& sql :
         {QStringLiteral("drop view quorvel_changes"), QStringLiteral("drop table quorvel_change_record"),
          QStringLiteral("create table quorvel_change_record (changed_at timestamptz not null, changed_by name not "
                         "null, client_addr inet, transaction_id xid8 not null, table_name name not null, "
                         "operation char(1) not null, unit_code varchar(30), old_rows text[], new_rows text[])"),
          QStringLiteral("insert into quorvel_change_record values "
                         "(now() - interval '2 days', 'clerk_north', null, '7', 'tblasde', 'U', '110100', "
                         "'{\"(110100,1,7,1.50,,,,,,,,)\",\"(110100,1,8,2.50,,,,,,,,)\"}', "
                         "'{\"(110100,1,7,1.75,,,,,,,,)\",\"(110100,1,8,2.75,,,,,,,,)\"}'), "
                         "(now() - interval '1 day', 'clerk_north', null, '8', 'tbldetail', 'D', '110110', "
                         "'{\"(3,110110,0,line,4.00,,,,,,,)\"}', null), "
                         "(now() - interval '1 day', 'quorvel_owner', null, '9', 'tmptblasde', 'T', null, null, null)"),
          // An older record heard of a truncate after it, when the rows were gone.
          QStringLiteral("drop trigger quorvel_record_emptying on tmptblasde"),
          QStringLiteral("create trigger quorvel_record_truncate after truncate on tmptblasde "
                         "for each statement execute function quorvel_record_tmptblasde()")})
        ASSERT_EQ(PgExec(kPgOwner, sql), QString()) << sql.toStdString();
    ASSERT_EQ(RunRightsScript(), QString());
    EXPECT_EQ(PgRows(kPgOwner, QStringLiteral("select tgname from pg_trigger where tgrelid = 'tmptblasde'::regclass "
                                              "and (tgname like '%trunc%' or tgname like '%empty%')")),
              QStringList{"quorvel_record_emptying"});
    ASSERT_EQ(PgExec(kClerkNorth, QStringLiteral("update tblunit set xcheckflag = 1 where unitid = '110100'")), QString());
    EXPECT_EQ(PgRows(kPgOwner, QStringLiteral("select changed_by, table_name, operation, unit_code, old_row, new_row "
                                              "from quorvel_changes order by changed_at, old_row")),
              (QStringList{"clerk_north|tblasde|U|110100|(110100,1,7,1.50,,,,,,,,)|(110100,1,7,1.75,,,,,,,,)",
                           "clerk_north|tblasde|U|110100|(110100,1,8,2.50,,,,,,,,)|(110100,1,8,2.75,,,,,,,,)",
                           "clerk_north|tbldetail|D|110110|(3,110110,0,line,4.00,,,,,,,)|<null>",
                           "quorvel_owner|tmptblasde|T|<null>|<null>|<null>",
                           "clerk_north|tblunit|U|110100|(110100,江北省教育厅机关,0,1,1101,,,)|"
                           "(110100,江北省教育厅机关,0,1,1101,,1,)"}));
    EXPECT_EQ(PgRows(kPgOwner, QStringLiteral("select operation, row_count from quorvel_change_record "
                                              "order by changed_at")),
              (QStringList{"U|2", "D|1", "T|<null>", "U|1"}));
}

// A clerk kept waiting for a unit is told whose session holds it; where the other session comes
// from, which the server shows a clerk's role only for its own sessions, is left unsaid.
TEST_F(ServerRightsTest, AClerkKeptWaitingIsToldWhoHoldsTheUnit)
{
    gCommandTimeout = 1;
    ConnectProgramAs(kClerkNorth);
    // His own psql session holds a unit of the province's collection.
    ASSERT_EQ(PgExec(kClerkNorth, QStringLiteral("begin; select * from quorvel_lock_units('{110110,11014110}', true)")),
              QString());
    QString why;
    EXPECT_FALSE(RunInTransaction([&] {
        why = LockUnitWork({QStringLiteral("110100"), QStringLiteral("110110")});
        return why.isEmpty();
    }));
    EXPECT_TRUE(why.startsWith(QStringLiteral("单位110110正由用户“clerk_north”处理，没有等到处理结束，请稍后再试。")))
        << why.toStdString();
    EXPECT_EQ(PgExec(kClerkNorth, QStringLiteral("rollback")), QString());
    EXPECT_TRUE(RunInTransaction([&] { return LockUnitWork({QStringLiteral("110100"), QStringLiteral("110110")}).isEmpty(); }));
}

// What a clerk with psql and his own login tries against another county: each attempt is refused,
// or has no effect on the other county, which sees, holds and sums what it did before.
TEST_F(ServerRightsTest, NoClerkClaimsMovesOrDeletesAnothersUnits)
{
    // Units of south's county the inventory holds but does not count valid, and one made in
    // Quorvel only; each with a declaration.
    for (const QString& sql :
         {QStringLiteral("insert into unit (unitid, unitname, fatherid, isvalid) values ('120177', '南方停用单位', '1201', 0)"),
          QStringLiteral("insert into tblunit (unitid, unitname, fatherid) values ('120188', '南方自建单位', '1201')"),
          QStringLiteral("insert into tblasde (unitid, rpttype, pjpos, bookvalue) values ('120177', 0, '1', 7.00), "
                         "('120188', 0, '1', 8.00)")})
        ASSERT_EQ(PgExec(kPgOwner, sql), QString()) << sql.toStdString();
    const auto southSees = [] {
        return PgRows(kClerkSouth, QStringLiteral("select 'tree', string_agg(unit_code, ',' order by unit_code) from "
                                                  "quorvel_own_unit_tree union all select 'units', string_agg(unitid || "
                                                  "'<' || coalesce(fatherid, ''), ',' order by unitid) from tblunit "
                                                  "union all select 'declared', sum(bookvalue)::text from tblasde union all "
                                                  "select 'lines', count(*)::text from tbldetail"));
    };
    const QStringList before = southSees();
    ASSERT_TRUE(before.join(QLatin1Char(' ')).contains(QLatin1String("120177"))) << before.join(QLatin1Char(' ')).toStdString();

    struct Attack {
        const char* sql;
        const char* refusal;  // a part of the server's words
    };
    const Attack attacks[] = {
        // Claiming another's unit by a row of its own below one of his, in either unit table,
        // whatever kind of unit it is.
        {"insert into tblunit (unitid, unitname, fatherid) values ('120100', 'x', '1101')", "permission denied"},
        {"insert into tblunit (unitid, unitname, fatherid) values ('120177', 'x', '1101')", "permission denied"},
        {"insert into unit (unitid, unitname, fatherid, isvalid) values ('120188', 'x', '1101', 1)", "permission denied"},
        {"insert into tmptblunit (unitid, unitname, fatherid) values ('110110', 'x', '120100')", "permission denied"},
        {"insert into tblunit (unitid, unitname, fatherid) values ('1201', 'x', '1101') on conflict (unitid) do "
         "update set fatherid = '1101'",
         "permission denied"},
        {"merge into tblunit t using (select '120110' as u) s on t.unitid = s.u when not matched then insert "
         "(unitid, unitname, fatherid) values (s.u, 'x', '1101')",
         "permission denied"},
        {"select quorvel_add_unit('120177', 'x', '1101', '0', 1)", "不能用于单位1101下的新单位"},
        {"select quorvel_add_unit('120188', 'x', '1101', '0', 1)", "不能用于单位1101下的新单位"},
        {"select quorvel_add_unit('120100', 'x', '1101', '0', 1)", "不能用于单位1101下的新单位"},
        // Renaming or relinking his own unit into the other county's codes or tree.
        {"update tblunit set fatherid = unitid where unitid = '110110'", "permission denied"},
        {"update tblunit set unitid = '1201' where unitid = '110110'", "permission denied"},
        {"update tblunit set fatherid = '120100' where unitid = '110110'", "permission denied"},
        {"update unit set fatherid = '120100' where unitid = '110110'", "permission denied"},
        {"select quorvel_add_unit('12019901', 'x', '1201', '0', 1)", "不能在单位1201下新建单位"},
        // Deleting rows or units through the owner's functions.
        {"select quorvel_delete_rows('tblunit', array(select ctid from tblunit))", "permission denied"},
        {"select quorvel_delete_rows('unit', array(select ctid from unit))", "permission denied"},
        {"select quorvel_delete_rows('codetable', array(select ctid from codetable))", "permission denied"},
        {"delete from tbldetail using tblunit where tbldetail.unitid = tblunit.unitid", "permission denied"},
        {"merge into tblasde t using tblunit s on t.unitid = s.unitid when matched then delete", "permission denied"},
        // What decides the rights is the owner's alone.
        {"select * from quorvel_unit_rights", "permission denied"},
        {"select quorvel_units_of('clerk_south'::regrole)", "permission denied"},
        {"select quorvel_assign_unit('clerk_north', '1201')", "permission denied"},
        {"set role clerk_south", "permission denied"},
        {"set row_security = off; select count(*) from tblasde where unitid like '12%'", "row-level security"},
    };
    for (const Attack& attack : attacks) {
        const QString refusal = PgExec(kClerkNorth, QString::fromUtf8(attack.sql));
        EXPECT_TRUE(refusal.contains(QString::fromUtf8(attack.refusal))) << attack.sql << ": " << refusal.toStdString();
    }
    // Allowed, but only over his own units: the synchronisation and the deletes of every row he sees.
    EXPECT_EQ(PgExec(kClerkNorth, QStringLiteral("select quorvel_sync_units()")), QString());
    EXPECT_EQ(PgExec(kClerkNorth, QStringLiteral("select quorvel_delete_rows('tblasde', array(select ('(0,' || n || ')')::tid "
                                                 "from generate_series(1, 200) n))")),
              QString());
    EXPECT_EQ(southSees(), before);
    EXPECT_EQ(PgRows(kClerkNorth, QStringLiteral("select count(*) from tblunit where unitid like '12%'")), QStringList{"0"});
    // The same answer for a code of his own county as for one of the other's.
    EXPECT_EQ(PgExec(kClerkNorth, QStringLiteral("select quorvel_add_unit('110110', 'x', '1101', '0', 1)")),
              QStringLiteral("单位代码“110110”已被使用，不能用于新的单位"));
}

// The units a role reaches are kept beside the tree: after each change of the assignments or of
// the parent links, whoever makes it and in whichever table of units, each clerk sees exactly the
// units below his, as the walk down the tree gives them.
TEST_F(ServerRightsTest, EachClerkSeesExactlyHisUnitsAfterEveryChangeOfTheTree)
{
    const auto sees = [](const QString& role) {
        return PgRows(role, QStringLiteral("select unitid from tblunit order by 1"));
    };
    const auto walked = [](const QString& role) {
        return PgRows(kPgOwner, QStringLiteral("select unitid from tblunit where unitid::text in (select "
                                               "quorvel_units_of('%1'::regrole)) order by 1")
                                    .arg(role));
    };
    struct Step {
        const char* sql;  // run by the owner, or by north's clerk when it starts with "north:"
        QStringList northHas, southHas, northLacks, southLacks;
    };
    const Step steps[] = {
        {"select quorvel_assign_unit('clerk_south', '110141')", {"110141"}, {"110141", "11014110", kSouth}, {}, {}},
        {"select quorvel_withdraw_unit('clerk_south', '110141')", {"11014110"}, {kSouthUnit}, {}, {"110141", "11014110"}},
        // The inventory moves a unit (with what lies below it) to the other county; the
        // synchronisation then brings TBLUNIT's link along.
        {"update unit set fatherid = '1201' where unitid = '110141'", {}, {"110141", "11014110"}, {"110141", "11014110"}, {}},
        {"select quorvel_sync_units()", {}, {"110141", "11014110"}, {"110141"}, {}},
        // TBLUNIT's link counts only for a code the inventory does not hold, and for one it no longer holds.
        {"update tblunit set fatherid = '1101' where unitid = '110141'", {}, {"110141"}, {"110141"}, {}},
        {"north:select quorvel_add_unit('11011099', '北方新建', '110110', '0', 2)", {"11011099"}, {}, {}, {"11011099"}},
        {"update tblunit set fatherid = '120100' where unitid = '11011099'", {}, {"11011099"}, {"11011099"}, {}},
        {"delete from unit where unitid = '110141'", {"110141", "11014110"}, {}, {}, {"110141", "11014110"}},
        // What lay below a unit that is gone belongs to nobody.
        {"delete from tblunit where unitid = '110141'", {}, {}, {"11014110"}, {"11014110"}},
        {"truncate tblunit cascade", {}, {}, {"110110"}, {kSouthUnit}},
        {"insert into tblunit (unitid, unitname, unittype, grade, fatherid) select unitid, unitname, unittype, grade, "
         "fatherid from unit where isvalid = 1",
         {"110110"}, {kSouthUnit}, {}, {}},
    };
    for (const Step& step : steps) {
        const QString sql = QString::fromUtf8(step.sql);
        const bool byNorth = sql.startsWith(QLatin1String("north:"));
        ASSERT_EQ(PgExec(byNorth ? kClerkNorth : kPgOwner, byNorth ? sql.mid(6) : sql), QString()) << step.sql;
        for (const auto& [role, has, lacks] : {std::tuple{kClerkNorth, step.northHas, step.northLacks},
                                               std::tuple{kClerkSouth, step.southHas, step.southLacks}}) {
            const QStringList seen = sees(role);
            EXPECT_EQ(seen, walked(role)) << step.sql << " / " << role.toStdString();
            for (const QString& unit : has) EXPECT_TRUE(seen.contains(unit)) << step.sql << ": " << unit.toStdString();
            for (const QString& unit : lacks) EXPECT_FALSE(seen.contains(unit)) << step.sql << ": " << unit.toStdString();
        }
    }
    EXPECT_EQ(PgRows(kClerkWithout, QStringLiteral("select count(*) from tblunit")), QStringList{"0"});
}

// A role that holds every unit passes each row without looking its unit up; a unit added where it
// reaches stays its, a new top unit is not, and it never sees the kept units of the others.
TEST_F(ServerRightsTest, ARoleHoldingEveryUnitLosesAUnitAddedOutsideIt)
{
    const QString all = QStringLiteral("select count(*) from tblunit"),
                  whole = QStringLiteral("select role_id::text from quorvel_whole_tree_roles");
    ASSERT_EQ(PgExec(kPgOwner, QStringLiteral("select quorvel_assign_unit('clerk_without', unitid) from (select unitid "
                                              "from tblunit union select unitid from unit) u")),
              QString());
    EXPECT_EQ(PgRows(kPgOwner, whole), QStringList{kClerkWithout});
    EXPECT_EQ(PgRows(kClerkWithout, all), PgRows(kPgOwner, all));
    ASSERT_EQ(PgExec(kClerkWithout, QStringLiteral("select quorvel_add_unit('12019901', '新建', '1201', '0', 2)")), QString());
    EXPECT_EQ(PgRows(kPgOwner, whole), QStringList{kClerkWithout});

    ASSERT_EQ(PgExec(kPgOwner, QStringLiteral("insert into tblunit (unitid, unitname, fatherid) values ('1301', "
                                              "'新的顶层单位', null); insert into tblasde (unitid, rpttype, pjpos) "
                                              "values ('1301', 0, '1'), ('12019901', 0, '1')")),
              QString());
    EXPECT_EQ(PgRows(kPgOwner, whole), QStringList{});
    EXPECT_EQ(PgRows(kClerkWithout, QStringLiteral("select unitid from tblasde where unitid in ('1301', '12019901')")),
              QStringList{"12019901"});
    const QString others = QStringLiteral("select count(*) from tblunit where unitid <> '1301'");
    EXPECT_EQ(PgRows(kClerkWithout, others), PgRows(kPgOwner, others));
    ASSERT_EQ(PgExec(kPgOwner, QStringLiteral("select quorvel_assign_unit('clerk_without', '1301')")), QString());
    EXPECT_EQ(PgRows(kPgOwner, whole), QStringList{kClerkWithout});
    EXPECT_EQ(PgRows(kClerkWithout, all), PgRows(kPgOwner, all));

    for (const char* sql : {"select * from quorvel_role_units", "select * from quorvel_whole_tree_roles",
                            "delete from quorvel_role_units", "insert into quorvel_whole_tree_roles values ('clerk_north')",
                            "select quorvel_refresh_role_units(array['1201'], 'clerk_north')",
                            "select quorvel_update_role_units(array['1201'], 'clerk_north')",
                            "select quorvel_rebuild_role_units()"})
        EXPECT_TRUE(PgExec(kClerkNorth, QString::fromUtf8(sql)).contains(QLatin1String("permission denied"))) << sql;
    EXPECT_EQ(PgRows(kClerkNorth, QStringLiteral("select count(*) from quorvel_own_unit_tree where unit_code like '12%'")),
              QStringList{"0"});
    EXPECT_EQ(PgRows(kClerkNorth, QStringLiteral("select count(*) from quorvel_own_whole_tree")), QStringList{"0"});
}

// A clerk's new unit takes a code of its father's range, so he reserves no code of another
// county's ahead of the inventory; and the inventory does not hand a unit made in Quorvel, with the
// rows written for it, to another parent: that row of Unit is refused, naming both parents. Under
// the same parent it goes in, and the unit with its rows stays where it was.
TEST_F(ServerRightsTest, NoCodeIsPlantedForAnotherCountysFutureUnit)
{
    EXPECT_EQ(PgExec(kClerkNorth, QStringLiteral("select quorvel_add_unit('120150', '预占的单位', '110110', '0', 2)")),
              QStringLiteral("单位代码“120150”不能用于单位110110下的新单位：新单位的代码由上级单位的代码加上后面的代码组成"));
    ASSERT_EQ(PgExec(kClerkNorth, QStringLiteral("select quorvel_add_unit('11011050', '北方的新单位', '110110', '0', 2); "
                                                 "insert into tblasde (unitid, rpttype, pjpos, bookvalue) values "
                                                 "('11011050', 0, '1', 99999999); update tblunit set xcheckflag = 1 "
                                                 "where unitid = '11011050'")),
              QString());
    const QString declared = QStringLiteral("select unitid, bookvalue::text from tblasde where unitid = '11011050'");
    for (const char* sql : {"insert into unit (unitid, unitname, fatherid, isvalid) values ('11011050', '南方的新单位', '120100', 1)",
                            "update unit set unitid = '11011050', fatherid = '1201' where unitid = '120110'",
                            "insert into unit (unitid, unitname, fatherid, isvalid) values ('11011050', '无上级的单位', null, 0)"})
        EXPECT_TRUE(PgExec(kPgOwner, QString::fromUtf8(sql)).contains(QStringLiteral("单位代码“11011050”在Quorvel中已是单位110110下的单位，不能作为单位")))
            << sql;
    EXPECT_EQ(PgRows(kClerkNorth, declared), QStringList{"11011050|99999999.00"});
    EXPECT_EQ(PgRows(kClerkSouth, declared), QStringList{});

    // The inventory takes the unit in where Quorvel made it; a unit it moves keeps moving.
    ASSERT_EQ(PgExec(kPgOwner, QStringLiteral("insert into unit (unitid, unitname, fatherid, isvalid) values "
                                              "('11011050', '北方的新单位', '110110', 1); update unit set fatherid = '1201' "
                                              "where unitid = '110141'")),
              QString());
    EXPECT_EQ(PgRows(kClerkNorth, declared), QStringList{"11011050|99999999.00"});
    EXPECT_EQ(PgRows(kClerkSouth, QStringLiteral("select count(*) from quorvel_own_unit_tree where unit_code = '11014110'")),
              QStringList{"1"});
}

// The clerk's temporary tables stand in his session before the schema's own for every name the
// schema lacks; the owner's functions name every table with its schema, so none of them reaches
// his, on a database with the inventory's Unit and on one without it.
TEST_F(ServerRightsTest, NoClerksTemporaryTableSteersTheOwnersFunctions)
{
    const auto tree = [] {
        return PgRows(kPgOwner, QStringLiteral("select 'units', string_agg(unitid || '<' || coalesce(fatherid, ''), ',' "
                                               "order by unitid) from tblunit union all select role_id::text, "
                                               "string_agg(unit_code, ',' order by unit_code) from quorvel_role_units "
                                               "group by 1 union all select 'whole', string_agg(role_id::text, ',') from "
                                               "quorvel_whole_tree_roles union all select 'locks', count(*)::text from "
                                               "quorvel_unit_locks"));
    };
    // The script gives no clerk temporary tables; an administrator may have.
    ASSERT_EQ(PgExec(kTestPgUser, QStringLiteral("grant temporary on database %1 to %2").arg(gDBName, kClerkNorth)), QString());
    for (const bool withUnit : {true, false}) {
        SCOPED_TRACE(withUnit ? "with Unit" : "without Unit");
        if (!withUnit) {
            ASSERT_EQ(PgExec(kPgOwner, QStringLiteral("drop table unit cascade")), QString());
            ASSERT_EQ(RunRightsScript(), QString());
        }
        // A temporary table for every name of the schema, and Unit, open to everyone, holding
        // north's school below south's county, a ring, a unit gone and rights to south's units.
        QStringList names = PgRows(kPgOwner, QStringLiteral("select relname from pg_class where relnamespace = "
                                                            "current_schema()::regnamespace and relkind in ('r', 'p', 'v')"));
        names << QStringLiteral("unit");
        names.removeDuplicates();
        QStringList plant;
        for (const QString& name : names)
            plant << QStringLiteral("create temp table %1 (unitid text, unitname text, unittype text, grade int, "
                                    "fatherid text, isvalid int, role_id regrole, unit_code text, operatorid text, pw text)")
                         .arg(name)
                  << QStringLiteral("grant all on pg_temp.%1 to public").arg(name)
                  << QStringLiteral("insert into pg_temp.%1 (unitid, unitname, fatherid, isvalid, role_id, unit_code) values "
                                    "('11014110', 'x', '120100', 1, 'clerk_north', '120100'), ('110141', 'x', '11014110', "
                                    "1, 'clerk_north', '1201'), ('1101', 'x', null, 1, 'clerk_north', '120110')")
                         .arg(name);
        ASSERT_EQ(PgExec(kClerkNorth, plant.join(QStringLiteral("; "))), QString());
        const QStringList before = tree();

        const QString synced = PgExec(kClerkNorth, QStringLiteral("select quorvel_sync_units()"));
        EXPECT_EQ(synced, withUnit ? QString() : QStringLiteral("数据库中没有清查系统的单位表Unit"));
        EXPECT_EQ(tree(), before);
        EXPECT_TRUE(PgExec(kClerkNorth, QStringLiteral("select * from quorvel_lock_units('{120100}', false)"))
                        .contains(QStringLiteral("不能锁定单位120100")));
        EXPECT_TRUE(PgExec(kClerkNorth, QStringLiteral("select quorvel_add_unit('12019902', 'x', '1201', '0', 2)"))
                        .contains(QStringLiteral("不能在单位1201下新建单位")));
        EXPECT_EQ(PgExec(kClerkNorth, QStringLiteral("select quorvel_delete_rows('public.tblasde', array(select ctid "
                                                     "from public.tblasde)); select quorvel_operator_salt('1')")),
                  QString());
        EXPECT_EQ(PgRows(kPgOwner, QStringLiteral("select count(*) from tblasde where unitid like '12%'")), QStringList{"1"});
        // What the clerk may do still does what it should.
        ASSERT_EQ(PgExec(kClerkNorth, QStringLiteral("select quorvel_add_unit('1101109%1', 'x', '110110', '0', 2); "
                                                     "select * from quorvel_lock_units('{110110,1101109%1}', true)")
                                          .arg(withUnit ? 1 : 2)),
                  QString());
        EXPECT_EQ(PgRows(kPgOwner, QStringLiteral("select role_id::text from quorvel_role_units where unit_code = "
                                                  "'1101109%1'").arg(withUnit ? 1 : 2)),
                  QStringList{kClerkNorth});
        EXPECT_EQ(PgRows(kClerkNorth, QStringLiteral("select unit_code from public.quorvel_own_units")), QStringList{kNorth});
        ASSERT_EQ(PgExec(kClerkNorth, QStringLiteral("discard temp")), QString());
    }
}

// What a clerk tries against the owner's functions the second time round: a missing code or
// father, a code with a blank or another character no unit code holds, a code outside his units'
// range whether it exists or not, a father that is nobody's. Each is refused, the same way for a code that exists and one that does not.
TEST_F(ServerRightsTest, NoClerkSlipsAMissingOrBlankCodePastTheChecks)
{
    const QString whole = QStringLiteral("select role_id::text from quorvel_whole_tree_roles");
    ASSERT_EQ(PgExec(kPgOwner, QStringLiteral("select quorvel_assign_unit('clerk_without', unitid) from (select unitid "
                                              "from tblunit union select unitid from unit) u")),
              QString());
    ASSERT_EQ(PgRows(kPgOwner, whole), QStringList{kClerkWithout});
    const QString notHis = QStringLiteral("不能在单位NULL下新建单位"), range = QStringLiteral("新单位的代码由上级单位的代码加上后面的代码组成");
    struct Attack {
        QString role;
        const char* sql;
        QString refusal;  // a part of the server's words
    };
    const Attack attacks[] = {
        {kClerkNorth, "select quorvel_add_unit('99000001', 'x', null, '0', 1)", notHis},
        {kClerkWithout, "select quorvel_add_unit('99000001', 'x', null, '0', 1)", notHis},
        {kPgOwner, "select quorvel_add_unit('99000001', 'x', null, '0', 1)", notHis},
        {kClerkWithout, "select quorvel_add_unit('9900000101', 'x', '99000001', '0', 1)", QStringLiteral("不能在单位99000001下新建单位")},
        {kClerkNorth, "select * from quorvel_lock_units(array[null, '110110'], false)", QStringLiteral("不能锁定单位NULL")},
        {kClerkWithout, "select * from quorvel_lock_units(array[null, '110110'], true)", QStringLiteral("不能锁定单位NULL")},
        {kClerkNorth, "select quorvel_add_unit(null, 'x', '1101', '0', 1)", QStringLiteral("单位代码为空")},
        {kClerkNorth, "select quorvel_add_unit('110110 ', 'x', '1101', '0', 1)", QStringLiteral("字符U+0020（第7个字符）")},
        {kClerkNorth, "select quorvel_add_unit('1101 10', 'x', '1101', '0', 1)", QStringLiteral("字符U+0020（第5个字符）")},
        // Characters that no unit code holds, each named: one that shows 110141 + 30 as 11014130,
        // a right-to-left mark, a control character, a quote and a slash.
        {kClerkNorth, "select quorvel_add_unit(E'110141\\u200b30', 'x', '110141', '0', 2)",
         QStringLiteral("新单位的代码不能含有字符U+200B（第7个字符）：单位代码只由数字和字母组成")},
        {kClerkNorth, "select quorvel_add_unit(E'110141\\u202e03', 'x', '110141', '0', 2)", QStringLiteral("字符U+202E")},
        {kClerkNorth, "select quorvel_add_unit(E'11014103\\x07', 'x', '110141', '0', 2)", QStringLiteral("字符U+0007")},
        {kClerkNorth, "select quorvel_add_unit('110141''3', 'x', '110141', '0', 2)", QStringLiteral("字符U+0027")},
        {kClerkNorth, "select quorvel_add_unit('110141/3', 'x', '110141', '0', 2)", QStringLiteral("字符U+002F")},
        {kClerkNorth, "select quorvel_add_unit('1101', 'x', '1101', '0', 1)", range},
        {kClerkNorth, "select quorvel_add_unit('120110', 'x', '1101', '0', 1)", range},
        {kClerkNorth, "select quorvel_add_unit('1101 ', 'x', '1101 ', '0', 1)", QStringLiteral("不能在单位1101 下新建单位")},
    };
    for (const Attack& attack : attacks) {
        const QString refusal = PgExec(attack.role, QString::fromUtf8(attack.sql));
        EXPECT_TRUE(refusal.contains(attack.refusal)) << attack.sql << ": " << refusal.toStdString();
    }
    EXPECT_EQ(PgRows(kPgOwner, whole), QStringList{kClerkWithout});
    EXPECT_EQ(PgRows(kPgOwner, QStringLiteral("select count(*) from tblunit where unitid like '99%' or unitid !~ '^[0-9A-Za-z]+$'")),
              QStringList{"0"});
    // A code outside his units is answered alike, whether some unit holds it or none does.
    const auto answer = [](const QString& code) {
        return PgExec(kClerkNorth, QStringLiteral("select quorvel_add_unit('%1', 'x', '110110', '0', 1)").arg(code))
            .replace(code, QStringLiteral("#"));
    };
    EXPECT_EQ(answer(QStringLiteral("120110")), answer(QStringLiteral("129999")));
    EXPECT_EQ(answer(QStringLiteral("1201")), answer(QStringLiteral("1299")));
}

// No lock that a clerk's role can take holds another clerk: the table locks beyond a writer's
// need the rights clerks do not have, and the units' locks are taken for one's own units only.
TEST_F(ServerRightsTest, NoClerkLocksATableOrAnothersUnit)
{
    for (const QString& table : UnitTables() + QStringList{QStringLiteral("codetable"), QStringLiteral("quorvel_unit_locks")})
        for (const char* mode : {"share", "share row exclusive", "exclusive", "access exclusive"})
            EXPECT_TRUE(PgExec(kClerkNorth, QStringLiteral("begin; lock table %1 in %2 mode").arg(table, QLatin1String(mode)))
                            .contains(QLatin1String("permission denied")))
                << table.toStdString() << " " << mode;
    EXPECT_TRUE(PgExec(kClerkNorth, QStringLiteral("select * from quorvel_lock_units('{120100}', true)"))
                    .contains(QStringLiteral("不能锁定单位120100")));
    EXPECT_TRUE(PgExec(kClerkNorth, QStringLiteral("select * from quorvel_unit_locks for update"))
                    .contains(QLatin1String("permission denied")));

    // North holds all he can at once: every table as a writer does, his units' rows and locks,
    // and the advisory keys another program might use.
    QStringList hold{QStringLiteral("begin")};
    // A table he may not insert into he holds as a reader.
    for (const QString& table : UnitTables())
        hold << QStringLiteral("lock table %1 in %2 mode")
                    .arg(table, PgRows(kClerkNorth, QStringLiteral("select has_table_privilege('%1', 'insert')").arg(table)) ==
                                        QStringList{"true"}
                                    ? QStringLiteral("row exclusive")
                                    : QStringLiteral("access share"));
    hold << QStringLiteral("select count(*) from (select * from tbldetail for update) t")
         << QStringLiteral("select count(*) from quorvel_lock_units(array(select unitid::text from tblunit), true)")
         << QStringLiteral("select pg_advisory_lock(5330517, hashtext('120100')), pg_advisory_lock_shared(5330508, "
                           "hashtext('120100') & 1023)");
    ASSERT_EQ(PgExec(kClerkNorth, hold.join(QStringLiteral("; "))), QString());

    // South's work on his units goes on, and the owner's run of the script.
    gCommandTimeout = 2;
    ConnectProgramAs(kClerkSouth);
    EXPECT_TRUE(RunInTransaction([] {
        return LockUnitWork({kSouthUnit, kSouth}).isEmpty() &&
               gDBTable.ExecUpdate(QStringLiteral("update tblunit set xcheckflag = 1 where unitid = '120100'")) &&
               gDBTable.ExecUpdate(QStringLiteral("delete from tbldetail where unitid = '120100'")) &&
               gDBTable.ExecUpdate(QStringLiteral("insert into tbldetail (pjid, unitid, rpttype, pjname, dpmoney) "
                                                  "values (2, '120100', 0, '南方的新设备', 10.00)"));
    })) << gDBTable.LastUpdateError().toStdString();
    EXPECT_EQ(RunRightsScript(), QString());
    EXPECT_EQ(PgExec(kClerkNorth, QStringLiteral("rollback")), QString());
    EXPECT_EQ(PgRows(kPgOwner, QStringLiteral("select pjname from tbldetail where unitid = '120100'")),
              QStringList{"南方的新设备"});
}

// A clerk idling in a transaction holds only his own units: after he adds a unit, every other
// clerk's add, the inventory's new unit, the synchronisation and the owner's assignments elsewhere
// go on; an assignment that changes the rights of the unit he added below is refused after the
// server's time limit of a lock, naming his session. A province's lock of every unit that must wait
// for his holds none of them meanwhile, so the other units stay free.
TEST_F(ServerRightsTest, AnIdleClerkHoldsNoOneElsesWork)
{
    ASSERT_EQ(PgExec(kPgOwner, QStringLiteral("select quorvel_assign_unit('clerk_without', unitid) from (select unitid "
                                              "from tblunit union select unitid from unit) u")),
              QString());
    // A wait that never ends fails here, not at the suite's time limit.
    for (const QString& role : {kClerkSouth, kPgOwner, kClerkNorth, kClerkWithout})
        ASSERT_EQ(PgExec(role, QStringLiteral("set lock_timeout = '60s'")), QString());
    ASSERT_EQ(PgExec(kClerkNorth, QStringLiteral("begin; set local idle_in_transaction_session_timeout = 0; "
                                                 "select quorvel_add_unit('11011094', 'x', '110110', '0', 2); "
                                                 "select * from quorvel_lock_units('{110110}', true)")),
              QString());
    EXPECT_EQ(PgExec(kClerkSouth, QStringLiteral("select quorvel_sync_units(); "
                                                 "select quorvel_add_unit('12019903', 'x', '1201', '0', 2)")),
              QString());
    EXPECT_EQ(PgExec(kPgOwner, QStringLiteral("insert into unit (unitid, unitname, fatherid, isvalid) values "
                                              "('120130', '南方的新单位', '1201', 1)")),
              QString());
    const QString reached = QStringLiteral("select count(*) from quorvel_own_unit_tree where unit_code in ('12019903', '120130')");
    EXPECT_EQ(PgRows(kClerkSouth, reached), QStringList{"2"});
    EXPECT_EQ(PgRows(kClerkWithout, reached), QStringList{"2"});
    const QString south141 = QStringLiteral("select count(*) from quorvel_own_unit_tree where unit_code like '110141%'");
    ASSERT_EQ(PgExec(kPgOwner, QStringLiteral("select quorvel_assign_unit('clerk_south', '110141')")), QString());
    EXPECT_EQ(PgRows(kClerkSouth, south141), QStringList{"3"});
    ASSERT_EQ(PgExec(kPgOwner, QStringLiteral("select quorvel_withdraw_unit('clerk_south', '110141')")), QString());
    EXPECT_EQ(PgRows(kClerkSouth, south141), QStringList{"0"});
    const QString pid = PgRows(kClerkNorth, QStringLiteral("select pg_backend_pid()")).value(0);
    ASSERT_EQ(PgExec(kPgOwner, QStringLiteral("set lock_timeout = '1s'")), QString());
    const QString told = PgExec(kPgOwner, QStringLiteral("select quorvel_withdraw_unit('clerk_north', '1101')"));
    EXPECT_TRUE(told.contains(QStringLiteral("单位110110正由用户“clerk_north”（进程%1）处理，没有等到处理结束").arg(pid)))
        << told.toStdString();
    EXPECT_EQ(PgRows(kClerkNorth, QStringLiteral("select count(*) from quorvel_own_units")), QStringList{"1"});
    ASSERT_EQ(PgExec(kPgOwner, QStringLiteral("set lock_timeout = '60s'")), QString());

    // The province locks every unit and waits for north's 110110.
    PGconn* pg = PgConnOf(kClerkWithout);
    ASSERT_EQ(PgExec(kClerkWithout, QStringLiteral("begin")), QString());
    ASSERT_EQ(PQsendQuery(pg, "select count(*) from quorvel_lock_units(array(select unitid::text from tblunit), true)"), 1);
    EXPECT_TRUE(WaitUntilWaiting("the province's wait for north's unit", kClerkWithout, QStringLiteral("wait_event_type = 'Lock'")));
    // The units before it in the order of the codes are free meanwhile.
    gCommandTimeout = 2;
    ConnectProgramAs(kClerkNorth);
    EXPECT_TRUE(RunInTransaction([] { return LockUnitWork({kNorth, QStringLiteral("110100")}).isEmpty(); }));
    EXPECT_EQ(PgExec(kClerkNorth, QStringLiteral("rollback")), QString());
    EXPECT_EQ(PgResults(pg, "the province's lock"), QStringList{QString()});
    EXPECT_EQ(PgExec(kClerkWithout, QStringLiteral("rollback")), QString());
}

// A clerk's synchronisation that removes a unit made in Quorvel, with a unit of the inventory below
// it, takes the rights of the units below away row by row: idling after it, the clerk holds no table
// lock, and the owner's assignments and another clerk's add go on. Committed, the unit below is
// nobody's, as the tree says.
TEST_F(ServerRightsTest, ASynchronisationRemovingAUnitWithUnitsBelowHoldsNoTable)
{
    ASSERT_EQ(PgExec(kClerkNorth, QStringLiteral("select quorvel_add_unit('11011096', '北方自建', '110110', '0', 2)")), QString());
    ASSERT_EQ(PgExec(kPgOwner, QStringLiteral("insert into unit (unitid, unitname, fatherid, isvalid) values "
                                              "('1101109601', '清查系统挂在自建单位下的单位', '11011096', 1)")),
              QString());
    const QString below = QStringLiteral("select count(*) from quorvel_own_unit_tree where unit_code = '1101109601'");
    ASSERT_EQ(PgRows(kClerkNorth, below), QStringList{"1"});
    for (const QString& role : {kClerkSouth, kPgOwner, kClerkNorth})
        ASSERT_EQ(PgExec(role, QStringLiteral("set lock_timeout = '10s'")), QString());

    ASSERT_EQ(PgExec(kClerkNorth, QStringLiteral("begin; set local idle_in_transaction_session_timeout = 0; "
                                                 "select quorvel_sync_units()")),
              QString());
    const QString pid = PgRows(kClerkNorth, QStringLiteral("select pg_backend_pid()")).value(0);
    EXPECT_EQ(PgRows(kPgOwner, QStringLiteral("select relation::regclass::text || ' ' || mode from pg_locks where "
                                              "pid = %1 and locktype = 'relation' and mode not in ('AccessShareLock', "
                                              "'RowShareLock', 'RowExclusiveLock')")
                                   .arg(pid)),
              QStringList{});
    EXPECT_EQ(PgExec(kPgOwner, QStringLiteral("select quorvel_assign_unit('clerk_south', '110141'); "
                                              "select quorvel_withdraw_unit('clerk_south', '110141')")),
              QString());
    EXPECT_EQ(PgExec(kClerkSouth, QStringLiteral("select quorvel_add_unit('12019904', 'x', '1201', '0', 2)")), QString());
    ASSERT_EQ(PgExec(kClerkNorth, QStringLiteral("commit")), QString());

    EXPECT_EQ(PgRows(kClerkNorth, below), QStringList{"0"});
    EXPECT_EQ(PgRows(kPgOwner, QStringLiteral("select count(*) from quorvel_role_units where unit_code in ('11011096', "
                                              "'1101109601')")),
              QStringList{"0"});
    EXPECT_EQ(PgRows(kClerkNorth, QStringLiteral("select count(*) from quorvel_own_unit_tree")),
              PgRows(kPgOwner, QStringLiteral("select count(*) from quorvel_units_of('clerk_north'::regrole)")));
}

// The owner's synchronisation, from psql or from the program, queues behind no clerk: a clerk idle
// after adding a unit holds it up not at all; one holding a unit's row that the inventory changed
// holds it up to its bound, and meanwhile it holds no other county's row; past the bound it gives
// up, naming his session, and changes nothing.
TEST_F(ServerRightsTest, TheOwnersSynchronisationQueuesBehindNoClerk)
{
    for (const QString& role : {kPgOwner, kClerkNorth, kClerkSouth})
        ASSERT_EQ(PgExec(role, QStringLiteral("set lock_timeout = '60s'")), QString());
    ASSERT_EQ(PgExec(kClerkNorth, QStringLiteral("begin; set local idle_in_transaction_session_timeout = 0; "
                                                 "select quorvel_add_unit('11011093', 'x', '110110', '0', 2)")),
              QString());
    gCommandTimeout = 30;
    ConnectProgramAs(kPgOwner);
    QString refusal;
    EXPECT_TRUE(SyncTblUnit(refusal)) << refusal.toStdString() << gDBTable.LastUpdateProblem().toStdString();
    ASSERT_EQ(PgExec(kClerkNorth, QStringLiteral("rollback")), QString());

    // South's clerk holds his unit's row while the inventory renames it and one of north's.
    ASSERT_EQ(PgExec(kPgOwner, QStringLiteral("update unit set unitname = unitname || '（新）' where unitid in ('110110', '120100')")),
              QString());
    const QString holdSouth = QStringLiteral("begin; set local idle_in_transaction_session_timeout = 0; "
                                             "update tblunit set unitflag = unitflag where unitid = '120100'");
    ASSERT_EQ(PgExec(kClerkSouth, holdSouth), QString());
    PGconn* pg = PgConnOf(kPgOwner);
    ASSERT_EQ(PQsendQuery(pg, "select quorvel_sync_units()"), 1);
    EXPECT_TRUE(WaitUntilWaiting("the owner's synchronisation", kPgOwner,
                                 QStringLiteral("state = 'active' and query like 'select quorvel_sync_units%'")));
    // Meanwhile north's clerk changes his unit's row without waiting.
    EXPECT_EQ(PgExec(kClerkNorth, QStringLiteral("set lock_timeout = '1s'; update tblunit set unitflag = unitflag where "
                                                 "unitid = '110110'; set lock_timeout = '60s'")),
              QString());
    ASSERT_EQ(PgExec(kClerkSouth, QStringLiteral("rollback")), QString());
    EXPECT_EQ(PgResults(pg, "the owner's synchronisation"), QStringList{QString()});
    EXPECT_EQ(PgRows(kPgOwner, QStringLiteral("select count(*) from tblunit where unitname like '%（新）' and unitid in "
                                              "('110110', '120100')")),
              QStringList{"2"});

    // Held past the bound: given up, the holder named, nothing changed; from the program too.
    ASSERT_EQ(PgExec(kPgOwner, QStringLiteral("update unit set unitname = '再改' where unitid = '120100'")), QString());
    ASSERT_EQ(PgExec(kClerkSouth, holdSouth), QString());
    const QString pid = PgRows(kClerkSouth, QStringLiteral("select pg_backend_pid()")).value(0);
    const QString named = QStringLiteral("单位120100正由用户“clerk_south”（进程%1）处理，没有等到处理结束").arg(pid);
    ASSERT_EQ(PgExec(kPgOwner, QStringLiteral("set lock_timeout = '1s'")), QString());
    const QString told = PgExec(kPgOwner, QStringLiteral("select quorvel_sync_units()"));
    EXPECT_TRUE(told.contains(named)) << told.toStdString();
    EXPECT_FALSE(SyncTblUnit(refusal));
    EXPECT_TRUE(gDBTable.LastUpdateProblem().contains(named)) << gDBTable.LastUpdateProblem().toStdString();
    ASSERT_EQ(PgExec(kClerkSouth, QStringLiteral("rollback")), QString());
    EXPECT_EQ(PgRows(kPgOwner, QStringLiteral("select unitname like '%（新）' from tblunit where unitid = '120100'")),
              QStringList{"true"});
}

// Two sessions that lock overlapping units at the same moment, again and again: each gets all of
// them in turn, and neither waits holding a part of them, which would leave the two waiting on each
// other until the server broke one off.
TEST_F(ServerRightsTest, TwoSessionsLockingOverlappingUnitsAtOnceNeverWaitOnEachOther)
{
    ASSERT_EQ(PgExec(kPgOwner, QStringLiteral("select quorvel_assign_unit('clerk_without', '1101')")), QString());
    const QString units = PgRows(kClerkNorth, QStringLiteral("select string_agg(unitid, ',' order by unitid) from tblunit"))
                              .value(0);
    ASSERT_GT(units.count(QLatin1Char(',')), 3) << units.toStdString();
    // Each round both send their lock at once, and let go together when both have ended.
    const QByteArray lock =
        QStringLiteral("begin; select count(*) from quorvel_lock_units('{%1}', true); commit").arg(units).toUtf8();
    PGconn* north = PgConnOf(kClerkNorth);
    PGconn* province = PgConnOf(kClerkWithout);
    for (int round = 0; round < 200 && !HasFailure(); ++round) {
        ASSERT_EQ(PQsendQuery(north, lock.constData()), 1);
        ASSERT_EQ(PQsendQuery(province, lock.constData()), 1);
        const QStringList ended = PgResults(north, "north's lock") + PgResults(province, "the province's lock");
        EXPECT_EQ(ended, QStringList(6, QString())) << "round " << round;
    }
}

// A clerk's role gets a limit of its connections with its units, so that no clerk takes every
// slot of the server; the limit an administrator set stays.
TEST_F(ServerRightsTest, EachClerksRoleHasAConnectionLimit)
{
    const QString limit = QStringLiteral("select rolconnlimit from pg_roles where rolname = '%1'");
    EXPECT_EQ(PgRows(kPgOwner, limit.arg(kClerkSouth)), QStringList{"8"});
    std::vector<QString> opened;
    QString refusal;
    for (int i = 0; i < 9 && refusal.isEmpty(); ++i) {
        opened.push_back(QStringLiteral("rights-many-%1").arg(i));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), opened.back());
        db.setHostName(gServerName);
        db.setDatabaseName(gDBName);
        db.setUserName(kClerkSouth);
        if (!db.open()) refusal = db.lastError().databaseText();
    }
    EXPECT_TRUE(refusal.contains(QLatin1String("too many connections for role"))) << refusal.toStdString();
    EXPECT_EQ(PgRows(kClerkNorth, QStringLiteral("select 1")), QStringList{"1"});
    EXPECT_EQ(PgRows(kPgOwner, QStringLiteral("select 1")), QStringList{"1"});
    for (const QString& name : opened) {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }

    // Only the database's clerks come in, each made with its limit.
    const auto opens = [](const QString& role) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("rights-") + role);
        db.setHostName(gServerName);
        db.setDatabaseName(gDBName);
        db.setUserName(role);
        db.setPassword(QStringLiteral("pw-") + role);
        return db.open() ? QString() : db.lastError().databaseText();
    };
    EnsurePgLogin(QStringLiteral("clerk_stranger"));
    EXPECT_TRUE(opens(QStringLiteral("clerk_stranger")).contains(QLatin1String("permission denied for database")));
    // Nor does any function, table or view of the schema serve every role of the server.
    EXPECT_EQ(PgRows(kPgOwner, QStringLiteral("select p.proname from pg_proc p where p.pronamespace = "
                                              "current_schema()::regnamespace and has_function_privilege("
                                              "'clerk_stranger', p.oid, 'execute') union all select c.relname from "
                                              "pg_class c where c.relnamespace = current_schema()::regnamespace and "
                                              "c.relkind in ('r', 'p', 'v', 'S') and (has_table_privilege("
                                              "'clerk_stranger', c.oid, 'select') or (c.relkind <> 'S' and "
                                              "has_any_column_privilege('clerk_stranger', c.oid, 'select')))")),
              QStringList{});
    ASSERT_EQ(PgExec(kPgOwner, QStringLiteral("select quorvel_make_clerk('clerk_made', 'pw-clerk_made')")), QString());
    EXPECT_EQ(opens(QStringLiteral("clerk_made")), QString());
    EXPECT_EQ(PgRows(kPgOwner, limit.arg(QStringLiteral("clerk_made"))), QStringList{"8"});
    // A role given units before the group was made is put in it by the script's next run.
    const QString inGroup = QStringLiteral("select pg_has_role('clerk_south', left(current_database(), 56) || '_clerks', 'member')");
    ASSERT_EQ(PgExec(kPgOwner, QStringLiteral("do $$ begin execute format('revoke %I from clerk_south', "
                                              "left(current_database(), 56) || '_clerks'); end $$")),
              QString());
    ASSERT_EQ(PgRows(kPgOwner, inGroup), QStringList{"false"});
    ASSERT_EQ(RunRightsScript(), QString());
    EXPECT_EQ(PgRows(kPgOwner, inGroup), QStringList{"true"});

    const QString limited = QStringLiteral("clerk_limited"), unlimited = QStringLiteral("clerk_unlimited");
    for (const QString& role : {limited, unlimited}) EnsurePgLogin(role);
    QSqlQuery admin(TestPgAdmin());
    ASSERT_TRUE(admin.exec(QStringLiteral("ALTER ROLE clerk_limited CONNECTION LIMIT 3")));
    ASSERT_TRUE(admin.exec(QStringLiteral("ALTER ROLE clerk_unlimited CONNECTION LIMIT -1")));
    ASSERT_EQ(PgExec(kPgOwner, QStringLiteral("select quorvel_assign_unit('clerk_limited', '110110')")), QString());
    EXPECT_EQ(PgRows(kPgOwner, limit.arg(limited)), QStringList{"3"});
    // An owner that may not set the limit gives no unit to a role without one, and says what to do.
    ASSERT_TRUE(admin.exec(QStringLiteral("ALTER ROLE %1 NOCREATEROLE").arg(kPgOwner)));
    const QString refusal2 = PgExec(kPgOwner, QStringLiteral("select quorvel_assign_unit('clerk_unlimited', '110100')"));
    EXPECT_TRUE(refusal2.contains(QStringLiteral("请先执行 ALTER ROLE clerk_unlimited CONNECTION LIMIT 8，再为它分配单位")))
        << refusal2.toStdString();
    EXPECT_EQ(PgRows(kPgOwner, QStringLiteral("select count(*) from quorvel_unit_rights where role_id = "
                                              "'clerk_unlimited'::regrole")),
              QStringList{"0"});
}

// The operators' stored passwords are read by no clerk; the program's check as a clerk asks the server.
TEST_F(ServerRightsTest, NoClerkReadsThePasswordsAndTheCheckStillWorks)
{
    ASSERT_TRUE(AddOperator7(QStringLiteral("南方的操作员"), QStringLiteral("s3cret'pw")));
    for (const QString& sql : {QStringLiteral("select pw from operator"), QStringLiteral("select * from operator"),
                               QStringLiteral("copy operator to stdout")})
        EXPECT_TRUE(PgExec(kClerkNorth, sql).contains(QLatin1String("permission denied"))) << sql.toStdString();
    EXPECT_EQ(PgRows(kClerkNorth, QStringLiteral("select operatorname from operator where operatorid = '7'")),
              QStringList{"南方的操作员"});
    EXPECT_EQ(PgRows(kClerkNorth, QStringLiteral("select quorvel_operator_password_is('7', 'guess'), "
                                                 "quorvel_operator_salt('8') is null")),
              QStringList{"false|true"});

    ConnectProgramAs(kClerkNorth);
    EXPECT_TRUE(COperatorDAO().CheckPassword(QStringLiteral("7"), QStringLiteral("s3cret'pw")));
    EXPECT_FALSE(COperatorDAO().CheckPassword(QStringLiteral("7"), QStringLiteral("s3cret")));
    EXPECT_FALSE(COperatorDAO().CheckPassword(QStringLiteral("8"), QStringLiteral("s3cret'pw")));

    // Each answered try is recorded, for the owner alone.
    const QString record = QStringLiteral("select tried_by, operator_id, right_one from quorvel_password_record order by tried_at");
    EXPECT_EQ(PgRows(kPgOwner, record),
              (QStringList{"clerk_north|7|false", "clerk_north|7|true", "clerk_north|7|false"}));
    for (const QString& sql : {record, QStringLiteral("select * from quorvel_password_senders()")})
        EXPECT_TRUE(PgExec(kClerkNorth, sql).contains(QLatin1String("permission denied"))) << sql.toStdString();
}

// A wrong try costs the login that sends it: a clerk's forty tries at another's operator, broken off
// in their wait, all count against his login and keep his next try waiting, while the operator's
// right password from his own login is answered at once. The owner reads who tried whom and when.
TEST_F(ServerRightsTest, WrongPasswordTriesSlowTheirSenderNotTheOperator)
{
    ASSERT_TRUE(AddOperator7(QStringLiteral("北方的操作员"), QStringLiteral("right one")));

    // Each try that has to wait is broken off by the session's time limit, as a cancel would.
    ASSERT_EQ(PgExec(kClerkSouth, QStringLiteral("set statement_timeout = '300ms'")), QString());
    int brokenOff = 0;
    for (int i = 0; i < 40; ++i) {
        const QString told = PgExec(kClerkSouth, QStringLiteral("select quorvel_operator_password_is('7', 'guess%1')").arg(i));
        if (told.isEmpty()) continue;
        ASSERT_TRUE(told.contains(QLatin1String("statement timeout"))) << told.toStdString();
        ++brokenOff;
    }
    EXPECT_GE(brokenOff, 30);
    const QString senders = QStringLiteral("select tried_by, failures from quorvel_password_senders()");
    EXPECT_EQ(PgRows(kPgOwner, senders), QStringList{"clerk_south|40"});
    // The guesser's next try waits before its answer.
    ASSERT_EQ(PgExec(kClerkSouth, QStringLiteral("set statement_timeout = 0")), QString());
    PGconn* pg = PgConnOf(kClerkSouth);
    ASSERT_EQ(PQsendQuery(pg, "select quorvel_operator_password_is('7', 'guess40')"), 1);
    EXPECT_TRUE(WaitUntilWaiting("the guesser's next try's wait", kClerkSouth, QStringLiteral("wait_event = 'PgSleep'")));
    ASSERT_EQ(PQrequestCancel(pg), 1);
    EXPECT_TRUE(PgResults(pg, "the guesser's try broken off").value(0).contains(QLatin1String("canceling statement")));

    // The operator from his own login: answered within a bound far below the guesser's half minute,
    // and his login owes nothing.
    gCommandTimeout = 10;
    ConnectProgramAs(kClerkNorth);
    EXPECT_TRUE(COperatorDAO().CheckPassword(QStringLiteral("7"), QStringLiteral("right one")));
    EXPECT_EQ(PgRows(kPgOwner, senders), (QStringList{"clerk_north|0", "clerk_south|41"}));
    EXPECT_EQ(PgRows(kPgOwner, QStringLiteral("select count(*) filter (where tried_by = 'clerk_south'), "
                                              "string_agg(tried_by || ' ' || right_one, ',') filter (where right_one), "
                                              "bool_and(tried_at > now() - interval '1 hour' and operator_id = '7') "
                                              "from quorvel_password_record")),
              QStringList{QStringLiteral("%1|clerk_north true|true").arg(40 - brokenOff)});
    // The owner sets the guesser's count back as the administration page says.
    ASSERT_EQ(PgExec(kPgOwner, QStringLiteral("select setval((quorvel_try_counts('clerk_south'))[1], 1, false)")), QString());
    EXPECT_EQ(PgRows(kPgOwner, QStringLiteral("select tried_by, failures, next_wait from quorvel_password_senders() "
                                              "where tried_by = 'clerk_south'")),
              QStringList{"clerk_south|0|0"});
}

// A run that must change a table a clerk's open work holds gives up in words after a moment,
// changing nothing; once the work has ended it goes through.
TEST_F(ServerRightsTest, TheScriptWaitsForNoClerksWorkLong)
{
    ASSERT_EQ(PgExec(kPgOwner, QStringLiteral("comment on policy quorvel_units on tblasde is null")), QString());
    ASSERT_EQ(PgExec(kClerkNorth, QStringLiteral("begin; select count(*) from tblasde")), QString());
    EXPECT_EQ(RunRightsScript(), QStringLiteral("数据表“tblasde”正被用户使用，本次没有设定任何权限：请在没有用户处理数据时再执行"));
    EXPECT_EQ(PgExec(kClerkNorth, QStringLiteral("rollback")), QString());
    EXPECT_EQ(RunRightsScript(), QString());
    EXPECT_EQ(PgRows(kPgOwner, QStringLiteral("select obj_description(oid, 'pg_policy') like 'quorvel %' from pg_policy "
                                              "where polname = 'quorvel_units' and polrelid = 'tblasde'::regclass")),
              QStringList{"true"});
}

// Run again, the script changes nothing and waits for no clerk; run by anyone but the database's
// owner, nothing at all.
TEST_F(ServerRightsTest, TheScriptRunAgainChangesNothingAndOnlyTheOwnerRunsIt)
{
    const QStringList before = RightsCatalogue();
    // A clerk's work open on the tables meanwhile.
    ASSERT_EQ(PgExec(kClerkNorth, QStringLiteral("begin; update tblasde set bookvalue = bookvalue; select count(*) "
                                                 "from unit; select count(*) from quorvel_own_unit_tree")),
              QString());
    ASSERT_EQ(RunRightsScript(), QString());
    EXPECT_EQ(PgExec(kClerkNorth, QStringLiteral("rollback")), QString());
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
