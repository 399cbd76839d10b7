#include "exchange/ZipArchive.h"

#include "platform/AnsiText.h"
#include "platform/FileProblem.h"
#include "platform/HandOver.h"
#include "platform/ProgressText.h"

#include <QFileInfo>
#include <QTemporaryFile>
#include <QSet>
#include <QStorageInfo>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <vector>
#include <zip.h>
#include <zlib.h>

namespace {

constexpr zip_uint32_t kDeflateLevel = 6;

// Lets the windows repaint while the library works.
void KeepAlive(zip_t*, double, void*) { RepaintDuringWork(); }

// What the library's error means for the user: no English text of the library reaches a box.
struct ZipCauseWords {
    int code;
    const char16_t* words;
};
constexpr ZipCauseWords kZipCauses[] = {
    {ZIP_ER_NOZIP, u"不是zip压缩文件"},
    {ZIP_ER_INCONS, u"压缩文件已损坏（目录与内容不符）"},
    {ZIP_ER_EOF, u"压缩文件不完整（被截断）"},
    {ZIP_ER_CRC, u"压缩文件已损坏（校验不符）"},
    {ZIP_ER_ZLIB, u"压缩文件已损坏（压缩数据有误）"},
    {ZIP_ER_COMPRESSED_DATA, u"压缩文件已损坏（压缩数据有误）"},
    {ZIP_ER_ENCRNOTSUPP, u"压缩文件已加密，不能读取"},
    {ZIP_ER_NOPASSWD, u"压缩文件已加密，不能读取"},
    {ZIP_ER_WRONGPASSWD, u"压缩文件已加密，不能读取"},
    {ZIP_ER_COMPNOTSUPP, u"压缩文件使用了不支持的压缩方式"},
    {ZIP_ER_MULTIDISK, u"压缩文件是分卷压缩的，不能读取"},
    {ZIP_ER_NOENT, u"文件不存在"},
    {ZIP_ER_EXISTS, u"文件已存在"},
    {ZIP_ER_MEMORY, u"内存不足"},
};

// The library's errors that come from the system: reading and writing files.
bool IsWriteError(int code)
{
    return code == ZIP_ER_WRITE || code == ZIP_ER_RENAME || code == ZIP_ER_CLOSE || code == ZIP_ER_TMPOPEN ||
           code == ZIP_ER_REMOVE;
}
bool IsReadError(int code)
{
    return code == ZIP_ER_OPEN || code == ZIP_ER_READ || code == ZIP_ER_SEEK || code == ZIP_ER_TELL;
}

QString ZipCause(int code, int systemCode)
{
    for (const ZipCauseWords& c : kZipCauses)
        if (c.code == code) return QString::fromUtf16(c.words);
    if (IsWriteError(code)) return QStringLiteral("不能写入：") + FileCause(systemCode, FileUse::Write);
    if (IsReadError(code)) return QStringLiteral("不能读取：") + FileCause(systemCode, FileUse::Read);
    return QStringLiteral("压缩文件不能处理（错误%1）").arg(code);
}

QString ZipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = ZipCause(zip_error_code_zip(&error), zip_error_code_system(&error));
    zip_error_fini(&error);
    return text;
}

QString ErrorText(zip_error_t* error) { return ZipCause(zip_error_code_zip(error), zip_error_code_system(error)); }
QString ArchiveError(zip_t* za) { return ErrorText(zip_get_error(za)); }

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

// Adds the value; false when it was there already.
bool Insert(QSet<QString>& set, const QString& value)
{
    const qsizetype before = set.size();
    set.insert(value);
    return set.size() > before;
}

bool IsLink(zip_t* za, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za, index, 0, &system, &attributes) != 0) return false;
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// A refusal and its kind.
struct Refusal {
    UnzipFault fault = UnzipFault::None;
    QString reason;
    bool Refused() const { return fault != UnzipFault::None; }
};

