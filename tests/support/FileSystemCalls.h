#pragma once
#include <QString>
#include <QStringList>
#include <string>

// The test stands in for the file system at the calls by which this process locks, flushes, links
// and renames files: a test executable that uses any of the scopes below takes these calls before
// the C library does, and passes each on unchanged unless a scope says otherwise. The program
// calls the system as it always does and knows nothing of it.

// For a scope, the locks the program holds files by (open-file-description locks) are refused as
// on a file system that takes none (ENOLCK, as some network shares answer). The database's own
// locks are left alone.
class NoFileLocks {
public:
    NoFileLocks();
    ~NoFileLocks();
    NoFileLocks(const NoFileLocks&) = delete;
    NoFileLocks& operator=(const NoFileLocks&) = delete;
};

// For a scope, flushing a folder fails with errnum; files are flushed as ever.
class FolderFlushFails {
public:
    explicit FolderFlushFails(int errnum);
    ~FolderFlushFails();
    FolderFlushFails(const FolderFlushFails&) = delete;
    FolderFlushFails& operator=(const FolderFlushFails&) = delete;
};

// For a scope, hard links are refused as on a file system that has none (EPERM, as FAT answers).
class NoHardLinks {
public:
    NoHardLinks();
    ~NoHardLinks();
    NoHardLinks(const NoHardLinks&) = delete;
    NoHardLinks& operator=(const NoHardLinks&) = delete;
};

// For a scope, the flushes and namings that succeed, in their order: "sync " + the path of the
// file or folder flushed (as the system names it then), "name " + the name a file takes (by a
// rename, or by the link that gives a file made without a name its first). A name that the file
// left again by a later rename in the scope (a temporary name on its way) is left out.
class FileSteps {
public:
    FileSteps();
    ~FileSteps();
    FileSteps(const FileSteps&) = delete;
    FileSteps& operator=(const FileSteps&) = delete;
    QStringList Steps() const;
    // The steps as one line, for a failure's message.
    std::string Text() const { return Steps().join(QLatin1Char(';')).toStdString(); }
};
