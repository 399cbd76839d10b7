// The stores of the province benchmark: a program folder with its database, on the local file or
// on the throw-away server, and the databases that receive the province's packages.
#include "ProvinceBench.h"

#include "ProvinceData.h"
#include "ThrowAwayPgServer.h"

#include <QDir>
#include <QFile>

namespace province {

namespace {

// The time limit of a statement on the server, in seconds: the province's packages are large.
constexpr int kServerCommandTimeout = 3600;

}  // namespace

QString Db(const QString& folder) { return folder + QStringLiteral("/db/Quorvel.db"); }

bool Sh(const QString& line) { return TimeShell(line, "are the sqlite3, zip and postgresql-client packages installed?") >= 0; }

qint64 TimeSh(const QString& line) { return TimeShell(line, "are the sqlite3, zip and postgresql-client packages installed?"); }

const QStringList& DataTables()
{
    static const QStringList tables{QStringLiteral("TBLASDE"), QStringLiteral("TBLDETAIL")};
    return tables;
}

// A server database copied from another (which nothing may be connected to: an autovacuum worker
// may be, for a moment, so the copy is tried again a while).
bool CopyDatabase(const Store& from, const QString& name)
{
    const QString drop = PsqlLine(from.socket, QStringLiteral("postgres"),
                                  QStringLiteral("DROP DATABASE IF EXISTS ") + name + QStringLiteral(" WITH (FORCE)"));
    const QString create = PsqlLine(from.socket, QStringLiteral("postgres"),
                                    QStringLiteral("CREATE DATABASE ") + name + QStringLiteral(" TEMPLATE ") +
                                        from.database + QStringLiteral(" STRATEGY FILE_COPY"));
    return Sh(drop + QStringLiteral(" && for i in $(seq 60); do ") + create +
              QStringLiteral(" 2>/dev/null && exit 0; sleep 1; done; ") + create);
}

bool DropDatabase(const Store& store)
{
    return !store.Server() || Sh(PsqlLine(store.socket, QStringLiteral("postgres"),
                                          QStringLiteral("DROP DATABASE IF EXISTS ") + store.database +
                                              QStringLiteral(" WITH (FORCE)")));
}

// A program folder of the server kind beside a source one (templates, pictures and scripts copied),
// its main.ini pointing at the database.
bool MakeServerFolder(const QString& source, const Store& target, const QString& user)
{
    QDir(target.folder).removeRecursively();
    QDir().mkpath(target.folder);
    for (const char* part : {"ReportCell", "Pic", "Script"})
        if (!Sh(QStringLiteral("cp -r %1/%3 %2/").arg(source, target.folder, QLatin1String(part)))) return false;
    return QFile::copy(source + QStringLiteral("/main.ini"), target.folder + QStringLiteral("/main.ini")) &&
           PointFolderAtServer(target.folder, target.socket, target.database, user, kServerCommandTimeout);
}

// The units of the province below the unit above, in a fresh database (fresh) or in a copy of the
// province's (over the rows already there). A local fresh one holds the project's tables alone.
bool MakeReceiving(const Store& source, const Store& target, bool fresh, const QString& user)
{
    QString sql;
    if (target.Server()) {
        if (!CopyDatabase(source, target.database) || !MakeServerFolder(source.folder, target, user)) return false;
        if (fresh) sql = QStringLiteral("TRUNCATE TBLASDE, TBLDETAIL; ");
    } else if (fresh) {
        if (!MakeProgramFolder(target.folder)) return false;
        sql = QStringLiteral("ATTACH '%1' AS s; INSERT INTO TBLUNIT SELECT * FROM s.TBLUNIT; ").arg(Db(source.folder));
    } else if (!Sh(QStringLiteral("cp -r %1 %2").arg(source.folder, target.folder))) {
        return false;
    }
    sql += QStringLiteral("INSERT INTO TBLUNIT VALUES ('%1', '基准全国', '1', 0, NULL, 0, 1, 1); ").arg(kAbove);
    sql += QStringLiteral("UPDATE TBLUNIT SET FATHERID = '%1' WHERE UNITID = '%2';").arg(kAbove, kProvinceUnit);
    // The copy's gigabytes reach the disk before the timing starts, not during the import timed next.
    const QString settled = target.Server() ? PsqlLine(target.socket, QStringLiteral("postgres"), QStringLiteral("CHECKPOINT")) +
                                                  QStringLiteral(" && sync")
                                            : QStringLiteral("sync");
    return Sh(target.Query(sql)) && Sh(settled);
}

namespace {

// A statement run by psql as the role on the store's database.
QString AsRole(const Store& store, const QString& role, const QString& sql)
{
    return PsqlLine(store.socket, store.database, sql, QStringLiteral("-U ") + role);
}

// The database, its tables and views given to the owner of the rights (the copy of a database is
// the superuser's): the rights' functions know the owner by the database's.
bool GiveToRightsOwner(const Store& store)
{
    return Sh(PsqlLine(store.socket, QStringLiteral("postgres"),
                       QStringLiteral("ALTER DATABASE %1 OWNER TO %2").arg(store.database, kRightsOwner))) &&
           Sh(store.Query(QStringLiteral("DO $$ DECLARE t regclass; BEGIN FOR t IN SELECT c.oid FROM pg_class c WHERE "
                                         "c.relnamespace = current_schema()::regnamespace AND c.relkind IN ('r', 'p', "
                                         "'v') AND c.relowner <> '%1'::regrole LOOP EXECUTE format('ALTER TABLE %s "
                                         "OWNER TO %1', t); END LOOP; END $$")
                              .arg(kRightsOwner)));
}

}  // namespace

bool MakeRightsStores(const Store& province, const QString& dir, RightsStores& stores)
{
    const QString database = province.database + QStringLiteral("_rights");
    stores.owner = {dir + QStringLiteral("/rights-owner"), province.socket, database};
    stores.clerk = {dir + QStringLiteral("/rights-clerk"), province.socket, database};
    QString roles;
    for (const QString& role : {kRightsOwner + QStringLiteral(" LOGIN CREATEROLE"), kProvinceClerk + QStringLiteral(" LOGIN")})
        roles += MakeRoleLine(province.socket, role) + QStringLiteral(" && ");
    // The inventory's units outside the province (those of the program's demo) are left out, or the
    // rights would bring them into TBLUNIT: the province is the whole database, as on its own server.
    return Sh(roles + QStringLiteral("true")) && CopyDatabase(province, database) && GiveToRightsOwner(stores.owner) &&
           Sh(stores.owner.Query(QStringLiteral("DELETE FROM Unit u WHERE NOT EXISTS (SELECT 1 FROM TBLUNIT b WHERE "
                                                "b.UNITID = u.UnitID)"))) &&
           Sh(QStringLiteral("psql -X -q -v ON_ERROR_STOP=1 -h '%1' -U %2 -d %3 -f '%4/programdir/Script/Rpt/ServerRights.sql'")
                  .arg(province.socket, kRightsOwner, database, kBenchSource)) &&
           Sh(AsRole(stores.owner, kRightsOwner,
                     QStringLiteral("select quorvel_assign_unit('%1', '%2')").arg(kProvinceClerk, kProvinceUnit))) &&
           MakeServerFolder(province.folder, stores.owner, kRightsOwner) &&
           MakeServerFolder(province.folder, stores.clerk, kProvinceClerk) &&
           Sh(PsqlLine(province.socket, QStringLiteral("postgres"), QStringLiteral("CHECKPOINT")) + QStringLiteral(" && sync"));
}

bool MakeRightsReceiving(const Store& rights, const Store& target, const QString& role)
{
    return MakeReceiving(rights, target, false, role) && GiveToRightsOwner(target) &&
           Sh(AsRole(target, kRightsOwner, QStringLiteral("select quorvel_assign_unit('%1', '%2')").arg(kProvinceClerk, kAbove)));
}

}  // namespace province
