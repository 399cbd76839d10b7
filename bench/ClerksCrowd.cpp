// quorvel-bench-clerks crowd: a province's deadline, straight to the server and through PgBouncer
// in transaction mode (the whole bench is described in ClerksBench.cpp).
#include "BenchSupport.h"
#include "ClerksBench.h"
#include "ThrowAwayPgServer.h"
#include "platform/PgConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <libpq-fe.h>
#include <memory>

namespace clerks {

namespace {

// The crowd at a province's deadline: clerks saving at a clerk's pace, and idle programs beside them.
constexpr int kCrowdClerks = 40;
constexpr int kCrowdPaceMs = 250;
constexpr int kCrowdIdle = 300;
constexpr int kCrowdServerConnections = 20;  // the pooler's max_db_connections

}  // namespace

// What one run of one road yields; Crowd also folds several of these into one for its table.
// `sound` starts true and is only ever cleared, so a single failed clerk or missing save marks the
// whole round.
struct CrowdRound {
    int backends = 0;  // the server's client backends at their most
    double savesPerSecond = 0, p95Ms = 0;
    bool sound = true;
};

// The server's client backends now, the sampler's own left out.
int ClientBackends(QSqlQuery& q)
{
    // The count has no filter on the database, so clients of any database on this server are in
    // it. A failed query gives -1, which std::max in RunCrowd passes over as soon as a real count
    // is held.
    return q.exec(QStringLiteral("select count(*) from pg_stat_activity where backend_type = 'client backend' and "
                                 "pid <> pg_backend_pid()")) &&
                   q.next()
               ? q.value(0).toInt()
               : -1;
}

// One round of the crowd on the road given by `servername` (the server's socket or the pooler's),
// with `idle` clients held open there beside the clerks.
bool RunCrowd(const QString& socket, const QString& servername, const QString& dir, int seconds, int idle,
              CrowdRound& round)
{
    // Returns false only when the round could not be run; saves that were refused or lost still
    // return true, with `round.sound` cleared. The database is made and sampled through `socket`
    // on both roads, and only the idle clients and the clerks go by `servername`.
    const QString database = QStringLiteral("quorvel_crowd");
    if (!MakeDatabase(socket, database, dir, kCrowdClerks)) return false;
    // At 250 ms a save this is four saves a second for each clerk: 10 seconds give 40 saves each
    // and 1600 for the crowd, the total checked at the end.
    const int saves = seconds * 1000 / kCrowdPaceMs;
    // The idle programs: connected, one transaction done, then nothing.
    std::vector<PGconn*> idlers;
    const PgServer server = PgServerOf(servername);
    // The port is named only when it is above zero; otherwise libpq falls back on its own default.
    const QByteArray info = "host=" + server.host.toUtf8() +
                            (server.port > 0 ? " port=" + QByteArray::number(server.port) : QByteArray()) +
                            " dbname=" + database.toUtf8() + " user=" + kPgServerSuperuser.toUtf8();
    const auto closeIdlers = [&] {
        for (PGconn* c : idlers) PQfinish(c);
        idlers.clear();
    };
    for (int i = 0; i < idle; ++i) {
        PGconn* c = PQconnectdb(info.constData());
        // Kept before any check, because libpq wants PQfinish even for a connection that failed,
        // and closeIdlers then covers this one too.
        idlers.push_back(c);
        // PQexec sends the three statements together and hands back only the last one's result, so
        // success shows as the commit's PGRES_COMMAND_OK and not as the select's tuples.
        PGresult* r = PQexec(c, "begin; select 1; commit");
        const bool done = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        if (PQstatus(c) != CONNECTION_OK || !done) {
            std::fprintf(stderr, "idle client %d: %s\n", i, PQerrorMessage(c));
            closeIdlers();
            return false;
        }
    }
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < kCrowdClerks; ++i) {
        const QString folder = dir + QStringLiteral("/crowd%1").arg(i);
        // Both roads and all rounds share `dir`, so a folder of the same name may remain from the
        // run before.
        QDir(folder).removeRecursively();
        if (!MakeClerkFolder(folder, servername, database)) return false;
        auto p = std::make_unique<QProcess>();
        // Clerks' errors go straight to the driver's stderr, while their stdout stays buffered for
        // the report read after they end.
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Each clerk is this same executable started in its `clerk` role, with its own folder and
        // unit.
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("clerk"), folder, ClerkUnit(i), QString::number(saves), QString::number(kCrowdPaceMs)});
        processes.push_back(std::move(p));
    }
    // No clerk gets its "go" until all are ready, which keeps start-up out of the crowd's common
    // start.
    if (!AllReady(processes)) {
        closeIdlers();
        return false;
    }
    QSqlDatabase sampler = OpenSampler(socket, database);
    if (!sampler.isOpen()) {
        closeIdlers();
        return false;
    }
    {
        // The query lives in this inner block so that it is gone before CloseSampler lets the
        // connection name go; Qt complains about a connection removed while a query still uses it.
        QSqlQuery q(sampler);
        round.backends = ClientBackends(q);
        for (const auto& p : processes) {
            p->write("go\n");
            p->waitForBytesWritten(-1);
        }
        for (bool running = true; running;) {
            // Sampled about every 20 ms, so the figure is the highest count seen; a shorter peak
            // between two samples can be missed.
            round.backends = std::max(round.backends, ClientBackends(q));
            QThread::msleep(20);
            running = false;
            for (const auto& p : processes) {
                // No event loop runs here, so this call with no waiting time is what lets QProcess
                // notice that a clerk has ended and update its state.
                p->waitForFinished(0);
                running = running || p->state() != QProcess::NotRunning;
            }
        }
    }
    // Only now, with every clerk finished, so that the idle clients were held open for the whole
    // measured time.
    closeIdlers();
    std::vector<double> times;
    double span = 0;
    for (const auto& p : processes) {
        const QString out = QString::fromLatin1(p->readAllStandardOutput());
        if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0 ||
            Reported(out, QStringLiteral("refused")) != QLatin1String("0"))
            round.sound = false;
        // `us` is a comma-separated list of microseconds, one entry for each save: "1500,2500"
        // adds 1.5 and 2.5 ms.
        for (const QString& us : Reported(out, QStringLiteral("us")).split(QLatin1Char(','), Qt::SkipEmptyParts))
            times.push_back(us.toDouble() / 1000);
        // The longest span, turned from microseconds into seconds, stands for the crowd's: 1600
        // saves with a longest span of 10 s make 160 saves/s.
        span = std::max(span, Reported(out, QStringLiteral("span")).toDouble() / 1e6);
    }
    CloseSampler(sampler);
    round.savesPerSecond = span > 0 ? double(times.size()) / span : 0;
    round.p95Ms = Percentile(times, 0.95);
    // Catches saves that are missing from the reports even where each clerk exited cleanly and
    // reported nothing refused.
    if (int(times.size()) != kCrowdClerks * saves) round.sound = false;
    return true;
}

