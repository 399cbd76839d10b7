// quorvel-bench-clerks [saves [rounds]]: many clerks on one PostgreSQL database at once. For N = 1,
// 5 and 20, N program processes, each with a program folder of its own, save their unit's detail
// sheet of 20 lines `saves` times (100) as 数据录入 saves it, one figure changed before each save,
// while one more process collects the upload packages of other units over and over. All units of
// the clerks lie in one county; each clerk has saved once before the count starts. Printed per N,
// as the medians of `rounds` (3) interleaved rounds, each N first in one of them: the saves per
// second of all clerks together (from the start to the end of the last clerk's last save), the
// 95th percentile of one save's time, their ratio to one clerk's, the server's processor time per
// save (the user and system time of all the server's processes from /proc, less the collector's
// session and the sampler's, over the saves), and what the server's sessions were seen waiting
// for (pg_stat_activity sampled every 20 ms: the wait and the statement); then how many clerks one
// server carries at that cost. After each round the rows are counted and summed: each clerk's
// lines must hold its last save, each collected unit the package's lines, and no save or
// collection may have been refused. `quorvel-bench-clerks clerk|collector ...` are the processes.
// `quorvel-bench-clerks crowd [seconds [rounds]]`: a province's deadline behind a pooler. 40 clerks'
// processes each save their detail sheet at a clerk's pace (one save every 250 ms) for `seconds`
// (30), straight to the server and then through PgBouncer in transaction mode in front of it, with
// 300 idle clients held open through the pooler beside them; printed per road, as the medians of
// `rounds` (3) interleaved rounds: the server's client backends at their most (pg_stat_activity
// sampled every 20 ms), saves per second and the 95th percentile of a save, with the goals
// (backends through the pooler never above its max_db_connections + 2, saves per second ≥ 0.8× and
// p95 ≤ 2× straight's).
// The server is a throw-away one of the bench's own (ThrowAwayPgServer), removed however the run ends.
#include "BenchSupport.h"
#include "ClerksBench.h"
#include "ThrowAwayPgServer.h"
#include "appcore/Globals.h"
#include "cell/CellBook.h"
#include "db/DBTable.h"
#include "db/DemoData.h"
#include "db/ServerMove.h"
#include "exchange/PackageReceive.h"
#include "exchange/PackageWriter.h"
#include "platform/AnsiText.h"
#include "platform/MessageBox.h"
#include "platform/PgConnection.h"
#include "platform/TempFiles.h"
#include "sheets/SheetLayout.h"
#include "units/UnitGlobals.h"
#include "units/UnitTree.h"
#include "windows/entry/DataEntry.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <libpq-fe.h>
#include <map>
#include <memory>
#include <unistd.h>

