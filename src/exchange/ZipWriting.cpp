#include "exchange/ZipArchive.h"
#include "exchange/ZipInternal.h"

#include "platform/AnsiText.h"
#include "platform/HandOver.h"
#include "platform/ProgressText.h"

#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <utility>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <vector>
#include <zip.h>
#include <zlib.h>

// The writing of archives: from files, and from bytes deflated on a worker thread as they are made.

using namespace zipinternal;

namespace {

constexpr zip_uint32_t kDeflateLevel = 6;

// Lets the windows repaint while the library works.
void KeepAlive(zip_t*, double, void*) { RepaintDuringWork(); }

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

// A member deflated by an ArchiveStream's worker into the archive in the making: where its local
// header stands and what the archive's directory records of it.
struct Deflated {
    QByteArray name;  // as stored: in the ANSI code page
    qint64 offset = 0, size = 0, compressed = 0;
    zip_uint32_t crc = 0;
    time_t mtime = 0;
    qint64 DataOffset() const { return offset + 30 + name.size(); }
};

// A member's deflated bytes, read from the archive in the making and handed to the library as
// data already compressed, which it copies as it is.
struct DeflatedSource {
    Deflated member;
    QFile file;
    qint64 left = 0;
    zip_error_t error;
    DeflatedSource(const Deflated& m, const QString& path) : member(m), file(path) { zip_error_init(&error); }
    ~DeflatedSource() { zip_error_fini(&error); }
};

zip_int64_t ReadDeflated(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* s = static_cast<DeflatedSource*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        if (s->file.open(QIODevice::ReadOnly) && s->file.seek(s->member.DataOffset())) {
            s->left = s->member.compressed;
            return 0;
        }
        zip_error_set(&s->error, ZIP_ER_OPEN, ENOENT);
        return -1;
    case ZIP_SOURCE_READ: {
        const qint64 n =
            s->file.read(static_cast<char*>(data), qMin(qint64(qMin<zip_uint64_t>(length, 1 << 30)), s->left));
        if (n >= 0) {
            s->left -= n;
            return n;
        }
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

// The archive's records in the form the library writes them for our members: plain deflate,
// names in the ANSI code page, times in DOS form, the member's attributes those of a plain file of
// its owner's (an empty member's as the library gives a member made from memory), no extra fields.
void Put16(QByteArray& b, quint32 v)
{
    b += char(v & 0xff);
    b += char((v >> 8) & 0xff);
}
void Put32(QByteArray& b, quint32 v)
{
    Put16(b, v & 0xffff);
    Put16(b, v >> 16);
}

constexpr quint32 kMadeBy = 63 | (ZIP_OPSYS_UNIX << 8), kNeeded = 20;

// The member's time and date in DOS form, in local time, as the library turns an mtime.
std::pair<quint32, quint32> DosTime(time_t when)
{
    struct tm t {};
    if (!localtime_r(&when, &t)) return {0, (1 << 5) + 1};
    const int year = std::max(t.tm_year, 80);
    return {quint32((t.tm_hour << 11) + (t.tm_min << 5) + (t.tm_sec >> 1)),
            quint32(((year + 1900 - 1980) << 9) + ((t.tm_mon + 1) << 5) + t.tm_mday)};
}

// The fields the local header and the directory share, from the version needed on.
void PutCommon(QByteArray& b, const Deflated& m)
{
    const auto [time, date] = DosTime(m.mtime);
    Put16(b, kNeeded);
    Put16(b, 0);  // no flags: the name is no UTF-8
    Put16(b, ZIP_CM_DEFLATE);
    Put16(b, time);
    Put16(b, date);
    Put32(b, m.crc);
    Put32(b, quint32(m.compressed));
    Put32(b, quint32(m.size));
    Put16(b, quint32(m.name.size()));
    Put16(b, 0);  // no extra field
}

QByteArray LocalHeader(const Deflated& m)
{
    QByteArray b("PK\x03\x04", 4);
    PutCommon(b, m);
    return b + m.name;
}

QByteArray Directory(const std::vector<Deflated>& members, qint64 at)
{
    QByteArray b;
    for (const Deflated& m : members) {
        b += QByteArrayView("PK\x01\x02", 4);
        Put16(b, kMadeBy);
        PutCommon(b, m);
        Put16(b, 0);  // no comment
        Put16(b, 0);  // disk
        Put16(b, 0);  // internal attributes
        Put32(b, zip_uint32_t(S_IFREG | (m.size == 0 ? 0666 : 0644)) << 16);
        Put32(b, quint32(m.offset));
        b += m.name;
    }
    const qint64 size = b.size();
    b += QByteArrayView("PK\x05\x06", 4);
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, quint32(members.size()));
    Put16(b, quint32(members.size()));
    Put32(b, quint32(size));
    Put32(b, quint32(at));
    Put16(b, 0);  // no comment
    return b;
}

// Whether the plain records hold the archive: beyond them the library writes its zip64 records,
// and a name that is not ASCII may get its UTF-8 form beside it.
bool PlainRecordsHold(const std::vector<Deflated>& members, qint64 end)
{
    constexpr qint64 kMost = 0xffffffffLL;
    if (members.size() >= 0xffff || end + qint64(members.size()) * (46 + 0xffff) + 22 >= kMost) return false;
    for (const Deflated& m : members) {
        if (m.size >= kMost || m.compressed >= kMost) return false;
        for (const char c : m.name)
            if (uchar(c) >= 0x80) return false;
    }
    return true;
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
    QByteArray bytes;  // Begin: the member's name as stored
};

// How much the worker writes before it asks the system to start writing it to the disk: the flush
// of the finished archive then waits for little more than its last part.
constexpr qint64 kWriteBehind = 1 << 20;

}  // namespace

struct ArchiveStream::Worker {
    HandOver<Piece> pieces{kQueuedPieces};  // stopped when abandoned: the worker ends at once
    std::mutex mutex;                       // of error
    QString error;                          // the first failure; later pieces are dropped
    std::vector<Deflated> members;          // the thread's until it has been joined
    qint64 end = 0;                         // where the last member ends; the thread's until joined
    QString file;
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
    QFile out(file);
    qint64 behind = 0;  // written since the system was last asked to write to the disk
    std::vector<char> buffer(1 << 18);
    const auto put = [&](const char* data, qint64 n) {
        if (out.write(data, n) != n) return false;
        if ((behind += n) >= kWriteBehind) {
#ifdef __linux__
            ::sync_file_range(out.handle(), out.pos() - behind, behind, SYNC_FILE_RANGE_WRITE);
#endif
            behind = 0;
        }
        return true;
    };
    // Deflates what z holds; false when the file cannot take it.
    const auto deflateInto = [&](int flush) {
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer.data());
            z.avail_out = uInt(buffer.size());
            const int rc = deflate(&z, flush);
            if (rc == Z_STREAM_ERROR || !put(buffer.data(), qint64(buffer.size() - z.avail_out))) return false;
        } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
        return true;
    };
    // Ends the member under way and puts its sizes into its local header.
    const auto endMember = [&] {
        if (!deflating) return true;
        deflating = false;
        Deflated& m = members.back();
        bool ended = deflateInto(Z_FINISH);
        m.size = qint64(z.total_in);
        m.compressed = qint64(z.total_out);
        m.mtime = time(nullptr);
        deflateEnd(&z);
        end = out.pos();
        const QByteArray header = LocalHeader(m);
        ended = ended && out.seek(m.offset) && out.write(header) == header.size() && out.seek(end);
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
        case Piece::Is::Begin: {
            ok = endMember() &&
                 (out.isOpen() || out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered));
            if (!ok) break;
            Deflated m;
            m.name = piece.bytes;
            m.offset = out.pos();
            m.crc = zip_uint32_t(crc32(0, nullptr, 0));
            members.push_back(m);
            // Its header with the sizes still unknown, written over when they are.
            const QByteArray header = LocalHeader(m);
            z = z_stream{};
            // As the library deflates: raw deflate, the usual level, its largest window and memory.
            ok = put(header.constData(), header.size()) && deflateInit2(&z, int(kDeflateLevel), Z_DEFLATED, -MAX_WBITS,
                                                                        MAX_MEM_LEVEL, Z_DEFAULT_STRATEGY) == Z_OK;
            deflating = ok;
            break;
        }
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

