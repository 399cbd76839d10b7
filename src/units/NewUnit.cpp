#include "units/NewUnit.h"

#include "db/SqlText.h"

namespace {

// Selects writes the unit flag's term with a blank before "=", so the member writes every term.
QString UnitTerms(const Entity& example, std::vector<bool>& done)
{
    QString terms;
    for (int i = 0; i < example.PropCount(); ++i) {
        done[i] = true;
        if (!example.IsSet(i)) continue;
        terms += i == CNewUnit::kUnitFlag
                     ? QStringLiteral("a.unitflag =") + EntitySql::Value(example, i) + QStringLiteral(" AND ")
                     : EntitySql::ConditionTerm(example, i, QStringLiteral("a."));
    }
    return terms;
}

}  // namespace

const TableDesc& CNewUnit::Description()
{
    static const TableDesc d{
        .table = QStringLiteral("tblUnit"),
        .props = {KeyColumn("UnitID"), Column("UnitName"), Column("UnitType"), Column("Grade", PropKind::Int32),
                  Column("FatherID"), Column("xcheckflag", PropKind::Int32), Column("scheckflag", PropKind::Int32),
                  Column("unitflag", PropKind::Int32)},
        .selectAllOrder = QString(),
        .selectsOrder = QStringLiteral("a.UnitID"),
        .selectAllRestriction = QString(),
        .selectsRestriction = UnitTerms,
    };
    return d;
}

bool CNewUnitDao::SelectByPK2(const CNewUnit& key, Ptr& out) const
{
    return ReadOne(QStringLiteral("[SelectByPK2]:"), [&] { return EntitySql::SelectByPK(key); }, out);
}

bool CNewUnitDao::SelectSubUnits(const CNewUnit& parent, List& out, QString* why) const
{
    return Read(
        QStringLiteral("[SelectSubUnits]:"),
        [&] {
            const QString father = parent.FatherID().toString();
            return father.isEmpty() ? QString() : QStringLiteral("select * from Tblunit where fatherid=") + SqlQuote(father);
        },
        out, why);
}

bool CNewUnitDao::SelectWholeTree(List& out) const
{
    return Read(QStringLiteral("[SelectWholeTree]:"), [] { return QStringLiteral("select * from Tblunit"); }, out);
}
