#include "exchange/ZipArchive.h"
#include "exchange/ZipInternal.h"

#include "platform/AnsiText.h"
#include "platform/HandOver.h"
#include "platform/ProgressText.h"

#include <QFileInfo>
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
