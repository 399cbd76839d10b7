/*
 * Makes program folders, measures work done in separate processes and prints the results as rows
 * of a table. A benchmark fills a folder through MakeProgramFolder or points one at a PostgreSQL
 * server, then times a step as a process of this program (RunStep) or as a shell command line
 * (TimeShell); the line builders just return text for the shell. The times go into a StepSeries
 * per step, and PrintRow sets its median against that of a reference series. Opening a folder
 * changes state of the whole process: the QUORVEL_HOME variable and the global gDBTable. Processor
 * time is read from /proc as a running total, so a cost is the difference of two readings.
 */
#include "BenchSupport.h"

#include "appcore/Settings.h"
#include "platform/ProfileFile.h"
#include "db/DBTable.h"
#include "db/DemoData.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

double VmHwmMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    // The kernel gives the figure in kB after padding: "VmHWM:   24678 kB" is cut to "24678" and
    // divided by 1024, about 24.1 MB.
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.startsWith("VmHWM:")) return l.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

namespace {

// Fields 14 to 17 of /proc/<pid>/stat, the process's own and its reaped children's user and
// system time in clock ticks; the parent's pid (field 4) in *parent.
qint64 ProcessTicks(const QString& pid, qint64* parent = nullptr)
{
    QFile f(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
    // A process may end between the listing of /proc and this open, so -1 is an ordinary answer
    // that callers must expect.
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray stat = f.readAll();
    // The name in parentheses may hold spaces: the fields are counted after its closing one.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    // Index 0 is field 3 (the state), so field n stands at index n - 3: the parent is at 1 and the
    // four times are at 11 to 14, which needs at least 15 fields.
    if (fields.size() < 15) return -1;
    if (parent) *parent = fields[1].toLongLong();
    return fields[11].toLongLong() + fields[12].toLongLong() + fields[13].toLongLong() + fields[14].toLongLong();
}

}  // namespace

double PgServerCpuSeconds(const QString& socket)
{
    // A socket named with its port ("<folder>:<port>") has its lock file in the folder.
    const QDir folder(socket.section(QLatin1Char(':'), 0, 0));
    // The lock file's name begins with a dot, so without QDir::Hidden the listing would leave it
    // out.
    const QStringList locks = folder.entryList({QStringLiteral(".s.PGSQL.*.lock")}, QDir::Files | QDir::Hidden);
    if (locks.isEmpty()) return -1;
    QFile lock(folder.filePath(locks.first()));
    if (!lock.open(QIODevice::ReadOnly)) return -1;
    // The lock file's first line is the postmaster's pid; text that is no number gives 0, which is
    // refused below.
    const qint64 postmaster = lock.readLine().trimmed().toLongLong();
    qint64 ticks = ProcessTicks(QString::number(postmaster));
    if (postmaster <= 0 || ticks < 0) return -1;
    // The postmaster's own figures already hold the children it has reaped, so adding its children
    // that still run gives the whole server without counting one twice.
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        qint64 parent = 0;
        // Entries of /proc that are not processes have names that don't begin with a digit; they
        // get -1 and are passed over, like processes that have ended meanwhile.
        const qint64 child = pid.front().isDigit() ? ProcessTicks(pid, &parent) : -1;
        if (child > 0 && parent == postmaster) ticks += child;
    }
    // Ticks become seconds by the system's rate: at 100 ticks per second, 250 ticks are 2.5 s.
    return double(ticks) / double(::sysconf(_SC_CLK_TCK));
}

double ProcessCpuSeconds(qint64 pid)
{
    const qint64 ticks = ProcessTicks(QString::number(pid));
    return ticks < 0 ? -1 : double(ticks) / double(::sysconf(_SC_CLK_TCK));
}

bool OpenProgramFolder(const QString& folder)
{
    // The variable stays set after the call, and processes started later inherit it, so steps run
    // by RunStep see the folder opened last.
    qputenv("QUORVEL_HOME", folder.toLocal8Bit());
    InitParam();
    return gDBTable.OpenDB();
}

bool MakeProgramFolder(const QString& folder, bool withInventory)
{
    QDir().mkpath(folder + QStringLiteral("/db"));
    // QFile::copy does not overwrite, so a main.ini already in the folder stays as it is.
    QFile::copy(kBenchSource + QStringLiteral("/programdir/main.ini"), folder + QStringLiteral("/main.ini"));
    QFile db(folder + QStringLiteral("/db/Quorvel.db"));
    // Opening for writing alone creates the file or cuts an old one to nothing; SQLite takes a
    // file of zero bytes as an empty database.
    if (!db.open(QIODevice::WriteOnly)) return false;
    db.close();
    if (!OpenProgramFolder(folder)) return false;
    const QString tables = kBenchSource + QStringLiteral("/programdir/Script/Rpt/CreateTableLocalQV.sql");
    const QString refused =
        withInventory ? LoadDemoData({tables, kBenchSource + QStringLiteral("/tests/fixtures/framework_tables.sql"),
                                      kBenchSource + QStringLiteral("/tests/fixtures/inventory_demo.sql")})
                      : RunScriptFile(tables);
    // Closed whether or not the scripts were refused, so this process does not keep the new
    // database open while steps work on it.
    gDBTable.CloseDB();
    if (!refused.isEmpty()) std::fprintf(stderr, "%s\n", qPrintable(refused));
    return refused.isEmpty();
}

