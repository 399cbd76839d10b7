#include "platform/FolderListing.h"

#include <QDir>
#include <QTimer>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

struct FolderLook {
    QString folder;
    struct Waiter {
        FolderListing* owner;
        quint64 ticket;
    };
    std::vector<Waiter> waiters;
};

namespace {

// The folders being listed. A thread posts its answer only while holding the lock and finding
// its waiters there, and a waiter leaves under the same lock, so no answer is posted to an owner
// that is gone; one posted before it left goes with it. Never destroyed: a thread still hung on
// a share when the program ends must find it.
struct Looks {
    std::mutex mutex;
    std::map<QString, std::shared_ptr<FolderLook>> byFolder;
};

Looks& Registry()
{
    static auto* looks = new Looks;
    return *looks;
}

}  // namespace

FolderListing::FolderListing(Answer answer, int noAnswerMs, QObject* parent)
    : QObject(parent), answer_(std::move(answer)), timer_(new QTimer(this))
{
    timer_->setSingleShot(true);
    timer_->setInterval(noAnswerMs);
    connect(timer_, &QTimer::timeout, this, [this] {
        FolderContent content;
        content.state = FolderContent::State::NotAnswering;
        if (pending_) answer_(folder_, content);
    });
}

FolderListing::~FolderListing() { Leave(); }

void FolderListing::Leave()
{
    if (!look_) return;
    const std::lock_guard lock(Registry().mutex);
    std::erase_if(look_->waiters, [this](const FolderLook::Waiter& w) { return w.owner == this; });
    look_.reset();
}

void FolderListing::Post(FolderListing* owner, quint64 ticket, const QString& folder, const FolderContent& content)
{
    QMetaObject::invokeMethod(
        owner, [owner, ticket, folder, content] { owner->Take(ticket, folder, content); }, Qt::QueuedConnection);
}

void FolderListing::Start(const QString& folder, const QString& pattern)
{
    Leave();
    const quint64 ticket = ++ticket_;
    folder_ = folder;
    pattern_ = pattern;
    pending_ = true;
    timer_->start();
    Looks& looks = Registry();
    const std::lock_guard lock(looks.mutex);
    std::shared_ptr<FolderLook>& look = looks.byFolder[folder];
    if (!look) {
        auto fresh = std::make_shared<FolderLook>();
        fresh->folder = folder;
        try {
            // Every file: the waiters may look for different patterns.
            std::thread([fresh] {
                const FolderContent content = ListFolder(fresh->folder, QStringLiteral("*"));
                Looks& looks = Registry();
                const std::lock_guard lock(looks.mutex);
                looks.byFolder.erase(fresh->folder);
                for (const FolderLook::Waiter& w : fresh->waiters) Post(w.owner, w.ticket, fresh->folder, content);
                fresh->waiters.clear();
            }).detach();
        } catch (const std::system_error& e) {
            looks.byFolder.erase(folder);
            FolderContent content;
            content.state = FolderContent::State::Unreadable;
            content.cause = QStringLiteral("文件夹%1不能读取：%2")
                                .arg(QDir::toNativeSeparators(folder), QString::fromLocal8Bit(e.what()));
            Post(this, ticket, folder, content);
            return;
        }
        look = fresh;
    }
    look->waiters.push_back({this, ticket});
    look_ = look;
}

void FolderListing::Take(quint64 ticket, const QString& folder, const FolderContent& content)
{
    if (ticket != ticket_) return;  // abandoned for a later one
    pending_ = false;
    timer_->stop();
    look_.reset();
    answer_(folder, Matching(content, pattern_));
}
