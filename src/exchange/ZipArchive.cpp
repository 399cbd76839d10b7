#include "exchange/ZipArchive.h"

#include "platform/AnsiText.h"
#include "platform/ProgressText.h"

#include <QFileInfo>
#include <QSaveFile>
#include <sys/stat.h>
#include <zip.h>

namespace {

constexpr zip_uint32_t kDeflateLevel = 6;

// Lets the windows repaint while the library works.
void KeepAlive(zip_t*, double, void*) { RepaintDuringWork(); }

QString ZipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

QString ArchiveError(zip_t* za) { return QString::fromLocal8Bit(zip_strerror(za)); }

// An open archive, closed without writing unless committed.
struct Archive {
    zip_t* za = nullptr;
    ~Archive()
    {
        if (za) zip_discard(za);
    }
    QString Open(const QString& path, int flags)
    {
        int code = 0;
        za = zip_open(QFile::encodeName(path).constData(), flags, &code);
        return za ? QString() : path + QStringLiteral(": ") + ZipErrorText(code);
    }
};

QString MemberName(zip_t* za, zip_uint64_t index)
{
    const char* raw = zip_get_name(za, index, ZIP_FL_ENC_RAW);
    return raw ? DecodeFileText(QByteArray(raw)) : QString();
}

QString BareName(const QString& name)
{
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return n.mid(n.lastIndexOf(QLatin1Char('/')) + 1);
}

// A name that would leave the extraction folder if its folder names were kept.
bool ClimbsOut(const QString& name)
{
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (n.startsWith(QLatin1Char('/')) || (n.size() >= 2 && n[1] == QLatin1Char(':'))) return true;
    return n.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

bool IsLink(zip_t* za, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za, index, 0, &system, &attributes) != 0) return false;
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// Writes at most limit bytes: a member that gives more is refused.
QString ExtractOne(zip_t* za, zip_uint64_t index, const QString& target, qint64 limit)
{
    zip_file_t* zf = zip_fopen_index(za, index, 0);
    if (!zf) return target + QStringLiteral(": ") + ArchiveError(za);
    QSaveFile out(target);
    QString error;
    if (!out.open(QIODevice::WriteOnly)) error = target + QStringLiteral(": ") + out.errorString();
    char buf[65536];
    qint64 written = 0;
    while (error.isEmpty()) {
        const zip_int64_t n = zip_fread(zf, buf, sizeof buf);
        if (n < 0) error = target + QStringLiteral(": ") + QString::fromLocal8Bit(zip_file_strerror(zf));
        if (n <= 0) break;
        written += n;
        if (written > limit) error = MemberName(za, index) + QStringLiteral("解压后大于压缩包记录的大小");
        else if (out.write(buf, n) != n) error = target + QStringLiteral(": ") + out.errorString();
    }
    zip_fclose(zf);
    if (!error.isEmpty()) return error;  // the unfinished file goes with `out`
    return out.commit() ? QString() : target + QStringLiteral(": ") + out.errorString();
}

// The declared expanded size of a member; refused when above kMaxMemberBytes.
QString DeclaredSize(zip_t* za, zip_uint64_t index, qint64& size)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, index, 0, &st) != 0) return MemberName(za, index) + QStringLiteral(": ") + ArchiveError(za);
    size = (st.valid & ZIP_STAT_SIZE) ? qint64(qMin<zip_uint64_t>(st.size, zip_uint64_t(kMaxMemberBytes) + 1)) : kMaxMemberBytes;
    if (size > kMaxMemberBytes)
        return MemberName(za, index) + QStringLiteral("解压后超过") + QString::number(kMaxMemberBytes / (1024 * 1024)) +
               QStringLiteral("MB，不能接收");
    return QString();
}

}  // namespace

QString ArchiveFiles(const QStringList& files, const QString& archivePath, bool junkFolders)
{
    Archive archive;
    if (QString e = archive.Open(archivePath, ZIP_CREATE | ZIP_TRUNCATE); !e.isEmpty()) return e;
    zip_register_progress_callback_with_state(archive.za, 0.05, KeepAlive, nullptr, nullptr);
    for (const QString& file : files) {
        if (!QFileInfo(file).isFile()) return file + QStringLiteral(": 文件不存在");
        const QString stored = junkFolders ? QFileInfo(file).fileName() : file;
        if (!IsAnsiText(stored)) return file + QStringLiteral(": 文件名含有GBK以外的字符");
        const QByteArray name = ToAnsi(stored);
        zip_source_t* source = zip_source_file(archive.za, QFile::encodeName(file).constData(), 0, -1);
        if (!source) return file + QStringLiteral(": ") + ArchiveError(archive.za);
        const zip_int64_t index = zip_file_add(archive.za, name.constData(), source, ZIP_FL_ENC_GUESS);
        if (index < 0) {
            zip_source_free(source);
            return file + QStringLiteral(": ") + ArchiveError(archive.za);
        }
        // The library's default is the strongest deflate, three times slower than the usual level
        // for files one percent smaller; plain deflate keeps every reader of the format able to open it.
        if (zip_set_file_compression(archive.za, zip_uint64_t(index), ZIP_CM_DEFLATE, kDeflateLevel) != 0)
            return file + QStringLiteral(": ") + ArchiveError(archive.za);
    }
    if (zip_close(archive.za) != 0) return archivePath + QStringLiteral(": ") + ArchiveError(archive.za);
    archive.za = nullptr;
    return QString();
}

QString ArchiveMembers(const QString& archivePath, QStringList& names)
{
    Archive archive;
    if (QString e = archive.Open(archivePath, ZIP_RDONLY | ZIP_CHECKCONS); !e.isEmpty()) return e;
    names.clear();
    const zip_int64_t count = zip_get_num_entries(archive.za, 0);
    for (zip_int64_t i = 0; i < count; ++i) names << MemberName(archive.za, zip_uint64_t(i));
    return QString();
}

QString UnzipFile(const QString& archivePath, const QString& folder, const QString& member)
{
    Archive archive;
    if (QString e = archive.Open(archivePath, ZIP_RDONLY); !e.isEmpty()) return e;
    const zip_int64_t count = zip_get_num_entries(archive.za, 0);
    std::vector<zip_uint64_t> wanted;
    for (zip_int64_t i = 0; i < count; ++i) {
        const QString name = MemberName(archive.za, zip_uint64_t(i));
        if (ClimbsOut(name) || IsLink(archive.za, zip_uint64_t(i)))
            return archivePath + QStringLiteral(": 压缩包含有不安全的成员 ") + name;
        const QString bare = BareName(name);
        if (bare.isEmpty() || bare == QLatin1String(".")) continue;  // a folder entry
        if (member.isEmpty() || name == member) wanted.push_back(zip_uint64_t(i));
    }
    for (zip_uint64_t index : wanted) {
        RepaintDuringWork();
        qint64 size = 0;
        if (QString e = DeclaredSize(archive.za, index, size); !e.isEmpty()) return e;
        const QString e = ExtractOne(archive.za, index, folder + QLatin1Char('/') + BareName(MemberName(archive.za, index)), size);
        if (!e.isEmpty()) return e;
    }
    return QString();
}
