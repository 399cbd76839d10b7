#include "db/ReadAhead.h"

#include "db/DBTable.h"
#include "db/DBTableInternal.h"
#include "db/PgQueryRows.h"
#include "db/SqliteStatement.h"
#include "platform/ProgressText.h"

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <thread>
#include <vector>

struct ReadAhead::Connection {
    PGconn* pg = nullptr;
    PGcancel* cancel = nullptr;
    sqlite3* local = nullptr;
    bool busy = false;  // a query runs on it (under the lock)
    bool lent = false;  // local file: a statement of it is done and not yet let go
    std::thread thread;
};

struct ReadAhead::Shared {
    struct Query {
        QString run;
        enum { Waiting, Running, Done } state = Waiting;
        bool forgotten = false;  // its rows are dropped when they come
        // Done: null when the database refused it.
        std::unique_ptr<PgQueryRows> rows;
        sqlite3_stmt* stmt = nullptr;  // the local file's statement at its first row
        bool row = false;              // whether it gave one
        Connection* on = nullptr;      // the connection that ran it
        // Asked by AskRead: the reader of its rows, and whether every row went to it.
        std::function<void(const Row&)> read;
        bool readWhole = false;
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
    // The query asked by that text once it is done; as it stands when no connection has begun it
    // and none is free to, which its reader then runs itself rather than wait for connections busy
    // with other work or holding statements that only the reader lets go; nothing when it was not
    // asked.
    std::optional<Query> Take(const QString& run)
    {
        std::unique_lock held(lock);
        const auto q = Find(run);
        if (q == queries.end()) return std::nullopt;
        const auto noneFree = [&] {
            return std::none_of(connections.begin(), connections.end(),
                                [](const auto& c) { return !c->busy && !c->lent; });
        };
        WaitRepainting(held, changed, [&] {
            return q->state == Query::Done || (q->state == Query::Waiting && noneFree());
        });
        Query taken = std::move(*q);
        queries.erase(q);
        return taken;
    }
    // Its statement finalized: the connection runs queries again.
    void Release(Connection& on)
    {
        {
            const std::lock_guard held(lock);
            on.lent = false;
        }
        changed.notify_all();
    }
};

namespace {

// Prepares the query and runs it to its first row, where SQLite does a grouped or sorted query's
// work; false, with nothing kept, when the file refuses it.
bool RunToFirstRow(sqlite3* db, const QString& run, sqlite3_stmt*& stmt, bool& row)
{
    const QByteArray text = run.toUtf8();
    stmt = nullptr;
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr) == SQLITE_OK && stmt) {
        const int rc = sqlite3_step(stmt);
        row = rc == SQLITE_ROW;
        if (row) return true;
        if (rc == SQLITE_DONE) {
            sqlite3_reset(stmt);
            return true;
        }
    }
    sqlite3_finalize(stmt);
    stmt = nullptr;
    return false;
}

// A row of the local file's statement or of the server's rows, as a reader ahead sees it.
class LocalRow : public ReadAhead::Row {
public:
    explicit LocalRow(sqlite3_stmt* stmt) : stmt_(stmt) {}
    StoredField Stored(int column) const override { return SqliteStatement::StoredOf(stmt_, column); }

private:
    sqlite3_stmt* stmt_;
};

class ServerRow : public ReadAhead::Row {
public:
    explicit ServerRow(const PgQueryRows& rows) : rows_(rows) {}
    StoredField Stored(int column) const override { return rows_.Stored(row, column); }
    int row = 0;

private:
    const PgQueryRows& rows_;
};

// Runs the query on the local file and hands every row to read; false when the file refused it
// or stopped it (interrupted).
bool ReadAll(sqlite3* db, const QString& run, const std::function<void(const ReadAhead::Row&)>& read)
{
    const QByteArray text = run.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr);
    if (rc == SQLITE_OK && stmt) {
        const LocalRow row(stmt);
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) read(row);
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

}  // namespace

ReadAhead::ReadAhead() : shared_(std::make_shared<Shared>()) {}

std::unique_ptr<ReadAhead> ReadAhead::Open(int connections)
{
    std::unique_ptr<ReadAhead> ahead(new ReadAhead);
    for (int i = 0; i < connections; ++i) {
        auto c = std::make_unique<Connection>();
        if (PGconn* pg = OpenCompanionConnection()) {
            c->pg = pg;
            c->cancel = PQgetCancel(pg);
        } else if (sqlite3* local = OpenLocalCompanion()) {
            c->local = local;
        } else {
            break;
        }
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
        for (auto& c : s.connections) {
            if (!c->busy) continue;
            if (c->cancel) PQcancel(c->cancel, why, int(sizeof why));
            if (c->local) sqlite3_interrupt(c->local);
        }
    }
    s.changed.notify_all();
    for (auto& c : s.connections)
        if (c->thread.joinable()) c->thread.join();
    for (const Shared::Query& q : s.queries)
        if (q.stmt) sqlite3_finalize(q.stmt);
    for (auto& c : s.connections) {
        if (c->cancel) PQfreeCancel(c->cancel);
        if (c->pg) PQfinish(c->pg);
        // A statement a reader still holds keeps its connection until it is let go.
        if (c->local) sqlite3_close_v2(c->local);
    }
}

