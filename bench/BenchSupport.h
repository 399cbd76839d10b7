#pragma once
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <vector>

// What the benchmarks share: fresh program folders, steps in processes of their own and the
// medians of rounds against a reference.

inline const QString kBenchSource = QStringLiteral(QUORVEL_SOURCE_DIR);

// The middle of the values (the upper one of an even count), 0 when there are none.
template <typename T>
T Median(std::vector<T> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? T(0) : v[v.size() / 2];
}

// The peak resident memory of this process so far, in MB.
double VmHwmMb();

// The processor time (user and system), in seconds, that the PostgreSQL server listening in the
// socket folder has used so far: its postmaster (the pid in the socket's lock file) and every
// process it started, those that have ended included; -1 when the server is not found on this
// machine. The difference of two readings is the server's cost of the work between them.
double PgServerCpuSeconds(const QString& socket);
// The processor time (user and system), in seconds, that one process (a server's session) has used
// so far; -1 when there is no such process.
double ProcessCpuSeconds(qint64 pid);

// Points the program at the folder and opens its database.
bool OpenProgramFolder(const QString& folder);
// A fresh program folder with the project's empty tables; with the inventory system's too (and its
// demo units and figures) when asked.
bool MakeProgramFolder(const QString& folder, bool withInventory = false);

// What a step printed as "ms=<n> mb=<n> before=<n> gap=<n>"; ms -1 when the step failed, gap -1
// when the step did not measure the gaps between the window's events.
struct StepResult {
    qint64 ms = -1;
    double mb = 0, before = 0;
    qint64 gapMs = -1;
};
// Runs this program with the arguments as a step of its own.
StepResult RunStep(const QStringList& args);

// The declaration of the units in the temporary table declared(u, k, v, cash): every item of the
// kind's sheet, the items that the sheet's identities tie together holding the figure v and the
// others nil, with cash added to the cash item; and the inventory system's summary, which agrees
// with v. Statements for the gateway and the sqlite3 shell alike; the cleanup drops the helper tables.
QStringList ConsistentDeclarationStatements();
QStringList ConsistentDeclarationCleanup();

// The shell's import of a csv file into a table of a database, as a command line.
QString ImportLine(const QString& db, const QString& csv, const QString& table);
// The reference of a package writer: the shell selects the unit, declaration and detail tables of
// the folder's database into files of out, zip compresses them into out/ref.zip.
QString SelectAndZip(const QString& folder, const QString& out);

// psql on a database of the server at the socket folder running the command (SQL or a backslash
// command), stopping at the first error; options go before the command (e.g. "--csv").
QString PsqlLine(const QString& socket, const QString& database, const QString& command,
                 const QString& options = QString());
// psql making a role with the options (e.g. "LOGIN") on the server at the socket folder, unless it exists.
QString MakeRoleLine(const QString& socket, const QString& roleAndOptions);
// Points the program folder's main.ini (copied from the program's when it has none) at a database
// of the server at the socket folder, as the user, with the time limit of a statement in seconds.
bool PointFolderAtServer(const QString& folder, const QString& socket, const QString& database, const QString& user,
                         int commandTimeout = 0);

// The aggregates every finding of the audit follows from, in three grouped queries, one per table
// over the rows of both kinds: the declared amounts per unit, kind and item, the detail amounts and
// incomplete rows per unit, kind, account and handling, the summary cells per unit and row; as the
// sqlite3 shell or (server) psql asks them.
QStringList AuditGroupedQueries(bool server);

// Runs a shell command line and gives its wall time in ms; -1 when it failed (its error output is
// shown, with the hint).
qint64 TimeShell(const QString& commandLine, const char* hint);

// One step's times over the rounds, with the highest memory figures its processes printed.
struct StepSeries {
    std::vector<qint64> ms;
    std::vector<qint64> gapMs;  // the longest wall-clock gap between the window's events, of each round that measured it
    double mb = 0, before = 0;
    void Add(qint64 elapsed) { ms.push_back(elapsed); }
    void Add(const StepResult& r);
    // The peak resident memory as the table shows it: "<n> MB".
    QString Peak() const;
};

// The table's heading; count names what the steps work on ("rows", "units").
void PrintHeading(int rounds, const char* count);
// One step's line: the median time, the range over the rounds, the throughput, the ratio of the
// median to the reference's median and, given the goal (the largest ratio the step may reach),
// whether it is met.
void PrintRow(const char* step, qint64 count, const StepSeries& series, const StepSeries& reference,
              const QString& memory = QString(), double goal = 0);
// A peak against its goal: "24.1 MB (goal < 150 MB: met)".
QString PeakAgainst(const StepSeries& series, double goalMb);

// The benchmark's own run from its arguments "[count [rounds]]": drive(count, rounds), or the usage
// line and 2 when either is not a positive number.
int DriveFromArguments(const QStringList& args, int defaultCount, int defaultRounds, const char* usage,
                       const std::function<int(int count, int rounds)>& drive);
