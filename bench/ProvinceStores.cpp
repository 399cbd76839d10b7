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
bool MakeServerFolder(const QString& source, const Store& target)
{
    QDir(target.folder).removeRecursively();
    QDir().mkpath(target.folder);
    for (const char* part : {"ReportCell", "Pic", "Script"})
        if (!Sh(QStringLiteral("cp -r %1/%3 %2/").arg(source, target.folder, QLatin1String(part)))) return false;
    return QFile::copy(source + QStringLiteral("/main.ini"), target.folder + QStringLiteral("/main.ini")) &&
           PointFolderAtServer(target.folder, target.socket, target.database, kPgServerSuperuser, kServerCommandTimeout);
}

// The units of the province below the unit above, in a fresh database (fresh) or in a copy of the
// province's (over the rows already there). A local fresh one holds the project's tables alone.
bool MakeReceiving(const Store& source, const Store& target, bool fresh)
{
    QString sql;
    if (target.Server()) {
        if (!CopyDatabase(source, target.database) || !MakeServerFolder(source.folder, target)) return false;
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

}  // namespace province
