#pragma once
#include <QString>

// The folder the program runs from: the executable's folder, unless QUORVEL_HOME names another.
QString ProgramFolder();

// Resolves a path whose components may be spelt in another letter case than on disk
// ("Log\Err" and "log\err" meet in one folder). Accepts "\" and "/" as separators. Components
// that do not exist keep the spelling given.
QString ResolvePath(const QString& path);

// A folder joined with a relative path written with "\" or "/", resolved as above.
QString FolderPath(const QString& folder, const QString& relative);
// The same in ProgramFolder().
QString ProgramPath(const QString& relative);
