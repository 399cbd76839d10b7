#include "platform/DurableFiles.h"

#include "platform/ErrorLogNote.h"
#include "platform/FileProblem.h"
#include "platform/PathLinks.h"
#include "platform/ProgressText.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace durable;

namespace durable {

QString FolderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash);
}

int LastError() { return errno != 0 ? errno : EIO; }

int CopyContent(QFile& in, QFileDevice& out)
{
    char buffer[64 * 1024];
    for (;;) {
        errno = 0;
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0) return LastError();
        if (n == 0) return 0;
        errno = 0;
        if (out.write(buffer, n) != n) return LastError();
    }
}

void TakeMode(QFile& in, QFileDevice& out)
{
    struct stat st;
    if (::fstat(in.handle(), &st) == 0) ::fchmod(out.handle(), st.st_mode & 07777);
}

void KeepTimesApart(const QString& temporary, const QString& file)
{
    const QDateTime before = QFileInfo(file).lastModified();
    if (!before.isValid() || QFileInfo(temporary).lastModified() > before) return;
    QFile f(temporary);
    if (f.open(QIODevice::ReadOnly)) f.setFileTime(before.addMSecs(1), QFileDevice::FileModificationTime);
}

}  // namespace durable

namespace {

// Flushes what the system holds of the file or folder to the disk; the errno of a failure, else 0.
int SyncToDisk(const QString& path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0) return errno;
    const int err = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return err;
}

// Flushes the folder's entry of a file just renamed into it. The file is in place by then, so a
// failure goes to the error log: telling the clerk the file was not written would be untrue.
void SyncFolderOf(const QString& file)
{
    const QString folder = FolderOf(file);
    const int err = SyncToDisk(folder, O_RDONLY | O_DIRECTORY);
    if (err == 0 || err == EINVAL) return;  // a file system that cannot flush a folder keeps its entries unasked
    NoteForErrorLog(QStringLiteral("[PutInPlace]:%1-文件“%2”已写入，但所在文件夹“%3”的目录项没有写到磁盘：%4")
                        .arg(QString::number(err), file, folder, SystemErrorText(err)));
}

int Failed(int err, int* errnum)
{
    if (errnum) *errnum = err;
    return err;
}

}  // namespace

QString PutInPlace(const QString& temporary, const QString& target, int* errnum, Links links)
{
    const auto refuse = [&](int err) {
        return QStringLiteral("不能写入") + target + QStringLiteral("：") +
               FileCause(Failed(err, errnum), FileUse::Write);
    };
    int err = 0;
    // Where the name is replaced itself, its folder is resolved, never the name.
    const QString file = links == Links::Follow
                             ? WhereWritten(target, &err)
                             : WhereWritten(FolderOf(target), &err) + QLatin1Char('/') + QFileInfo(target).fileName();
    if (err != 0) return refuse(err);
    if (WhereWritten(FolderOf(temporary)) != FolderOf(file)) {
        if (links == Links::Replace) return refuse(EXDEV);
        // The file a link leads to lies in another folder, maybe on another disk: the content
        // goes there as a copy put in place beside it.
        if (QString why = CopyDurably(temporary, file, errnum); !why.isEmpty()) return why;
        QFile::remove(temporary);
        return QString();
    }
    // A province's workbook or package is a good many MB, whose flush waits on the disk.
    int synced = 0;
    RunWhileRepainting([&] { synced = SyncToDisk(temporary, O_RDONLY); });
    if (synced != 0) return refuse(synced);
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(file).constData()) != 0)
        return refuse(errno);
    SyncFolderOf(file);
    return QString();
}

namespace {

// A name whose links loop is kept as given, for DurableFile::open to refuse.
QString DurableName(const QString& file)
{
    const QString where = WhereWritten(file);
    return where.isEmpty() ? file : where;
}

}  // namespace

DurableFile::DurableFile(const QString& file) : QSaveFile(DurableName(file)) {}

bool DurableFile::open(OpenMode mode)
{
    int err = 0;
    if (!WhereWritten(fileName(), &err).isEmpty()) return QSaveFile::open(mode);
    setErrorString(FileCause(err, FileUse::Write));
    errno = err;
    return false;
}

QString DurableFile::Commit(int* errnum)
{
    const QString target = fileName();
    if (!flush() || ::fsync(handle()) != 0) {
        const int err = errno;
        cancelWriting();  // the temporary file goes with the QSaveFile
        return FileCause(Failed(err, errnum), FileUse::Write);
    }
    errno = 0;
    if (!commit()) {
        const int err = Failed(errno, errnum);
        return err != 0 ? FileCause(err, FileUse::Write) : errorString();
    }
    SyncFolderOf(target);
    return QString();
}

QString CopyDurably(const QString& from, const QString& to, int* errnum)
{
    const auto refuse = [&](int err) {
        return QStringLiteral("不能写入") + to + QStringLiteral("：") + FileCause(Failed(err, errnum), FileUse::Write);
    };
    QFile in(from);
    errno = 0;
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("不能读取") + from + QStringLiteral("：") +
               FileCause(Failed(LastError(), errnum), FileUse::Read);
    DurableFile out(to);
    errno = 0;
    if (!out.open(QIODevice::WriteOnly)) return refuse(LastError());
    TakeMode(in, out);
    if (const int err = CopyContent(in, out); err != 0) {
        out.cancelWriting();
        return refuse(err);
    }
    int err = 0;
    if (QString why = out.Commit(&err); !why.isEmpty()) {
        Failed(err, errnum);
        return QStringLiteral("不能写入") + to + QStringLiteral("：") + why;
    }
    return QString();
}

