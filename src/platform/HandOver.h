#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

// Items handed from one thread to another in their order, at most `bound` of them waiting: the
// giver then waits for room, so the faster side never runs far ahead. Once stopped, nothing more
// is handed and neither side waits.
template <class T>
class HandOver {
public:
    explicit HandOver(std::size_t bound) : bound_(bound) {}

    // Waits for room; false, the item dropped, once stopped. While it waits, idle (when given) runs
    // every slice, as in Take.
    bool Give(T item, const std::function<void()>& idle = {},
              std::chrono::milliseconds slice = std::chrono::milliseconds(50))
    {
        {
            std::unique_lock lock(mutex_);
            Wait(lock, [&] { return stopped_ || items_.size() < bound_; }, idle, slice);
            if (stopped_) return false;
            items_.push_back(std::move(item));
        }
        changed_.notify_all();
        return true;
    }
    // Waits for the next item; none once stopped. While it waits, idle (when given) runs every
    // slice, so that a window's thread can let its events through.
    std::optional<T> Take(const std::function<void()>& idle = {},
                          std::chrono::milliseconds slice = std::chrono::milliseconds(50))
    {
        std::optional<T> item;
        {
            std::unique_lock lock(mutex_);
            Wait(lock, [&] { return stopped_ || !items_.empty(); }, idle, slice);
            if (stopped_) return item;
            item.emplace(std::move(items_.front()));
            items_.pop_front();
        }
        changed_.notify_all();
        return item;
    }
    void Stop()
    {
        {
            const std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
    }

private:
    void Wait(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready, const std::function<void()>& idle,
              std::chrono::milliseconds slice)
    {
        if (!idle) {
            changed_.wait(lock, ready);
            return;
        }
        while (!changed_.wait_for(lock, slice, ready)) {
            lock.unlock();
            idle();
            lock.lock();
        }
    }

    const std::size_t bound_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<T> items_;
    bool stopped_ = false;
};