// Why a file of the folder could not be written, in words naming this machine's cause.
Refusal NotWritten(const QFileDevice& file, const QString& name)
{
    const QString cause =
        file.error() == QFileDevice::ResourceError ? QStringLiteral("磁盘空间不足") : file.errorString();
    return {UnzipFault::Local, QStringLiteral("不能写入") + name + QStringLiteral("：") + cause};
}

// Why the archive could not be opened: a file that does not start as a zip archive is none; one
// that does but cannot be read is damaged (cut off, for one); a file that cannot be read is this
// machine's cause.
Refusal NotOpened(const QString& path, int code)
{
    if (IsReadError(code) || code == ZIP_ER_NOENT || code == ZIP_ER_MEMORY)
        return {UnzipFault::Local, QStringLiteral("不能读取") + path + QStringLiteral("：") + ZipErrorText(code)};
    QFile f(path);
    const QByteArray start = f.open(QIODevice::ReadOnly) ? f.read(4) : QByteArray();
    if (!start.startsWith("PK\x03\x04") && !start.startsWith("PK\x05\x06") && !start.startsWith("PK\x07\x08"))
        return {UnzipFault::NotZip, QStringLiteral("不是zip压缩文件")};
    // What starts as an archive but has no directory at its end was cut off.
    return {UnzipFault::Damaged,
            code == ZIP_ER_NOZIP ? QStringLiteral("压缩文件已损坏：不完整或被截断") : ZipErrorText(code)};
}

// Counts a member's lines as it is inflated, against its bound, as its readers count them: a
// line's bytes are those before its LF, and a CR that ends them is not one of them.
class LineCounter {
public:
    LineCounter(const MemberBound& bound, const QString& name) : bound_(bound), name_(name) {}
    // The next bytes of the member; a refusal once they take it past its bound.
    Refusal Take(const char* bytes, qint64 n)
    {
        if (bound_.lines <= 0 && bound_.lineBytes <= 0) return {};
        for (const char *p = bytes, *end = bytes + n; p < end;) {
            const char* lf = static_cast<const char*>(memchr(p, '\n', size_t(end - p)));
            const char* stop = lf ? lf : end;
            if (stop > p) {
                line_ += stop - p;
                last_ = stop[-1];
            }
            // Too long whatever follows: more than the line and a CR.
            if (bound_.lineBytes > 0 && line_ > bound_.lineBytes + 1) return TooLong();
            if (!lf) break;
            if (Refusal r = EndLine(); r.Refused()) return r;
            p = lf + 1;
        }
        return {};
    }
    // At the member's end: bytes after its last LF make a line too.
    Refusal End() { return line_ > 0 ? EndLine() : Refusal{}; }

private:
    Refusal TooLong() const { return {UnzipFault::TooLarge, name_ + QStringLiteral("第%1行过长").arg(lines_ + 1)}; }
    Refusal EndLine()
    {
        if (bound_.lineBytes > 0 && line_ - (line_ > 0 && last_ == '\r' ? 1 : 0) > bound_.lineBytes) return TooLong();
        line_ = 0;
        if (bound_.lines <= 0 || ++lines_ <= bound_.lines) return {};
        return {UnzipFault::TooLarge,
                name_ + QStringLiteral("超过%1行，多于数据包能容纳的行数，不能接收").arg(bound_.lines)};
    }

    MemberBound bound_;
    QString name_;
    qint64 lines_ = 0, line_ = 0;  // the lines ended, and the bytes of the one under way
    char last_ = 0;                // the last byte of the line under way
};

