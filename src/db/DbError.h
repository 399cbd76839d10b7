#pragma once
#include <QSqlError>

// Raises a database error as a run-time error: the driver's native code when it is a number.
[[noreturn]] void ThrowSqlError(const QSqlError& error);
