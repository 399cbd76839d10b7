#include "exchange/ZipArchive.h"

#include "platform/AnsiText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <utility>
#include <vector>
#include <zip.h>

namespace {

using namespace std::chrono_literals;

// The stream's maker, worker and their queue run on a thread of their own while the test waits
// until the deadline: a stream that hangs fails its test, by name, instead of the run. What hangs
// is left behind on purpose; it holds nothing the rest of the run needs.
void EndsInTime(const char* what, const std::function<void()>& work, std::chrono::seconds deadline = 60s)
{
    auto* running = new std::future<void>(std::async(std::launch::async, work));
    if (running->wait_for(deadline) != std::future_status::ready) {
        ADD_FAILURE() << "waited in vain for " << what << " (" << deadline.count() << " s)";
        return;
    }
    running->get();
    delete running;
}

// Bytes that deflate poorly, so that the worker writes as it goes rather than at the end.
QByteArray Block(int number, qsizetype size = 64 * 1024)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(quint32(number) + 1);
    random.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / qsizetype(sizeof(quint32)));
    return bytes;
}

QByteArray Contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class ArchiveStreamTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString work = dir.filePath(QStringLiteral("out.zip.making"));
    QString archive = dir.filePath(QStringLiteral("out.zip"));
};

// While the maker waits for the worker to deflate its blocks (the queue full), the windows' events
// come: an event due at once has run by the time the blocks are handed on.
TEST_F(ArchiveStreamTest, TheMakersEventsComeWhileItWaitsForTheWorker)
{
    QByteArray noise(4 << 20, Qt::Uninitialized);  // deflated slowest of all bytes
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    bool ran = false;
    ArchiveStream stream(work);
    stream.Begin(QStringLiteral("noise.bin"));
    QTimer::singleShot(0, [&] { ran = true; });
    for (int i = 0; i < 8; ++i) ASSERT_EQ(stream.Add(noise), QString());
    EXPECT_TRUE(ran);
    ASSERT_EQ(stream.Write(archive), QString());
}

// Many more blocks than the queue holds, an empty member and a small one: every block arrives in
// its member, in order, and the members keep the order they were begun in.
TEST_F(ArchiveStreamTest, EveryBlockReachesItsMemberInOrder)
{
    QByteArray big, small;
    EndsInTime("a whole archive", [&] {
        ArchiveStream stream(work);
        stream.Begin(QStringLiteral("大.txt"));
        for (int i = 0; i < 40; ++i) {
            big += Block(i);
            ASSERT_EQ(stream.Add(Block(i)), QString()) << "block " << i;
        }
        stream.Begin(QStringLiteral("empty.txt"));
        stream.Begin(QStringLiteral("small.txt"));
        for (const char* line : {"1|甲\r\n", "2|乙\r\n", "3"}) {
            small += line;
            ASSERT_EQ(stream.Add(line), QString());
        }
        ASSERT_EQ(stream.Write(archive), QString());
    });
    QStringList names;
    ASSERT_EQ(ArchiveMembers(archive, names), QString());
    EXPECT_EQ(names, (QStringList{QStringLiteral("大.txt"), QStringLiteral("empty.txt"), QStringLiteral("small.txt")}));
    const QString out = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    ASSERT_EQ(UnzipFile(archive, out, QString()), QString());
    EXPECT_TRUE(Contents(out + QStringLiteral("/大.txt")) == big) << "the large member differs";
    EXPECT_EQ(Contents(out + QStringLiteral("/empty.txt")), QByteArray());
    EXPECT_EQ(Contents(out + QStringLiteral("/small.txt")), small);
}

// A maker that fails midway drops the stream with blocks still queued and the worker busy: the
// worker ends at once and no archive appears.
TEST_F(ArchiveStreamTest, StreamDroppedMidwayEndsWithoutAnArchive)
{
    EndsInTime("a dropped stream to end", [&] {
        ArchiveStream stream(work);
        stream.Begin(QStringLiteral("a.txt"));
        for (int i = 0; i < 12; ++i) ASSERT_EQ(stream.Add(Block(i)), QString());
    });
    EXPECT_FALSE(QFileInfo::exists(archive));
}