ArchiveStream::ArchiveStream(const QString& workFile) : worker_(std::make_unique<Worker>()), work_(workFile)
{
    worker_->file = workFile;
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
    // A name GBK cannot hold is refused by Write; until then it stands in its UTF-8 form.
    worker_->Push({Piece::Is::Begin, IsAnsiText(name) ? ToAnsi(name) : name.toUtf8()});
}

QString ArchiveStream::Add(QByteArray bytes)
{
    {
        const std::lock_guard lock(worker_->mutex);
        if (!worker_->error.isEmpty()) return worker_->error;
    }
    if (!bytes.isEmpty()) worker_->Push({Piece::Is::Bytes, std::move(bytes)});
    return QString();
}

QString ArchiveStream::Write(const QString& archivePath)
{
    worker_->Push({Piece::Is::Finish, {}});
    worker_->thread.join();
    if (!worker_->error.isEmpty()) return worker_->error;
    for (const QString& name : std::as_const(names_))
        if (!IsAnsiText(name)) return name + QStringLiteral(": 文件名含有GBK以外的字符");
    const std::vector<Deflated>& members = worker_->members;
    if (PlainRecordsHold(members, worker_->end)) {
        // The directory after the members, and the archive under its name whole.
        QFile out(work_);
        const QByteArray directory = Directory(members, worker_->end);
        if (!out.open(QIODevice::ReadWrite) || !out.seek(worker_->end) || out.write(directory) != directory.size() ||
            !out.resize(worker_->end + directory.size()) || !out.flush())
            return NotWritten(out, archivePath).reason;
        out.close();
        if (work_ != archivePath &&
            std::rename(QFile::encodeName(work_).constData(), QFile::encodeName(archivePath).constData()) != 0)
            return archivePath + QStringLiteral(": ") + ZipErrorText(ZIP_ER_RENAME);
        return QString();
    }
    Archive archive;
    if (QString e = archive.Open(archivePath, ZIP_CREATE | ZIP_TRUNCATE); !e.isEmpty()) return e;
    zip_register_progress_callback_with_state(archive.za, 0.05, KeepAlive, nullptr, nullptr);
    for (size_t i = 0; i < members.size(); ++i) {
        const QString& name = names_[qsizetype(i)];
        // An empty member is stored as an empty file is.
        zip_source_t* source = nullptr;
        if (members[i].size == 0) {
            source = zip_source_buffer(archive.za, nullptr, 0, 0);
        } else {
            auto* state = new DeflatedSource(members[i], work_);
            source = zip_source_function(archive.za, ReadDeflated, state);
            if (!source) delete state;
        }
        if (QString e = AddMember(archive.za, name, name, source, members[i].size == 0); !e.isEmpty()) return e;
    }
    if (zip_close(archive.za) != 0) return archivePath + QStringLiteral(": ") + ArchiveError(archive.za);
    archive.za = nullptr;
    // The library wrote the archive under a name of its own and put it in place: over the file in
    // the making itself, when that is where the archive goes.
    if (work_ != archivePath) QFile::remove(work_);
    return QString();
}
