#pragma once
#include "db/ReadAhead.h"
#include "units/UnitTree.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class DBCursor;

// The statements that read the run's units a batch at a time. Where the database gives further
// connections (ReadAhead), a statement that read a batch is asked at once of the next batch's
// units, and from then on of each batch as the one before it begins: the database computes the
// next batch's rows while the program judges this one's.
class BatchQueries {
public:
    // ahead: null to read on the gateway alone.
    explicit BatchQueries(std::unique_ptr<ReadAhead> ahead = nullptr);
    ~BatchQueries();
    BatchQueries(const BatchQueries&) = delete;
    BatchQueries& operator=(const BatchQueries&) = delete;

    bool ReadsAhead() const { return ahead_ != nullptr; }
    // The batch that the reads which follow are of, and the one after it (empty after the last).
    void Begin(const SubUnitArray& batch, const SubUnitArray& next);
    // After the last batch: what was asked and not read is let go, since a statement of the local
    // file still held would make the gateway's commit wait for it.
    void End();
    // The statement's rows as gDBTable.ExecQueryRows (mayFail: ExecQueryRowsMayFail) gives them;
    // with no queries, read on the gateway.
    static bool Read(BatchQueries* queries, const QString& sql, DBCursor& cursor, bool mayFail);
    // A statement of a later batch whose rows go to read on a connection of its own as they come
    // (ReadAhead::AskRead), let go at End when not taken; false where nothing reads ahead.
    bool AskRead(const QString& sql, std::function<void(const ReadAhead::Row&)> read);
    // Whether every row of a statement asked by AskRead went to its reader (waited for).
    bool TakeRead(const QString& sql);
    // Lets a statement asked by AskRead and not taken go.
    void ForgetRead(const QString& sql);

private:
    // A statement that read a batch: its text around the batch's condition on the units.
    struct Pattern {
        QString before, after;
        bool operator==(const Pattern&) const = default;
    };
    void Learn(const QString& sql);
    void Ask(const Pattern& p, const QString& condition, QStringList& asked);

    std::unique_ptr<ReadAhead> ahead_;
    QString condition_, nextCondition_;
    std::vector<Pattern> patterns_;
    QStringList askedOfThis_, askedOfNext_;  // not yet taken, perhaps
    QStringList askedReads_;                 // by AskRead, not yet taken
};