void ReadAhead::Serve(Connection& connection)
{
    Shared& s = *shared_;
    std::unique_lock held(s.lock);
    for (;;) {
        if (s.stopping) return;
        // Whole reads first: a query run to its first row keeps its connection until its reader
        // takes it, and a whole read waiting behind such queries would wait that long.
        auto next = s.queries.end();
        for (auto q = s.queries.begin(); q != s.queries.end(); ++q) {
            if (q->state != Shared::Query::Waiting) continue;
            if (q->read) {
                next = q;
                break;
            }
            if (next == s.queries.end()) next = q;
        }
        if (connection.lent || next == s.queries.end()) {
            s.changed.wait(held);
            continue;
        }
        next->state = Shared::Query::Running;
        connection.busy = true;
        const QString run = next->run;
        const std::function<void(const Row&)> read = next->read;
        held.unlock();
        s.changed.notify_all();  // a reader waiting for a query this one passed over runs it itself
        std::unique_ptr<PgQueryRows> rows;
        sqlite3_stmt* stmt = nullptr;
        bool row = false, ran = false;
        if (connection.pg) {
            rows = std::make_unique<PgQueryRows>();
            ran = rows->Exec(connection.pg, run);
            if (ran && read) {
                ServerRow each(*rows);
                for (; each.row < rows->Rows(); ++each.row) read(each);
                rows.reset();
            }
        } else if (read) {
            ran = ReadAll(connection.local, run, read);
        } else {
            ran = RunToFirstRow(connection.local, run, stmt, row);
        }
        held.lock();
        connection.busy = false;
        if (next->forgotten) {
            if (stmt) sqlite3_finalize(stmt);
            s.queries.erase(next);
        } else {
            next->state = Shared::Query::Done;
            next->readWhole = ran && read;
            if (ran) {
                next->rows = std::move(rows);
                next->stmt = stmt;
                next->row = row;
                next->on = &connection;
                connection.lent = stmt != nullptr;
            }
        }
        s.changed.notify_all();
    }
}

// Without a reader the rows wait for the gateway's read (ExecQueryRowsAsked).
void ReadAhead::Ask(const QString& sql) { AskRead(sql, {}); }

void ReadAhead::AskRead(const QString& sql, std::function<void(const Row&)> read)
{
    QString run;
    if (!gDBTable.TransSql(sql, run)) return;
    Shared& s = *shared_;
    {
        std::lock_guard held(s.lock);
        if (s.Find(run) != s.queries.end()) return;
        Shared::Query& q = s.queries.emplace_back();
        q.run = run;
        q.read = std::move(read);
    }
    s.changed.notify_all();
}

bool ReadAhead::Read(const QString& sql)
{
    QString run;
    if (!gDBTable.TransSql(sql, run)) return false;
    const std::optional<Shared::Query> q = shared_->Take(run);
    return q && q->readWhole;
}

void ReadAhead::Forget(const QString& sql)
{
    QString run;
    if (!gDBTable.TransSql(sql, run)) return;
    Shared& s = *shared_;
    std::unique_lock held(s.lock);
    const auto q = s.Find(run);
    if (q == s.queries.end()) return;
    if (q->state == Shared::Query::Running) {
        q->forgotten = true;
        return;
    }
    sqlite3_stmt* stmt = q->stmt;
    Connection* on = q->on;
    s.queries.erase(q);
    held.unlock();
    if (!stmt) return;
    sqlite3_finalize(stmt);
    s.Release(*on);
}

std::unique_ptr<PgQueryRows> ReadAhead::Take(const QString& run)
{
    std::optional<Shared::Query> q = shared_->Take(run);
    return q ? std::move(q->rows) : nullptr;
}

std::unique_ptr<SqliteStatement> ReadAhead::TakeLocal(const QString& run, bool& row)
{
    const std::optional<Shared::Query> q = shared_->Take(run);
    if (!q || !q->stmt) return nullptr;
    row = q->row;
    auto statement = std::make_unique<SqliteStatement>();
    statement->Adopt(q->on->local, q->stmt, [shared = shared_, on = q->on] { shared->Release(*on); });
    return statement;
}
