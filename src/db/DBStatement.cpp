#include "db/DBTable.h"

#include "db/DBTableInternal.h"
#include "db/PgQueryRows.h"
#include "db/SqlText.h"
#include "db/SqliteStatement.h"

#include <QSqlQuery>

namespace {

// The connection's prepared statement, if it is still the one it was prepared on.
PGconn* PreparedOn(const QByteArray& name, quint64 session)
{
    if (name.isEmpty() || session != gDBTable.Session()) return nullptr;
    PGconn* pg = PgHandleOf(DBTable::Connection());
    return pg && PQstatus(pg) == CONNECTION_OK ? pg : nullptr;
}

}  // namespace

DBStatement::DBStatement() = default;

void DBStatement::Deallocate()
{
    if (PGconn* pg = PreparedOn(pgName_, pgSession_)) PgQueryRows().Exec(pg, QStringLiteral("DEALLOCATE ") + QString::fromLatin1(pgName_));
    pgName_.clear();
    pgParams_.clear();
}

DBStatement::~DBStatement()
{
    // The server keeps a prepared statement for the connection's life; a refusal here (inside a
    // transaction whose work has ended) leaves it to the connection's end.
    Deallocate();
}

bool DBStatement::Prepare(const QString& sql)
{
    sql_ = sql;
    direct_.reset();
    q_.reset();
    Deallocate();
    problem_.clear();
    return Reported(
        error_,
        [&] {
            QString run;
            if (!gDBTable.Translate(sql, run)) return false;
            gDBTable.RequireLiveTransaction();
            const QSqlDatabase db = OpenConnection();
            if (sqlite3* handle = SqliteStatement::HandleOf(db)) {
                auto direct = std::make_unique<SqliteStatement>();
                if (!direct->Prepare(handle, run)) gDBTable.Fail(direct->Error(), false);
                direct_ = std::move(direct);
                return true;
            }
            if (PGconn* pg = PgHandleOf(db)) {
                static quint64 prepared = 0;
                const QByteArray name = "quorvel_stmt_" + QByteArray::number(++prepared);
                PgQueryRows done;
                if (!done.Prepare(pg, name, SqlNumberedPlaces(run))) gDBTable.Fail(done.Error(), false);
                pgName_ = name;
                pgSession_ = gDBTable.Session();
                return true;
            }
            q_ = std::make_unique<QSqlQuery>(db);
            if (!q_->prepare(run)) gDBTable.Fail(q_->lastError(), false);
            return true;
        },
        &problem_);
}

std::optional<QByteArray>& DBStatement::PgParam(int index)
{
    if (size_t(index) >= pgParams_.size()) pgParams_.resize(size_t(index) + 1);
    return pgParams_[size_t(index)];
}

void DBStatement::Bind(int index, const QVariant& value)
{
    if (!pgName_.isEmpty()) PgParam(index) = PgParamText(value);
    else if (direct_) direct_->Bind(index, value);
    else if (q_) q_->bindValue(index, value);
}

void DBStatement::BindText(int index, QStringView text)
{
    if (!pgName_.isEmpty()) PgParam(index) = text.isNull() ? std::nullopt : std::optional<QByteArray>(text.toUtf8());
    else if (direct_) direct_->BindText(index, text);
    else if (q_) q_->bindValue(index, text.toString());
}

bool DBStatement::Exec()
{
    problem_.clear();
    return Reported(
        error_,
        [&] {
            gDBTable.RequireWritable();
            if (direct_) {
                if (direct_->Step()) direct_->Reset();
                if (direct_->Failed()) gDBTable.Fail(direct_->Error(), true);
                return true;
            }
            if (!pgName_.isEmpty()) {
                PGconn* pg = PgHandleOf(OpenConnection());
                if (!pg || pgSession_ != gDBTable.Session()) throw StandardError(kErrNoObject);
                PgQueryRows done;
                if (!done.ExecPrepared(pg, pgName_, pgParams_)) gDBTable.Fail(done.Error(), true);
                return true;
            }
            if (!q_) throw StandardError(kErrNoObject);
            if (!q_->exec()) gDBTable.Fail(q_->lastError(), true);
            return true;
        },
        &problem_);
}
