/*
 * Turns a sheet kind into the flag columns of TBLunit, and builds from them the update that resets
 * the flags. One column list feeds both the SET clause and the filter, so they cover the same
 * flags. A separate reader passes each unit with its flags to a callback.
 */
#include "units/CheckFlags.h"

#include "db/DBTable.h"
#include "db/SqlText.h"
#include "db/TakeInRoad.h"
#include "platform/ProgressText.h"
#include "platform/RuntimeError.h"

#include <algorithm>
#include <iterator>

QStringList CheckFlagColumns(std::optional<qint16> kind)
{
    QStringList columns;
    for (const CheckFlagOfKind& flag : kCheckFlags)
        if (!kind || *kind == flag.kind) columns << QLatin1String(flag.column);
    // Reached only with a kind given, since without one each column of the table is taken; kind
    // therefore has a value here.
    if (columns.isEmpty()) throw StandardError(kErrInvalidCall, QStringLiteral("sheet kind ") + QString::number(*kind));
    return columns;
}

bool HasCheckFlag(qint16 kind)
{
    return std::any_of(std::begin(kCheckFlags), std::end(kCheckFlags),
                       [kind](const CheckFlagOfKind& flag) { return flag.kind == kind; });
}

QString CheckFlagsReset(std::optional<qint16> kind)
{
    QStringList reset;
    for (const QString& column : CheckFlagColumns(kind)) reset << column + QStringLiteral(" = 0");
    return reset.join(QStringLiteral(", "));
}

bool ResetCheckFlags(const QStringList& units, std::optional<qint16> kind, QString& error)
{
    // Must come before CheckFlagColumns, which throws for a kind without a flag.
    if (kind && !HasCheckFlag(*kind)) kind.reset();
    QStringList set;
    // NULL needs its own test, because NULL <> 0 is not true in SQL. Kind 0 gives "(XCHECKFLAG is
    // null or XCHECKFLAG <> 0)".
    for (const QString& column : CheckFlagColumns(kind))
        set << QLatin1Char('(') + column + QStringLiteral(" is null or ") + column + QStringLiteral(" <> 0)");
    return UpdateUnits(QStringLiteral("update TBLunit set ") + CheckFlagsReset(kind) + QStringLiteral(" where UnitId"),
                       SqlQuotedLists(units), QStringLiteral(" and (") + set.join(QStringLiteral(" or ")) + QLatin1Char(')'),
                       error);
}

bool ReadEveryUnitsFlags(const std::function<void(const UnitFlagsRow&)>& each)
{
    DBCursor units;
    if (!gDBTable.ExecQueryRowsInBlocks(
            QStringLiteral("select unitid,unitname,fatherid,unittype,unitflag,xcheckflag,scheckflag from tblunit"), units))
        return false;
    // Column numbers follow the order of the select list above.
    const auto flag = [&](int column) { return units.Value(column).isNull() ? -1 : units.Value(column).toInt(); };
    while (units.Next()) {
        RepaintWhenDue();
        each({units.Value(0).toString(), units.Value(1).toString(), units.Value(2).toString(), units.Value(3).toString(),
              flag(4), flag(5), flag(6)});
    }
    return true;
}