StepResult RunStep(const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), args);
    // Waits without a time limit, as a step may take long.
    p.waitForFinished(-1);
    StepResult r;
    // A crash or a non-zero exit code returns the defaults, with ms at -1. A process that could
    // not start prints nothing, so its ms stays -1 too.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return r;
    // simplified() turns line ends and runs of blanks into single blanks, so the pairs may stand
    // on one line or several; unknown keys are ignored.
    for (const QString& kv : QString::fromLatin1(p.readAllStandardOutput()).simplified().split(QLatin1Char(' '))) {
        const QString key = kv.section(QLatin1Char('='), 0, 0), value = kv.section(QLatin1Char('='), 1);
        if (key == QLatin1String("ms")) r.ms = value.toLongLong();
        if (key == QLatin1String("mb")) r.mb = value.toDouble();
        if (key == QLatin1String("before")) r.before = value.toDouble();
        if (key == QLatin1String("gap")) r.gapMs = value.toLongLong();
    }
    return r;
}

// The statements must run in this order on one connection, because the helper tables are temporary
// and the inserts read them. The table declared must be there already, and a second run needs the
// cleanup first, since the helpers would still exist.
QStringList ConsistentDeclarationStatements()
{
    // Kind 0 has items 1 to 30 and kind 1 items 1 to 56. The commas around each number in the
    // named list keep item 5 from matching inside 15. The summary puts the first half of the items
    // in column 3 and the second half in column 10, both from row 7: for kind 0, item 15 lands in
    // row 21 and item 16 in row 7 again. These are the rows 7 to 21 and 7 to 34 that
    // AuditGroupedQueries reads.
    return {
        QStringLiteral("CREATE TEMP TABLE bench_items AS WITH RECURSIVE c(p) AS (SELECT 1 UNION ALL SELECT p + 1 FROM c "
                       "WHERE p < 56) SELECT p FROM c"),
        QStringLiteral("CREATE TEMP TABLE bench_kinds(k, itemcount, named)"),
        QStringLiteral("INSERT INTO bench_kinds VALUES (0, 30, ',1,2,15,16,17,30,'), (1, 56, ',1,15,17,28,29,30,56,')"),
        QStringLiteral("INSERT INTO TBLASDE SELECT d.u, d.k, p, CASE WHEN instr(named, ',' || p || ',') > 0 THEN d.v ELSE 0 "
                       "END + CASE WHEN p = 2 THEN d.cash ELSE 0 END, 0, 0, 0, 0, 0, 0, 0, 0 FROM declared d JOIN "
                       "bench_kinds n ON n.k = d.k JOIN bench_items ON p <= itemcount"),
        QStringLiteral("INSERT INTO Y2007FixReportData (UnitID, DeptID, RSID, SheetID, Cell, DataValue, RowPos, ColPos) "
                       "SELECT d.u, '00', d.k + 3, 1, 'C' || p, d.v, CASE WHEN p <= itemcount / 2 THEN 6 + p ELSE p - "
                       "itemcount / 2 + 6 END, CASE WHEN p <= itemcount / 2 THEN 3 ELSE 10 END FROM declared d JOIN "
                       "bench_kinds n ON n.k = d.k JOIN bench_items ON p <= itemcount WHERE instr(named, ',' || p || ',') > 0"),
    };
}

QStringList ConsistentDeclarationCleanup()
{
    // The temp prefix keeps the drop from reaching a table of the same name in the main database.
    return {QStringLiteral("DROP TABLE temp.bench_items"), QStringLiteral("DROP TABLE temp.bench_kinds")};
}

QString ImportLine(const QString& db, const QString& csv, const QString& table)
{
    // The paths and the table name go in without quotes of their own, so they must hold no blanks
    // or quotes. When the table exists, .import takes the csv's first line as data too, so the
    // file should have no heading.
    return QStringLiteral("sqlite3 ") + db + QStringLiteral(" '.import --csv ") + csv + QLatin1Char(' ') + table +
           QStringLiteral("'");
}

