#pragma once
#include <QDateTime>

// The date and time the program goes by (log file names and stamps, default package names): the
// system's.
QDateTime CurrentDateTime();
