#pragma once
#include <QString>
#include <QtGlobal>
#include <QStringList>

// The only place that makes or opens zip archives. Member names travel in the ANSI code page of
// the Windows peers (GBK). Every operation gives the empty text when it worked, else the reason;
// the caller reports it. While an archive is built or read, the windows repaint (RepaintDuringWork).

// Builds a new archive at archivePath from the files, in list order; with junkFolders each file
// is stored under its bare name. The archive is written whole or not at all: an earlier file at
// archivePath is replaced only by a complete archive.
QString ArchiveFiles(const QStringList& files, const QString& archivePath, bool junkFolders);

// The member names of an archive in their order.
QString ArchiveMembers(const QString& archivePath, QStringList& names);

// The largest expanded size of a member that is extracted: a package names members far smaller,
// and a bigger one must not fill the disk.
inline constexpr qint64 kMaxMemberBytes = 256LL * 1024 * 1024;

// Extracts one member (every member when member is empty) directly into folder, without its
// folder names, replacing files of the same names. A member the archive lacks extracts nothing
// and is no error: callers test for the file. An archive with a member whose name climbs out
// ("..", an absolute path, a drive) or that is a link extracts nothing at all. A wanted member
// whose declared size is above kMaxMemberBytes is refused; one that expands beyond its declared
// size is cut off there and refused, and leaves no file.
QString UnzipFile(const QString& archivePath, const QString& folder, const QString& member);
