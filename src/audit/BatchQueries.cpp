/*
 * Turns each statement that reads a batch into a pattern around the batch's unit condition, so
 * that the same statement can be asked early for the next batch. Read learns the patterns, Begin
 * moves on to the next pair of batches, and End drops what is left. Without a ReadAhead, reads go
 * straight to the gateway.
 */
#include "audit/BatchQueries.h"

#include "audit/UnitFigures.h"
#include "db/DBTable.h"
#include "db/ReadAhead.h"

#include <algorithm>

BatchQueries::BatchQueries(std::unique_ptr<ReadAhead> ahead) : ahead_(std::move(ahead)) {}

BatchQueries::~BatchQueries() = default;

void BatchQueries::Begin(const SubUnitArray& batch, const SubUnitArray& next)
{
    if (!ahead_) return;
    condition_ = batch.empty() ? QString() : UnitCodes(batch).Condition();
    nextCondition_ = next.empty() ? QString() : UnitCodes(next).Condition();
    // What the batch before did not read is not waited for.
    for (const QString& sql : askedOfThis_) ahead_->Forget(sql);
    // What was asked for the next batch now belongs to this one; keeping the list lets Ask skip
    // those statements instead of asking them twice.
    askedOfThis_ = std::exchange(askedOfNext_, {});
    for (const Pattern& p : patterns_) Ask(p, condition_, askedOfThis_);
    for (const Pattern& p : patterns_) Ask(p, nextCondition_, askedOfNext_);
}

// The patterns stay, so a later Begin can ask at once for both of its batches.
void BatchQueries::End()
{
    if (!ahead_) return;
    for (const QString& sql : askedOfThis_ + askedOfNext_ + askedReads_) ahead_->Forget(sql);
    askedReads_.clear();
    askedOfThis_.clear();
    askedOfNext_.clear();
    condition_.clear();
    nextCondition_.clear();
}

void BatchQueries::Ask(const Pattern& p, const QString& condition, QStringList& asked)
{
    if (condition.isEmpty()) return;
    const QString sql = p.before + condition + p.after;
    if (asked.contains(sql)) return;
    ahead_->Ask(sql);
    asked << sql;
}

void BatchQueries::Learn(const QString& sql)
{
    if (!ahead_ || condition_.isEmpty()) return;
    const qsizetype at = sql.indexOf(condition_);
    // The text splits into before and after only where the condition occurs exactly once.
    if (at < 0 || sql.lastIndexOf(condition_) != at) return;
    Pattern p{sql.left(at), sql.mid(at + condition_.size())};
    if (std::find(patterns_.begin(), patterns_.end(), p) != patterns_.end()) return;
    // Must come before the move below, which empties p.
    Ask(p, nextCondition_, askedOfNext_);
    patterns_.push_back(std::move(p));
}

bool BatchQueries::Read(BatchQueries* queries, const QString& sql, DBCursor& cursor, bool mayFail)
{
    if (queries) queries->Learn(sql);
    return gDBTable.ExecQueryRowsAsked(sql, cursor, queries ? queries->ahead_.get() : nullptr, mayFail);
}

bool BatchQueries::AskRead(const QString& sql, std::function<void(const ReadAhead::Row&)> read)
{
    if (!ahead_) return false;
    ahead_->AskRead(sql, std::move(read));
    askedReads_ << sql;
    return true;
}

bool BatchQueries::TakeRead(const QString& sql)
{
    // Taken off the list first, so that End does not forget it and a second take gives false.
    if (!ahead_ || !askedReads_.removeOne(sql)) return false;
    return ahead_->Read(sql);
}

void BatchQueries::ForgetRead(const QString& sql)
{
    if (ahead_ && askedReads_.removeOne(sql)) ahead_->Forget(sql);
}