// Writes at most limit bytes, and lines within the bound: a member that gives more is refused.
// The file is written beside its name and renamed when whole; it is a scratch copy read at once,
// so it is not synced to disk.
Refusal ExtractOne(zip_t* za, zip_uint64_t index, const QString& target, qint64 limit, const MemberBound& bound)
{
    const QString name = MemberName(za, index);
    zip_file_t* zf = zip_fopen_index(za, index, 0);
    if (!zf) return {UnzipFault::Damaged, name + QStringLiteral("不能解压：") + ArchiveError(za)};
    QTemporaryFile out(target + QStringLiteral(".XXXXXX"));
    LineCounter lines(bound, name);
    Refusal refusal;
    if (!out.open()) refusal = NotWritten(out, target);
    char buf[65536];
    qint64 written = 0;
    while (!refusal.Refused()) {
        const zip_int64_t n = zip_fread(zf, buf, sizeof buf);
        if (n < 0)
            refusal = {UnzipFault::Damaged, name + QStringLiteral("不能解压：") + ErrorText(zip_file_get_error(zf))};
        if (n == 0) refusal = lines.End();
        if (n <= 0) break;
        written += n;
        if (written > limit) refusal = {UnzipFault::Damaged, name + QStringLiteral("解压后大于压缩包记录的大小")};
        else if (Refusal r = lines.Take(buf, n); r.Refused()) refusal = r;
        else if (out.write(buf, n) != n) refusal = NotWritten(out, target);
        RepaintWhenDue();
    }
    zip_fclose(zf);
    if (refusal.Refused()) return refusal;  // the unfinished file goes with `out`
    if (!out.flush()) return NotWritten(out, target);
    QFile::remove(target);
    if (!out.rename(target)) return NotWritten(out, target);
    out.setAutoRemove(false);
    return {};
}

// The declared expanded size of a member; refused when above its bound or the package's limit,
// whichever is less.
Refusal DeclaredSize(zip_t* za, zip_uint64_t index, const MemberBound& bound, qint64 limit, qint64& size)
{
    const bool own = bound.bytes > 0 && bound.bytes < limit;
    const qint64 most = own ? bound.bytes : limit;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, index, 0, &st) != 0)
        return {UnzipFault::Damaged, MemberName(za, index) + QStringLiteral("：") + ArchiveError(za)};
    size = (st.valid & ZIP_STAT_SIZE) ? qint64(qMin<zip_uint64_t>(st.size, zip_uint64_t(most) + 1)) : most;
    if (size > most)
        return {UnzipFault::TooLarge, MemberName(za, index) + QStringLiteral("解压后超过") + ByteSizeText(most) +
                                          (own ? QStringLiteral("，大于数据包能容纳的大小") : QString()) +
                                          QStringLiteral("，不能接收")};
    return {};
}

// Whether the folder's disk takes the members' expanded sizes.
Refusal RoomFor(const QString& folder, qint64 total)
{
    QStorageInfo disk(folder);
    const qint64 free = disk.isValid() ? disk.bytesAvailable() : -1;
    if (free < 0 || total <= free) return {};
    return {UnzipFault::Local, QStringLiteral("文件夹") + folder + QStringLiteral("所在的磁盘空间不足：解压需要") +
                                   ByteSizeText(total) + QStringLiteral("，只剩") + ByteSizeText(free)};
}

// A member chosen to be extracted: its index, declared size and bound; later ones are only checked.
struct Chosen {
    zip_uint64_t index;
    qint64 size;
    MemberBound bound;
    bool later;
};

// The members to extract, after the whole archive was found safe: no name that climbs out, no
// link, no bare name twice; the wanted ones within their bounds and the limit.
Refusal ChooseMembers(zip_t* za, const std::vector<WantedMember>& members, qint64 limit, std::vector<Chosen>& chosen)
{
    const zip_int64_t count = zip_get_num_entries(za, 0);
    QSet<QString> seen;
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const QString name = MemberName(za, zip_uint64_t(i));
        if (ClimbsOut(name) || IsLink(za, zip_uint64_t(i)))
            return {UnzipFault::UnsafeName, QStringLiteral("压缩包含有不安全的成员 ") + name};
        const QString bare = BareName(name);
        if (bare.isEmpty() || bare == QLatin1String(".")) continue;  // a folder entry
        if (Q_UNLIKELY(!Insert(seen, bare.toCaseFolded())))
            return {UnzipFault::Duplicate, QStringLiteral("压缩包中的成员") + bare + QStringLiteral("出现了不止一次")};
        const auto wanted =
            std::find_if(members.begin(), members.end(), [&](const WantedMember& m) { return m.name == name; });
        if (!members.empty() && wanted == members.end()) continue;
        const MemberBound bound = wanted == members.end() ? MemberBound{} : wanted->bound;
        qint64 size = 0;
        if (Refusal r = DeclaredSize(za, zip_uint64_t(i), bound, limit, size); r.Refused()) return r;
        if ((total += size) > limit)
            return {UnzipFault::TooLarge,
                    QStringLiteral("压缩包解压后超过") + ByteSizeText(limit) + QStringLiteral("，不能接收")};
        chosen.push_back({zip_uint64_t(i), size, bound, wanted != members.end() && wanted->later});
    }
    return {};
}

