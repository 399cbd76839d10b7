#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <memory>
#include <vector>

// Makes and opens the zip archives of data packages; the workbook reader opens .xlsx files, zip
// archives too, by itself, with names in UTF-8. Member names here travel in the ANSI code page of
// the Windows peers (GBK). Every operation gives the empty text when it worked, else the reason
// in Chinese words (never the library's English); the caller reports it. While an archive is
// built or read, the windows repaint (RepaintDuringWork).

// Builds a new archive at archivePath from the files, in list order; with junkFolders each file
// is stored under its bare name. The archive is written whole or not at all: an earlier file at
// archivePath is replaced only by a complete archive.
QString ArchiveFiles(const QStringList& files, const QString& archivePath, bool junkFolders);

// An archive whose members come as bytes rather than files. Each member is deflated (plain deflate,
// as ArchiveFiles) on a worker thread while the next bytes are being made, straight into the
// archive in the making at workFile, in the form the library writes; Write ends it and gives it
// its name: whole or not at all. Add waits while the worker is a few blocks behind, so the memory
// stays small whatever the members' size.
class ArchiveStream {
public:
    // workFile: a name of the caller's in the folder of the archive to be written.
    explicit ArchiveStream(const QString& workFile);
    // Ends the worker; the file in the making stays for its owner to remove.
    ~ArchiveStream();
    ArchiveStream(const ArchiveStream&) = delete;
    ArchiveStream& operator=(const ArchiveStream&) = delete;

    // Starts the next member, stored under its bare name; the member before ends.
    void Begin(const QString& name);
    // The next bytes of the member begun last. The empty text, else why deflating failed.
    QString Add(QByteArray bytes);
    // Ends the last member and puts the archive at archivePath, in the folder of the file in the
    // making or that file itself. Names beyond ASCII, and members beyond the plain records' four
    // gigabytes, are written by the library from the deflated bytes.
    QString Write(const QString& archivePath);

private:
    struct Worker;
    std::unique_ptr<Worker> worker_;
    QString work_;
    QStringList names_;
};

// The member names of an archive in their order; with sizes, their expanded sizes as the archive
// declares them (-1 where it does not).
QString ArchiveMembers(const QString& archivePath, QStringList& names, QList<qint64>* sizes = nullptr);

// The largest expanded size of the members of one package, each and all together: the writers
// refuse to write more and the readers to extract more, so what is written can be read back. A
// summary unit's package carries every unit below it; the readers stream its members, so the
// bound guards the disk (whose free space is checked before extracting), not the memory. Each
// member keeps a tighter bound of its own besides, by what a real package holds (BoundedMember).
// Callers that own a package pass a smaller bound where they have one.
inline constexpr qint64 kMaxPackageBytes = 64LL * 1024 * 1024 * 1024;
// A size in words: "64GB", "256MB", else bytes ("1000字节").
QString ByteSizeText(qint64 bytes);

// Why an archive could not be extracted: the archive's fault, or one of this machine.
enum class UnzipFault {
    None,
    NotZip,      // not a zip archive at all
    Damaged,     // a zip archive that cannot be read whole: cut off, failing checks, enciphered
    UnsafeName,  // a member whose name climbs out of the folder, or a link
    Duplicate,   // two members of one name
    TooLarge,    // beyond the package's bound or the member's
    Local,       // the archive cannot be read, the folder cannot be written, the disk is full or small
};

// What a member may bring at the most, judged while it is inflated, so that a member made to
// expand without end is stopped at its first sign; 0 leaves a measure free. Its lines are counted
// as its readers count them: every LF ends one, empty ones included, and bytes after the last LF
// make one more.
struct MemberBound {
    qint64 bytes = 0;  // its expanded size, declared and inflated
    qint64 lines = 0;
    qint64 lineBytes = 0;  // the longest line, without its CR LF
};
// A member to extract, by its name in the archive, and its bound. A member wanted later is checked
// with the others (its bound, the room it takes) but stays in the archive, for a MemberExtraction.
struct WantedMember {
    QString name;
    MemberBound bound = {};
    bool later = false;
};

// Extracts the members named (every member, unbounded, when members is empty) directly into
// folder, without their folder names, replacing files of the same names. A member the archive
// lacks extracts nothing and is no error: callers test for the file. Nothing at all is extracted
// from an archive with a member whose name climbs out ("..", an absolute path, a drive) or that is
// a link, with two members whose bare names are the same in any letter case (the last would
// silently win), or whose wanted members declare more than their bounds, than byteLimit
// or than the folder's disk has free. A member that expands beyond its declared size, or past its
// lines, is cut off there and refused, and leaves no file. The empty text when extracted, else the
// reason; fault, when given, tells its kind.
QString UnzipFiles(const QString& archivePath, const QString& folder, const std::vector<WantedMember>& members,
                   UnzipFault* fault = nullptr, qint64 byteLimit = kMaxPackageBytes);
// Extracts members as UnzipFiles does, one after another in their order, on a thread of its own
// while the caller goes on: a province's package takes most of a second to inflate.
class MemberExtraction {
public:
    MemberExtraction(const QString& archivePath, const QString& folder, std::vector<WantedMember> members,
                     qint64 byteLimit = kMaxPackageBytes);
    // Lets the member under way finish and extracts no other.
    ~MemberExtraction();
    MemberExtraction(const MemberExtraction&) = delete;
    MemberExtraction& operator=(const MemberExtraction&) = delete;

    // Waits, the windows repainting, until the member (one of those given) is extracted: the empty
    // text, else why not, as UnzipFiles tells it.
    QString Wait(const QString& name, UnzipFault* fault = nullptr);

private:
    struct Worker;
    std::unique_ptr<Worker> worker_;
};
// The same for one member, unbounded, or every member when member is empty.
QString UnzipFile(const QString& archivePath, const QString& folder, const QString& member,
                  UnzipFault* fault = nullptr);
