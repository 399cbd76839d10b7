#pragma once
#include <QString>
#include <QStringList>

// The files of a folder whatever the encoding of their names. A name that is not valid in the
// system's encoding (UTF-8) is read as GBK, as a stick written on a Windows machine brings it:
// it is shown readably and the file is still opened by the bytes of its name.

// The names, as shown, of the folder's files (not hidden ones) that match the wildcard pattern
// ("*.KX") in any letter case, sorted without regard to case.
QStringList FolderFiles(const QString& folder, const QString& pattern);

// A path by which readers that take a path open the folder's file of the shown name: its own
// path when the name is valid in the system's encoding or no file has it, else the file opened
// by its bytes (through /proc/self/fd) for as long as this object lives.
class FolderFile {
public:
    FolderFile(const QString& folder, const QString& shown);
    ~FolderFile();
    FolderFile(const FolderFile&) = delete;
    FolderFile& operator=(const FolderFile&) = delete;
    const QString& Path() const { return path_; }
    // A reader's words about Path() with the file named by its shown name instead.
    QString Named(QString text) const;

private:
    int fd_ = -1;
    QString shown_;
    QString path_;
};
