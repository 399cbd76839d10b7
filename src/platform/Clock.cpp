/*
 * Reads the system's local time afresh at each call.
 */
#include "platform/Clock.h"

QDateTime CurrentDateTime() { return QDateTime::currentDateTime(); }
