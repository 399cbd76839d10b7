#include "platform/FolderFiles.h"

#include "platform/AnsiText.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder's entries that are not hidden: folder(name) for each sub-folder when one is given,
// file(shown, bytes) for each regular file whose shown name keep() takes. An entry the listing
// does not type (a link, a file system that does not say) is looked up, a file only when its name
// is taken. Gives opendir's errno, 0 when the folder was read.
int EachEntry(const QString& folder, const std::function<void(const QByteArray&)>& folderFound,
              const std::function<bool(const QString&)>& keep,
              const std::function<void(const QString&, const QByteArray&)>& file)
{
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) return errno;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray bytes(entry->d_name);
        if (bytes.startsWith('.')) continue;
        unsigned char type = entry->d_type;
        const auto lookUp = [&] {
            struct stat st {};
            if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) != 0) return DT_UNKNOWN;
            return S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        };
        const bool untyped = type == DT_UNKNOWN || type == DT_LNK;
        if (untyped && folderFound) type = lookUp();
        if (type == DT_DIR) {
            if (folderFound) folderFound(bytes);
            continue;
        }
        if (type != DT_REG && !untyped) continue;
        const QString shown = DecodeFileText(bytes);
        if (!keep(shown)) continue;
        if (untyped && !folderFound) type = lookUp();
        if (type == DT_REG) file(shown, bytes);
    }
    ::closedir(dir);
    return 0;
}

void SortIgnoringCase(QStringList& names)
{
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
}

// Whether a shown file name matches the pattern, in any letter case; none matches no pattern.
std::function<bool(const QString&)> Matcher(const QString& pattern)
{
    if (pattern.isEmpty()) return [](const QString&) { return false; };
    return [match = QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern),
                                       QRegularExpression::CaseInsensitiveOption)](const QString& shown) {
        return match.match(shown).hasMatch();
    };
}

}  // namespace

FolderContent ListFolder(const QString& folder, const QString& pattern)
{
    FolderContent content;
    const int error = EachEntry(
        folder, [&](const QByteArray& name) { content.folders << QFile::decodeName(name); }, Matcher(pattern),
        [&](const QString& shown, const QByteArray&) { content.files << shown; });
    if (error != 0)
        content.state = error == ENOENT || error == ENOTDIR ? FolderContent::State::Missing : FolderContent::State::Unreadable;
    SortIgnoringCase(content.folders);
    SortIgnoringCase(content.files);
    return content;
}

FolderContent Matching(FolderContent content, const QString& pattern)
{
    const auto match = Matcher(pattern);
    content.files.removeIf([&](const QString& shown) { return !match(shown); });
    return content;
}

FolderFile::FolderFile(const QString& folder, const QString& shown)
    : shown_(QDir(folder).filePath(shown)), path_(shown_)
{
    if (QFile::exists(path_)) return;
    EachEntry(folder, {}, [&](const QString& name) { return fd_ < 0 && name == shown; }, [&](const QString&, const QByteArray& bytes) {
        fd_ = ::open((QFile::encodeName(folder) + '/' + bytes).constData(), O_RDONLY | O_CLOEXEC);
        if (fd_ >= 0) path_ = QStringLiteral("/proc/self/fd/") + QString::number(fd_);
    });
}

QString FolderFile::Named(QString text) const { return fd_ < 0 ? text : text.replace(path_, shown_); }

FolderFile::~FolderFile()
{
    if (fd_ >= 0) ::close(fd_);
}