namespace clerks {

constexpr int kCollected = 5;        // the units whose packages the collector takes in
const QString kTop = QStringLiteral("90");
const QString kCounty = QStringLiteral("9001");     // the clerks' units lie below it
const QString kCollector = QStringLiteral("9002");  // the collector's units lie below it
const int kClerkCounts[] = {1, 5, 20};

QString ClerkUnit(int i) { return kCounty + QStringLiteral("%1").arg(i + 1, 3, 10, QLatin1Char('0')); }
QString CollectedUnit(int i) { return kCollector + QStringLiteral("%1").arg(i + 1, 3, 10, QLatin1Char('0')); }
// A line's amount in cents before the first save.
qint64 FirstCents(int line) { return qint64(line) * 10000 + 25; }
// The amount the clerk gives a line before its save number `save`.
qint64 SavedCents(int save) { return 100000 + qint64(save) * 100 + 25; }

QString CentsText(qint64 cents) { return QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0')); }

// A program folder of its own pointing at the database: main.ini and the sheet templates.
bool MakeClerkFolder(const QString& folder, const QString& socket, const QString& database)
{
    QDir().mkpath(folder + QStringLiteral("/ReportCell"));
    QFile::remove(folder + QStringLiteral("/main.ini"));
    for (const int n : {1, 2, 3, 4})
        QFile::copy(kBenchSource + QStringLiteral("/programdir/ReportCell/%1.cll").arg(n),
                    folder + QStringLiteral("/ReportCell/%1.cll").arg(n));
    return PointFolderAtServer(folder, socket, database, kPgServerSuperuser, 600);
}

bool Exec(const QString& sql)
{
    if (gDBTable.ExecUpdate(sql)) return true;
    std::fprintf(stderr, "%s\n%s\n", qPrintable(gDBTable.LastUpdateReason()), qPrintable(sql));
    return false;
}

// A fixture script of the local database as the server takes it, run through the gateway.
bool RunAdapted(const QString& path, const QString& dir)
{
    QFile in(path);
    QFile out(dir + QStringLiteral("/adapted.sql"));
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    out.write(ForPostgreSql(DecodeFileText(in.readAll())).toUtf8());
    out.close();
    const QString refused = RunScriptFile(out.fileName());
    if (!refused.isEmpty()) std::fprintf(stderr, "%s\n", qPrintable(refused));
    return refused.isEmpty();
}

// A fresh database: the program's tables, the inventory system's demo (its code tables), the unit
// tree, every clerk's sheet of kLines lines and the collected units' rows, all audited (flags 1);
// and the upload packages of the collected units in dir.
bool MakeDatabase(const QString& socket, const QString& database, const QString& dir, int clerks)
{
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("admin"));
        admin.setHostName(socket);
        admin.setDatabaseName(QStringLiteral("postgres"));
        admin.setUserName(kPgServerSuperuser);
        QSqlQuery q(admin);
        const bool made = admin.open() && q.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + database + QStringLiteral(" WITH (FORCE)")) &&
                          q.exec(QStringLiteral("CREATE DATABASE ") + database);
        if (!made) std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text() + admin.lastError().text()));
        q = QSqlQuery();
        admin.close();
        if (!made) return false;
    }
    QSqlDatabase::removeDatabase(QStringLiteral("admin"));
    const QString folder = dir + QStringLiteral("/setup");
    if (!MakeClerkFolder(folder, socket, database) || !OpenProgramFolder(folder)) return false;
    const QString refused = RunScriptFile(kBenchSource + QStringLiteral("/programdir/Script/Rpt/CreateTableServerQV.sql"));
    if (!refused.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(refused));
        return false;
    }
    if (!RunAdapted(kBenchSource + QStringLiteral("/tests/fixtures/framework_tables.sql"), dir) ||
        !RunAdapted(kBenchSource + QStringLiteral("/tests/fixtures/inventory_demo.sql"), dir))
        return false;
    const auto unit = [](const QString& code, const QString& type, int grade, const QString& father) {
        return Exec(QStringLiteral("insert into TBLUNIT values ('%1', '单位%1', '%2', %3, %4, 0, 1, 1)")
                        .arg(code, type)
                        .arg(grade)
                        .arg(father.isEmpty() ? QStringLiteral("NULL") : QLatin1Char('\'') + father + QLatin1Char('\'')));
    };
    const auto lines = [](const QString& code) {
        for (int j = 1; j <= kLines; ++j)
            if (!Exec(QStringLiteral("insert into TBLDETAIL values (%1, '%2', 0, '资产%1', %3, '0', '0201', '计算机设备', "
                                     "'P-%1', '1', '', 0)")
                          .arg(j)
                          .arg(code, CentsText(FirstCents(j)))))
                return false;
        return Exec(QStringLiteral("insert into TBLASDE values ('%1', 0, '1', 100, 0, 0, 0, 0, 0, 0, 0, 0)").arg(code));
    };
    if (!unit(kTop, QStringLiteral("1"), 1, QString()) || !unit(kCounty, QStringLiteral("1"), 2, kTop) ||
        !unit(kCollector, QStringLiteral("1"), 2, kTop))
        return false;
    for (int i = 0; i < clerks; ++i)
        if (!unit(ClerkUnit(i), QStringLiteral("0"), 3, kCounty) || !lines(ClerkUnit(i))) return false;
    for (int i = 0; i < kCollected; ++i) {
        if (!unit(CollectedUnit(i), QStringLiteral("0"), 3, kCollector) || !lines(CollectedUnit(i))) return false;
        PackageSpec spec;
        spec.unit = GetUnitInfoFromDB(CollectedUnit(i), false);
        if (!spec.unit || !GetSubUnit(spec.units, CollectedUnit(i), 99, QStringLiteral("0"))) return false;
        if (const QString e = WritePackage(spec, dir + QStringLiteral("/%1.KX").arg(CollectedUnit(i)), {}); !e.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(e));
            return false;
        }
    }
    gDBTable.CloseDB();
    return true;
}

