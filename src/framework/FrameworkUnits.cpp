/*
 * Reads units together with their extension records in two queries: first the valid units, then
 * the extension rows that belong to them. FrameworkUnitSql builds the texts, and CUnitDAO runs
 * them and joins the rows in memory. Both joined selections lean on the ORDER BY of the extension
 * query, since the last row read is the one kept, and hand over a result only when both queries
 * have succeeded. GetExtInfo then answers attributes by name from the unit, its extension record
 * and the program's year globals.
 */
#include "framework/FrameworkUnits.h"

#include "appcore/Globals.h"
#include "appcore/Settings.h"
#include "db/DBTable.h"
#include "db/Dialect.h"
#include "db/SqlText.h"
#include "platform/RuntimeError.h"

#include <QHash>
#include <limits>

namespace {

// The report-set and department terms of an extension query; 0 and the empty text filter nothing.
QString ExtensionFilter(qint32 rsid, const QString& deptid)
{
    // Each term brings its own closing AND, so the caller must put another condition behind it.
    // Set 3 with an empty department gives "b.RSID=3 AND ".
    QString terms;
    if (rsid != 0) terms += QStringLiteral("b.RSID=") + QString::number(rsid) + QStringLiteral(" AND ");
    if (!deptid.isEmpty()) terms += QStringLiteral("b.DeptID=") + SqlQuote(deptid) + QStringLiteral(" AND ");
    return terms;
}

QString ExtensionTable() { return EntitySql::TableName(CUnitExtInfo::Description()); }

// Where the database walks the tree in the query, the subtree; elsewhere every unit.
QString TreeClause(const QString& startUnitId)
{
    const Dialect& dialect = CurrentDialect();
    // The word none is compared with exact case. An empty id is passed on to the dialect and not
    // taken as "no tree".
    if (!dialect.subtreeInOneQuery || startUnitId == QLatin1String("none")) return QString();
    return dialect.subtreeInOneQuery(startUnitId);
}

QString Text(const Entity& e, int prop)
{
    // The two integer kinds are tried first; what remains must be a QVariant, as std::get throws
    // for any other alternative. GetExtInfo therefore stops short of the reference property
    // kUnitExtInfo.
    const PropValue& v = e.Value(prop);
    if (const auto* i = std::get_if<qint32>(&v)) return QString::number(*i);
    if (const auto* s = std::get_if<qint16>(&v)) return QString::number(*s);
    return std::get<QVariant>(v).toString();
}

}  // namespace

const TableDesc& CUnit::Description()
{
    // The entries of props must stand in the order of enum Prop, because GetExtInfo uses a
    // property's number as its index here.
    static const TableDesc d{
        .table = QStringLiteral("Unit"),
        .props = {KeyColumn("UnitID"),
                  Column("UnitName"),
                  Column("UnitType"),
                  Column("Grade", PropKind::Int32),
                  Column("CGrade", PropKind::Int32),
                  Column("UnitAtt", PropKind::Int32),
                  Column("FatherID"),
                  Column("TradeFatherID"),
                  Column("IsValid", PropKind::Int16),
                  Column("AdmDivCode", PropKind::Int32),
                  Column("OrgCode"),
                  Column("AgencyCode"),
                  Column("Subjection"),
                  Column("UnitAccountInst"),
                  Column("IndCode"),
                  Column("StoreCode"),
                  Column("UnitBaseKind"),
                  Column("FinanceSubjection"),
                  Column("BgtLevelCode"),
                  MemoryOnly("UnitExtInfo", PropKind::Reference)},
        .selectAllOrder = QStringLiteral("UnitID"),
        .selectsOrder = QStringLiteral("a.UnitID"),
        .selectAllRestriction = QStringLiteral(" where IsValid=1"),
        // The example's own IsValid never enters the condition: only valid units are seen.
        .selectsTermOrder = {kUnitID, kUnitName, kUnitType, kGrade, kCGrade, kUnitAtt, kFatherID, kTradeFatherID,
                             kAdmDivCode, kOrgCode, kAgencyCode, kSubjection, kUnitAccountInst, kIndCode, kStoreCode,
                             kUnitBaseKind, kFinanceSubjection, kBgtLevelCode},
        .selectsTail = QStringLiteral("a.IsValid=1 AND "),
        .keyCondition = [](const Entity& e) { return EntitySql::KeyTerms(e) + QStringLiteral(" and IsValid=1"); },
    };
    return d;
}

void CUnit::SetIsValid(qint32 v)
{
    // The test comes before the cast: 40000 would otherwise be narrowed to -25536 and stored
    // without an error.
    if (v < std::numeric_limits<qint16>::min() || v > std::numeric_limits<qint16>::max())
        throw StandardError(kErrOverflow);
    SetValue(kIsValid, static_cast<qint16>(v));
}

QString CUnit::GetExtInfo(QString& key) const
{
    key = key.trimmed();
    const QString name = key.toUpper();
    // UnitAtt is passed over, so asking for it ends in the empty text at the bottom.
    for (int i = kUnitID; i <= kBgtLevelCode; ++i)
        if (i != kUnitAtt && name == Table().props[i].name.toUpper()) return Text(*this, i);

    // The extension record is looked for only when a key needs it, so base attributes and years
    // also work on a unit that has none.
    const auto extension = [this]() -> const CUnitExtInfo& {
        if (!UnitExtInfo()) throw StandardError(kErrNoObject);
        return *UnitExtInfo();
    };
    if (name == QLatin1String("DEPTID")) return extension().deptid().toString();
    for (int n = 1; n <= CUnitExtInfo::kParams; ++n)
        if (name == QStringLiteral("PARAM") + QString::number(n)) return extension().Param(n).toString();

    for (int n = 1; n <= 3; ++n) {
        if (name != QStringLiteral("YEAR") + QString::number(n)) continue;
        // Counts on from gYear: with 2024, YEAR1 gives 2024 and YEAR3 gives 2026. The sum is an
        // int, so a year above 32767 is noticed and refused.
        const int year = ToSmallWholeNumber(gYear) + n - 1;
        if (year > std::numeric_limits<qint16>::max()) throw StandardError(kErrOverflow);
        return QString::number(year);
    }
    if (name == QLatin1String("CURYEAR")) return gCurYear;
    return QString();
}

