#include "ProgramFolderFixture.h"
#include "exchange/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zip.h>

namespace {

// A member of a hand-made archive; link marks it as a symbolic link.
struct Member {
    const char* name;
    const char* text;
    bool link = false;
};

void MakeArchive(const QString& path, std::initializer_list<Member> members)
{
    int error = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_TRUE(za);
    for (const Member& m : members) {
        zip_source_t* src = zip_source_buffer(za, m.text, strlen(m.text), 0);
        const zip_int64_t index = zip_file_add(za, m.name, src, ZIP_FL_ENC_GUESS);
        ASSERT_GE(index, 0) << m.name;
        if (m.link) zip_file_set_external_attributes(za, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777) << 16);
    }
    ASSERT_EQ(zip_close(za), 0);
}

// An archive of one member of size zero bytes, read from a sparse file so nothing that size is
// held or written.
void MakeZeroArchive(const QString& path, const QString& source, qint64 size)
{
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_TRUE(f.resize(size));
    f.close();
    ASSERT_EQ(ArchiveFiles({source}, path, true), QString());
    QFile::remove(source);
}

// Makes the archive's only member declare the size given, in its local and its central header.
void DeclareSize(const QString& path, quint32 size)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    const qsizetype local = bytes.indexOf("PK\x03\x04"), central = bytes.indexOf("PK\x01\x02");
    ASSERT_TRUE(local >= 0 && central > local);
    for (qsizetype at : {local + 22, central + 24})
        for (int i = 0; i < 4; ++i) bytes[at + i] = char((size >> (8 * i)) & 0xFF);
    f.seek(0);
    f.write(bytes);
}

}  // namespace

class ZipTest : public ProgramFolderTest {};

// Members come out flat into the folder, replacing what is there; a missing member is no error.
TEST_F(ZipTest, ExtractsMembersFlatAndReplacesFiles)
{
    MakeArchive(PathIn(QStringLiteral("p.KX")), {{"TBLUNIT.txt", "units"}, {"deep/TAVO.inf", "head"}});
    WriteFile(QStringLiteral("tmp/TBLUNIT.txt"), "old");
    EXPECT_EQ(UnzipFile(PathIn(QStringLiteral("p.KX")), PathIn(QStringLiteral("tmp")), QStringLiteral("TBLUNIT.txt")), QString());
    EXPECT_EQ(ReadFile(QStringLiteral("tmp/TBLUNIT.txt")), "units");
    EXPECT_FALSE(QFile::exists(PathIn(QStringLiteral("tmp/TAVO.inf"))));
    EXPECT_EQ(UnzipFile(PathIn(QStringLiteral("p.KX")), PathIn(QStringLiteral("tmp")), QStringLiteral("TBLASDE.txt")), QString());
    EXPECT_EQ(UnzipFile(PathIn(QStringLiteral("p.KX")), PathIn(QStringLiteral("tmp")), QString()), QString());
    EXPECT_EQ(ReadFile(QStringLiteral("tmp/TAVO.inf")), "head");
    EXPECT_FALSE(QDir(PathIn(QStringLiteral("tmp/deep"))).exists());
}

// An archive with a member that climbs out of the folder or is a link extracts nothing at all.
TEST_F(ZipTest, HostileArchiveExtractsNothing)
{
    const Member hostile[] = {{"../evil.txt", "x"}, {"a/../../evil.txt", "x"}, {"/tmp/quorvel-evil.txt", "x"},
                              {"..\\evil.txt", "x"}, {"C:/evil.txt", "x"}, {"evil.txt", "/etc/passwd", true}};
    for (const Member& bad : hostile) {
        const QString archive = PathIn(QStringLiteral("h.KX"));
        MakeArchive(archive, {{"TBLUNIT.txt", "units"}, bad});
        QDir().mkpath(PathIn(QStringLiteral("work/tmp")));
        EXPECT_NE(UnzipFile(archive, PathIn(QStringLiteral("work/tmp")), QString()), QString()) << bad.name;
        EXPECT_TRUE(QDir(PathIn(QStringLiteral("work/tmp"))).isEmpty()) << bad.name;
        EXPECT_EQ(QDir(PathIn(QStringLiteral("work"))).entryList(QDir::Files), QStringList()) << bad.name;
        EXPECT_FALSE(QFile::exists(PathIn(QStringLiteral("evil.txt")))) << bad.name;
        EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/quorvel-evil.txt"))) << bad.name;
    }
}

