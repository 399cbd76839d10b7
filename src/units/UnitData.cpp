#include "units/UnitData.h"

#include "appcore/ErrorTrap.h"
#include "appcore/Messages.h"
#include "appcore/Settings.h"
#include "db/DBTable.h"
#include "db/SqlText.h"
#include "units/UnitGlobals.h"
#include "units/UnitTree.h"

namespace {

// An update the database refuses is logged under the operation's tag with the reason, and shown
// in words when the database file is the cause.
bool Update(const QString& tag, const QString& sql, TrapReport report)
{
    if (gDBTable.ExecUpdate(sql)) return true;
    const QString text = tag + gDBTable.LastUpdateError();
    RecordError(text);
    if (report == TrapReport::LogAndShow)
        ShowMsg(gDBTable.LastUpdateProblem().isEmpty() ? text : gDBTable.LastUpdateProblem(), 3);
    return false;
}

// The flags are carried as 16-bit numbers; a value beyond that range is an error, not a flag.
QString Flag(const Recordset& rs, const char* column)
{
    return QString::number(ToSmallWholeNumber(gDBTable.GetFieldValue(rs.Fields(QLatin1String(column)), QStringLiteral("Y")).toString()));
}

}  // namespace

bool DelUnit()
{
    const QString tag = QStringLiteral("[DelUnit]:");
    return LoggedTrap(tag, false, [&] {
        SubUnitArray units;
        GetSubUnit(units, gCurUnit->UnitID().toString(), 99, QStringLiteral("0"));
        if (units.empty()) throw RuntimeError(kErrSubscript, QStringLiteral("Subscript out of range"));
        return RunInTransaction([&] {
            for (const auto& row : units) {
                const QString c = SqlQuote(row[0]);
                const QStringList statements{
                    QStringLiteral("delete from TBLASDE where unitid=") + c,
                    QStringLiteral("delete from TBLDETAIL where unitid=") + c,
                    QStringLiteral("update TBLunit set SCheckFlag = 0 where UnitId = ") + c,
                    QStringLiteral("update TBLunit set XCheckFlag = 0 where UnitId = ") + c,
                    QStringLiteral("update TBLunit set unitflag = 0 where UnitId = ") + c,
                };
                for (const QString& sql : statements)
                    if (!Update(tag, sql, TrapReport::LogAndShow)) return false;
            }
            return true;
        });
    });
}

bool SyncTblUnit()
{
    const QString tag = QStringLiteral("[SyncTblUnit]:");
    auto step = [&](const QString& sql) { return Update(tag, sql, TrapReport::LogOnly); };
    return LoggedTrap(
        tag, false,
        [&] {
            return RunInTransaction([&] {
                if (!step(QStringLiteral("DELETE FROM TMPTBLUNIT"))) return false;
                if (!step(QStringLiteral("INSERT INTO TMPTBLUNIT(unitid, unitname,unittype, grade,fatherid) SELECT unitid, "
                                         "unitname,unittype, grade,fatherid from unit where isvalid=1")))
                    return false;
                RecordsetPtr rs;
                if (!gDBTable.ExecQuery(QStringLiteral("select count(*) from TMPTBLUNIT"), rs, 3)) return false;
                if (rs->Fields(0).Value().toLongLong() == 0) {
                    ShowMsg(kNoValidInventoryUnit, 3);
                    return false;
                }
                // Without the old flags the rebuilt table would lose them: a failed read stops here.
                if (!gDBTable.ExecQuery(QStringLiteral("select unitid,UNITFLAG,XCHECKFLAG,SCHECKFLAG from TBLUNIT"), rs, 3))
                    return false;
                for (; !rs->Eof(); rs->MoveNext()) {
                    if (!step(QStringLiteral("update TMPTBLUNIT set UNITFLAG=") + Flag(*rs, "UNITFLAG") +
                              QStringLiteral(",XCHECKFLAG=") + Flag(*rs, "XCHECKFLAG") + QStringLiteral(",SCHECKFLAG=") +
                              Flag(*rs, "SCHECKFLAG") + QStringLiteral(" where unitid=") +
                              SqlQuote(rs->Fields(QStringLiteral("unitid")).Text())))
                        return false;
                }
                for (const char* sql : {"DELETE FROM TBLUNIT", "INSERT INTO TBLUNIT SELECT * from TMPTBLUNIT",
                                        "DELETE from tblasde where unitid not in(select unitid from tblunit)",
                                        "DELETE from tbldetail where unitid not in(select unitid from tblunit)"})
                    if (!step(QString::fromLatin1(sql))) return false;
                return true;
            });
        },
        TrapWhen::Always, TrapReport::LogOnly);
}
