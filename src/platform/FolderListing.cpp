#include "platform/FolderListing.h"

#include <QTimer>
#include <atomic>
#include <mutex>
#include <thread>

namespace {
std::atomic<int> outstanding{0};
}  // namespace

// What the owner and its listing threads share. A thread posts its answer only while holding the
// lock and finding the owner there, and the owner leaves under the same lock, so no answer is
// posted to an owner that is gone; one posted before it left goes with it.
struct FolderListing::Channel {
    std::mutex mutex;
    FolderListing* owner = nullptr;
};

FolderListing::FolderListing(Answer answer, QObject* parent)
    : QObject(parent), answer_(std::move(answer)), channel_(std::make_shared<Channel>()), timer_(new QTimer(this))
{
    channel_->owner = this;
    timer_->setSingleShot(true);
    timer_->setInterval(kNoAnswerMs);
    connect(timer_, &QTimer::timeout, this, [this] {
        FolderContent content;
        content.state = FolderContent::State::NotAnswering;
        if (pending_) answer_(folder_, content);
    });
}

FolderListing::~FolderListing()
{
    const std::lock_guard lock(channel_->mutex);
    channel_->owner = nullptr;
}

int FolderListing::Outstanding() { return outstanding; }

void FolderListing::Start(const QString& folder, const QString& pattern)
{
    const quint64 ticket = ++ticket_;
    folder_ = folder;
    pending_ = true;
    timer_->start();
    ++outstanding;
    std::thread([channel = channel_, ticket, folder, pattern] {
        const FolderContent content = ListFolder(folder, pattern);
        {
            const std::lock_guard lock(channel->mutex);
            if (FolderListing* owner = channel->owner)
                QMetaObject::invokeMethod(
                    owner, [owner, ticket, folder, content] { owner->Take(ticket, folder, content); },
                    Qt::QueuedConnection);
        }
        --outstanding;
    }).detach();
}

void FolderListing::Take(quint64 ticket, const QString& folder, const FolderContent& content)
{
    if (ticket != ticket_) return;  // abandoned for a later one
    pending_ = false;
    timer_->stop();
    answer_(folder, content);
}