// The worker stops taking blocks in when its file cannot take them (a full disk): the maker is
// told by a later Add, every Add after is told at once instead of waiting on a queue nobody
// empties, and Write writes no archive.
TEST_F(ArchiveStreamTest, WorkerThatCannotWriteStopsTheMakerWithItsReason)
{
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), work));
    EndsInTime("a failing stream to end", [&] {
        ArchiveStream stream(work);
        stream.Begin(QStringLiteral("a.txt"));
        QString why;
        int blocks = 0;
        while (why.isEmpty() && blocks < 1000) why = stream.Add(Block(blocks++));
        ASSERT_FALSE(why.isEmpty()) << "1000 blocks into a full disk without a word";
        for (int i = 0; i < 20; ++i) EXPECT_EQ(stream.Add(Block(i)), why);
        EXPECT_EQ(stream.Write(archive), why);
    });
    EXPECT_FALSE(QFileInfo::exists(archive));
}

// The archive with its DOS times blanked, which differ by the second it was made in.
QByteArray WithoutTimes(QByteArray bytes)
{
    for (const auto& [signature, at] :
         {std::pair{QByteArrayView("PK\x03\x04", 4), 10}, std::pair{QByteArrayView("PK\x01\x02", 4), 12}})
        for (qsizetype i = bytes.indexOf(signature); i >= 0; i = bytes.indexOf(signature, i + 4))
            bytes.replace(i + at, 4, QByteArray(4, '\0'));
    return bytes;
}

// The same members as the library writes them from memory: plain deflate, a plain file of its
// owner's but for an empty member, which keeps the library's own attributes.
QByteArray LibraryArchive(const QString& path, const std::vector<std::pair<const char*, QByteArray>>& members)
{
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za) return {};
    for (const auto& [name, bytes] : members) {
        zip_source_t* source = zip_source_buffer(za, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        const zip_int64_t i = zip_file_add(za, name, source, ZIP_FL_ENC_GUESS);
        zip_set_file_compression(za, zip_uint64_t(i), ZIP_CM_DEFLATE, 6);
        if (!bytes.isEmpty())
            zip_file_set_external_attributes(za, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX, zip_uint32_t(0100644) << 16);
    }
    if (zip_close(za) != 0) zip_discard(za);
    return Contents(path);
}

// Whatever road writes the archive, it is the one the library writes from the same members, byte
// for byte but for the times: ASCII names in the plain records, a GBK name by the library itself;
// an empty member, a large one in many blocks, a small one; made beside the archive or in its place.
TEST_F(ArchiveStreamTest, TheArchiveIsTheLibrarysOwnForm)
{
    QByteArray big;
    for (int i = 0; i < 12; ++i) big += QByteArray("12|jiangbei|1000.5|").repeated(4000).left(60000) + Block(i, 4096);
    for (const char* first : {"TBLUNIT.txt", "\xb4\xf3.txt"})
        for (const bool inPlace : {false, true}) {
            const std::vector<std::pair<const char*, QByteArray>> members{
                {first, big}, {"TBLASDE.txt", {}}, {"TAVO.inf", QByteArray("1|\xbd\xad\xb1\xb1\r\n")}};
            EndsInTime("a whole archive", [&] {
                ArchiveStream stream(inPlace ? archive : work);
                for (const auto& [name, bytes] : members) {
                    stream.Begin(FromAnsi(name));
                    for (qsizetype at = 0; at < bytes.size(); at += 100000)
                        ASSERT_EQ(stream.Add(bytes.mid(at, 100000)), QString());
                }
                ASSERT_EQ(stream.Write(archive), QString());
            });
            EXPECT_FALSE(QFileInfo::exists(work)) << "the file in the making stays beside the archive";
            const QByteArray library = LibraryArchive(dir.filePath(QStringLiteral("library.zip")), members);
            ASSERT_FALSE(library.isEmpty());
            EXPECT_TRUE(WithoutTimes(Contents(archive)) == WithoutTimes(library))
                << "first member " << first << (inPlace ? ", in place" : ", beside");
        }
}

}  // namespace
