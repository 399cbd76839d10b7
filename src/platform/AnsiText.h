#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Text in the ANSI code page of the Windows peers (GBK, code page 936).
// Characters GBK cannot hold become '?'; bytes that are not GBK become U+FFFD.
QByteArray ToAnsi(const QString& text);
QString FromAnsi(const QByteArray& bytes);
// True when GBK holds every character of the text, so that ToAnsi loses nothing.
bool IsAnsiText(const QString& text);
// The number of bytes of the text's GBK form, the unit in which the servers' text columns and the
// packages measure a text; a character GBK lacks counts as the "?" that ToAnsi puts in its place.
qsizetype AnsiSize(const QString& text);

// One converter kept open for many texts, for readers and writers of large files (opening a
// converter costs more than converting a line). It refuses what it cannot convert, never replaces.
class AnsiConverter {
protected:
    AnsiConverter(const char* to, const char* from);
    ~AnsiConverter();
    AnsiConverter(const AnsiConverter&) = delete;
    AnsiConverter& operator=(const AnsiConverter&) = delete;
    // Converts all size bytes at src into dst, advancing dst and lessening dstLeft; false when a
    // character cannot be converted. The converter is back in its initial state either way.
    bool ConvertAll(const char* src, size_t size, char*& dst, size_t& dstLeft);

private:
    void* cd_;
};

// Turns many texts into GBK.
class AnsiEncoder : private AnsiConverter {
public:
    AnsiEncoder();
    // Appends the GBK bytes of text to out. False, with out as it was, when GBK lacks a character.
    bool Append(const QString& text, QByteArray& out);
};

// Turns many UTF-8 texts, as the local database holds them, into GBK.
class Utf8AnsiEncoder : private AnsiConverter {
public:
    Utf8AnsiEncoder();
    // Appends the GBK bytes of the UTF-8 text to out. False, with out as it was, when the bytes
    // are no UTF-8 or GBK lacks a character.
    bool Append(QByteArrayView utf8, QByteArray& out);
};

// Strict decoding of GBK text piece by piece: bytes that are not GBK (or a piece that ends inside
// a character) are refused, never replaced.
class AnsiDecoder : private AnsiConverter {
public:
    AnsiDecoder();
    // Replaces text by the decoded bytes, reusing its storage; false, text empty, when they are
    // not GBK.
    bool Decode(QByteArrayView bytes, QString& text);
};

// True when the bytes are well-formed UTF-8 (plain ASCII included).
bool IsValidUtf8(const QByteArray& bytes);

// The byte-order mark a UTF-8 file may start with.
inline constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

// The text of a file written by us or by the Windows peers: UTF-8 when it is valid UTF-8 (a
// byte-order mark is dropped), else GBK. wasUtf8 tells which it was.
QString DecodeFileText(const QByteArray& bytes, bool* wasUtf8 = nullptr);
