#include "platform/AnsiText.h"

#include <QList>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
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

namespace {

// Every character of the basic plane from U+0080 up: the two GBK bytes the converter makes of it
// (lead byte high), 0 when it makes none or not two.
const std::array<quint16, 0x10000>& GbkOfCharacters()
{
    static const std::unique_ptr<std::array<quint16, 0x10000>> table = [] {
        auto t = std::make_unique<std::array<quint16, 0x10000>>();
        t->fill(0);
        const iconv_t cd = iconv_open("GBK", "UTF-16LE");
        if (cd == reinterpret_cast<iconv_t>(-1)) return t;
        for (char32_t c = 0x80; c < 0x10000; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) continue;  // halves of pairs are no characters
            const char16_t unit = char16_t(c);
            char in[2], out[8];
            std::memcpy(in, &unit, 2);
            char *src = in, *dst = out;
            size_t srcLeft = 2, dstLeft = sizeof out;
            const bool ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1) && srcLeft == 0;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (ok && dst - out == 2) (*t)[c] = quint16(uchar(out[0]) << 8 | uchar(out[1]));
        }
        iconv_close(cd);
        return t;
    }();
    return *table;
}

// The character of a well-formed UTF-8 sequence of two or three bytes at in, with its length;
// 0 for any other.
char32_t BasicCharacter(const uchar* in, const uchar* end, int& length)
{
    const auto trail = [](uchar b) { return (b & 0xC0) == 0x80; };
    if (in[0] >= 0xC2 && in[0] <= 0xDF && end - in >= 2 && trail(in[1])) {
        length = 2;
        return char32_t(in[0] & 0x1F) << 6 | (in[1] & 0x3F);
    }
    if ((in[0] & 0xF0) == 0xE0 && end - in >= 3 && trail(in[1]) && trail(in[2])) {
        const char32_t c = char32_t(in[0] & 0x0F) << 12 | char32_t(in[1] & 0x3F) << 6 | (in[2] & 0x3F);
        if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) return 0;  // too long a form, or half a pair
        length = 3;
        return c;
    }
    return 0;
}

}  // namespace

Utf8AnsiEncoder::Utf8AnsiEncoder() : AnsiConverter("GBK", "UTF-8") {}

bool Utf8AnsiEncoder::Append(QByteArrayView utf8, QByteArray& out)
{
    const qsizetype start = out.size();
    // No character takes more bytes in GBK than in UTF-8.
    out.resize(start + utf8.size() + 8);
    char* dst = out.data() + start;
    // ASCII is itself in GBK, and the characters of two bytes in GBK are looked up in a table the
    // converter filled once: the converter itself costs many times more per character. From the
    // first character the table lacks, the converter takes the rest and decides as it always did.
    const std::array<quint16, 0x10000>& gbk = GbkOfCharacters();
    const uchar* in = reinterpret_cast<const uchar*>(utf8.data());
    const uchar* const end = in + utf8.size();
    while (in < end) {
        if (*in < 0x80) {
            *dst++ = char(*in++);
            continue;
        }
        int length = 0;
        const char32_t c = BasicCharacter(in, end, length);
        const quint16 pair = c ? gbk[c] : 0;
        if (!pair) break;
        *dst++ = char(pair >> 8);
        *dst++ = char(pair & 0xFF);
        in += length;
    }
    if (in < end) {
        size_t dstLeft = size_t(out.data() + out.size() - dst);
        if (!ConvertAll(reinterpret_cast<const char*>(in), size_t(end - in), dst, dstLeft)) {
            out.truncate(start);
            return false;
        }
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

namespace {

// Every pair of bytes from 0x80 0x00 up: the character the converter makes of it, 0 when it
// makes none or more than one unit.
constexpr size_t kGbkPairs = 0x80 * 0x100;
size_t GbkPair(uchar lead, uchar trail) { return size_t(lead - 0x80) << 8 | trail; }

const std::array<char16_t, kGbkPairs>& GbkPairs()
{
    static const std::unique_ptr<std::array<char16_t, kGbkPairs>> pairs = [] {
        auto table = std::make_unique<std::array<char16_t, kGbkPairs>>();
        table->fill(0);
        const iconv_t cd = iconv_open("UTF-16LE", "GBK");
        if (cd == reinterpret_cast<iconv_t>(-1)) return table;
        for (size_t lead = 0x81; lead < 0xFF; ++lead)
            for (size_t trail = 0x40; trail < 0xFF; ++trail) {
                char in[2] = {char(lead), char(trail)}, out[8];
                char *src = in, *dst = out;
                size_t srcLeft = 2, dstLeft = sizeof out;
                const bool ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1) && srcLeft == 0;
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                char16_t c = 0;
                if (ok && dst - out == 2) std::memcpy(&c, out, 2);
                (*table)[GbkPair(uchar(lead), uchar(trail))] = c;
            }
        iconv_close(cd);
        return table;
    }();
    return *pairs;
}

}  // namespace

bool AnsiDecoder::Decode(QByteArrayView bytes, QString& text)
{
    // Every GBK byte gives at most one UTF-16 unit. The text's own storage is reused, so a reader
    // of many lines allocates only for its longest.
    text.resize(bytes.size());
    // A byte below 0x80 is that ASCII character and one above starts a character of two bytes,
    // looked up in a table the converter filled once; the converter itself costs many times more
    // per byte. What the table lacks goes to the converter, which then decides as it always did.
    const std::array<char16_t, kGbkPairs>& pairs = GbkPairs();
    const uchar* in = reinterpret_cast<const uchar*>(bytes.data());
    const uchar* const end = in + bytes.size();
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    const char16_t* const full = out + text.size();
    while (in < end) {
        if (*in < 0x80) {
            *out++ = *in++;
            continue;
        }
        if (end - in >= 2)
            if (const char16_t c = pairs[GbkPair(in[0], in[1])]) {
                *out++ = c;
                in += 2;
                continue;
            }
        // A byte the converter takes alone is a character of one byte; else it starts a pair.
        char* dst = reinterpret_cast<char*>(out);
        size_t dstLeft = size_t(full - out) * 2;
        const char* from = reinterpret_cast<const char*>(in);
        if (ConvertAll(from, 1, dst, dstLeft)) {
            ++in;
        } else if (end - in >= 2 && ConvertAll(from, 2, dst, dstLeft)) {
            in += 2;
        } else {
            text.clear();
            return false;
        }
        out = reinterpret_cast<char16_t*>(dst);
    }
    text.truncate(out - reinterpret_cast<char16_t*>(text.data()));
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
