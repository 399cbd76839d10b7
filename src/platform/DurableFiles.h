#pragma once
#include <QSaveFile>
#include <QString>

class QFile;
class QFileDevice;

// Files written durably: their data reach the disk before they take their name, and the folder's
// entry after it, so that a power cut leaves either the file that was there or the new one whole.

// What putting a file in place does with a name that is a symbolic link: writes the file it leads
// to (WhereWritten), or replaces the link itself, so that nothing outside the name's folder changes.
enum class Links { Follow, Replace };

// Gives a finished temporary file its final name durably: its data reach the disk before the
// rename and the folder's entry after it, so that a power cut leaves under target either the
// file that was there or the new one whole. Once renamed the file is written, whatever follows: a
// folder entry that cannot be flushed then is noted for the error log (NoteForErrorLog), not
// reported. Following links, the file is put in place in the folder WhereWritten names, as a copy
// when the temporary file lies elsewhere; replacing them, the temporary file must lie in the
// target's folder. The empty text, else why not, naming the file, with the system's error number
// in errnum; the temporary file is then left to its owner.
QString PutInPlace(const QString& temporary, const QString& target, int* errnum = nullptr,
                   Links links = Links::Follow);

// A file written whole through a temporary file beside the file WhereWritten names, put in place
// by Commit as durably as PutInPlace puts a file: QSaveFile renames (or links) without flushing,
// and resolves a link by its text. A name whose links loop is refused at the opening, with errno
// ELOOP.
class DurableFile : public QSaveFile {
public:
    explicit DurableFile(const QString& file);
    bool open(OpenMode mode) override;
    // The empty text, else why not (the cause only, in words) with the system's error number in
    // errnum (0 when Qt gave none); a file not committed is discarded.
    QString Commit(int* errnum = nullptr);
};

// Copies the file, its permissions too, as durably as PutInPlace puts a file in place. The empty
// text, else why not, naming the file, with the system's error number in errnum; an earlier file at
// to stays as it was.
QString CopyDurably(const QString& from, const QString& to, int* errnum = nullptr);

// The steps of a durable write that other writers of whole files share.
namespace durable {
// The folder part of a path, as text.
QString FolderOf(const QString& path);
// The system's error number of the call that just failed; EIO where Qt failed without one.
int LastError();
// Copies what is left to read of in to out; 0, else the error number of the failing read or write.
int CopyContent(QFile& in, QFileDevice& out);
// Gives out the mode bits of in (QFile's permissions would turn what this user may do into the
// owner's: a read-only file copied by root would come out writable).
void TakeMode(QFile& in, QFileDevice& out);
// Makes the temporary file a millisecond younger than the file it replaces where it is not: QSettings
// tells a changed file by its size and its modification time to the millisecond.
void KeepTimesApart(const QString& temporary, const QString& file);
}  // namespace durable
