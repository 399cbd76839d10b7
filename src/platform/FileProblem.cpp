/*
 * Turns error numbers into Chinese phrases for the user and tests paths before or after a write.
 * WhyNotReadable and WhyNotWritable try the real operation, opening the file or making a probe
 * beside it, and pass errno to FileCause; an empty text means no obstacle was found. Such an
 * answer holds only for the moment of the test.
 */
#include "platform/FileProblem.h"

#include "platform/PathLinks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

QString FileCause(int errnum, FileUse use)
{
    switch (errnum) {
    case EACCES:
    case EPERM:
        switch (use) {
        case FileUse::Read: return QStringLiteral("没有读取权限");
        case FileUse::Write: return QStringLiteral("只读，没有写入权限");
        case FileUse::CreateFolder: return QStringLiteral("上级文件夹只读，没有写入权限");
        }
        break;
    case EROFS: return QStringLiteral("所在磁盘只读");
    case ENOSPC:
    case EDQUOT: return QStringLiteral("磁盘已满");
    case ENOENT:
        return use == FileUse::Read ? QStringLiteral("文件不存在") : QStringLiteral("上级文件夹不存在");
    case ENAMETOOLONG: return QStringLiteral("文件名或路径太长");
    case EISDIR: return QStringLiteral("这是一个文件夹，不是文件");
    case ELOOP: return QStringLiteral("路径上的链接形成循环");
    case EEXIST:
    case ENOTDIR: return QStringLiteral("路径上已有同名的文件，不是文件夹");
    default: break;
    }
    // Reached by errors without words of their own, 0 included, which WhyNotWritten relies on.
    switch (use) {
    case FileUse::Read: return QStringLiteral("无法读取");
    case FileUse::Write: return QStringLiteral("无法写入");
    case FileUse::CreateFolder: return QStringLiteral("无法创建");
    }
    return QString();
}

QString WhyNotWritten(const QString& file)
{
    const QString why = WhyNotWritable(file);
    return why.isEmpty() ? FileCause(0, FileUse::Write) : why;
}

QString FileNotWritten(const QString& kind, const QString& path, const QString& why)
{
    return QStringLiteral("%1“%2”不能写入：%3").arg(kind, QDir::toNativeSeparators(path), why);
}

QString SystemErrorText(int errnum) { return QString::fromLocal8Bit(std::strerror(errnum)); }

namespace {

// The limits count encoded bytes, not characters: in UTF-8, 85 Chinese characters of 3 bytes make
// 255 and fit Linux's NAME_MAX, 86 make 258 and do not.
qsizetype NameBytes(const QString& name) { return QFile::encodeName(name).size(); }

}  // namespace

bool FileNameFits(const QString& name) { return NameBytes(name) <= NAME_MAX; }

QString WhyNameTooLong(const QString& path)
{
    const QFileInfo info(path);
    const qsizetype name = NameBytes(info.fileName());
    if (!FileNameFits(info.fileName()))
        return QStringLiteral("文件名“%1”太长：%2字节，最多%3字节").arg(info.fileName()).arg(name).arg(NAME_MAX);
    const qsizetype whole = QFile::encodeName(info.absoluteFilePath()).size();
    // PATH_MAX counts the closing zero byte, so the longest path is one byte shorter, as the
    // message says.
    if (whole >= PATH_MAX)
        return QStringLiteral("路径“%1”太长：%2字节，最多%3字节")
            .arg(info.absoluteFilePath())
            .arg(whole)
            .arg(PATH_MAX - 1);
    return QString();
}

QString WhyNotReadable(const QString& file)
{
    const QByteArray path = QFile::encodeName(file);
    const int fd = ::open(path.constData(), O_RDONLY);
    if (fd < 0) return FileCause(errno, FileUse::Read);
    ::close(fd);
    // Opening a folder read-only succeeds, so it has to be told apart here.
    if (QFileInfo(file).isDir()) return FileCause(EISDIR, FileUse::Read);
    return QString();
}

QString WhyNotWritable(const QString& path)
{
    // The file a write lands in, through the links as the system follows them.
    int err = 0;
    const QString file = WhereWritten(path, &err);
    if (file.isEmpty()) return FileCause(err, FileUse::Write);
    const QFileInfo info(file);
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir()) return FileCause(ENOENT, FileUse::Write);
    if (info.isDir()) return FileCause(EISDIR, FileUse::Write);
    // mkstemp writes the chosen name over the X's, so the array must be writable, and unlink then
    // finds the file by it.
    QByteArray probe = QFile::encodeName(folder + QStringLiteral("/.quorvel-probe-XXXXXX"));
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) {
        const int err = errno;
        // Here the refusal comes from the folder, not the file, hence words of its own.
        return err == EACCES || err == EPERM ? QStringLiteral("所在文件夹只读，没有写入权限") : FileCause(err, FileUse::Write);
    }
    ::close(fd);
    ::unlink(probe.constData());
    if (info.exists()) {
        // Opened without O_TRUNC, so the content stays. A read-only file is refused even where its
        // folder would let a rename replace it.
        const int f = ::open(QFile::encodeName(file).constData(), O_WRONLY);
        if (f < 0) return FileCause(errno, FileUse::Write);
        ::close(f);
    }
    return QString();
}
