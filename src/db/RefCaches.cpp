/*
 * Loads the code-table catalogue, the codes and the system configuration into program-wide arrays
 * and answers look-ups from them by linear scan. The Init functions fill the arrays through
 * LoadCache and must run before the look-ups, because the bounds of an array not yet loaded raise
 * a subscript error. Each function runs under LoggedTrap with its own tag. TransId also has one
 * branch that asks the database instead of the cache.
 */
#include "db/RefCaches.h"

#include "appcore/ErrorTrap.h"
#include "appcore/Messages.h"
#include "db/DBTable.h"
#include "db/SqlText.h"

RefArray<CCodeInfoTable> gCodeInfoTables;
RefArray<CCodeTable> gCodeTables;
RefArray<CGlobalSysConfig> gSysConfigs;

namespace {

// Ignores letter case but not blanks, so TransId trims each code before comparing. Null and empty
// texts count as equal.
bool SameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

bool InitCodeInfo()
{
    return LoadCache(QStringLiteral("[InitCodeInfo]:"), gCodeInfoTables, QStringLiteral("取编码信息表出错"),
                     [](CCodeInfoTableDAO::List& rows, QString&) { return CCodeInfoTableDAO().Selects(CCodeInfoTable(), rows, QString()); });
}

bool InitCodeTable()
{
    return LoadCache(QStringLiteral("[InitCodeTable]:"), gCodeTables, QStringLiteral("取编码表出错"),
                     [](CCodeTableDAO::List& rows, QString&) {
                         // The order names the alias "a", which the DAO's query has to give the
                         // table.
                         return CCodeTableDAO().Selects(CCodeTable(), rows, QStringLiteral(" a.CodeTableID,a.Code "));
                     });
}

bool InitReportSet()
{
    // When the second load fails, the catalogue loaded by the first stays replaced, as each loader
    // has its own transaction.
    return LoggedTrap(QStringLiteral("[InitReportSet]:"), false, [] { return InitCodeInfo() && InitCodeTable(); },
                      TrapWhen::UnlessDebug, TrapReport::LogAndShow);
}

bool InitGlobalSysConfig()
{
    // The default limit of LoadCache applies here too: 32,766 rows load, while 32,767 raise the
    // overflow error before the old contents are touched.
    return LoadCache(QStringLiteral("[InitGlobalSysConfig]:"), gSysConfigs, QStringLiteral("取全局配置表出错"),
                     [](CGlobalSysConfigDAO::List& rows, QString&) { return CGlobalSysConfigDAO().SelectAll(rows, QString()); });
}

std::shared_ptr<CCodeInfoTable> GetCodeInfoTables(const QString& key, const QString& mode)
{
    return LoggedTrap(QStringLiteral("[GetCodeInfoTables]:"), std::shared_ptr<CCodeInfoTable>(), [&] {
        // Only a capital "Y" selects the name; any other mode searches by identifier.
        const bool byName = mode == QLatin1String("Y");
        // The last entry of the first run of adjacent matches answers.
        std::shared_ptr<CCodeInfoTable> found;
        // Starts at 1 to pass over the unset entity that an empty load leaves at index 0. With
        // keys A, B, B, C, B a search for B answers with entry 3, as the scan stops at C.
        for (int i = 1; i <= gCodeInfoTables.UBound(); ++i) {
            const auto& entry = gCodeInfoTables[i];
            if (SameText((byName ? entry->CodeTableName() : entry->CodeTableID()).toString(), key)) found = entry;
            else if (found) break;
        }
        return found;
    }, TrapWhen::UnlessDebug, TrapReport::LogAndShow);
}

QString GetSysConfig(const QString& name)
{
    return LoggedTrap(QStringLiteral("[GetSysConfig]:"), QString(), [&] {
        // The first match wins. A missing item and one with an empty value look the same to the
        // caller.
        for (int i = gSysConfigs.LBound(); i <= gSysConfigs.UBound(); ++i)
            if (SameText(gSysConfigs[i]->SysCfgName().toString(), name)) return gSysConfigs[i]->SysCfgValue().toString();
        return QString();
    }, TrapWhen::UnlessDebug, TrapReport::LogAndShow);
}

bool IsShowAllUnit()
{
    // A missing item comes back as the empty text, which differs from "all", so the answer is then
    // false.
    return LoggedTrap(QStringLiteral("[IsShowAllUnit]:"), false,
                      [] { return SameText(GetSysConfig(QStringLiteral("UnitShow")), QStringLiteral("all")); },
                      TrapWhen::UnlessDebug, TrapReport::LogAndShow);
}

QString TransId(const QString& codeTableId, const QString& codes)
{
    return LoggedTrap(QStringLiteral("[TransId]:"), QString(), [&] {
        // Here codes is taken as one single code and is not split at "^".
        if (SameText(codeTableId, QStringLiteral("allassets"))) {
            // Not cached: the fixed-asset code tables are asked directly for the one code.
            if (codes.trimmed().isEmpty()) return QString();
            RecordsetPtr rs;
            gDBTable.ExecQuery(QStringLiteral("select * from codetable where code='") + SqlEscape(codes) +
                                   QStringLiteral("' and  codetableid in ('artsptequassets' , 'culequassets', "
                                                  "'elecomequassets', 'furnitureassets', 'instruequassets', "
                                                  "'realtyassets', 'speequassets', 'uniequassets', "
                                                  "'vehicleassets','wiringassets')"),
                               rs, 3);
            if (!rs) throw StandardError(kErrObjectClosed);
            // No matching row gives the empty text; otherwise the first row returned answers.
            return rs->Eof() ? QString() : rs->Fields(QStringLiteral("name")).Text();
        }
        QString names;
        // Returns before the cache is touched, so empty codes need no loaded table.
        if (codes.isEmpty()) return names;
        for (const QString& part : codes.split(QLatin1Char('^'))) {
            const QString code = part.trimmed();
            // A code without an entry adds nothing: if 01 is One and 02 is Two, "01^ 02^99" gives
            // "One^Two". The result can thus hold fewer parts than codes, and positions need not
            // correspond.
            for (int i = 1; i <= gCodeTables.UBound(); ++i) {
                const auto& entry = gCodeTables[i];
                if (SameText(entry->CodeTableID().toString(), codeTableId) && SameText(entry->Code().toString(), code)) {
                    const QString name = entry->Name().toString();
                    names = names.isEmpty() ? name : names + QLatin1Char('^') + name;
                    // Leaves the scan at the first match, so a code listed twice in the table adds
                    // one name.
                    break;
                }
            }
        }
        return names;
    }, TrapWhen::UnlessDebug, TrapReport::LogAndShow);
}