// Adds a member to the archive from the source, compressed as every member of ours is. The
// source is the archive's once added, and freed here when it cannot be.
QString AddMember(zip_t* za, const QString& name, const QString& shown, zip_source_t* source, bool compress)
{
    if (!source) return shown + QStringLiteral(": ") + ArchiveError(za);
    if (!IsAnsiText(name)) {
        zip_source_free(source);
        return shown + QStringLiteral(": 文件名含有GBK以外的字符");
    }
    const zip_int64_t index = zip_file_add(za, ToAnsi(name).constData(), source, ZIP_FL_ENC_GUESS);
    if (index < 0) {
        zip_source_free(source);
        return shown + QStringLiteral(": ") + ArchiveError(za);
    }
    // The library's default is the strongest deflate, three times slower than the usual level
    // for files one percent smaller; plain deflate keeps every reader of the format able to open it.
    if (compress && zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_DEFLATE, kDeflateLevel) != 0)
        return shown + QStringLiteral(": ") + ArchiveError(za);
    return QString();
}

// A member deflated by an ArchiveStream's worker: its file and what the archive's directory
// records of it.
struct Deflated {
    QString file;
    qint64 size = 0, compressed = 0;
    zip_uint32_t crc = 0;
    time_t mtime = 0;
};

// The deflated file handed to the library as data already compressed, which it copies as it is.
struct DeflatedSource {
    Deflated member;
    QFile file;
    zip_error_t error;
    explicit DeflatedSource(const Deflated& m) : member(m), file(m.file) { zip_error_init(&error); }
    ~DeflatedSource() { zip_error_fini(&error); }
};

zip_int64_t ReadDeflated(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* s = static_cast<DeflatedSource*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        if (s->file.open(QIODevice::ReadOnly)) return 0;
        zip_error_set(&s->error, ZIP_ER_OPEN, ENOENT);
        return -1;
    case ZIP_SOURCE_READ: {
        const qint64 n = s->file.read(static_cast<char*>(data), qint64(qMin<zip_uint64_t>(length, 1 << 30)));
        if (n >= 0) return n;
        zip_error_set(&s->error, ZIP_ER_READ, EIO);
        return -1;
    }
    case ZIP_SOURCE_CLOSE: s->file.close(); return 0;
    case ZIP_SOURCE_STAT: {
        zip_stat_t* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &s->error);
        if (!st) return -1;
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_MTIME |
                    ZIP_STAT_ENCRYPTION_METHOD;
        st->size = zip_uint64_t(s->member.size);
        st->comp_size = zip_uint64_t(s->member.compressed);
        st->comp_method = ZIP_CM_DEFLATE;
        st->encryption_method = ZIP_EM_NONE;
        st->crc = s->member.crc;
        st->mtime = s->member.mtime;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_GET_FILE_ATTRIBUTES: {
        // A plain file of its owner's, as a member made from a file of ours is.
        auto* attributes = ZIP_SOURCE_GET_ARGS(zip_file_attributes_t, data, length, &s->error);
        if (!attributes) return -1;
        attributes->valid = ZIP_FILE_ATTRIBUTES_HOST_SYSTEM | ZIP_FILE_ATTRIBUTES_EXTERNAL_FILE_ATTRIBUTES;
        attributes->host_system = ZIP_OPSYS_UNIX;
        attributes->external_file_attributes = zip_uint32_t(S_IFREG | 0644) << 16;
        return 0;
    }
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&s->error, data, length);
    case ZIP_SOURCE_FREE: delete s; return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_GET_FILE_ATTRIBUTES, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              ZIP_SOURCE_SUPPORTS, -1);
    default: zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
}

}  // namespace

