#pragma once
#include <QSqlError>

// Raises a database error as a run-time error: the driver's native code when it is a number; the
// text for the user, when given, is what the traps show.
[[noreturn]] void ThrowSqlError(const QSqlError& error, const QString& userText = QString());
