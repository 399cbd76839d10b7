#pragma once
#include <QString>

// The folder part of a path with its trailing separator ("\\" or "/"), or "" when there is none;
// the upload and backup windows rebuild a package's default name on it.
QString FolderPart(const QString& path);

// The file name before + part + after when it fits the file system. Else the part is cut to as
// many whole characters as let the name fit with "…" and the tag after them, so that parts cut
// alike stay apart by their tags; before + after when not even the tag fits.
QString FittedFileName(const QString& before, const QString& part, const QString& after,
                       const QString& tag = QString());
