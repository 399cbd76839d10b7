/*
 * Describes the unit table to the entity layer and supplies the unit queries that the general ones
 * do not cover. The description names the columns, the sort order and the function that writes the
 * conditions of a search by example. A separate check decides whether a new unit's code is
 * acceptable.
 */
#include "units/NewUnit.h"

#include "db/SqlText.h"

namespace {

// Selects writes the unit flag's term with a blank before "=", so the member writes every term.
QString UnitTerms(const Entity& example, std::vector<bool>& done)
{
    QString terms;
    // Each property is marked done, set or not, so that none is left for the caller to add; only
    // the set ones yield a term.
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

// Returns the fault in words, or an empty text when the code will do. The first bad character ends
// the check.
QString NewUnitCodeFault(const QString& code)
{
    if (code.isEmpty()) return QStringLiteral("单位代码为空");
    int place = 0;
    // Walks whole code points, so a character outside the basic plane counts as one place and is
    // reported with its full number. For "A-1" the message names U+002D at place 2.
    for (const char32_t c : code.toUcs4()) {
        ++place;
        if ((c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z')) continue;
        return QStringLiteral("新单位的代码不能含有字符U+%1（第%2个字符）：单位代码只由数字和字母组成")
            .arg(QString::number(c, 16).toUpper().rightJustified(4, QLatin1Char('0')))
            .arg(place);
    }
    return QString();
}

// Built once, on the first call. Properties are addressed by their position, as UnitTerms does
// with kUnitFlag, so the order of the columns must match the constants of CNewUnit.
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
            // Without a parent code the query text stays empty, so units with an empty fatherid
            // are not searched for.
            return father.isEmpty() ? QString() : QStringLiteral("select * from Tblunit where fatherid=") + SqlQuote(father);
        },
        out, why);
}

bool CNewUnitDao::SelectWholeTree(List& out) const
{
    return Read(QStringLiteral("[SelectWholeTree]:"), [] { return QStringLiteral("select * from Tblunit"); }, out);
}
