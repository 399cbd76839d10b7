#include "ProvinceData.h"

#include "BenchSupport.h"
#include "db/DBTable.h"
#include "sheets/ItemCodes.h"

#include <algorithm>
#include <cmath>

ProvinceShape ShapeOfProvince(int units)
{
    units = std::max(units, 5);
    // 1,468 summary units in 50,000, of which 14 cities and 140 counties.
    const int summary = std::max(4, int(std::lround(units * 1468.0 / 50000)));
    ProvinceShape s;
    s.cities = std::max(1, int(std::lround(summary * 14.0 / 1468)));
    s.counties = std::max(s.cities, int(std::lround(summary * 140.0 / 1468)));
    s.departments = std::max(s.counties, summary - 1 - s.cities - s.counties);
    s.reporting = units - s.Summary();
    return s;
}

namespace {

// The code of the unit with index i (from 0) at level 1 (the province) to 5 (reporting units): a
// reporting unit's code ends in 0, a summary unit's in 1, as the program tells them apart.
QString CodeSql(int level, const QString& index)
{
    return QStringLiteral("'51%1' || printf('%06d', %2) || '%3'").arg(level).arg(index).arg(level == 5 ? 0 : 1);
}

// A well-mixed whole number from a number and the seed, in SQL.
QString HashSql(const QString& of, quint32 seed)
{
    return QStringLiteral("((%1) * 2654435761 + %2 * 1013904223) % 4294967291").arg(of).arg(seed);
}

// The units of the upper levels, each block of children below one parent: child i of n below
// parent i * parents / n.
QStringList UnitStatements(const ProvinceShape& s)
{
    QStringList sql;
    sql << QStringLiteral("CREATE TEMP TABLE pv_n AS WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c "
                          "WHERE i < %1) SELECT i FROM c")
               .arg(std::max(s.reporting, 1) - 1);
    sql << QStringLiteral("INSERT INTO TBLUNIT VALUES ('%1', '%2', '1', 1, NULL, 0, 1, 1)")
               .arg(kProvinceUnit, kProvinceName);
    struct Level {
        int level, count, parents;
        const char* name;
    };
    const Level levels[] = {
        {2, s.cities, 1, "基准市"}, {3, s.counties, s.cities, "基准县"}, {4, s.departments, s.counties, "基准部门"}};
    for (const Level& l : levels)
        sql << QStringLiteral(
                   "INSERT INTO TBLUNIT SELECT %1, '%2' || (i + 1), '1', %3, %4, 0, 1, 1 FROM pv_n WHERE i < %5")
                   .arg(CodeSql(l.level, QStringLiteral("i")), QString::fromUtf8(l.name))
                   .arg(l.level)
                   .arg(CodeSql(l.level - 1, QStringLiteral("i * %1 / %2").arg(l.parents).arg(l.count)))
                   .arg(l.count);
    return sql;
}

}  // namespace