// A failed archive leaves the file at its path whole.
TEST_F(ZipTest, ArchiveOfAMissingFileLeavesTheOldArchive)
{
    WriteFile(QStringLiteral("a.txt"), "a");
    WriteFile(QStringLiteral("p.KX"), "old");
    EXPECT_NE(ArchiveFiles({PathIn(QStringLiteral("a.txt")), PathIn(QStringLiteral("gone.txt"))}, PathIn(QStringLiteral("p.KX")), true),
              QString());
    EXPECT_EQ(ReadFile(QStringLiteral("p.KX")), "old");
    ASSERT_EQ(ArchiveFiles({PathIn(QStringLiteral("a.txt"))}, PathIn(QStringLiteral("p.KX")), true), QString());
    QStringList names;
    ASSERT_EQ(ArchiveMembers(PathIn(QStringLiteral("p.KX")), names), QString());
    EXPECT_EQ(names, QStringList{QStringLiteral("a.txt")});
}

// A member above the bound is refused by its declared size; one that expands beyond what it
// declares is cut off there and refused. Neither leaves a file. The bound is a setting, made
// small here.
TEST_F(ZipTest, OversizedMembersAreRefusedAndLeaveNothing)
{
    const QString archive = PathIn(QStringLiteral("big.KX")), folder = PathIn(QStringLiteral("tmp"));
    QDir().mkpath(folder);
    MakeZeroArchive(archive, PathIn(QStringLiteral("TBLDETAIL.txt")), 1024 * 1024 + 1);
    EXPECT_EQ(UnzipFiles(archive, folder, {}, nullptr, 1024 * 1024),
              QStringLiteral("TBLDETAIL.txt解压后超过1MB，不能接收"));
    EXPECT_TRUE(QDir(folder).isEmpty());

    MakeZeroArchive(archive, PathIn(QStringLiteral("TBLDETAIL.txt")), 4 * 1024 * 1024);
    DeclareSize(archive, 1000);
    EXPECT_EQ(UnzipFile(archive, folder, QStringLiteral("TBLDETAIL.txt")), QStringLiteral("TBLDETAIL.txt解压后大于压缩包记录的大小"));
    EXPECT_TRUE(QDir(folder).isEmpty());
}

