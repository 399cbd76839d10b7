#include "platform/FolderFiles.h"

#include "platform/AnsiText.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Calls take(shown, bytes) for each regular file of the folder that is not hidden.
void EachFile(const QString& folder, const std::function<void(const QString&, const QByteArray&)>& take)
{
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray bytes(entry->d_name);
        if (bytes.startsWith('.')) continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
        take(DecodeFileText(bytes), bytes);
    }
    ::closedir(dir);
}

}  // namespace

QStringList FolderFiles(const QString& folder, const QString& pattern)
{
    const QRegularExpression match(QRegularExpression::wildcardToRegularExpression(pattern),
                                   QRegularExpression::CaseInsensitiveOption);
    QStringList names;
    EachFile(folder, [&](const QString& shown, const QByteArray&) {
        if (match.match(shown).hasMatch()) names << shown;
    });
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

FolderFile::FolderFile(const QString& folder, const QString& shown)
    : shown_(QDir(folder).filePath(shown)), path_(shown_)
{
    if (QFile::exists(path_)) return;
    EachFile(folder, [&](const QString& name, const QByteArray& bytes) {
        if (fd_ >= 0 || name != shown) return;
        fd_ = ::open((QFile::encodeName(folder) + '/' + bytes).constData(), O_RDONLY | O_CLOEXEC);
        if (fd_ >= 0) path_ = QStringLiteral("/proc/self/fd/") + QString::number(fd_);
    });
}

QString FolderFile::Named(QString text) const { return fd_ < 0 ? text : text.replace(path_, shown_); }

FolderFile::~FolderFile()
{
    if (fd_ >= 0) ::close(fd_);
}
