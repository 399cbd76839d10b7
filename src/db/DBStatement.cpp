#include "db/DBTable.h"

#include "db/DBTableInternal.h"
#include "db/SqliteStatement.h"

#include <QSqlQuery>

DBStatement::DBStatement() = default;
DBStatement::~DBStatement() = default;

bool DBStatement::Prepare(const QString& sql)
{
    sql_ = sql;
    direct_.reset();
    q_.reset();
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
            q_ = std::make_unique<QSqlQuery>(db);
            if (!q_->prepare(run)) gDBTable.Fail(q_->lastError(), false);
            return true;
        },
        &problem_);
}

void DBStatement::Bind(int index, const QVariant& value)
{
    if (direct_) direct_->Bind(index, value);
    else if (q_) q_->bindValue(index, value);
}

void DBStatement::BindText(int index, QStringView text)
{
    if (direct_) direct_->BindText(index, text);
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
            if (!q_) throw StandardError(kErrNoObject);
            if (!q_->exec()) gDBTable.Fail(q_->lastError(), true);
            return true;
        },
        &problem_);
}
