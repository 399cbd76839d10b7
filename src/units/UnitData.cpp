#include "units/UnitData.h"

#include "appcore/ErrorTrap.h"
#include "appcore/Messages.h"
#include "appcore/Settings.h"
#include "db/DBTable.h"
#include "db/ServerRights.h"
#include "db/SqlText.h"
#include "units/CheckFlags.h"
#include "units/UnitTree.h"

#include <QMap>

#include <algorithm>

namespace {

// An update the database refused, logged already, becomes the operation's error under its tag with
// the reason; why, when given, gets the words for the clerk: the cause when the database file is at
// fault, else that error.
bool Refused(const QString& tag, QString* why)
{
    const QString error = tag + gDBTable.LastUpdateError();
    gErrMsg = error;
    if (why) *why = gDBTable.LastUpdateProblem().isEmpty() ? error : gDBTable.LastUpdateProblem();
    return false;
}

// An update the database refuses is logged under the operation's tag with the reason, and worded
// as Refused says.
bool Update(const QString& tag, const QString& sql, QString* why)
{
    return ExecLogged(tag, sql) || Refused(tag, why);
}

// The flags are carried as 16-bit numbers; a value beyond that range is an error, not a flag.
QString Flag(const Recordset& rs, const char* column)
{
    return QString::number(ToSmallWholeNumber(gDBTable.GetFieldValue(rs.Fields(QLatin1String(column)), QStringLiteral("Y")).toString()));
}

// The refusal of the first unit whose code or name the database cannot take (a NUL character or
// half a surrogate pair), read from "unitid, unitname" rows; empty when every unit can be stored.
QString UnstorableUnit(Recordset& units)
{
    for (; !units.Eof(); units.MoveNext()) {
        const QString id = units.Fields(0).Text(), name = units.Fields(1).Text();
        if (!IsStorableText(id))
            return UnstorableTextMessage(QStringLiteral("单位代码"), IsStorableText(name)
                                                                       ? QStringLiteral("清查系统单位“%1”的").arg(name)
                                                                       : QStringLiteral("清查系统单位的"));
        if (!IsStorableText(name))
            return UnstorableTextMessage(QStringLiteral("单位名称"), QStringLiteral("清查系统单位%1的").arg(id));
    }
    return QString();
}

}  // namespace

bool DelUnit(const QString& unitId, QString& why)
{
    const QString tag = QStringLiteral("[DelUnit]:");
    return ModelTrap(tag, false, &why, [&] {
        SubUnitArray units;
        GetSubUnit(units, unitId, 99, QStringLiteral("0"));
        if (units.empty()) throw StandardError(kErrSubscript);
        // A statement per list of codes, not per unit: the result is the same, the work a fraction.
        // In the tables' order, each list's rows lie together: a list of codes from all over the
        // tree would change pages all over the tables, more of them than the database keeps at hand.
        QStringList codes;
        codes.reserve(static_cast<qsizetype>(units.size()));
        for (const auto& row : units) codes << row[0];
        std::sort(codes.begin(), codes.end(),
                  [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        return RunInTransaction([&] {
            for (const QString& list : SqlQuotedLists(codes)) {
                const QString in = QStringLiteral(" in (") + list + QLatin1Char(')');
                const QStringList statements{
                    QStringLiteral("delete from TBLASDE where unitid") + in,
                    QStringLiteral("delete from TBLDETAIL where unitid") + in,
                    QStringLiteral("update TBLunit set unitflag = 0 where UnitId") + in,
                };
                for (const QString& sql : statements)
                    if (!Update(tag, sql, &why)) return false;
            }
            QString error;
            if (ResetCheckFlags(codes, std::nullopt, error)) return true;
            LogErr(tag + error);
            return Refused(tag, &why);
        });
    });
}

bool SyncTblUnit(QString& refusal)
{
    const QString tag = QStringLiteral("[SyncTblUnit]:");
    refusal.clear();
    auto step = [&](const QString& sql) { return Update(tag, sql, nullptr); };
    return LoggedTrap(
        tag, false,
        [&] {
            // Where the server's guard is installed, every role, the owner too, rebuilds its units
            // through the owner's function, after the same checks of what the inventory holds of
            // them: a role kept to its units changes none itself, and the function takes the rows
            // it changes without queueing behind a clerk's open work while holding the others'.
            const bool onServer = CurrentServerGuard().installed;
            const QString units = onServer ? QStringLiteral("unit where isvalid=1") : QStringLiteral("TMPTBLUNIT");
            return RunInTransaction([&] {
                if (!onServer) {
                    if (!step(QStringLiteral("DELETE FROM TMPTBLUNIT"))) return false;
                    if (!step(QStringLiteral("INSERT INTO TMPTBLUNIT(unitid, unitname,unittype, grade,fatherid) SELECT unitid, "
                                             "unitname,unittype, grade,fatherid from unit where isvalid=1")))
                        return false;
                }
                RecordsetPtr rs;
                if (!gDBTable.ExecQuery(QStringLiteral("select count(*) from ") + units, rs, 3)) return false;
                if (rs->Fields(0).Value().toLongLong() == 0) {
                    refusal = kNoValidInventoryUnit;
                    return false;
                }
                // A unit whose code or name a later statement could not carry stops the run here,
                // before the registry changes, instead of breaking every later synchronisation.
                if (!gDBTable.ExecQuery(QStringLiteral("select unitid, unitname from ") + units, rs, 3)) return false;
                refusal = UnstorableUnit(*rs);
                if (!refusal.isEmpty()) return false;
                if (onServer) return step(SyncUnitsThroughServer());
                // Without the old flags the rebuilt table would lose them: a failed read stops here.
                if (!gDBTable.ExecQuery(QStringLiteral("select unitid,UNITFLAG,XCHECKFLAG,SCHECKFLAG from TBLUNIT"), rs, 3))
                    return false;
                // Units with the same three flags are carried by one statement per list of codes:
                // a few statements for the whole table instead of one per unit.
                QMap<QString, QStringList> byFlags;
                for (; !rs->Eof(); rs->MoveNext()) {
                    // An old code that no statement can carry belongs to no unit of the work table.
                    if (!IsStorableText(rs->Fields(QStringLiteral("unitid")).Text())) continue;
                    byFlags[QStringLiteral("UNITFLAG=") + Flag(*rs, "UNITFLAG") + QStringLiteral(",XCHECKFLAG=") +
                            Flag(*rs, "XCHECKFLAG") + QStringLiteral(",SCHECKFLAG=") + Flag(*rs, "SCHECKFLAG")]
                        << rs->Fields(QStringLiteral("unitid")).Text();
                }
                for (auto it = byFlags.cbegin(); it != byFlags.cend(); ++it)
                    for (const QString& list : SqlQuotedLists(it.value()))
                        if (!step(QStringLiteral("update TMPTBLUNIT set ") + it.key() + QStringLiteral(" where unitid in (") +
                                  list + QLatin1Char(')')))
                            return false;
                for (const char* sql : {"DELETE FROM TBLUNIT", "INSERT INTO TBLUNIT SELECT * from TMPTBLUNIT",
                                        "DELETE from tblasde where unitid not in(select unitid from tblunit)",
                                        "DELETE from tbldetail where unitid not in(select unitid from tblunit)"})
                    if (!step(QString::fromLatin1(sql))) return false;
                return true;
            });
        },
        TrapWhen::Always, TrapReport::LogOnly);
}