// What a clerk process does: opens 数据录入 on its unit's administrative detail tab and saves it
// once as it stands (the session's first save plans its statements: not the steady work
// measured), tells the driver it is ready and waits for "go", then `saves` times changes one
// line's amount and saves the tab, each save `paceMs` after the last one began (0: at once).
// Prints each save's time and the time from "go" to the end of its last save in microseconds,
// the refused saves with their words, and the sum of its lines' amounts in cents as its last save
// left them.
int ClerkStep(const QString& folder, const QString& code, int saves, int paceMs)
{
    if (!OpenProgramFolder(folder) || !SetCurrentUnit(code)) return 1;
    RecordingPresenter messages;
    CellBook sheet, scratch;
    DataEntry entry(sheet, scratch, gCurUnit.Ref(), DataEntry::Hooks{});
    entry.Open();
    if (entry.ChangeTab(1) != 1) return 1;
    std::map<int, qint64> cents;
    for (int j = 1; j <= kLines; ++j) cents[j] = FirstCents(j);
    if (!entry.SaveTab(1)) {
        std::fprintf(stderr, "%s: the first save was refused: %s\n", qPrintable(code),
                     qPrintable(messages.Texts().join(QStringLiteral(" / "))));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly) || in.readLine().trimmed() != "go") return 1;
    QElapsedTimer span;
    span.start();
    QStringList times;
    int refused = 0;
    QElapsedTimer t;
    for (int s = 0; s < saves; ++s) {
        if (paceMs > 0)
            if (const qint64 wait = qint64(s) * paceMs - span.elapsed(); wait > 0) QThread::msleep(static_cast<unsigned long>(wait));
        const int line = s % kLines + 1;
        cents[line] = SavedCents(s);
        sheet.SetCellDouble(SBFloatSheet::kAmountCol, SBFloatSheet::kFirstLineRow + line - 1, 0, double(cents[line]) / 100);
        messages.Clear();
        t.start();
        const bool saved = entry.SaveTab(1);
        times << QString::number(t.nsecsElapsed() / 1000);
        if (!saved) {
            ++refused;
            std::fprintf(stderr, "%s save %d refused: %s\n", qPrintable(code), s,
                         qPrintable(messages.Texts().join(QStringLiteral(" / "))));
        }
    }
    const qint64 spanUs = span.nsecsElapsed() / 1000;
    qint64 sum = 0;
    for (const auto& [line, c] : cents) sum += c;
    std::printf("us=%s span=%lld refused=%d cents=%lld\n", qPrintable(times.join(QLatin1Char(','))), spanUs, refused,
                sum);
    return 0;
}

// What the collector process does: at kCollector, takes the packages in one after the other,
// over and over, until the stop file is there. Prints the collections and the refused ones.
int CollectorStep(const QString& folder, const QString& stop, const QStringList& packages)
{
    if (!OpenProgramFolder(folder)) return 1;
    const QString scratch = ScratchFolder();
    std::printf("ready\n");
    std::fflush(stdout);
    int collected = 0, refused = 0;
    while (!QFile::exists(stop)) {
        for (const QString& package : packages) {
            ReceivedPackage received;
            QString error = ReadReceivedPackage(package, scratch, PackageKind::Upload, received);
            if (error.isEmpty()) error = CheckPackageOwner(received, kCollector);
            if (error.isEmpty()) error = LoadReceivedPackage(received, scratch, kCollector);
            if (error.isEmpty()) ++collected;
            else {
                ++refused;
                std::fprintf(stderr, "collection of %s refused: %s\n", qPrintable(package), qPrintable(error));
            }
        }
    }
    ClearScratch(scratch);
    std::printf("collected=%d refused=%d\n", collected, refused);
    return 0;
}

// The value of "key=" in a process's last output line.
QString Reported(const QString& output, const QString& key)
{
    for (const QString& kv : output.simplified().split(QLatin1Char(' ')))
        if (kv.startsWith(key + QLatin1Char('='))) return kv.mid(key.size() + 1);
    return QString();
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(std::ceil(p * double(v.size())) - 1))];
}