QString SelectAndZip(const QString& folder, const QString& out)
{
    const QString db = folder + QStringLiteral("/db/Quorvel.db");
    QString line;
    // The && after each select stops the line at the first failure, so zip does not run on a
    // partial set of files.
    for (const QString& table : {QStringLiteral("TBLUNIT"), QStringLiteral("TBLASDE"), QStringLiteral("TBLDETAIL")})
        line += QStringLiteral("sqlite3 -separator '|' ") + db + QStringLiteral(" 'select * from ") + table +
                QStringLiteral("' > ") + out + QLatin1Char('/') + table + QStringLiteral(".txt && ");
    // -j stores the files without their folders. The pattern takes in every .txt file in out, so
    // out should hold no others.
    return line + QStringLiteral("zip -q -j ") + out + QStringLiteral("/ref.zip ") + out + QStringLiteral("/*.txt");
}

QString PsqlLine(const QString& socket, const QString& database, const QString& command, const QString& options)
{
    QString quoted = command;
    // A single quote cannot stand inside a single-quoted shell word, so each one closes the word,
    // adds an escaped quote and opens it again: 'a' in the SQL arrives at psql unchanged.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    // -X leaves out the user's psqlrc, whose settings could change the output.
    return QStringLiteral("psql -X -q -v ON_ERROR_STOP=1 ") + (options.isEmpty() ? QString() : options + QLatin1Char(' ')) +
           QStringLiteral("-h '") + socket + QStringLiteral("' -d ") + database + QStringLiteral(" -c '") + quoted +
           QLatin1Char('\'');
}

QString MakeRoleLine(const QString& socket, const QString& roleAndOptions)
{
    // CREATE ROLE has no IF NOT EXISTS, so the block swallows the duplicate error; a role that
    // exists keeps its old options. The single quotes that PsqlLine adds keep the shell from
    // replacing $$ with its process number.
    return PsqlLine(socket, QStringLiteral("postgres"),
                    QStringLiteral("DO $$ BEGIN CREATE ROLE %1; EXCEPTION WHEN duplicate_object THEN NULL; END $$")
                        .arg(roleAndOptions));
}

bool PointFolderAtServer(const QString& folder, const QString& socket, const QString& database, const QString& user,
                         int commandTimeout)
{
    QDir().mkpath(folder);
    const QString ini = folder + QStringLiteral("/main.ini");
    if (!QFile::exists(ini)) QFile::copy(kBenchSource + QStringLiteral("/programdir/main.ini"), ini);
    std::vector<std::pair<QString, QString>> keys{{QStringLiteral("DBType"), QStringLiteral("postgresql")},
                                                  {QStringLiteral("servername"), socket},
                                                  {QStringLiteral("DBName"), database},
                                                  {QStringLiteral("User"), user}};
    // With 0 the key is not written, so a CommandTimeout already in the file stays in force.
    if (commandTimeout > 0) keys.emplace_back(QStringLiteral("CommandTimeout"), QString::number(commandTimeout));
    for (const auto& [key, value] : keys)
        if (!WriteProfileString(ini, QStringLiteral("db"), key, value)) return false;
    return true;
}

namespace {

// A detail row whose required field holds NULL or blanks only, as the shell can say it.
QString IncompleteCondition(bool server)
{
    const char* const fields[] = {"PJNAME",         "DPMONEY",    "PALTYPE",     "ASSETSTYPE",
                                  "ASSETSTYPENAME", "EVIDENCEID", "EVIDENCECNT", "DPLTYPE"};
    // NULL becomes an empty text and counts as blank. The trimmed characters are the space and
    // codes 9 to 13, given by number so that no control characters pass through the shell.
    // PostgreSQL's chr takes one code at a time, and btrim needs the cast for fields that are not
    // text.
    const QString blank = server ? QStringLiteral("coalesce(btrim(%1::text, ' ' || chr(9) || chr(10) || chr(11) || chr(12) || chr(13)), '') = ''")
                                 : QStringLiteral("coalesce(trim(%1, ' ' || char(9, 10, 11, 12, 13)), '') = ''");
    QStringList terms;
    for (const char* f : fields) terms << blank.arg(QLatin1String(f));
    // The outer parentheses keep the or terms together wherever the condition is put.
    return QStringLiteral("(") + terms.join(QStringLiteral(" or ")) + QStringLiteral(")");
}

}  // namespace

