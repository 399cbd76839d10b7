#pragma once
#include <QString>

// The folder part of a path with its trailing separator ("\\" or "/"), or "" when there is none;
// the upload and backup windows rebuild a package's default name on it.
QString FolderPart(const QString& path);
