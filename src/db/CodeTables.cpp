/*
 * Describes the two code tables to the entity layer and keeps their reads to a fixed list of
 * identifiers. The list becomes one SQL text, which goes into the restriction of both
 * descriptions: unaliased for reading everything, with the alias a. for reading by example. The
 * query for the asset class heads goes straight to the gateway and does not use the list.
 */
#include "db/CodeTables.h"

#include "db/DBTable.h"

#include "db/SqlText.h"

namespace {

// Both code-table members restrict Selects the same way: an example without a code-table
// identifier reads the tables in use only, one with an identifier reads that table, in use or not.
QString CodeTableRestriction(const Entity& example, std::vector<bool>& done)
{
    constexpr int kId = 0;  // CodeTableID leads both tables
    // Set in both cases, since the identifier's condition is written here whether or not the
    // example has one.
    done[kId] = true;
    // The trailing "and" means that another condition must follow this text.
    if (!example.IsSet(kId)) return QStringLiteral(" a.CodeTableID in ") + UsedCodeTablesList() + QStringLiteral(" and ");
    return QLatin1Char(' ') + EntitySql::ConditionTerm(example, kId, QStringLiteral("a."));
}

QString UsedCodeTablesRestriction() { return QStringLiteral(" where CodeTableID in ") + UsedCodeTablesList(); }

}  // namespace

const QStringList& UsedCodeTables()
{
    // An identifier added here reaches both tables' reads, but the descriptions build their
    // restriction once, at first use, so the list must stay constant while the program runs.
    static const QStringList ids{
        QStringLiteral("artsptequassets"), QStringLiteral("culequassets"),  QStringLiteral("elecomequassets"),
        QStringLiteral("furnitureassets"), QStringLiteral("instruequassets"), QStringLiteral("realtyassets"),
        QStringLiteral("speequassets"),    QStringLiteral("uniequassets"),  QStringLiteral("vehicleassets"),
        QStringLiteral("wiringassets"),    QStringLiteral("xzkm1"),         QStringLiteral("xzkm2"),
        QStringLiteral("xzkm3"),           QStringLiteral("xzkm4"),         QStringLiteral("sykm1"),
        QStringLiteral("sykm2"),           QStringLiteral("sykm3"),         QStringLiteral("sykm4"),
        QStringLiteral("sykm5"),           QStringLiteral("sykm6")};
    return ids;
}

QString UsedCodeTablesList()
{
    QStringList quoted;
    for (const QString& id : UsedCodeTables()) quoted << SqlQuote(id);
    return QLatin1Char('(') + quoted.join(QLatin1Char(',')) + QLatin1Char(')');
}

const TableDesc& CCodeInfoTable::Description()
{
    static const TableDesc d{
        .table = QStringLiteral("CodeInfoTable"),
        .props = {KeyColumn("CodeTableID"), Column("CodeTableType"), Column("CodeTableName"), Column("CodeRule"),
                  Column("IsEdit"), Column("IsType"), Column("IsDept")},
        .selectAllOrder = QStringLiteral("CodeTableID"),
        .selectsOrder = QStringLiteral("a.CodeTableID"),
        .selectAllRestriction = UsedCodeTablesRestriction(),
        .selectsRestriction = CodeTableRestriction,
    };
    return d;
}

const TableDesc& CCodeTable::Description()
{
    // The columns stand in the order of the Prop enum, whose values index them. Code is only
    // unique together with CodeTableID, so both are keys. Reading everything sorts by code across
    // the tables, while reading by example keeps each table's codes together.
    static const TableDesc d{
        .table = QStringLiteral("CodeTable"),
        .props = {KeyColumn("CodeTableID"), KeyColumn("Code"), Column("Name"),
                  Column("Grade", PropKind::Int32), Column("IsLeaf"), Column("FatherCode"), Column("CodeType")},
        .selectAllOrder = QStringLiteral("Code,CodeTableID"),
        .selectsOrder = QStringLiteral("a.CodeTableID,a.Code"),
        .selectAllRestriction = UsedCodeTablesRestriction(),
        .selectsRestriction = CodeTableRestriction,
    };
    return d;
}

bool ReadAssetClassHeads(std::vector<std::pair<QString, QString>>& classes)
{
    RecordsetPtr rs;
    if (!gDBTable.ExecQuery(QStringLiteral("select code,name from CodeTable where grade=1 and CodeTableID in "
                                           "(select CodeTableID from CodeInfoTable where CodeTableType='1') order by code"),
                            rs, 3))
        return false;
    // Rows are appended: what the caller's vector already holds stays in front, and a refused
    // query leaves it unchanged.
    for (; !rs->Eof(); rs->MoveNext()) classes.emplace_back(rs->Fields(0).Text(), rs->Fields(1).Text());
    return true;
}