QString ByteSizeText(qint64 bytes)
{
    constexpr qint64 kMB = 1024 * 1024, kGB = 1024 * kMB;
    if (bytes >= kGB && bytes % kGB == 0) return QString::number(bytes / kGB) + QStringLiteral("GB");
    if (bytes >= kMB && bytes % kMB == 0) return QString::number(bytes / kMB) + QStringLiteral("MB");
    if (bytes >= 10 * kMB) return QString::number(bytes / kMB) + QStringLiteral("MB");
    return QString::number(bytes) + QStringLiteral("字节");
}

QString ArchiveFiles(const QStringList& files, const QString& archivePath, bool junkFolders)
{
    Archive archive;
    if (QString e = archive.Open(archivePath, ZIP_CREATE | ZIP_TRUNCATE); !e.isEmpty()) return e;
    zip_register_progress_callback_with_state(archive.za, 0.05, KeepAlive, nullptr, nullptr);
    for (const QString& file : files) {
        if (!QFileInfo(file).isFile()) return file + QStringLiteral(": 文件不存在");
        const QString stored = junkFolders ? QFileInfo(file).fileName() : file;
        zip_source_t* source = zip_source_file(archive.za, QFile::encodeName(file).constData(), 0, -1);
        if (QString e = AddMember(archive.za, stored, file, source, true); !e.isEmpty()) return e;
    }
    if (zip_close(archive.za) != 0) return archivePath + QStringLiteral(": ") + ArchiveError(archive.za);
    archive.za = nullptr;
    return QString();
}

namespace {

// At most this many pieces wait for the worker: the maker of the bytes then waits.
constexpr size_t kQueuedPieces = 4;

// A piece of work: the start of a member, its next bytes, or the end of the last member.
struct Piece {
    enum class Is { Begin, Bytes, Finish } is;
    QByteArray bytes;
    QString file;  // Begin: where the deflated bytes go
};

}  // namespace

struct ArchiveStream::Worker {
    HandOver<Piece> pieces{kQueuedPieces};  // stopped when abandoned: the worker ends at once
    std::mutex mutex;                       // of error
    QString error;                          // the first failure; later pieces are dropped
    std::vector<Deflated> members;          // the thread's until it has been joined
    std::thread thread;

    // While the worker is behind, the maker's windows repaint: a block of text takes it a good part
    // of a tenth of a second to deflate.
    void Push(Piece piece)
    {
        pieces.Give(std::move(piece), RepaintDuringWork, std::chrono::milliseconds(kRepaintDueMs / 3));
    }
    void Fail(const QString& why)
    {
        const std::lock_guard lock(mutex);
        if (error.isEmpty()) error = why;
    }
    void Run();
};

void ArchiveStream::Worker::Run()
{
    z_stream z{};
    bool deflating = false, failed = false;
    QFile out;
    std::vector<char> buffer(1 << 18);
    // Deflates what z holds; false when the file cannot take it.
    const auto deflateInto = [&](int flush) {
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer.data());
            z.avail_out = uInt(buffer.size());
            const int rc = deflate(&z, flush);
            const qint64 n = qint64(buffer.size() - z.avail_out);
            if (rc == Z_STREAM_ERROR || out.write(buffer.data(), n) != n) return false;
        } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
        return true;
    };
    const auto endMember = [&] {
        if (!deflating) return true;
        deflating = false;
        Deflated& m = members.back();
        const bool ended = deflateInto(Z_FINISH) && out.flush();
        m.size = qint64(z.total_in);
        m.compressed = qint64(z.total_out);
        m.mtime = time(nullptr);
        deflateEnd(&z);
        out.close();
        return ended;
    };
    for (bool finished = false; !finished;) {
        std::optional<Piece> taken = pieces.Take();
        if (!taken) break;
        Piece& piece = *taken;
        finished = piece.is == Piece::Is::Finish;
        if (failed) continue;
        bool ok = true;
        switch (piece.is) {
        case Piece::Is::Begin:
            ok = endMember();
            if (!ok) break;
            members.push_back({piece.file});
            members.back().crc = zip_uint32_t(crc32(0, nullptr, 0));
            out.setFileName(piece.file);
            z = z_stream{};
            // As the library deflates: raw deflate, the usual level, its largest window and memory.
            ok =
                out.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                deflateInit2(&z, int(kDeflateLevel), Z_DEFLATED, -MAX_WBITS, MAX_MEM_LEVEL, Z_DEFAULT_STRATEGY) == Z_OK;
            deflating = ok;
            break;
        case Piece::Is::Bytes:
            members.back().crc = zip_uint32_t(crc32(
                members.back().crc, reinterpret_cast<const Bytef*>(piece.bytes.constData()), uInt(piece.bytes.size())));
            z.next_in = reinterpret_cast<Bytef*>(piece.bytes.data());
            z.avail_in = uInt(piece.bytes.size());
            ok = deflateInto(Z_NO_FLUSH);
            break;
        case Piece::Is::Finish: ok = endMember(); break;
        }
        if (!ok) {
            failed = true;
            Fail(NotWritten(out, out.fileName()).reason);
        }
    }
    if (deflating) deflateEnd(&z);
}

