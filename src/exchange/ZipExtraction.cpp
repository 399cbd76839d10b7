#include "exchange/ZipArchive.h"
#include "exchange/ZipInternal.h"

#include "platform/ProgressText.h"

#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <vector>
#include <zip.h>

// The extraction of archives: the checks of the whole archive before a byte is written, the
// members written within their bounds, and the extraction of a package's members on a worker thread.

using namespace zipinternal;

namespace {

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

}  // namespace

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
