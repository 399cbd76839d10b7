#include "appcore/Globals.h"
#include "db/DbError.h"
#include "db/Dialect.h"
#include "db/TakeInRoad.h"

#include <gtest/gtest.h>

// The texts of a kind that no suite over the kinds tells apart (the suites run SQL Server's and
// Oracle's kinds on SQLite): the status bar's name, the script that makes the tables, and a code
// as the database compares it, which the program's keys of codes follow. A number the settings
// never give is the local file, as an unknown DBType word is.
TEST(Dialect, EachKindNumberGivesItsKindsTexts)
{
    const struct {
        int kind;
        const char* name;
        const char* script;
        const char* key;  // "ÄB1 " as the database compares it
    } cases[] = {
        {0, "Access", "Script/Rpt/CreateTableLocalQV.sql", "Äb1 "},
        {1, "SQLServer", "Script/Rpt/CreateTableServerQV.sql", "äb1"},
        {2, "Oracle", "Script/Rpt/CreateTableOraQV.sql", "ÄB1 "},
        {kDBTypePostgreSql, "PostgreSQL", "Script/Rpt/CreateTableServerQV.sql", "ÄB1 "},
        {kDBTypePostgreSql + 1, "Access", "Script/Rpt/CreateTableLocalQV.sql", "Äb1 "},
        {-1, "Access", "Script/Rpt/CreateTableLocalQV.sql", "Äb1 "},
    };
    for (const auto& c : cases) {
        const Dialect& d = DialectOfKind(c.kind);
        EXPECT_EQ(d.displayName, QString::fromUtf8(c.name)) << c.kind;
        EXPECT_EQ(d.tableScript, QString::fromUtf8(c.script)) << c.kind;
        EXPECT_EQ(d.codeKey(QStringLiteral("ÄB1 ")), QString::fromUtf8(c.key)) << c.kind;
        gDBType = c.kind;
        EXPECT_EQ(CodeKey(QStringLiteral("ÄB1 ")), QString::fromUtf8(c.key)) << c.kind;
    }
    gDBType = 0;
}

// Each kind takes a package's rows by its road, and the road puts a table's lines by its way: over
// old rows in place only on the local file, by COPY only on PostgreSQL.
TEST(Dialect, EachKindTakesRowsInByItsRoad)
{
    struct Recorder : TableLines {
        QString way;
        void ByStatements(const QStringList& replacing) override
        {
            way = QStringLiteral("statements ") + replacing.join(QLatin1Char(','));
        }
        void ByCopy() override { way = QStringLiteral("copy"); }
    };
    const struct {
        int kind;
        const TakeInRoad& (*road)();
        const char* way;  // of lines put replacing on UNITID,PJID
    } cases[] = {
        {0, InPlaceRoad, "statements UNITID,PJID"},
        {1, StatementsRoad, "statements "},
        {2, LoaderRoad, "statements "},
        {kDBTypePostgreSql, CopyRoad, "copy"},
    };
    for (const auto& c : cases) {
        const TakeInRoad& road = DialectOfKind(c.kind).takeInRoad();
        EXPECT_EQ(&road, &c.road()) << c.kind;
        Recorder lines;
        road.Put(lines, {QStringLiteral("UNITID"), QStringLiteral("PJID")});
        EXPECT_EQ(lines.way, QString::fromUtf8(c.way)) << c.kind;
    }
}

// Two codes are one unit where the database takes them for one: "a1" and "A1" on the local file
// and SQL Server, two units on Oracle and PostgreSQL, which compare text exactly.
TEST(Dialect, CodesAreOneWhereTheDatabaseComparesThemAsOne)
{
    const struct {
        int kind;
        bool caseBlind;
    } cases[] = {{0, true}, {1, true}, {2, false}, {kDBTypePostgreSql, false}};
    for (const auto& c : cases) {
        gDBType = c.kind;
        EXPECT_EQ(SameCode(QStringLiteral("a1"), QStringLiteral("A1")), c.caseBlind) << c.kind;
        EXPECT_TRUE(SameCode(QStringLiteral("110100"), QStringLiteral("110100"))) << c.kind;
        EXPECT_FALSE(SameCode(QStringLiteral("110100"), QStringLiteral("110101"))) << c.kind;
    }
    gDBType = 0;
}

// A statement a server cancelled for its wait or its time is told by the kind's own codes, and
// another kind's code is no wait: the suites' servers of SQL Server's and Oracle's kinds never
// give theirs.
TEST(Dialect, EachServerTellsItsWaitsByItsOwnCodes)
{
    const QString time = QStringLiteral("时间限制"), lock = QStringLiteral("等待时限"),
                  deadlock = QStringLiteral("死锁");
    const struct {
        int kind;
        const char* code;
        QString told;  // a word of the text; empty for no wait
    } cases[] = {
        {1, "1222", lock},
        {1, "1205", deadlock},
        {1, "HY000;1205", deadlock},
        {1, "54", {}},
        {2, "54", lock},
        {2, "30006", lock},
        {2, "60", deadlock},
        {2, "1222", {}},
        {kDBTypePostgreSql, "57014", time},
        {kDBTypePostgreSql, "55P03", lock},
        {kDBTypePostgreSql, "40P01", deadlock},
        {kDBTypePostgreSql, "1205", {}},
        {0, "5", {}},
    };
    for (const auto& c : cases) {
        const QSqlError error(QString(), QString(), QSqlError::StatementError, QString::fromLatin1(c.code));
        const QString text = ServerWaitText(DialectOfKind(c.kind), error, 30, false);
        if (c.told.isEmpty()) EXPECT_EQ(text, QString()) << c.kind << " " << c.code;
        else EXPECT_TRUE(text.contains(c.told)) << c.kind << " " << c.code << ": " << text.toStdString();
    }
}

// A unit held by another session is refused by the rights functions in their own words, which name
// the holder; a plain lock wait keeps the program's sentence.
TEST(Dialect, AHeldUnitIsToldInTheServersWordsNamingTheHolder)
{
    const Dialect& pg = DialectOfKind(kDBTypePostgreSql);
    const QSqlError held(QString(),
                         QStringLiteral("ERROR:  单位110110正由用户“clerk_north”（进程42）处理，没有等到处理结束\n"
                                        "CONTEXT:  PL/pgSQL function(55P03)"),
                         QSqlError::StatementError, QStringLiteral("55P03"));
    EXPECT_EQ(ServerWaitText(pg, held, 30, true),
              QStringLiteral("单位110110正由用户“clerk_north”（进程42）处理，没有等到处理结束。修改没有保存。"));
    const QSqlError plain(QString(), QStringLiteral("ERROR:  canceling statement due to lock timeout(55P03)"),
                          QSqlError::StatementError, QStringLiteral("55P03"));
    EXPECT_TRUE(ServerWaitText(pg, plain, 30, false).contains(QStringLiteral("等待时限")));
}
