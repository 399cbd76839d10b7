/*
 * Reads, counts and deletes the floating rows of a report, whose numbered STR and NUM columns vary
 * in number from sheet to sheet. A selection first finds the number of column pairs, then has
 * FloatReportSql or EntitySql write the statement, runs it, and marks each row with the number
 * used. FloatRows splits the rows by InitBaseRowPos into template and added ones; Rows and Count
 * carry that choice for the public methods. An error is either handed back through why or only
 * logged, depending on the method.
 */
#include "framework/FloatReportData.h"

#include "db/DBTable.h"
#include "db/Dialect.h"
#include "framework/FrameworkGlobals.h"
#include "platform/RuntimeError.h"

namespace {

using F = CFloatReportData;

// Ends a condition with " and " so that another term can follow: Template gives "InitBaseRowPos>0
// and ". For All the text stays empty, as a lone "and" would break the statement.
QString KindTerm(FloatRows kind)
{
    const QString condition = FloatReportSql::RowsCondition(kind);
    return condition.isEmpty() ? condition : condition + QStringLiteral(" and ");
}

// MaxCol is not a table column, so it has to be set after each read; it tells later users of the
// row how many pairs were read. The number must fit a qint16.
void MarkPairs(const CFloatReportDataDAO::List& rows, int n)
{
    for (const auto& r : rows) r->SetMaxCol(static_cast<qint16>(n));
}

}  // namespace

const TableDesc& CFloatReportData::Description()
{
    // STR and NUM stand for whole families of columns; how many of them a statement covers is
    // passed in with each call. MaxCol and YearId belong to the record only and so appear in
    // neither order list below.
    static const TableDesc d{
        .table = QStringLiteral("FloatReportData"),
        .props = {KeyColumn("UnitID"),
                  KeyColumn("DeptID"),
                  KeyColumn("RSID", PropKind::Int32),
                  KeyColumn("SheetID", PropKind::Int32),
                  KeyColumn("IndexRowPos", PropKind::Int32),
                  Column("RowPos", PropKind::Int32),
                  Column("BaseRowPos", PropKind::Int32),
                  Column("InitBaseRowPos", PropKind::Int32),
                  Column("InitBaseRowType"),
                  Column("AdjustType", PropKind::Int16),
                  Column("MemoNo"),
                  MemoryOnly("MaxCol", PropKind::Int16),
                  MemoryOnly("YearId", PropKind::Int16),
                  NumberedColumns("STR", PropKind::Variant),
                  NumberedColumns("NUM", PropKind::Double)},
        .keyJoin = QStringLiteral(" AND "),
        .selectAllOrder = QStringLiteral("UnitID,RSID,SheetID,RowPos,IndexRowPos"),
        .selectsOrder = QStringLiteral("a.unitid,a.deptid,a.rsid,a.SheetID,a.RowPos,a.IndexRowPos"),
        .tablePrefix = TablePrefix,
        .termAlias = QString(),
        // A row keeps its place: RowPos is written by Insert only.
        .updateOrder = {kBaseRowPos, kInitBaseRowPos, kInitBaseRowType, kAdjustType, kMemoNo, kStrColValue, kDouColValue},
        .deletesTermOrder = {kUnitID, kDeptid, kRsid, kSheetid, kIndexRowPos, kRowPos, kBaseRowPos, kInitBaseRowPos,
                             kInitBaseRowType, kMemoNo, kAdjustType, kStrColValue, kDouColValue},
    };
    return d;
}

// Asking has a side effect: when the property holds no collection yet, an empty one is stored in
// the record first, so the caller can fill the result and the record keeps it.
CollectionPtr CFloatReportData::Collection(int prop)
{
    if (!CollectionAt(prop)) SetValue(prop, std::make_shared<EntityCollection>());
    return CollectionAt(prop);
}

