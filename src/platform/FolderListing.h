#pragma once
#include "platform/FolderFiles.h"

#include <QObject>
#include <functional>
#include <memory>

class QTimer;
struct FolderLook;  // one folder's listing under way, shared by every FolderListing that waits on it

// Lists a folder (ListFolder) on a thread of its own, so that a folder on a share that has
// stopped answering holds up nobody; the listing also tells whether a folder chosen is one that
// can be read. The answer comes on the owner's thread. A listing that has not answered within the
// limit is answered NotAnswering, and its own answer follows whenever it comes. Starting another
// listing, or destroying this object, abandons the one under way without waiting for it: a call
// into a share that hangs cannot be cut short, so its thread is left to end by itself, and its
// answer is dropped. At most one listing of a folder is under way in the whole program: a listing
// started for a folder already being listed waits for that one's answer, so a hung folder opened
// again and again holds one thread, not one more each time. A thread that cannot be made is
// answered Unreadable with its cause.
class FolderListing : public QObject {
public:
    using Answer = std::function<void(const QString& folder, const FolderContent& content)>;
    static constexpr int kNoAnswerMs = 2000;

    explicit FolderListing(Answer answer, int noAnswerMs = kNoAnswerMs, QObject* parent = nullptr);
    ~FolderListing() override;

    void Start(const QString& folder, const QString& pattern);

private:
    static void Post(FolderListing* owner, quint64 ticket, const QString& folder, const FolderContent& content);
    void Take(quint64 ticket, const QString& folder, const FolderContent& content);
    void Leave();

    Answer answer_;
    QTimer* timer_;
    std::shared_ptr<FolderLook> look_;  // the listing waited on, until it answers or is abandoned
    quint64 ticket_ = 0;
    bool pending_ = false;
    QString folder_;
    QString pattern_;
};