QStringList ProvinceStatements(int units, quint32 seed)
{
    const ProvinceShape s = ShapeOfProvince(units);
    QStringList sql = UnitStatements(s);
    // The reporting units with their department, kind (事业 7 in 12) and amount in cents.
    sql << QStringLiteral("CREATE TEMP TABLE pv_unit AS SELECT i, %1 AS u, i * %2 / %3 AS dept, "
                          "CASE WHEN %4 % 12 < 7 THEN 1 ELSE 0 END AS k, 100000 + %5 % 99900000 AS cents FROM pv_n")
               .arg(CodeSql(5, QStringLiteral("i")))
               .arg(s.departments)
               .arg(s.reporting)
               .arg(HashSql(QStringLiteral("i"), seed), HashSql(QStringLiteral("i + 7"), seed));
    sql << QStringLiteral("INSERT INTO TBLUNIT SELECT u, '基准单位' || (i + 1), '0', 5, %1, 0, 1, 1 FROM pv_unit")
               .arg(CodeSql(4, QStringLiteral("dept")));
    sql << QStringLiteral("CREATE TEMP TABLE declared AS SELECT u, k, cents / 100.0 AS v, 0 AS cash FROM pv_unit");
    sql << ConsistentDeclarationStatements();
    // The leaf asset classes and accounts a detail line of the kind may name, numbered per kind.
    sql << QStringLiteral(
               "CREATE TEMP TABLE pv_codes AS SELECT k, row_number() OVER (PARTITION BY k ORDER BY code) - 1 "
               "AS n, code, name FROM (SELECT 0 AS k, Code AS code, Name AS name FROM CodeTable WHERE "
               "IsLeaf = 'Y' AND CodeTableID IN %1 UNION ALL SELECT 1, Code, Name FROM CodeTable WHERE "
               "IsLeaf = 'Y' AND CodeTableID IN %2)")
               .arg(AllAssetsList(false, QString(), QStringLiteral("0")),
                    AllAssetsList(false, QString(), QStringLiteral("1")));
    sql << QStringLiteral("CREATE TEMP TABLE pv_count AS SELECT k, count(*) AS cnt FROM pv_codes GROUP BY k");
    sql << QStringLiteral(
               "CREATE TEMP TABLE pv_lines AS WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c "
               "WHERE n < %1) SELECT n FROM c")
               .arg(kProvinceDetailLines);
    // Lines handled by the unit or its department only: the declared ministry handling is nil.
    sql << QStringLiteral(
               "INSERT INTO TBLDETAIL SELECT x.n, x.u, x.k, '资产项目' || x.n, (1000 + x.h % 9999000) / 100.0, "
               "CAST(x.h % 3 AS TEXT), c.code, c.name, 'P-' || printf('%06d', x.n), CAST(x.h / 3 % 9 + 1 AS TEXT), "
               "'清查备注' || x.n, x.h / 27 % 2 FROM (SELECT u.u, u.k, l.n, %1 AS h FROM pv_unit u, pv_lines l) x "
               "JOIN pv_count t ON t.k = x.k JOIN pv_codes c ON c.k = x.k AND c.n = x.h % t.cnt")
               .arg(HashSql(QStringLiteral("u.i * 1000 + l.n"), seed));
    // Every summary unit's inventory summary sums those of the reporting units below it.
    sql << QStringLiteral("CREATE TEMP TABLE pv_anc AS SELECT u, dept * %1 / %2 AS county, dept FROM pv_unit")
               .arg(s.counties)
               .arg(s.departments);
    sql << QStringLiteral("CREATE TEMP TABLE pv_up AS SELECT u, %1 AS a FROM pv_anc UNION ALL SELECT u, %2 FROM pv_anc "
                          "UNION ALL SELECT u, %3 FROM pv_anc UNION ALL SELECT u, '%4' FROM pv_anc")
               .arg(CodeSql(4, QStringLiteral("dept")), CodeSql(3, QStringLiteral("county")),
                    CodeSql(2, QStringLiteral("county * %1 / %2").arg(s.cities).arg(s.counties)), kProvinceUnit);
    sql << QStringLiteral(
        "INSERT INTO Y2007FixReportData (UnitID, DeptID, RSID, SheetID, Cell, DataValue, RowPos, ColPos) "
        "SELECT a.a, '00', y.RSID, y.SheetID, y.Cell, round(sum(y.DataValue), 2), y.RowPos, y.ColPos "
        "FROM pv_up a JOIN Y2007FixReportData y ON y.UnitID = a.u AND y.DeptID = '00' "
        "GROUP BY a.a, y.RSID, y.SheetID, y.Cell, y.RowPos, y.ColPos");
    for (const char* table : {"pv_n", "pv_unit", "declared", "pv_codes", "pv_count", "pv_lines", "pv_anc", "pv_up"})
        sql << QStringLiteral("DROP TABLE temp.") + QLatin1String(table);
    sql << ConsistentDeclarationCleanup();
    return sql;
}

QString MakeProvince(int units, quint32 seed)
{
    QString why;
    const QStringList statements = ProvinceStatements(units, seed);
    const bool written = RunInTransaction(
        [&] {
            for (const QString& sql : statements)
                if (!ExecLogged(QStringLiteral("[生成基准省]:"), sql)) {
                    why = gDBTable.LastUpdateReason() + QStringLiteral(": ") + sql;
                    return false;
                }
            return true;
        },
        &why);
    return written ? QString() : why.isEmpty() ? QStringLiteral("refused") : why;
}