namespace FloatReportSql {

QString RowsCondition(FloatRows kind)
{
    switch (kind) {
    case FloatRows::Template: return QStringLiteral("InitBaseRowPos>0");
    // The brackets are needed because "and" binds tighter than "or": without them the null test
    // would stand apart from the terms joined in front, and rows of other units would match. A
    // null or a value of 0 or less counts as added, so the two kinds share no row and leave none
    // out.
    case FloatRows::Added: return QStringLiteral("(InitBaseRowPos is null or InitBaseRowPos<=0)");
    case FloatRows::All: break;
    }
    return QString();
}

QString Selects(const CFloatReportData& condValue, FloatRows kind, const QString& orderBy, const QString& SelYear, int n)
{
    return EntitySql::Selects(condValue, SelectText{.order = orderBy, .prefix = SelYear, .numbered = n, .tail = KindTerm(kind)});
}

QString Count(const CFloatReportData& condValue, FloatRows kind, const QString& SelYear, int n)
{
    // Conditions and KindTerm leave a joining word at their end, and 1=1 closes the chain. With no
    // property set and kind All, the condition is simply 1=1 and the whole table is counted.
    return QStringLiteral("SELECT count(unitid) as Counts FROM ") + EntitySql::TableName(F::Description(), SelYear) +
           QStringLiteral(" a WHERE ") + EntitySql::Conditions(condValue, n) + KindTerm(kind) + QStringLiteral("1=1");
}

QString Page(const CFloatReportData& condValue, qint32 BeginInfo, qint32 AllInfo, const QString& SelYear)
{
    // Both numbers count from 1, so a start of 0 or a page of 0 rows is refused before any
    // statement is written.
    if (BeginInfo < 1 || AllInfo < 1)
        throw RuntimeError(kErrInvalidCall, QStringLiteral("无效的分页：起点%1，行数%2").arg(BeginInfo).arg(AllInfo));
    // The key parts are written whether set or not, so an incomplete key finds no rows.
    const QString rows = EntitySql::TableName(F::Description(), SelYear) + QStringLiteral(" a WHERE a.UnitID=") +
                         EntitySql::Value(condValue, F::kUnitID) + QStringLiteral(" AND a.DeptID=") +
                         EntitySql::Value(condValue, F::kDeptid) + QStringLiteral(" AND a.RSID=") +
                         EntitySql::Value(condValue, F::kRsid) + QStringLiteral(" AND a.SheetID=") +
                         EntitySql::Value(condValue, F::kSheetid);
    // With the other four key parts fixed, IndexRowPos alone tells the rows apart, so the order
    // has no ties and successive pages neither repeat nor skip a row while the table is unchanged.
    // Other properties set in condValue do not narrow the page.
    return CurrentDialect().pageOfRows(rows, QStringLiteral("a.IndexRowPos"), BeginInfo, AllInfo);
}

}  // namespace FloatReportSql

namespace {

// A read that went through after the sheet's column pairs could not be looked up (it then takes
// gMaxCol pairs) still hands the look-up's words back; without why they are only logged.
void HandBackPairsWhy(const QString& pairsWhy, QString* why)
{
    if (why && !pairsWhy.isEmpty()) *why = pairsWhy;
}

}  // namespace

int FloatColumnPairs(const CFloatReportData& condValue, int orElse, QString* why)
{
    // A selection that only logs its errors logs this one too.
    QString logged;
    // The number of pairs belongs to a sheet of a report set, so without both parts there is
    // nothing to look up and the caller's own number is used.
    if (!condValue.IsSet(F::kRsid) || !condValue.IsSet(F::kSheetid)) return orElse;
    return SheetColumnPairs(condValue.sheetid(), why ? why : &logged);
}

bool CFloatReportDataDAO::Deletes(const CFloatReportData& condValue, bool Flg) const
{
    // With Flg only template rows are deleted, by the same test as FloatRows::Template; without
    // it, template and added rows alike go if they match condValue.
    return entity_detail::Write(QStringLiteral("[Deletes]:"), [&] {
        return EntitySql::Deletes(condValue, Flg ? QStringLiteral("InitBaseRowPos>0 AND ") : QString());
    });
}

bool CFloatReportDataDAO::SelectAll(List& retColl, const QString& orderBy, const QString& SelYear) const
{
    // The rows may come from many sheets with different numbers of pairs, so the general maximum
    // is used. It is taken once, so that the read and the mark agree.
    const int n = gMaxCol;
    if (!Read(QStringLiteral("[SelectAll]:"),
              [&] { return EntitySql::SelectAll(F::Description(), orderBy, SelYear); }, retColl, TrapReport::LogOnly, n))
        return false;
    MarkPairs(retColl, n);
    return true;
}

bool CFloatReportDataDAO::Rows(const QString& tag, FloatRows kind, const CFloatReportData& condValue, List& retColl,
                               const QString& orderBy, const QString& SelYear, bool handBack, QString* why) const
{
    // Kept apart from why until the read has succeeded: after a failed read, why should hold the
    // words of that failure and not those of the look-up.
    QString pairsWhy;
    const int n = FloatColumnPairs(condValue, gMaxCol, &pairsWhy);
    const auto text = [&] { return FloatReportSql::Selects(condValue, kind, orderBy, SelYear, n); };
    // The same statement runs either way; handBack only decides whether an error goes to the
    // caller through why or just to the log.
    if (!(handBack ? Read(tag, text, retColl, why, n) : Read(tag, text, retColl, TrapReport::LogOnly, n)))
        return false;
    if (handBack) HandBackPairsWhy(pairsWhy, why);
    MarkPairs(retColl, n);
    return true;
}

