#pragma once
#include <QString>

// The folder part of a path with its trailing separator ("\\" or "/"), or "" when there is none;
// the upload and backup windows rebuild a package's default name on it.
QString FolderPart(const QString& path);

// The file name before + part + after, the part cut to as many whole characters as let the name
// fit the file system (the whole part when it fits).
QString FittedFileName(const QString& before, const QString& part, const QString& after);
