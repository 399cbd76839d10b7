#pragma once
#include <QString>
#include <QStringList>

// The files of a folder whatever the encoding of their names. A name that is not valid in the
// system's encoding (UTF-8) is read as GBK, as a stick written on a Windows machine brings it:
// it is shown readably and the file is still opened by the bytes of its name.

// What a folder holds, as the folder list and the file list of a window show it.
struct FolderContent {
    enum class State {
        Listed,
        Missing,       // no folder of that name (any more)
        Unreadable,    // there, but it cannot be read: no right to, or a share that fails
        Reading,       // its listing is under way (FolderListing)
        NotAnswering,  // its listing is under way and has not answered in time (FolderListing)
    };
    State state = State::Listed;
    QString cause;  // when the program itself could not look at the folder, why
    // Neither holds hidden entries; each is sorted without regard to case.
    QStringList folders;  // the sub-folders
    QStringList files;    // the names, as shown, of the files that match the pattern ("*.KX") in any
                          // letter case; none without a pattern
};

// The folder's sub-folders and its files matching the pattern, in one pass. The kind of an entry
// is asked of the file system only where the listing does not tell it, so a share mounted in the
// folder is not looked into: a folder holding a share that has stopped answering is listed.
FolderContent ListFolder(const QString& folder, const QString& pattern = QString());
// The content with only the files that match the pattern, as ListFolder gives them.
FolderContent Matching(FolderContent content, const QString& pattern);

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
