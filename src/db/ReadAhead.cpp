#include "db/ReadAhead.h"

#include "db/DBTable.h"
#include "db/DBTableInternal.h"
#include "db/PgQueryRows.h"
#include "platform/ProgressText.h"

#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

struct ReadAhead::Connection {
    PGconn* pg = nullptr;
    PGcancel* cancel = nullptr;
    bool busy = false;  // a query runs on it (under the lock)
    std::thread thread;
};

struct ReadAhead::Shared {
    struct Query {
        QString run;
        enum { Waiting, Running, Done } state = Waiting;
        bool forgotten = false;  // its rows are dropped when they come
        std::unique_ptr<PgQueryRows> rows;  // Done: null when the server refused it
    };
    std::mutex lock;
    std::condition_variable changed;
    std::list<Query> queries;  // in the order asked; the connections erase only forgotten ones
    bool stopping = false;
    std::vector<std::unique_ptr<Connection>> connections;

    std::list<Query>::iterator Find(const QString& run)
    {
        for (auto q = queries.begin(); q != queries.end(); ++q)
            if (!q->forgotten && q->run == run) return q;
        return queries.end();
    }
};

ReadAhead::ReadAhead() : shared_(std::make_unique<Shared>()) {}

std::unique_ptr<ReadAhead> ReadAhead::Open(int connections)
{
    std::unique_ptr<ReadAhead> ahead(new ReadAhead);
    for (int i = 0; i < connections; ++i) {
        PGconn* pg = OpenCompanionConnection();
        if (!pg) break;
        auto c = std::make_unique<Connection>();
        c->pg = pg;
        c->cancel = PQgetCancel(pg);
        ahead->shared_->connections.push_back(std::move(c));
    }
    if (ahead->shared_->connections.empty()) return nullptr;
    for (auto& c : ahead->shared_->connections) c->thread = std::thread([a = ahead.get(), c = c.get()] { a->Serve(*c); });
    return ahead;
}

ReadAhead::~ReadAhead()
{
    Shared& s = *shared_;
    {
        std::lock_guard held(s.lock);
        s.stopping = true;
        char why[256];
        for (auto& c : s.connections)
            if (c->busy && c->cancel) PQcancel(c->cancel, why, int(sizeof why));
    }
    s.changed.notify_all();
    for (auto& c : s.connections) {
        if (c->thread.joinable()) c->thread.join();
        if (c->cancel) PQfreeCancel(c->cancel);
        PQfinish(c->pg);
    }
}

void ReadAhead::Serve(Connection& connection)
{
    Shared& s = *shared_;
    std::unique_lock held(s.lock);
    for (;;) {
        auto next = s.queries.begin();
        while (next != s.queries.end() && next->state != Shared::Query::Waiting) ++next;
        if (s.stopping) return;
        if (next == s.queries.end()) {
            s.changed.wait(held);
            continue;
        }
        next->state = Shared::Query::Running;
        connection.busy = true;
        const QString run = next->run;
        held.unlock();
        auto rows = std::make_unique<PgQueryRows>();
        const bool ran = rows->Exec(connection.pg, run);
        held.lock();
        connection.busy = false;
        if (next->forgotten) {
            s.queries.erase(next);
        } else {
            next->state = Shared::Query::Done;
            if (ran) next->rows = std::move(rows);
        }
        s.changed.notify_all();
    }
}

void ReadAhead::Ask(const QString& sql)
{
    QString run;
    if (!gDBTable.TransSql(sql, run)) return;
    Shared& s = *shared_;
    {
        std::lock_guard held(s.lock);
        if (s.Find(run) != s.queries.end()) return;
        s.queries.emplace_back().run = run;
    }
    s.changed.notify_all();
}

void ReadAhead::Forget(const QString& sql)
{
    QString run;
    if (!gDBTable.TransSql(sql, run)) return;
    Shared& s = *shared_;
    std::lock_guard held(s.lock);
    const auto q = s.Find(run);
    if (q == s.queries.end()) return;
    if (q->state == Shared::Query::Running) q->forgotten = true;
    else s.queries.erase(q);
}

std::unique_ptr<PgQueryRows> ReadAhead::Take(const QString& run)
{
    Shared& s = *shared_;
    std::unique_lock held(s.lock);
    const auto q = s.Find(run);
    if (q == s.queries.end()) return nullptr;
    WaitRepainting(held, s.changed, [&] { return q->state == Shared::Query::Done; });
    std::unique_ptr<PgQueryRows> rows = std::move(q->rows);
    s.queries.erase(q);
    return rows;
}