ArchiveStream::ArchiveStream(const QString& scratchFolder)
    : worker_(std::make_unique<Worker>()), scratch_(scratchFolder)
{
    worker_->thread = std::thread([w = worker_.get()] { w->Run(); });
}

ArchiveStream::~ArchiveStream()
{
    worker_->pieces.Stop();
    if (worker_->thread.joinable()) worker_->thread.join();
}

void ArchiveStream::Begin(const QString& name)
{
    names_ << name;
    worker_->Push({Piece::Is::Begin, {}, scratch_ + QStringLiteral("/%1.deflated").arg(names_.size())});
}

QString ArchiveStream::Add(QByteArray bytes)
{
    {
        const std::lock_guard lock(worker_->mutex);
        if (!worker_->error.isEmpty()) return worker_->error;
    }
    if (!bytes.isEmpty()) worker_->Push({Piece::Is::Bytes, std::move(bytes), {}});
    return QString();
}

QString ArchiveStream::Write(const QString& archivePath)
{
    worker_->Push({Piece::Is::Finish, {}, {}});
    worker_->thread.join();
    if (!worker_->error.isEmpty()) return worker_->error;
    Archive archive;
    if (QString e = archive.Open(archivePath, ZIP_CREATE | ZIP_TRUNCATE); !e.isEmpty()) return e;
    zip_register_progress_callback_with_state(archive.za, 0.05, KeepAlive, nullptr, nullptr);
    for (qsizetype i = 0; i < names_.size(); ++i) {
        const Deflated& m = worker_->members[size_t(i)];
        // An empty member is stored as an empty file is: the library stores no deflate stream.
        zip_source_t* source = nullptr;
        if (m.size == 0) {
            source = zip_source_buffer(archive.za, nullptr, 0, 0);
        } else {
            auto* state = new DeflatedSource(m);
            source = zip_source_function(archive.za, ReadDeflated, state);
            if (!source) delete state;
        }
        if (QString e = AddMember(archive.za, names_[i], names_[i], source, m.size == 0); !e.isEmpty()) return e;
    }
    if (zip_close(archive.za) != 0) return archivePath + QStringLiteral(": ") + ArchiveError(archive.za);
    archive.za = nullptr;
    return QString();
}

QString ArchiveMembers(const QString& archivePath, QStringList& names, QList<qint64>* sizes)
{
    Archive archive;
    if (QString e = archive.Open(archivePath, ZIP_RDONLY | ZIP_CHECKCONS); !e.isEmpty()) return e;
    names.clear();
    if (sizes) sizes->clear();
    const zip_int64_t count = zip_get_num_entries(archive.za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        names << MemberName(archive.za, zip_uint64_t(i));
        if (!sizes) continue;
        zip_stat_t st;
        zip_stat_init(&st);
        const bool known = zip_stat_index(archive.za, zip_uint64_t(i), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE);
        *sizes << (known ? qint64(st.size) : -1);
    }
    return QString();
}

