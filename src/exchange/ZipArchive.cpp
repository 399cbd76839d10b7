/*
 * Turns libzip's failures into the user's Chinese words and lists an archive's members without
 * extracting them. ZipCause chooses the words: a failed open reaches it with a bare code through
 * ZipErrorText, later failures with the error object of the archive or member. The listing and the
 * extraction decode names through the same MemberName, so a listed name matches when it is asked
 * for again.
 */
#include "exchange/ZipArchive.h"
#include "exchange/ZipInternal.h"

#include "platform/AnsiText.h"
#include "platform/FileProblem.h"

#include <QFile>
#include <QSet>
#include <zip.h>

// The zip layer's errors in the user's words, what its files share, and the listing of an archive;
// the writing is in ZipWriting.cpp, the extraction in ZipExtraction.cpp.

namespace zipinternal {

// What the library's error means for the user: no English text of the library reaches a box.
struct ZipCauseWords {
    int code;
    const char16_t* words;
};
// Searched before the read and write groups, so a code listed here gets its fixed words and its
// system code is not shown.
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
// NotOpened uses this set too, to blame this machine instead of the archive; a code added here
// also changes the fault it reports.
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
    // For system errors the library takes the cause from the current errno, so nothing that may
    // change errno should run between the failed call and this one.
    zip_error_init_with_code(&error, code);
    const QString text = ZipCause(zip_error_code_zip(&error), zip_error_code_system(&error));
    zip_error_fini(&error);
    return text;
}

QString ErrorText(zip_error_t* error) { return ZipCause(zip_error_code_zip(error), zip_error_code_system(error)); }
// The error belongs to the open archive, so take its text before closing it.
QString ArchiveError(zip_t* za) { return ErrorText(zip_get_error(za)); }

QString Archive::Open(const QString& path, int flags)
{
    int code = 0;
    za = zip_open(QFile::encodeName(path).constData(), flags, &code);
    return za ? QString() : path + QStringLiteral(": ") + ZipErrorText(code);
}

QString MemberName(zip_t* za, zip_uint64_t index)
{
    // Raw asks for the stored bytes as they are; otherwise the library would convert them by its
    // own guess at the encoding, and DecodeFileText would get altered bytes.
    const char* raw = zip_get_name(za, index, ZIP_FL_ENC_RAW);
    return raw ? DecodeFileText(QByteArray(raw)) : QString();
}

// Why a file of the folder could not be written, in words naming this machine's cause.
Refusal NotWritten(const QFileDevice& file, const QString& name)
{
    const QString cause =
        file.error() == QFileDevice::ResourceError ? QStringLiteral("磁盘空间不足") : file.errorString();
    return {UnzipFault::Local, QStringLiteral("不能写入") + name + QStringLiteral("：") + cause};
}

}  // namespace zipinternal

using namespace zipinternal;

QString ByteSizeText(qint64 bytes)
{
    constexpr qint64 kMB = 1024 * 1024, kGB = 1024 * kMB;
    if (bytes >= kGB && bytes % kGB == 0) return QString::number(bytes / kGB) + QStringLiteral("GB");
    if (bytes >= kMB && bytes % kMB == 0) return QString::number(bytes / kMB) + QStringLiteral("MB");
    // From 10 MB up the remainder is dropped: 10.9 MB reads "10MB". Smaller uneven sizes stay
    // exact, 1 MB and one byte giving "1048577字节"; 1.5 GB was already caught above as "1536MB".
    if (bytes >= 10 * kMB) return QString::number(bytes / kMB) + QStringLiteral("MB");
    return QString::number(bytes) + QStringLiteral("字节");
}

QString ArchiveMembers(const QString& archivePath, QStringList& names, QList<qint64>* sizes)
{
    Archive archive;
    if (QString e = archive.Open(archivePath, ZIP_RDONLY | ZIP_CHECKCONS); !e.isEmpty()) return e;
    // Cleared only after the open succeeded, so on failure the caller's lists keep what they held.
    names.clear();
    if (sizes) sizes->clear();
    const zip_int64_t count = zip_get_num_entries(archive.za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        names << MemberName(archive.za, zip_uint64_t(i));
        if (!sizes) continue;
        zip_stat_t st;
        zip_stat_init(&st);
        // The call can succeed without knowing the size, hence the test of the valid bit; -1 keeps
        // sizes in step with names.
        const bool known = zip_stat_index(archive.za, zip_uint64_t(i), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE);
        *sizes << (known ? qint64(st.size) : -1);
    }
    return QString();
}
