#include "db/DBTable.h"

#include "db/DBTableInternal.h"
#include "db/PgQueryRows.h"
#include "db/SqlText.h"
#include "db/SqliteStatement.h"

#include <QRandomGenerator>
#include <QSqlQuery>
#include <algorithm>

namespace {

// A name no other client's statement has, on any server connection a pooler may hand out: the
// process's own start, randomly drawn, and a count.
QByteArray NewStatementName()
{
    static const QByteArray process = QByteArray::number(QRandomGenerator::system()->generate64(), 36);
    static quint64 prepared = 0;
    return "quorvel_" + process + '_' + QByteArray::number(++prepared);
}

}  // namespace

DBStatement::DBStatement() = default;

bool DBStatement::PreparedForTransaction() const
{
    return !pgName_.isEmpty() && gDBTable.inTransaction_ && pgTransaction_ == gDBTable.transactions_;
}

void DBStatement::Deallocate()
{
    // One the transaction prepared goes now where the transaction still takes statements, else at
    // its end (DBTable::TransactionStatement); one of a transaction that has ended went with it.
    PGconn* pg = PgHandleOf(DBTable::Connection());
    if (PreparedForTransaction() && !gDBTable.ended_ && pg && PQtransactionStatus(pg) == PQTRANS_INTRANS &&
        PgQueryRows().Exec(pg, QStringLiteral("DEALLOCATE ") + QString::fromLatin1(pgName_))) {
        auto& prepared = gDBTable.pgPrepared_;
        prepared.erase(std::remove(prepared.begin(), prepared.end(), pgName_), prepared.end());
    }
    pgName_.clear();
}

DBStatement::~DBStatement() { Deallocate(); }

bool DBStatement::PrepareOnServer(PGconn* pg)
{
    Deallocate();
    PgQueryRows done;
    // Outside a transaction nothing is kept on the server: the text is checked as the unnamed
    // statement, which the next statement replaces, and each run sends it again.
    if (!gDBTable.inTransaction_) {
        if (!done.Prepare(pg, QByteArray(), pgRun_)) gDBTable.Fail(done.Error(), false);
        return true;
    }
    const QByteArray name = NewStatementName();
    if (!done.Prepare(pg, name, pgRun_)) gDBTable.Fail(done.Error(), false);
    pgName_ = name;
    pgTransaction_ = gDBTable.transactions_;
    gDBTable.pgPrepared_.push_back(name);
    return true;
}

bool DBStatement::Prepare(const QString& sql)
{
    sql_ = sql;
    direct_.reset();
    q_.reset();
    Deallocate();
    pgRun_.clear();
    pgParams_.clear();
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
                pgRun_ = SqlNumberedPlaces(run);
                return PrepareOnServer(pg);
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
    if (!pgRun_.isEmpty()) PgParam(index) = PgParamText(value);
    else if (direct_) direct_->Bind(index, value);
    else if (q_) q_->bindValue(index, value);
}

void DBStatement::BindText(int index, QStringView text)
{
    if (!pgRun_.isEmpty()) PgParam(index) = text.isNull() ? std::nullopt : std::optional<QByteArray>(text.toUtf8());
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
            if (!pgRun_.isEmpty()) {
                PGconn* pg = PgHandleOf(OpenConnection());
                if (!pg) throw StandardError(kErrNoObject);
                PgQueryRows done;
                // Prepared again in a transaction that has not; outside one, sent whole.
                if (gDBTable.inTransaction_ && !PreparedForTransaction()) PrepareOnServer(pg);
                if (!(PreparedForTransaction() ? done.ExecPrepared(pg, pgName_, pgParams_)
                                               : done.Exec(pg, pgRun_, pgParams_)))
                    gDBTable.Fail(done.Error(), true);
                return true;
            }
            if (!q_) throw StandardError(kErrNoObject);
            if (!q_->exec()) gDBTable.Fail(q_->lastError(), true);
            return true;
        },
        &problem_);
}