namespace FrameworkUnitSql {

QString ExtensionOfUnit(const CUnit& condValue, qint32 rsid, const QString& deptid)
{
    QString sql = QStringLiteral("SELECT b.* FROM ") + ExtensionTable() + QStringLiteral(" b Where  ") +
                  ExtensionFilter(rsid, deptid);
    if (condValue.IsSet(CUnit::kUnitID))
        sql += QStringLiteral("b.UnitID=") + EntitySql::Value(condValue, CUnit::kUnitID) + QStringLiteral(" AND ");
    // The 1=1 completes the last AND, or stands alone as the condition when there were no terms.
    return sql + QStringLiteral("1=1 ORDER BY b.RSID,b.DeptID");
}

QString UnitsWithExtension(const CUnit& condValue, const QString& startUnitId)
{
    return QStringLiteral("SELECT a.* FROM Unit a WHERE ") + EntitySql::Conditions(condValue) + QStringLiteral("1=1") +
           TreeClause(startUnitId) + QStringLiteral(" ORDER BY a.UnitID");
}

QString ExtensionsOfUnits(const CUnit& condValue, qint32 rsid, const QString& deptid)
{
    // The owner's id is named UnitKey to keep it apart from the UnitID that b.* brings along.
    return QStringLiteral("SELECT a.UnitID AS UnitKey,b.* FROM Unit a,") + ExtensionTable() +
           QStringLiteral(" b WHERE a.UnitID=b.UnitID AND ") + ExtensionFilter(rsid, deptid) +
           EntitySql::Conditions(condValue) + QStringLiteral("1=1 ORDER BY a.UnitID,b.RSID,b.DeptID");
}

}  // namespace FrameworkUnitSql

bool CUnitDAO::SelectByPK(const CUnit& condValue, Ptr& returnValue, qint32 rsid, const QString& deptid) const
{
    return entity_detail::Run(QStringLiteral("[SelectByPK]:"), [&] {
        RecordsetPtr rs;
        // A failed query and a missing unit both give false, and returnValue keeps what it held.
        if (!gDBTable.ExecQuery(EntitySql::SelectByPK(condValue), rs, 3) || rs->Eof()) return false;
        auto unit = std::make_shared<CUnit>();
        // The unit has to be read out before the next query, which reuses rs.
        entity_detail::ReadRow(*rs, *unit);
        if (!gDBTable.ExecQuery(FrameworkUnitSql::ExtensionOfUnit(condValue, rsid, deptid), rs, 3)) return false;
        const auto rows = entity_detail::ReadRows(*rs, [] { return std::make_shared<CUnitExtInfo>(); });
        // Of the rows set 1, department 02 and set 2, department 01, the second is taken, as the
        // set sorts before the department.
        unit->SetUnitExtInfo(rows.empty() ? std::make_shared<CUnitExtInfo>()
                                          : std::static_pointer_cast<CUnitExtInfo>(rows.back()));
        // Assigned last, because condValue may be the very record that returnValue holds, and the
        // extension query still reads it.
        returnValue = std::move(unit);
        return true;
    });
}

bool CUnitDAO::SelectExtInfo(const CUnit& condValue, qint32 rsid, List& retColl, const QString& startUnitId,
                             const QString& deptid) const
{
    return entity_detail::Run(QStringLiteral("[SelectExtInfo]:"), [&] {
        RecordsetPtr rs;
        if (!gDBTable.ExecQuery(FrameworkUnitSql::UnitsWithExtension(condValue, startUnitId), rs, 3)) return false;
        List units = Typed(entity_detail::ReadRows(*rs, Create));
        // The map only borrows its pointers; the records belong to units.
        QHash<QString, CUnit*> byId;
        for (const Ptr& u : units) {
            // Units for which the second query brings no row keep this empty record.
            u->SetUnitExtInfo(std::make_shared<CUnitExtInfo>());
            byId.insert(u->UnitID().toString(), u.get());
        }

        if (!gDBTable.ExecQuery(FrameworkUnitSql::ExtensionsOfUnits(condValue, rsid, deptid), rs, 3)) return false;
        for (; !rs->Eof(); rs->MoveNext()) {
            CUnit* unit = byId.value(rs->Fields(QStringLiteral("UnitKey")).Text());
            if (!unit) continue;  // outside the Oracle tree
            auto ext = std::make_shared<CUnitExtInfo>();
            entity_detail::ReadRow(*rs, *ext);
            // A later row of the same unit replaces an earlier one, so the last in order wins.
            unit->SetUnitExtInfo(std::move(ext));
        }
        // Replaces the caller's list as a whole; after a failure above it is left as it was.
        retColl = std::move(units);
        return true;
    });
}

bool CUnitDAO::SelectByPK2(const CUnit& condValue, Ptr& returnValue) const
{
    // Does not fill UnitExtInfo, so GetExtInfo on such a unit raises an error for DEPTID and
    // PARAM1 to PARAM20.
    return ReadOne(QStringLiteral("[SelectByPK2]:"), [&] { return EntitySql::SelectByPK(condValue); }, returnValue);
}