QString UnzipFiles(const QString& archivePath, const QString& folder, const std::vector<WantedMember>& members,
                   UnzipFault* fault, qint64 byteLimit)
{
    const auto refuse = [&](const Refusal& r) {
        if (fault) *fault = r.fault;
        return r.reason;
    };
    Archive archive;
    if (QFileInfo(archivePath).isFile() && QFileInfo(archivePath).size() == 0)
        return refuse(
            {UnzipFault::NotZip, QStringLiteral("不是zip压缩文件")});  // the library reads it as an empty archive
    int code = 0;
    archive.za = zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, &code);
    if (!archive.za) return refuse(NotOpened(archivePath, code));
    std::vector<Chosen> chosen;
    if (Refusal r = ChooseMembers(archive.za, members, byteLimit, chosen); r.Refused()) return refuse(r);
    qint64 total = 0;
    for (const Chosen& member : chosen) total += member.size;
    if (Refusal r = RoomFor(folder, total); r.Refused()) return refuse(r);
    for (const Chosen& member : chosen) {
        if (member.later) continue;
        RepaintDuringWork();
        const QString target = folder + QLatin1Char('/') + BareName(MemberName(archive.za, member.index));
        if (Refusal r = ExtractOne(archive.za, member.index, target, member.size, member.bound); r.Refused())
            return refuse(r);
    }
    return refuse({});
}

struct MemberExtraction::Worker {
    struct Outcome {
        bool done = false;
        QString error;
        UnzipFault fault = UnzipFault::None;
    };
    QString archive, folder;
    std::vector<WantedMember> members;
    qint64 byteLimit;
    std::mutex mutex;  // of outcomes and stopped
    std::condition_variable changed;
    std::vector<Outcome> outcomes;
    bool stopped = false;
    std::thread thread;

    void Run()
    {
        for (size_t i = 0; i < members.size(); ++i) {
            if (const std::lock_guard lock(mutex); stopped) return;
            Outcome outcome;
            WantedMember now = members[i];
            now.later = false;
            outcome.error = UnzipFiles(archive, folder, {now}, &outcome.fault, byteLimit);
            outcome.done = true;
            {
                const std::lock_guard lock(mutex);
                outcomes[i] = outcome;
            }
            changed.notify_all();
        }
    }
};

MemberExtraction::MemberExtraction(const QString& archivePath, const QString& folder, std::vector<WantedMember> members,
                                   qint64 byteLimit)
    : worker_(std::make_unique<Worker>())
{
    Worker& w = *worker_;
    w.archive = archivePath;
    w.folder = folder;
    w.members = std::move(members);
    w.byteLimit = byteLimit;
    w.outcomes.resize(w.members.size());
    w.thread = std::thread([&w] { w.Run(); });
}

MemberExtraction::~MemberExtraction()
{
    {
        const std::lock_guard lock(worker_->mutex);
        worker_->stopped = true;
    }
    worker_->thread.join();
}

QString MemberExtraction::Wait(const QString& name, UnzipFault* fault)
{
    Worker& w = *worker_;
    const auto at = std::find_if(w.members.begin(), w.members.end(), [&](const WantedMember& m) { return m.name == name; });
    Q_ASSERT(at != w.members.end());
    if (at == w.members.end()) {
        if (fault) *fault = UnzipFault::Local;
        return name + QStringLiteral("未被解压");
    }
    const Worker::Outcome& outcome = w.outcomes[size_t(at - w.members.begin())];
    std::unique_lock lock(w.mutex);
    WaitRepainting(lock, w.changed, [&] { return outcome.done; });
    if (fault) *fault = outcome.fault;
    return outcome.error;
}

QString UnzipFile(const QString& archivePath, const QString& folder, const QString& member, UnzipFault* fault)
{
    return UnzipFiles(archivePath, folder,
                      member.isEmpty() ? std::vector<WantedMember>() : std::vector<WantedMember>{{member}}, fault);
}