bool CFloatReportDataDAO::SelectsHeji(const CFloatReportData& condValue, List& retColl, const QString& orderBy,
                                      const QString& SelYear, QString* why) const
{
    return Rows(QStringLiteral("[SelectsHeji]:"), FloatRows::Template, condValue, retColl, orderBy, SelYear, true, why);
}

bool CFloatReportDataDAO::SelectsFD(const CFloatReportData& condValue, List& retColl, const QString& orderBy,
                                    const QString& SelYear, QString* why) const
{
    return Rows(QStringLiteral("[SelectsFD]:"), FloatRows::Added, condValue, retColl, orderBy, SelYear, true, why);
}

bool CFloatReportDataDAO::Selects(const CFloatReportData& condValue, List& retColl, const QString& orderBy,
                                  const QString& SelYear) const
{
    // Unlike the template and added selections, this one has no why to fill: a failure shows only
    // as false and in the log.
    return Rows(QStringLiteral("[Selects]:"), FloatRows::All, condValue, retColl, orderBy, SelYear, false, nullptr);
}

bool CFloatReportDataDAO::Count(const QString& tag, FloatRows kind, const CFloatReportData& condValue, qint32& Recs,
                                const QString& SelYear, QString* why) const
{
    QString pairsWhy;
    const int n = FloatColumnPairs(condValue, gMaxCol, &pairsWhy);
    const bool counted = ModelTrap(tag, false, why, [&] {
        RecordsetPtr rs;
        if (!gDBTable.ExecQuery(FloatReportSql::Count(condValue, kind, SelYear, n), rs, 3)) return false;
        // Recs is assigned only once the query has gone through, so after a refused query it keeps
        // its old value.
        Recs = rs->Eof() ? 0 : rs->Fields(QStringLiteral("Counts")).Value().toInt();
        return true;
    });
    if (counted) HandBackPairsWhy(pairsWhy, why);
    return counted;
}

bool CFloatReportDataDAO::SelectsHjRecs(const CFloatReportData& condValue, qint32& Recs, const QString&,
                                        const QString& SelYear, QString* why) const
{
    // A count has no order, so the unnamed text parameter has no effect, here and in the two
    // counts below.
    return Count(QStringLiteral("[SelectsHjRecs]:"), FloatRows::Template, condValue, Recs, SelYear, why);
}

bool CFloatReportDataDAO::SelectsFdRecs(const CFloatReportData& condValue, qint32& Recs, const QString&,
                                        const QString& SelYear, QString* why) const
{
    return Count(QStringLiteral("[SelectsFdRecs]:"), FloatRows::Added, condValue, Recs, SelYear, why);
}

bool CFloatReportDataDAO::SelectsRecs(const CFloatReportData& condValue, qint32& Recs, const QString&,
                                      const QString& SelYear, QString* why) const
{
    return Count(QStringLiteral("[SelectsRecs]:"), FloatRows::All, condValue, Recs, SelYear, why);
}

bool CFloatReportDataDAO::SelectsByPageInfo(const CFloatReportData& condValue, List& retColl, qint32 BeginInfo,
                                            qint32 AllInfo, const QString&, const QString& SelYear) const
{
    const int n = FloatColumnPairs(condValue, gMaxCol);
    // The page is read into its own list so that only its rows are marked and a failed read leaves
    // retColl as it was. The new rows are added at the end: 20 rows already there and a page of 20
    // make 40.
    List page;
    if (!Read(QStringLiteral("[SelectsByPageInfo]:"),
              [&] { return FloatReportSql::Page(condValue, BeginInfo, AllInfo, SelYear); }, page, TrapReport::LogOnly, n))
        return false;
    MarkPairs(page, n);
    retColl.insert(retColl.end(), page.begin(), page.end());
    return true;
}

bool CFloatReportDataDAO::SelectByPK(const CFloatReportData& condValue, Ptr& returnValue, const QString& SelYear) const
{
    // Without a report set or sheet the number is 0 here, not gMaxCol, so no numbered pairs are
    // asked for.
    const int n = FloatColumnPairs(condValue, 0);
    Ptr row;
    if (!ReadOne(QStringLiteral("[SelectByPK]:"), [&] { return EntitySql::SelectByPK(condValue, SelYear); }, row, n))
        return false;
    // This relies on ReadOne returning true only with a row filled in. The caller's pointer is
    // replaced last, so it stays as it was when the read fails.
    row->SetMaxCol(static_cast<qint16>(n));
    returnValue = std::move(row);
    return true;
}
