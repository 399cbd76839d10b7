#include "platform/AnsiText.h"

#include <QList>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace {

// Converts with iconv, replacing what cannot be converted instead of stopping.
QByteArray Convert(const char* to, const char* from, const QByteArray& in, const QByteArray& replacement,
                   int unitSize, bool* replaced = nullptr)
{
    if (replaced) *replaced = false;
    QByteArray out;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return out;
    char* src = const_cast<char*>(in.constData());
    size_t srcLeft = static_cast<size_t>(in.size());
    char buf[4096];
    while (srcLeft > 0) {
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf, static_cast<qsizetype>(dst - buf));
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL: skip one unit of the source and put the replacement in its place
            out.append(replacement);
            if (replaced) *replaced = true;
            const size_t skip = std::min<size_t>(static_cast<size_t>(unitSize), srcLeft);
            src += skip;
            srcLeft -= skip;
        }
    }
    char* dst = buf;
    size_t dstLeft = sizeof buf;
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(buf, static_cast<qsizetype>(dst - buf));
    iconv_close(cd);
    return out;
}

}  // namespace

namespace {
// GBK bytes of a text; `lost` tells whether a character had to become '?'.
QByteArray AnsiBytes(const QString& text, bool& lost)
{
    // UTF-32 keeps one unit per character, so a character GBK lacks is skipped whole.
    const QList<uint> ucs4 = text.toUcs4();
    const QByteArray utf32(reinterpret_cast<const char*>(ucs4.constData()), ucs4.size() * 4);
    QByteArray out = Convert("GBK", "UTF-32LE", utf32, QByteArray("?"), 4, &lost);
    // Half a surrogate pair is no character at all, whatever it was turned into.
    lost = lost || !QStringView(text).isValidUtf16();
    return out;
}
}  // namespace

QByteArray ToAnsi(const QString& text)
{
    bool lost = false;
    return AnsiBytes(text, lost);
}

bool IsAnsiText(const QString& text)
{
    bool lost = false;
    AnsiBytes(text, lost);
    return !lost;
}

qsizetype AnsiSize(const QString& text)
{
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; })) return text.size();
    // One converter per thread: a package reader measures many fields.
    thread_local AnsiEncoder encoder;
    thread_local QByteArray bytes;
    bytes.truncate(0);
    return encoder.Append(text, bytes) ? bytes.size() : ToAnsi(text).size();
}

AnsiConverter::AnsiConverter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}

AnsiConverter::~AnsiConverter()
{
    if (cd_ != reinterpret_cast<void*>(-1)) iconv_close(static_cast<iconv_t>(cd_));
}

bool AnsiConverter::ConvertAll(const char* src, size_t size, char*& dst, size_t& dstLeft)
{
    if (cd_ == reinterpret_cast<void*>(-1)) return false;
    const auto cd = static_cast<iconv_t>(cd_);
    char* in = const_cast<char*>(src);
    const bool ok = iconv(cd, &in, &size, &dst, &dstLeft) != size_t(-1) &&
                    iconv(cd, nullptr, nullptr, &dst, &dstLeft) != size_t(-1);
    if (!ok) iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return ok;
}

// QString's units are read and written as they lie in memory.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "QString's units are taken as UTF-16LE");

AnsiEncoder::AnsiEncoder() : AnsiConverter("GBK", "UTF-16LE") {}

bool AnsiEncoder::Append(const QString& text, QByteArray& out)
{
    const qsizetype start = out.size();
    const size_t size = size_t(text.size()) * 2;
    // GBK needs at most two bytes a UTF-16 unit.
    out.resize(start + qsizetype(size) + 8);
    char* dst = out.data() + start;
    size_t dstLeft = size + 8;
    if (!ConvertAll(reinterpret_cast<const char*>(text.constData()), size, dst, dstLeft)) {
        out.truncate(start);
        return false;
    }
    out.truncate(dst - out.data());
    return true;
}

Utf8AnsiEncoder::Utf8AnsiEncoder() : AnsiConverter("GBK", "UTF-8") {}

bool Utf8AnsiEncoder::Append(QByteArrayView utf8, QByteArray& out)
{
    const qsizetype start = out.size();
    // ASCII is itself in GBK.
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return uchar(c) < 0x80; })) {
        out.append(utf8);
        return true;
    }
    // No character takes more bytes in GBK than in UTF-8.
    out.resize(start + utf8.size() + 8);
    char* dst = out.data() + start;
    size_t dstLeft = size_t(utf8.size()) + 8;
    if (!ConvertAll(utf8.data(), size_t(utf8.size()), dst, dstLeft)) {
        out.truncate(start);
        return false;
    }
    out.truncate(dst - out.data());
    return true;
}

QString FromAnsi(const QByteArray& bytes)
{
    const QByteArray replacement = QString(QChar(0xFFFD)).toUtf8();
    return QString::fromUtf8(Convert("UTF-8", "GBK", bytes, replacement, 1));
}

AnsiDecoder::AnsiDecoder() : AnsiConverter("UTF-16LE", "GBK") {}

bool AnsiDecoder::Decode(QByteArrayView bytes, QString& text)
{
    // Every GBK byte gives at most one UTF-16 unit. The text's own storage is reused, so a reader
    // of many lines allocates only for its longest.
    text.resize(bytes.size());
    char* dst = reinterpret_cast<char*>(text.data());
    size_t dstLeft = size_t(text.size()) * 2;
    if (!ConvertAll(bytes.data(), size_t(bytes.size()), dst, dstLeft)) {
        text.clear();
        return false;
    }
    text.truncate(text.size() - qsizetype(dstLeft / 2));
    return true;
}

bool IsValidUtf8(const QByteArray& bytes)
{
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = dec.decode(bytes);  // the decoder works only when its result is taken
    return !dec.hasError();
}

QString DecodeFileText(const QByteArray& bytes, bool* wasUtf8)
{
    const bool bom = bytes.startsWith(kUtf8Bom);
    const QByteArray body = bom ? bytes.mid(3) : bytes;
    const bool utf8 = bom || IsValidUtf8(body);
    if (wasUtf8) *wasUtf8 = utf8;
    return utf8 ? QString::fromUtf8(body) : FromAnsi(body);
}