// A member is held to its lines as its readers count them while it is inflated: blank lines
// count, bytes after the last LF make a line, a CR before the LF is no byte of the line. Refused,
// it leaves no file; within its bound, it comes out whole.
TEST_F(ZipTest, MembersAreHeldToTheirLines)
{
    const QString archive = PathIn(QStringLiteral("p.KX")), folder = PathIn(QStringLiteral("tmp"));
    QDir().mkpath(folder);
    const MemberBound bound{0, 3, 4};
    const struct Case {
        const char* text;
        QString refusal;
    } cases[] = {
        {"abcd\r\n\r\nabcd\r", QString()},
        {"abcd\nabcd\nabcd\n", QString()},
        {"\r\n\r\n\r\n\r\n", QStringLiteral("T.txt超过3行，多于数据包能容纳的行数，不能接收")},
        {"a\r\nb\r\nc\r\nd", QStringLiteral("T.txt超过3行，多于数据包能容纳的行数，不能接收")},
        {"a\r\nabcde\r\n", QStringLiteral("T.txt第2行过长")},
        {"abcd\r\r\n", QStringLiteral("T.txt第1行过长")},
        {"abcdef", QStringLiteral("T.txt第1行过长")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MakeArchive(archive, {{"T.txt", c.text}});
        UnzipFault fault = UnzipFault::None;
        EXPECT_EQ(UnzipFiles(archive, folder, {{QStringLiteral("T.txt"), bound}}, &fault), c.refusal);
        EXPECT_EQ(fault, c.refusal.isEmpty() ? UnzipFault::None : UnzipFault::TooLarge);
        EXPECT_EQ(QFile::exists(folder + QStringLiteral("/T.txt")), c.refusal.isEmpty());
        QFile::remove(folder + QStringLiteral("/T.txt"));
        EXPECT_TRUE(QDir(folder).isEmpty());
    }
}

// A member past the 256 MB that once was the bound is taken: a summary unit's package grows
// beyond it.
TEST_F(ZipTest, MemberPastTheOldBoundIsExtracted)
{
    const QString archive = PathIn(QStringLiteral("big.KX")), folder = PathIn(QStringLiteral("tmp"));
    QDir().mkpath(folder);
    const qint64 size = 256LL * 1024 * 1024 + 1;
    MakeZeroArchive(archive, PathIn(QStringLiteral("TBLDETAIL.txt")), size);
    EXPECT_EQ(UnzipFile(archive, folder, QString()), QString());
    EXPECT_EQ(QFileInfo(folder + QStringLiteral("/TBLDETAIL.txt")).size(), size);
}

// The members extracted by one call are bounded as a whole: three that each declare 200 MB are
// refused before any is written.
TEST_F(ZipTest, PackageBeyondItsTotalLimitExtractsNothing)
{
    const QString archive = PathIn(QStringLiteral("big.KX")), folder = PathIn(QStringLiteral("tmp"));
    QDir().mkpath(folder);
    MakeArchive(archive, {{"TBLUNIT.txt", "units"}, {"TBLASDE.txt", "rows"}, {"TBLDETAIL.txt", "rows"}});
    QFile f(archive);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    const quint32 size = 200u * 1024 * 1024;
    for (const auto& [signature, at] : {std::pair{"PK\x03\x04", 22}, std::pair{"PK\x01\x02", 24}})
        for (qsizetype header = bytes.indexOf(signature); header >= 0; header = bytes.indexOf(signature, header + 4))
            for (int i = 0; i < 4; ++i) bytes[header + at + i] = char((size >> (8 * i)) & 0xFF);
    f.seek(0);
    f.write(bytes);
    f.close();
    UnzipFault fault = UnzipFault::None;
    EXPECT_EQ(UnzipFiles(archive, folder, {}, &fault, 512LL * 1024 * 1024),
              QStringLiteral("压缩包解压后超过512MB，不能接收"));
    EXPECT_EQ(fault, UnzipFault::TooLarge);
    EXPECT_TRUE(QDir(folder).isEmpty());
}

// What the archive library finds wrong reaches the user in Chinese words, with the fault's kind.
TEST_F(ZipTest, ArchiveFaultsAreNamedInChinese)
{
    const QString folder = PathIn(QStringLiteral("tmp"));
    QDir().mkpath(folder);
    MakeArchive(PathIn(QStringLiteral("good.KX")), {{"TBLDETAIL.txt", "rows of the detail member, rows and rows"}});
    const QByteArray good = ReadFile(QStringLiteral("good.KX"));
    QByteArray badCrc = good;
    badCrc[good.indexOf("PK\x01\x02") + 16] ^= 0x5A;  // the directory's CRC of the member
    badCrc[14] ^= 0x5A;                               // and the member header's
    {
        int error = 0;
        zip_t* za = zip_open(QFile::encodeName(PathIn(QStringLiteral("locked.KX"))).constData(),
                             ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_TRUE(za);
        static const char text[] = "secret rows";
        const zip_int64_t index = zip_file_add(za, "TBLDETAIL.txt", zip_source_buffer(za, text, sizeof text - 1, 0), 0);
        ASSERT_EQ(zip_file_set_encryption(za, zip_uint64_t(index), ZIP_EM_AES_256, "password"), 0);
        ASSERT_EQ(zip_close(za), 0);
    }
    const struct {
        const char* name;
        QByteArray bytes;  // empty: the file as made above
        UnzipFault fault;
        const char* words;
    } cases[] = {
        {"text.KX", "Not an archive at all, a note saved under the package's name.", UnzipFault::NotZip,
         "不是zip压缩文件"},
        {"cut.KX", good.left(good.size() / 2), UnzipFault::Damaged, "压缩文件已损坏：不完整或被截断"},
        {"crc.KX", badCrc, UnzipFault::Damaged, "TBLDETAIL.txt不能解压：压缩文件已损坏（校验不符）"},
        {"locked.KX", {}, UnzipFault::Damaged, "TBLDETAIL.txt不能解压：压缩文件已加密，不能读取"},
    };
    for (const auto& c : cases) {
        if (!c.bytes.isEmpty()) WriteFile(QString::fromLatin1(c.name), c.bytes);
        UnzipFault fault = UnzipFault::None;
        EXPECT_EQ(UnzipFile(PathIn(QString::fromLatin1(c.name)), folder, QString(), &fault), QString::fromUtf8(c.words))
            << c.name;
        EXPECT_EQ(fault, c.fault) << c.name;
        EXPECT_TRUE(QDir(folder).isEmpty()) << c.name;
    }
}

// A member that cannot be written is this machine's cause, named with its file; nothing stays. A
// file size limit stands in for a full disk.
TEST_F(ZipTest, MemberThatCannotBeWrittenIsALocalCause)
{
    const QString archive = PathIn(QStringLiteral("p.KX")), folder = PathIn(QStringLiteral("tmp"));
    QDir().mkpath(folder);
    static const std::string rows(256 * 1024, 'x');
    MakeArchive(archive, {{"TBLDETAIL.txt", rows.c_str()}});
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const rlimit small{64 * 1024, old.rlim_max};
    signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    UnzipFault fault = UnzipFault::None;
    const QString error = UnzipFile(archive, folder, QString(), &fault);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(fault, UnzipFault::Local);
    EXPECT_TRUE(error.startsWith(QStringLiteral("不能写入") + folder + QStringLiteral("/TBLDETAIL.txt：")))
        << error.toStdString();
    EXPECT_TRUE(QDir(folder).isEmpty());
}