// Waits until each process has said it is ready; false when one ended before.
bool AllReady(const std::vector<std::unique_ptr<QProcess>>& processes)
{
    for (const auto& p : processes) {
        while (!p->canReadLine())
            if (!p->waitForReadyRead(-1)) {
                std::fprintf(stderr, "a clerk's process ended before it was ready\n");
                return false;
            }
        p->readLine();
    }
    return true;
}

// The driver's own session on the database, straight to the server, beside the clerks'.
QSqlDatabase OpenSampler(const QString& socket, const QString& database)
{
    QSqlDatabase sampler = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("sampler"));
    sampler.setHostName(socket);
    sampler.setDatabaseName(database);
    sampler.setUserName(kPgServerSuperuser);
    sampler.open();
    return sampler;
}

void CloseSampler(QSqlDatabase& sampler)
{
    sampler.close();
    sampler = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("sampler"));
}

struct Round {
    double savesPerSecond = 0, p95Ms = 0;
    double serverMsPerSave = -1;  // the server's processor time per save, the collector's session left out
    bool sound = true;  // nothing refused, nothing lost
};

// One round of N clerks and the collector on a fresh database; the waits seen are added to waits.
bool RunRound(const QString& socket, const QString& dir, int clerks, int saves, Round& round,
              std::map<QString, int>& waits)
{
    const QString database = QStringLiteral("quorvel_clerks");
    if (!MakeDatabase(socket, database, dir, clerks)) return false;
    QStringList packages;
    for (int i = 0; i < kCollected; ++i) packages << dir + QStringLiteral("/%1.KX").arg(CollectedUnit(i));
    const QString stop = dir + QStringLiteral("/stop");
    QFile::remove(stop);
    std::vector<std::unique_ptr<QProcess>> processes;
    const auto start = [&](const QStringList& args, const QString& name = QString()) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (!name.isEmpty()) {
            // Its session is found by that name on the server.
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("PGAPPNAME"), name);
            p->setProcessEnvironment(environment);
        }
        p->start(QCoreApplication::applicationFilePath(), args);
        processes.push_back(std::move(p));
    };
    for (int i = 0; i < clerks; ++i) {
        const QString folder = dir + QStringLiteral("/clerk%1").arg(i);
        QDir(folder).removeRecursively();
        if (!MakeClerkFolder(folder, socket, database)) return false;
        start({QStringLiteral("clerk"), folder, ClerkUnit(i), QString::number(saves)});
    }
    const QString collectorFolder = dir + QStringLiteral("/collector");
    QDir(collectorFolder).removeRecursively();
    if (!MakeClerkFolder(collectorFolder, socket, database)) return false;
    const QString collectorName = QStringLiteral("quorvel-bench-collector");
    start(QStringList{QStringLiteral("collector"), collectorFolder, stop} + packages, collectorName);
    if (!AllReady(processes)) return false;
    // The server's sessions seen from outside: what each active one waits for, and on what statement.
    QSqlDatabase sampler = OpenSampler(socket, database);
    if (!sampler.isOpen()) return false;
    // The server's processor time of the clerks' saves: all of the server's, less the sessions of
    // the collector and of this sampler, which are not the clerks'.
    std::vector<qint64> others;
    {
        QSqlQuery q(sampler);
        if (q.exec(QStringLiteral("select pid from pg_stat_activity where pid = pg_backend_pid() or application_name = '") +
                   collectorName + QLatin1Char('\'')))
            while (q.next()) others.push_back(q.value(0).toLongLong());
    }
    const auto clerksServerSeconds = [&] {
        double seconds = PgServerCpuSeconds(socket);
        for (const qint64 pid : others) seconds -= std::max(0.0, ProcessCpuSeconds(pid));
        return seconds;
    };
    const double serverBefore = clerksServerSeconds();
    for (int i = 0; i < clerks; ++i) {
        processes[size_t(i)]->write("go\n");
        processes[size_t(i)]->waitForBytesWritten(-1);
    }
    {
        QSqlQuery q(sampler);
        const QString sample = QStringLiteral(
            "select wait_event_type || ':' || wait_event || '  ' || left(regexp_replace(query, '\\s+', ' ', 'g'), 70) "
            "from pg_stat_activity where datname = current_database() and pid <> pg_backend_pid() and state = 'active' "
            "and wait_event_type <> 'Client'");
        for (bool running = true; running;) {
            if (q.exec(sample))
                while (q.next()) ++waits[q.value(0).toString()];
            QThread::msleep(20);
            running = false;
            for (int i = 0; i < clerks; ++i) {
                QProcess& p = *processes[size_t(i)];
                p.waitForFinished(0);  // takes in what the process wrote and whether it ended
                running = running || p.state() != QProcess::NotRunning;
            }
        }
    }
    const double serverSeconds = clerksServerSeconds() - serverBefore;
    QFile(stop).open(QIODevice::WriteOnly);
    processes.back()->waitForFinished(-1);
    std::vector<double> times;
    std::map<QString, qint64> sums;
    // The crowd's time: from "go" to the end of the last clerk's last save, as the clerks timed it
    // (not their processes' ends, nor the driver's polling).
    double seconds = 0;
    for (int i = 0; i <= clerks; ++i) {
        QProcess& p = *processes[size_t(i)];
        const QString out = QString::fromLatin1(p.readAllStandardOutput());
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            std::fprintf(stderr, "process %d failed\n", i);
            return false;
        }
        if (Reported(out, QStringLiteral("refused")) != QLatin1String("0")) round.sound = false;
        if (i == clerks) {
            if (Reported(out, QStringLiteral("collected")).toInt() == 0) round.sound = false;
            continue;
        }
        for (const QString& us : Reported(out, QStringLiteral("us")).split(QLatin1Char(','), Qt::SkipEmptyParts))
            times.push_back(us.toDouble() / 1000);
        seconds = std::max(seconds, Reported(out, QStringLiteral("span")).toDouble() / 1e6);
        sums[ClerkUnit(i)] = Reported(out, QStringLiteral("cents")).toLongLong();
    }
    // Nothing lost: each clerk's lines as its last save left them, each collected unit's as its package.
    {
        QSqlQuery q(sampler);
        if (!q.exec(QStringLiteral("select UNITID, count(*), sum(DPMONEY * 100)::bigint from TBLDETAIL group by UNITID"))) return false;
        std::map<QString, std::pair<qint64, qint64>> held;
        while (q.next()) held[q.value(0).toString()] = {q.value(1).toLongLong(), q.value(2).toLongLong()};
        qint64 firstSum = 0;
        for (int j = 1; j <= kLines; ++j) firstSum += FirstCents(j);
        for (const auto& [code, sum] : sums)
            if (held[code] != std::pair<qint64, qint64>{kLines, sum}) {
                std::fprintf(stderr, "%s holds %lld lines of %lld cents, not %d of %lld\n", qPrintable(code),
                             held[code].first, held[code].second, kLines, sum);
                round.sound = false;
            }
        for (int i = 0; i < kCollected; ++i)
            if (held[CollectedUnit(i)] != std::pair<qint64, qint64>{kLines, firstSum}) round.sound = false;
    }
    CloseSampler(sampler);
    round.savesPerSecond = seconds > 0 ? double(times.size()) / seconds : 0;
    round.p95Ms = Percentile(times, 0.95);
    if (serverBefore >= 0 && others.size() == 2 && !times.empty())
        round.serverMsPerSave = serverSeconds * 1000 / double(times.size());
    if (int(times.size()) != clerks * saves) round.sound = false;
    return true;
}

