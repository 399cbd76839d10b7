#pragma once
#include "platform/FolderFiles.h"

#include <QObject>
#include <functional>
#include <memory>

class QTimer;

// Lists a folder (ListFolder) on a thread of its own, so that a folder on a share that has
// stopped answering holds up nobody. The answer comes on the owner's thread. A listing that has
// not answered within kNoAnswerMs is answered NotAnswering, and its own answer follows whenever
// it comes. Starting another listing, or destroying this object, abandons the one under way
// without waiting for it: a call into a share that hangs cannot be cut short, so its thread is
// left to end by itself, and its answer is dropped.
class FolderListing : public QObject {
public:
    using Answer = std::function<void(const QString& folder, const FolderContent& content)>;
    static constexpr int kNoAnswerMs = 2000;

    explicit FolderListing(Answer answer, QObject* parent = nullptr);
    ~FolderListing() override;

    void Start(const QString& folder, const QString& pattern);
    // Whether the listing started last has yet to give its own answer.
    bool Pending() const { return pending_; }
    // The threads of listings, abandoned ones too, that have not ended yet, in the whole program.
    static int Outstanding();

private:
    struct Channel;
    void Take(quint64 ticket, const QString& folder, const FolderContent& content);

    Answer answer_;
    std::shared_ptr<Channel> channel_;
    QTimer* timer_;
    quint64 ticket_ = 0;
    bool pending_ = false;
    QString folder_;
};