int Crowd(int seconds, int rounds)
{
    const PgServerScope server;
    const QString socket = StartPgServerOrSayWhy();
    if (socket.isEmpty()) return 1;
    PgPoolerOptions options;
    options.logins = {kPgServerSuperuser};
    options.poolSize = kCrowdServerConnections;
    options.maxDbConnections = kCrowdServerConnections;
    // 40 clerks and 300 idle clients with 20 to spare make 360, so the pooler's client limit is
    // not what holds the crowd back.
    options.maxClients = kCrowdClerks + kCrowdIdle + 20;
    QString failure;
    const QString pooler = StartPgPooler(socket, options, &failure);
    if (pooler.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(failure));
        return 1;
    }
    QTemporaryDir dir;
    std::vector<CrowdRound> straight, pooled;
    // Each road goes first in every other round.
    for (int r = 0; r < rounds; ++r)
        for (const bool throughPooler : {r % 2 == 1, r % 2 == 0}) {
            CrowdRound round;
            // The idle clients are held only on the pooler's road; straight to the server, each of
            // them would take a backend of its own.
            if (!RunCrowd(socket, throughPooler ? pooler : socket, dir.path(), seconds, throughPooler ? kCrowdIdle : 0,
                          round))
                return 1;
            (throughPooler ? pooled : straight).push_back(round);
        }
    const auto medians = [](const std::vector<CrowdRound>& rs) {
        std::vector<double> rates, tails;
        CrowdRound m;
        for (const CrowdRound& r : rs) {
            rates.push_back(r.savesPerSecond);
            tails.push_back(r.p95Ms);
            // Backends take the worst round and not the median, and one unsound round makes the
            // road unsound; only rate and tail are medians.
            m.backends = std::max(m.backends, r.backends);
            m.sound = m.sound && r.sound;
        }
        m.savesPerSecond = Median(rates);
        m.p95Ms = Median(tails);
        return m;
    };
    const CrowdRound s = medians(straight), p = medians(pooled);
    std::printf("%d clerks each saving a %d-line detail sheet every %d ms for %d s; medians of %d rounds; the "
                "pooler: PgBouncer in transaction mode, max_db_connections %d, with %d idle clients beside them\n",
                kCrowdClerks, kLines, kCrowdPaceMs, seconds, rounds, kCrowdServerConnections, kCrowdIdle);
    std::printf("| road | client backends at most | saves/s | p95 of a save, ms | goal | nothing lost |\n"
                "|---|---|---|---|---|---|\n");
    std::printf("| straight | %d | %.1f | %.1f | – | %s |\n", s.backends, s.savesPerSecond, s.p95Ms, s.sound ? "yes" : "NO");
    // The pooler's goals are relative to the straight road measured in the same run: with 160
    // saves/s and a p95 of 30 ms there, it needs at least 128 saves/s and at most 60 ms. The
    // backend goal is fixed at 22.
    const bool backends = p.backends <= kCrowdServerConnections + 2, rate = p.savesPerSecond >= 0.8 * s.savesPerSecond,
               tail = p.p95Ms <= 2 * s.p95Ms;
    std::printf("| pooler | %d | %.1f (%.2f×) | %.1f (%.2f×) | backends ≤ %d: %s; ≥ 0.8× saves/s: %s; p95 ≤ 2×: %s | %s |\n",
                p.backends, p.savesPerSecond, p.savesPerSecond / s.savesPerSecond, p.p95Ms, p.p95Ms / s.p95Ms,
                kCrowdServerConnections + 2, backends ? "met" : "not met", rate ? "met" : "not met",
                tail ? "met" : "not met", p.sound ? "yes" : "NO");
    // A missed goal shows only in the table; the exit code fails for unsound rounds alone.
    return s.sound && p.sound ? 0 : 1;
}

}  // namespace clerks