int Drive(int saves, int rounds)
{
    const PgServerScope server;
    const QString socket = StartPgServerOrSayWhy();
    if (socket.isEmpty()) return 1;
    QTemporaryDir dir;
    std::map<int, std::vector<Round>> results;
    std::map<int, std::map<QString, int>> waits;
    // Each count goes first in one round of three: none is always the one on a server just started.
    constexpr int kCounts = int(std::size(kClerkCounts));
    for (int r = 0; r < rounds; ++r)
        for (int k = 0; k < kCounts; ++k) {
            const int n = kClerkCounts[(r + k) % kCounts];
            Round round;
            if (!RunRound(socket, dir.path(), n, saves, round, waits[n])) return 1;
            results[n].push_back(round);
        }
    std::printf("%d saves of a %d-line detail sheet per clerk, one collector beside them; medians of %d rounds\n",
                saves, kLines, rounds);
    std::printf("| clerks | saves/s | × one clerk | p95 of a save, ms | × one clerk's p95 | server ms per save | goal | "
                "nothing lost |\n"
                "|---|---|---|---|---|---|---|---|\n");
    std::map<int, double> rate, p95, serverMs;
    bool sound = true;
    for (const int n : kClerkCounts) {
        std::vector<double> rates, tails, costs;
        bool allSound = true;
        for (const Round& round : results[n]) {
            rates.push_back(round.savesPerSecond);
            tails.push_back(round.p95Ms);
            if (round.serverMsPerSave >= 0) costs.push_back(round.serverMsPerSave);
            allSound = allSound && round.sound;
        }
        rate[n] = Median(rates);
        p95[n] = Median(tails);
        serverMs[n] = costs.empty() ? -1 : Median(costs);
        sound = sound && allSound;
        // The ratios hold in every round, each against the counts of its own round.
        const auto leastRatio = [&](int of, int to) {
            double least = 1e9;
            for (size_t r = 0; r < results[of].size() && r < results[to].size(); ++r)
                least = std::min(least, results[of][r].savesPerSecond / std::max(1e-9, results[to][r].savesPerSecond));
            return least;
        };
        QString goal = QStringLiteral("–");
        if (n == 5)
            goal = QStringLiteral("≥ 4× one in every round (least %1): %2")
                       .arg(leastRatio(5, 1), 0, 'f', 2)
                       .arg(leastRatio(5, 1) >= 4 ? "met" : "not met");
        if (n == 20)
            goal = QStringLiteral("≥ 1.3× five's in every round (least %1): %2; p95 ≤ 4× one's: %3; server ms per save "
                                  "≤ 1.5× one's: %4")
                       .arg(leastRatio(20, 5), 0, 'f', 2)
                       .arg(leastRatio(20, 5) >= 1.3 ? "met" : "not met", p95[20] <= 4 * p95[1] ? "met" : "not met",
                            serverMs[20] > 0 && serverMs[1] > 0 && serverMs[20] <= 1.5 * serverMs[1] ? "met" : "not met");
        std::printf("| %d | %.0f | %.2f | %.1f | %.1f | %s | %s | %s |\n", n, rate[n], rate[n] / rate[1], p95[n],
                    p95[n] / p95[1], serverMs[n] < 0 ? "–" : qPrintable(QString::number(serverMs[n], 'f', 2)),
                    qPrintable(goal), allSound ? "yes" : "NO");
    }
    // How many clerks one server carries: its cores' time over what a clerk saving without pause
    // costs it, at the lone clerk's rate and the crowd's cost of a save (contention included).
    if (serverMs[20] > 0) {
        const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
        std::printf("one server of %ld cores carries about %.0f clerks saving without pause: %ld cores × 1 s ÷ "
                    "(%.2f ms of the server per save, with 20 clerks × %.0f saves/s of a lone clerk)\n",
                    cores, double(cores) * 1000 / (serverMs[20] * rate[1]), cores, serverMs[20], rate[1]);
    }
    for (const int n : kClerkCounts) {
        std::vector<std::pair<int, QString>> seen;
        int total = 0;
        for (const auto& [what, count] : waits[n]) {
            seen.emplace_back(count, what);
            total += count;
        }
        std::sort(seen.rbegin(), seen.rend());
        std::printf("waits seen with %d clerks (%d samples of waiting sessions):\n", n, total);
        for (size_t i = 0; i < std::min<size_t>(5, seen.size()); ++i)
            std::printf("  %5d  %s\n", seen[i].first, qPrintable(seen[i].second));
    }
    return sound ? 0 : 1;
}

}  // namespace clerks

using namespace clerks;

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "clerk") == 0) {
        // The entry window's logic lays its sheet out with fonts: an application without a screen.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        const QStringList args = app.arguments().mid(1);
        return args.size() >= 4 ? ClerkStep(args[1], args[2], args[3].toInt(), args.value(4).toInt()) : 2;
    }
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() >= 4 && args[0] == QLatin1String("collector")) return CollectorStep(args[1], args[2], args.mid(3));
    if (!args.isEmpty() && args[0] == QLatin1String("crowd"))
        return DriveFromArguments(args.mid(1), 30, 3, "quorvel-bench-clerks crowd [seconds [rounds]]", Crowd);
    return DriveFromArguments(args, 100, 3, "quorvel-bench-clerks [saves [rounds]]", Drive);
}