QStringList AuditGroupedQueries(bool server)
{
    // In the third query a sum is NULL, not 0, when the row has no such cell, because the case has
    // no else.
    return {
        QStringLiteral("select unitid, rpttype, pjpos, sum(bookvalue), sum(chkincrease), sum(chkreduce), sum(unitarddpl), "
                       "sum(unitwaitdpl), sum(deptarddpl), sum(deptwaitdpl), sum(reqdpl), sum(verdpl) from tblasde group by "
                       "unitid, rpttype, pjpos"),
        QStringLiteral("select unitid, rpttype, assetstype, dpltype, sum(dpmoney), sum(case when ") +
            IncompleteCondition(server) +
            QStringLiteral(" then 1 else 0 end) from tbldetail group by unitid, rpttype, assetstype, dpltype"),
        QStringLiteral("select unitid, rsid, rowpos, sum(case when colpos=3 then datavalue end), sum(case when colpos=4 "
                       "then datavalue end), sum(case when colpos=5 then datavalue end), sum(case when colpos=10 then "
                       "datavalue end), sum(case when colpos=11 then datavalue end), sum(case when colpos=12 then "
                       "datavalue end) from Y2007FixReportData where sheetid=1 and deptid='00' and datavalue<>0 and "
                       "((rsid=3 and rowpos between 7 and 21) or (rsid=4 and rowpos between 7 and 34)) group by unitid, "
                       "rsid, rowpos"),
    };
}

qint64 TimeShell(const QString& commandLine, const char* hint)
{
    QProcess shell;
    QElapsedTimer t;
    // The clock starts before the shell does, so the time includes starting sh and every program
    // on the line.
    t.start();
    shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), commandLine});
    if (!shell.waitForFinished(-1) || shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0) {
        std::fprintf(stderr, "%s failed (%s): %s\n", qPrintable(commandLine), hint,
                     shell.readAllStandardError().constData());
        return -1;
    }
    return t.elapsed();
}

void PrintHeading(int rounds, const char* count)
{
    std::printf("median of %d rounds\n", rounds);
    // The column widths must stay the same as those in PrintRow, or the rows no longer stand under
    // their headings.
    std::printf("%-30s %8s %9s %11s %10s %8s %-13s  %s\n", "step", count, "ms", "range",
                QStringLiteral("%1/s").arg(count).toLatin1().constData(), "x ref", "goal", "peak resident");
}

void StepSeries::Add(const StepResult& r)
{
    // A failed step's -1 is stored like a time and would enter the median, so callers must check
    // ms before adding.
    ms.push_back(r.ms);
    mb = std::max(mb, r.mb);
    before = std::max(before, r.before);
    // A round that measured no gap is left out, as its -1 would pull the median down; a gap of 0
    // is kept.
    if (r.gapMs >= 0) gapMs.push_back(r.gapMs);
}

QString StepSeries::Peak() const { return QStringLiteral("%1 MB").arg(mb, 0, 'f', 1); }

namespace {

const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

}  // namespace

QString PeakAgainst(const StepSeries& series, double goalMb)
{
    // The unrounded peak is compared, so 149.96 shows as 150.0 MB and still meets a goal of 150.
    return series.Peak() +
           QStringLiteral(" (goal < %1 MB: %2)").arg(goalMb).arg(QLatin1String(Verdict(series.mb < goalMb)));
}

void PrintRow(const char* step, qint64 count, const StepSeries& series, const StepSeries& reference,
              const QString& memory, double goal)
{
    // The series must hold at least one time, since the range below reads its smallest and
    // largest.
    const std::vector<qint64>& ms = series.ms;
    const qint64 median = Median(ms), referenceMs = Median(reference.ms);
    // A median of 0 ms counts as 1 ms so that the throughput never divides by zero; the reference
    // gets the same floor. For 1000 rows in 250 ms against a reference of 200 ms the row shows
    // 4000 per second and a ratio of 1.25, which meets a goal of 1.3.
    const double seconds = std::max<qint64>(median, 1) / 1000.0;
    const QString range = QStringLiteral("%1-%2")
                              .arg(*std::min_element(ms.begin(), ms.end()))
                              .arg(*std::max_element(ms.begin(), ms.end()));
    const double ratio = double(median) / std::max<qint64>(referenceMs, 1);
    const QString verdict =
        goal > 0 ? QStringLiteral("<=%1 %2").arg(goal, 0, 'f', 2).arg(QLatin1String(Verdict(ratio <= goal)))
                 : QString();
    std::printf("%-30s %8lld %9lld %11s %10.0f %8.2f %-13s  %s\n", step, count, median, qPrintable(range),
                count / seconds, ratio, qPrintable(verdict), qPrintable(memory));
}

int DriveFromArguments(const QStringList& args, int defaultCount, int defaultRounds, const char* usage,
                       const std::function<int(int count, int rounds)>& drive)
{
    // toInt gives 0 for text that is no number or is too large for an int, so the check below
    // refuses these together with 0 and negative values.
    const int count = args.isEmpty() ? defaultCount : args[0].toInt();
    const int rounds = args.size() < 2 ? defaultRounds : args[1].toInt();
    if (count < 1 || rounds < 1) {
        std::fprintf(stderr, "usage: %s\n", usage);
        return 2;
    }
    return drive(count, rounds);
}
