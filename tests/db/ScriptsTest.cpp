#include "DemoDatabase.h"
#include "db/DBTable.h"
#include "db/DemoData.h"
#include "db/TableSetup.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>

#include <map>
#include <set>
#include <vector>

namespace {

const QString kLocalScript = LocalTableScript();
const QString kScriptDir = QFileInfo(kLocalScript).path() + QLatin1Char('/');
const QString kDemo = DemoInventoryScript();

const QStringList kUnitColumns = {"UNITID", "UNITNAME", "UNITTYPE", "GRADE", "FATHERID", "UNITFLAG", "XCHECKFLAG", "SCHECKFLAG"};
const QStringList kAsdeColumns = {"UNITID", "RPTTYPE", "PJPOS", "BOOKVALUE", "CHKINCREASE", "CHKREDUCE", "UNITARDDPL",
                                  "UNITWAITDPL", "DEPTARDDPL", "DEPTWAITDPL", "REQDPL", "VERDPL"};
const QStringList kDetailColumns = {"PJID", "UNITID", "RPTTYPE", "PJNAME", "DPMONEY", "PALTYPE", "ASSETSTYPE",
                                    "ASSETSTYPENAME", "EVIDENCEID", "EVIDENCECNT", "PMEMO", "DPLTYPE"};

// The work tables take rows from their tables without a column list, so the order is part of the contract.
const std::vector<std::pair<QString, QStringList>> kTables = {
    {"TBLUNIT", kUnitColumns},
    {"TMPTBLUNIT", kUnitColumns},
    {"TBLASDE", kAsdeColumns},
    {"TMPTBLASDE", kAsdeColumns},
    {"TBLDETAIL", kDetailColumns},
    {"TMPTBLDETAIL", kDetailColumns},
    {"CodeInfoTable", {"CodeTableID", "CodeTableType", "CodeTableName", "CodeRule", "IsEdit", "IsType", "IsDept"}},
    {"CodeTable", {"CodeTableID", "Code", "Name", "Grade", "IsLeaf", "FatherCode", "CodeType"}},
    {"GlobalSysConfig", {"SysCfgName", "SysCfgValue", "DefaultValue", "CommentMemo", "ValidRange"}},
    {"TBLCOLLECT", {"UNITID", "COLLECTTIME", "COLLECTUNIT", "OPERATOR", "PACKAGEFILE", "CHECKSUM"}},
};

// Key and code columns compare without regard to case on the local database.
const std::set<QString> kCaseFreeColumns = {"UNITID", "UNITTYPE", "FATHERID", "PJPOS", "PALTYPE", "ASSETSTYPE",
                                            "CodeTableID", "CodeTableType", "Code", "FatherCode", "CodeType", "SysCfgName",
                                            "COLLECTUNIT"};

QString ReadText(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(f.readAll());
}

struct Column {
    QString name, definition;
};

// The tables of the CREATE TABLE statements, in script order; null when a statement is not one.
std::vector<std::pair<QString, std::vector<Column>>> CreatedTables(const QStringList& statements)
{
    static const QRegularExpression create(QStringLiteral("^CREATE TABLE (\\w+) \\((.*)\\)$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    std::vector<std::pair<QString, std::vector<Column>>> tables;
    for (const QString& s : statements) {
        const auto m = create.match(s);
        if (!m.hasMatch()) {
            ADD_FAILURE() << "not a CREATE TABLE statement: " << s.toStdString();
            continue;
        }
        std::vector<Column> columns;
        const QString body = m.captured(2);
        int depth = 0, start = 0;
        for (int i = 0; i <= body.size(); ++i) {
            if (i < body.size() && body[i] == u'(') ++depth;
            if (i < body.size() && body[i] == u')') --depth;
            if (i == body.size() || (body[i] == u',' && depth == 0)) {
                const QString part = body.mid(start, i - start).trimmed();
                const QString name = part.section(u' ', 0, 0);
                if (name != QLatin1String("CONSTRAINT")) columns.push_back({name, part});
                start = i + 1;
            }
        }
        tables.emplace_back(m.captured(1), columns);
    }
    return tables;
}

QStringList Words(const QString& text)
{
    static const QRegularExpression gaps(QStringLiteral("\\W+"), QRegularExpression::UseUnicodePropertiesOption);
    return text.split(gaps, Qt::SkipEmptyParts);
}

class ScriptsTest : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        CreateDatabase();
    }
    // Runs a script as the start-up does and returns the statements the database refused.
    static QStringList Run(const QString& path)
    {
        QStringList refused;
        for (const QString& s : SplitScript(ReadText(path)))
            if (!gDBTable.ExecUpdate(s)) refused << s;
        return refused;
    }
    static RecordsetPtr Query(const QString& sql)
    {
        RecordsetPtr rs;
        EXPECT_TRUE(gDBTable.ExecQuery(sql, rs, 3)) << sql.toStdString();
        return rs;
    }
    static int Count(const QString& sql) { return Query(QStringLiteral("select count(*) as n from ") + sql)->Fields(0).Value().toInt(); }
};

TEST_F(ScriptsTest, LocalScriptCreatesEveryTableWithItsColumns)
{
    EXPECT_EQ(Run(kLocalScript), QStringList());
    for (const auto& [table, columns] : kTables) {
        const QSqlRecord record = DBTable::Connection().record(table);
        QStringList found;
        for (int i = 0; i < record.count(); ++i) found << record.fieldName(i);
        EXPECT_EQ(found, columns) << table.toStdString();
    }
    EXPECT_EQ(Count(QStringLiteral("sqlite_master where type='index' and name like 'IX_%UNIT%'")), 3);
    // The list of every unit to pick from reads them by level and code: in the index's order, with
    // no sort of the whole table.
    QSqlQuery plan(DBTable::Connection());
    ASSERT_TRUE(plan.exec(QStringLiteral("EXPLAIN QUERY PLAN select UNITID, UNITNAME, FATHERID from TBLUNIT order by GRADE, UNITID")));
    QStringList steps;
    while (plan.next()) steps << plan.value(3).toString();
    EXPECT_EQ(steps, QStringList{QStringLiteral("SCAN TBLUNIT USING INDEX IX_TBLUNIT_GRADE")});
}

TEST_F(ScriptsTest, ThreeScriptsDefineTheSameTablesEachSplittingCleanly)
{
    for (const QString file : {"CreateTableOraQV.sql", "CreateTableServerQV.sql", "CreateTableLocalQV.sql"}) {
        SCOPED_TRACE(file.toStdString());
        const QString text = ReadText(kScriptDir + file);
        const QStringList statements = SplitScript(text);
        // A line break between two words would glue them together.
        EXPECT_EQ(Words(statements.join(u' ')), Words(text));
        const bool local = file.contains(QLatin1String("Local"));
        EXPECT_EQ(text.contains(QLatin1String("COLLATE")), local);

        // The unit look-ups search these columns one unit at a time, and the list of every unit
        // reads them by level; without an index each reads or sorts the whole table.
        QStringList indexes, tableStatements;
        for (const QString& s : statements) (s.startsWith(QLatin1String("CREATE INDEX")) ? indexes : tableStatements) << s;
        EXPECT_EQ(indexes, QStringList({"CREATE INDEX IX_TBLUNIT_FATHERID ON TBLUNIT (FATHERID)",
                                        "CREATE INDEX IX_TBLUNIT_GRADE ON TBLUNIT (GRADE, UNITID)",
                                        "CREATE INDEX IX_TMPTBLUNIT_UNITID ON TMPTBLUNIT (UNITID)",
                                        "CREATE INDEX IX_TBLCOLLECT ON TBLCOLLECT (UNITID, COLLECTTIME)"}));

        const auto tables = CreatedTables(tableStatements);
        ASSERT_EQ(tables.size(), kTables.size());
        for (size_t t = 0; t < tables.size(); ++t) {
            const auto& [name, columns] = tables[t];
            EXPECT_EQ(name, kTables[t].first);
            QStringList names;
            for (const Column& c : columns) {
                names << c.name;
                if (local && kCaseFreeColumns.count(c.name)) {
                    EXPECT_TRUE(c.definition.endsWith(QLatin1String("COLLATE NOCASE"))) << c.definition.toStdString();
                }
            }
            EXPECT_EQ(names, kTables[t].second) << name.toStdString();
        }
    }
}

TEST_F(ScriptsTest, DemoInventoryHoldsOneSupervisingTreeWithConsistentFigures)
{
    ASSERT_EQ(Run(kLocalScript), QStringList());
    ASSERT_EQ(RunScriptFile(FrameworkTablesScript()), QString());
    EXPECT_EQ(Run(kDemo), QStringList());
    // The floating-row table carries exactly the agreed number of value-column pairs.
    const QSqlRecord floatColumns = DBTable::Connection().record(QStringLiteral("Y2007FloatReportData"));
    EXPECT_TRUE(floatColumns.contains(QStringLiteral("STR%1").arg(kFloatColumnPairs)));
    EXPECT_TRUE(floatColumns.contains(QStringLiteral("NUM%1").arg(kFloatColumnPairs)));
    EXPECT_FALSE(floatColumns.contains(QStringLiteral("NUM%1").arg(kFloatColumnPairs + 1)));
    EXPECT_EQ(Words(SplitScript(ReadText(kDemo)).join(u' ')), Words(ReadText(kDemo)));

    // One valid top unit, a summary unit; below it the code's last character repeats the type.
    struct Unit {
        QString type, father;
        int grade;
    };
    std::map<QString, Unit> units;
    RecordsetPtr rs = Query(QStringLiteral("select UnitID, UnitType, Grade, FatherID from Unit where IsValid=1"));
    for (; !rs->Eof(); rs->MoveNext())
        units[rs->Fields(0).Text()] = {rs->Fields(1).Text(), rs->Fields(3).Text(), rs->Fields(2).Value().toInt()};
    int tops = 0, reporting = 0;
    for (const auto& [id, u] : units) {
        EXPECT_EQ(id.right(1), u.type) << id.toStdString();
        reporting += u.type == QLatin1String("0");
        if (u.father.isEmpty()) {
            ++tops;
            EXPECT_EQ(u.type, "1");
            EXPECT_EQ(u.grade, 0);
            continue;
        }
        ASSERT_TRUE(units.count(u.father)) << id.toStdString();
        EXPECT_EQ(units[u.father].type, "1");
        EXPECT_EQ(u.grade, units[u.father].grade + 1);
    }
    EXPECT_EQ(tops, 1);
    EXPECT_GE(reporting, 4);
    EXPECT_EQ(Count(QStringLiteral("Unit where IsValid=0")), 1);

    // Inventory figures belong to valid reporting units, and each summary sheet balances: the asset
    // side's total book value equals that of the other side.
    EXPECT_EQ(Count(QStringLiteral("Y2007FixReportData f where not exists (select 1 from Unit u where u.UnitID=f.UnitID "
                                   "and u.IsValid=1 and u.UnitType='0')")),
              0);
    EXPECT_EQ(Count(QStringLiteral("(select UnitID from Y2007FixReportData where Rsid in (3,4) and SheetID=1 and DeptID='00' "
                                   "and ColPos in (3,10) and RowPos=case Rsid when 3 then 21 else 34 end group by UnitID "
                                   "having sum(case ColPos when 3 then DataValue else -DataValue end)=0)")),
              Count(QStringLiteral("(select distinct UnitID from Y2007FixReportData)")));
    // Every fixed-asset item names a class of the fixed-asset code tables.
    EXPECT_EQ(Count(QStringLiteral("Y2007FloatReportData a where ((a.RSID=1 and a.SheetID>=10) or (a.RSID=2 and a.SheetID>=17)) "
                                   "and not exists (select 1 from CodeTable b where b.Code=a.Str2 and b.CodeTableID like '%assets')")),
              0);
    EXPECT_GT(Count(QStringLiteral("Y2007FloatReportData")), 0);

    // Every code table in use has its catalogue entry; codes are found whatever the case of the identifier.
    EXPECT_EQ(Count(QStringLiteral("CodeInfoTable where CodeTableID like '%assets' or CodeTableID like 'xzkm_' "
                                   "or CodeTableID like 'sykm_'")),
              20);
    rs = Query(QStringLiteral("select Name from CodeTable where CodeTableID='SYKM1' and Code='SYKM117'"));
    ASSERT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(rs->Fields(0).Text(), "对外投资");
}

}  // namespace
