/*
 * Keeps the latest value in value_ and lets the bar lag behind it: Show copies it over at once
 * when it is due, else when the single-shot timer fires, by which time a later value may have
 * replaced it.
 */
#include "platformui/ProgressBarMeter.h"

#include <QProgressBar>

namespace {

constexpr qint64 kShowEveryMs = 100;

}  // namespace

ProgressBarMeter::ProgressBarMeter(QProgressBar& bar) : bar_(bar), value_(bar.value())
{
    held_.setSingleShot(true);
    QObject::connect(&held_, &QTimer::timeout, [this] { Show(); });
}

int ProgressBarMeter::Value() const { return value_; }

int ProgressBarMeter::Minimum() const { return bar_.minimum(); }

int ProgressBarMeter::Maximum() const { return bar_.maximum(); }

void ProgressBarMeter::SetRange(int minimum, int maximum)
{
    // Brings the bar up to date first, since value_ is read back from it below.
    Show();
    bar_.setRange(minimum, maximum);
    value_ = bar_.value();
}

void ProgressBarMeter::Step()
{
    if (value_ < bar_.maximum()) SetValue(value_ + 1);
}

void ProgressBarMeter::SetValue(int value)
{
    if (value < bar_.minimum() || value > bar_.maximum()) return;  // as the bar itself ignores it
    value_ = value;
    const bool end = value == bar_.minimum() || value == bar_.maximum();
    if (end || !sinceShown_.isValid() || sinceShown_.elapsed() >= kShowEveryMs) {
        Show();
        return;
    }
    // If the bar was shown 30 ms ago the timer gets 70; a running one is not restarted, or steady
    // steps would put it off.
    if (!held_.isActive()) held_.start(int(kShowEveryMs - sinceShown_.elapsed()));
}

void ProgressBarMeter::Show()
{
    held_.stop();
    if (bar_.value() != value_) bar_.setValue(value_);
    sinceShown_.start();
}
