#include "platform/Clock.h"

namespace {
std::function<QDateTime()> gClock;
}

QDateTime CurrentDateTime() { return gClock ? gClock() : QDateTime::currentDateTime(); }

void SetClock(std::function<QDateTime()> clock) { gClock = std::move(clock); }
