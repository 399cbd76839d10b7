#pragma once
#include <QDateTime>
#include <functional>

// The date and time the program goes by (log file names and stamps, default package names).
// Tests fix it.
QDateTime CurrentDateTime();
// Replaces the system clock; an empty function gives it back.
void SetClock(std::function<QDateTime()> clock);
