#pragma once
#include "BenchSupport.h"
#include "ThrowAwayPgServer.h"

#include <QString>
#include <QStringList>
#include <vector>

// What the files of the province benchmark share: the stores the steps and the references work
// on (ProvinceStores.cpp), the steps, each run in a process of its own (ProvinceSteps.cpp), and
// the references timed beside them (ProvinceReferences.cpp); ProvinceBench.cpp drives the rounds.
namespace province {

// The reporting unit whose sheets the fill and the save work on: the province's first.
inline const QString kEntryUnit = QStringLiteral("5150000000");
// The unit above the province that collects its upload.
inline const QString kAbove = QStringLiteral("5000000001");

// ---- the stores ----

QString Db(const QString& folder);
// A shell command line; false when it failed.
bool Sh(const QString& line);
// A shell command line's wall time in ms; -1 when it failed.
qint64 TimeSh(const QString& line);

// Where the steps and the references work: a program folder and its database, the local file or
// (given the server's socket folder) the database its main.ini names on the server, which the
// references reach by the sqlite3 shell or by psql.
struct Store {
    QString folder, socket, database;
    bool Server() const { return !socket.isEmpty(); }
    // The statements run by the shell, the last one's rows as csv into out.
    QString Query(const QString& sql, const QString& out = QStringLiteral("/dev/null")) const
    {
        if (Server()) return PsqlLine(socket, database, sql, QStringLiteral("--csv")) + QStringLiteral(" > ") + out;
        QString quoted = sql;
        quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
        return QStringLiteral("sqlite3 -bail -csv ") + Db(folder) + QStringLiteral(" '") + quoted + QStringLiteral("' > ") + out;
    }
    // A file of statements run by the shell.
    QString Script(const QString& file) const
    {
        if (Server())
            return QStringLiteral("psql -X -q -v ON_ERROR_STOP=1 -h '") + socket + QStringLiteral("' -d ") + database +
                   QStringLiteral(" -f ") + file + QStringLiteral(" > /dev/null");
        return QStringLiteral("sqlite3 -bail ") + Db(folder) + QStringLiteral(" < ") + file + QStringLiteral(" > /dev/null");
    }
    // A csv file copied into a table by the shell.
    QString Import(const QString& csv, const QString& table) const
    {
        if (Server())
            return PsqlLine(socket, database,
                            QStringLiteral("\\copy ") + table + QStringLiteral(" from '") + csv +
                                QStringLiteral("' with (format csv)"));
        return ImportLine(Db(folder), csv, table);
    }
};

const QStringList& DataTables();
// A server database copied from another (which nothing may be connected to: an autovacuum worker
// may be, for a moment, so the copy is tried again a while).
bool CopyDatabase(const Store& from, const QString& name);
bool DropDatabase(const Store& store);
// A program folder of the server kind beside a source one (templates, pictures and scripts copied),
// its main.ini pointing at the database as the user.
bool MakeServerFolder(const QString& source, const Store& target, const QString& user = kPgServerSuperuser);
// The units of the province below the unit above, in a fresh database (fresh) or in a copy of the
// province's (over the rows already there), its folder's program connecting as the user. A local
// fresh one holds the project's tables alone.
bool MakeReceiving(const Store& source, const Store& target, bool fresh, const QString& user = kPgServerSuperuser);

// The role that owns the province's database under the server's rights (no superuser), and the
// role of a clerk the owner assigns the whole province.
inline const QString kRightsOwner = QStringLiteral("quorvel_province_owner");
inline const QString kProvinceClerk = QStringLiteral("quorvel_province_clerk");
// A copy of the province's database as a shared server holds it: owned by kRightsOwner, with the
// rights and the record of changes of Script/Rpt/ServerRights.sql, the province assigned to
// kProvinceClerk; a program folder for each of the two roles.
struct RightsStores {
    Store owner, clerk;
};
bool MakeRightsStores(const Store& province, const QString& dir, RightsStores& stores);
// The database the province's upload is collected into under the rights (over the rows already
// there), the unit above assigned to the province's clerk too, its folder's program connecting
// as the role.
bool MakeRightsReceiving(const Store& rights, const Store& target, const QString& role);

// ---- the steps ----

// The step that the arguments name, run in this process: its exit status; -1 when they name none.
int StepFromArguments(const QStringList& args);
// The kind the entry unit declares; -1 when the database says none.
int EntryKind();

// ---- the references ----

// The operations in the order of the table, with their references and goals.
enum Op {
    Generate,
    Move,
    Audit,
    Passes,
    Grouped,
    Excel,
    CsvZip,
    Query,
    Join,
    Upload,
    Backup,
    SelectZip_,
    CollectFresh,
    RestoreFresh,
    ImportFresh,
    ImportUploadFresh,
    CollectOver,
    RestoreOver,
    ImportOver,
    ImportUploadOver,
    Tree,
    TreeRef,
    Fill,
    FillRef,
    Save,
    SaveRef,
    Startup,
    StartupChecked,
    CurrentUnit,
    // Under the server's rights, as the owner and as the province's clerk.
    OwnerStartup,
    ClerkStartup,
    OwnerTree,
    ClerkTree,
    OwnerSave,
    ClerkSave,
    OwnerAudit,
    ClerkAudit,
    OwnerCollect,
    ClerkCollect,
    kOps
};

using Series = std::vector<StepSeries>;  // by Op

// The fill's and the save's references as script files, and the statement that sets the entry
// unit's flags again after the save's reference reset them.
struct EntryScripts {
    QString read, save, flagsBack;
};

// One size's province: its folder and database, the csv files of its data tables, the scripts of
// the entry unit's reads and writes.
struct Province {
    Store store;
    QString csvs;
    EntryScripts entry;
};

// The references of one round on a province, each timed into s by its op as it is asked for.
class References {
public:
    References(const Province& p, const QString& out, Series& s) : p_(p), out_(out), s_(s) {}
    bool Run(Op op);

private:
    bool Time(Op op, const QString& line);
    // The data tables imported by the shell into a fresh database, or into a copy of the
    // province's after it deleted their rows: all their rows, or the upload's.
    bool Import(Op op);

    const Province& p_;
    QString out_;
    Series& s_;
};

bool IsReference(Op op);
// The csv files of the province's data tables, as its shell writes them, and of the upload's rows
// (上报 sends only the detail lines of the handling types its window ticks), and its entry scripts.
bool PrepareReferences(Province& p);

}  // namespace province
