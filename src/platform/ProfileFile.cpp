/*
 * Reads, changes and lists values in sectioned text files without disturbing the lines around
 * them. Load splits a file into lines and records how it was stored: encoding, byte-order mark,
 * line ending and final line break. The readers and the writer walk those lines with SectionOf and
 * KeyOf, so they agree on what is a header and what is a key. The writer edits the lines, joins
 * them again in the recorded form and hands the bytes to DurableFile. Nothing is kept between
 * calls; each loads the file afresh.
 */
#include "platform/ProfileFile.h"

#include "platform/AnsiText.h"
#include "platform/DurableFiles.h"

#include <QFile>
#include <QStringList>

namespace {

// The file as lines without their endings, plus what is needed to write it back in the same form.
// The defaults for eol and finalEol serve a file that does not exist yet.
struct ProfileText {
    QStringList lines;
    bool utf8 = false;
    bool bom = false;
    QString eol = QStringLiteral("\r\n");
    bool finalEol = true;
};

bool Load(const QString& file, ProfileText& t)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = f.readAll();
    t.bom = bytes.startsWith(kUtf8Bom);
    const QString text = DecodeFileText(bytes, &t.utf8);
    // One CRLF anywhere makes the whole file CRLF when it is written back; LF is chosen only where
    // no CRLF occurs.
    if (!text.contains(QLatin1String("\r\n")) && text.contains(QLatin1Char('\n'))) t.eol = QStringLiteral("\n");
    t.finalEol = text.isEmpty() || text.endsWith(QLatin1Char('\n'));
    QString norm = text;
    norm.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.lines = norm.split(QLatin1Char('\n'));
    // Splitting "a\nb\n" gives "a", "b" and an empty piece. That piece is no line, and keeping it
    // would add a blank line at each write.
    if (t.finalEol && !t.lines.isEmpty()) t.lines.removeLast();
    return true;
}

// The section name of a "[name]" line, or a null string for any other line.
QString SectionOf(const QString& line)
{
    const QString s = line.trimmed();
    if (!s.startsWith(QLatin1Char('['))) return QString();
    const int end = s.indexOf(QLatin1Char(']'));
    if (end < 0) return QString();
    return s.mid(1, end - 1).trimmed();
}

// Splits at the first "=", so "a = b=c" gives key "a" and value "b=c". Both are filled even for a
// line starting with ";", so they count only when the result is true.
bool KeyOf(const QString& line, QString& key, QString& value)
{
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq < 0) return false;
    key = line.left(eq).trimmed();
    value = line.mid(eq + 1).trimmed();
    return !key.isEmpty() && !key.startsWith(QLatin1Char(';'));
}

QString Unquote(const QString& v)
{
    // The length test keeps a lone quote from being taken as both ends of a pair.
    if (v.size() >= 2 && ((v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"'))) ||
                          (v.startsWith(QLatin1Char('\'')) && v.endsWith(QLatin1Char('\'')))))
        return v.mid(1, v.size() - 2);
    return v;
}

QByteArray Encode(const QString& s, bool utf8) { return utf8 ? s.toUtf8() : ToAnsi(s); }
QString Decode(const QByteArray& b, bool utf8) { return utf8 ? QString::fromUtf8(b) : FromAnsi(b); }

// Cuts a byte string to at most n bytes without leaving half a character behind.
QByteArray CutBytes(const QByteArray& bytes, qsizetype n, bool utf8)
{
    if (bytes.size() <= n) return bytes;
    QByteArray cut = bytes.left(n);
    if (utf8) {
        while (!cut.isEmpty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80) cut.chop(1);
        if (!cut.isEmpty() && (static_cast<unsigned char>(cut.back()) & 0x80)) cut.chop(1);
    } else {
        // Walk GBK pairs from the start: a lead byte (0x81-0xFE) takes the next byte with it.
        qsizetype i = 0, lastWhole = 0;
        // Two pairs (4 bytes) cut to 3: i goes to 2, then to 4, which is past the end, so
        // lastWhole stays 2 and the odd lead byte is dropped.
        while (i < cut.size()) {
            const unsigned char c = static_cast<unsigned char>(cut[i]);
            i += (c >= 0x81 && c <= 0xFE) ? 2 : 1;
            if (i <= cut.size()) lastWhole = i;
        }
        cut.truncate(lastWhole);
    }
    return cut;
}

// Why the texts cannot be written into a file of that encoding; empty when they can.
QString UnwritableText(const QStringList& texts, bool utf8)
{
    for (const QString& text : texts) {
        if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) return QStringLiteral("含有换行符");
        const bool encodable = utf8 ? QStringView(text).isValidUtf16() : IsAnsiText(text);
        if (!encodable)
            return utf8 ? QStringLiteral("含有UTF-8编码不能表示的字符") : QStringLiteral("含有GBK编码不能表示的字符");
    }
    return QString();
}

}  // namespace

int ReadProfileString(const QString& file, const QString& section, const QString& key,
                      const QString& defaultValue, QString& value, int bufferSize)
{
    value = defaultValue;
    ProfileText t;
    if (!Load(file, t)) return 0;
    bool inSection = false;
    for (const QString& line : t.lines) {
        const QString sec = SectionOf(line);
        if (!sec.isNull()) {
            // The next header ends the search, even one of the same name: only the first matching
            // section is read.
            if (inSection) break;
            inSection = sec.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        QString k, v;
        if (!inSection || !KeyOf(line, k, v) || k.compare(key, Qt::CaseInsensitive) != 0) continue;
        // One byte is kept for the terminating zero, so a bufferSize of 10 leaves 9. The limit
        // counts encoded bytes, which is why the cut comes before decoding.
        const QByteArray bytes = CutBytes(Encode(Unquote(v), t.utf8), qMax(0, bufferSize - 1), t.utf8);
        // An empty first match ends the search too; value still holds the default set at the
        // start.
        if (bytes.isEmpty()) return 0;
        value = Decode(bytes, t.utf8);
        return static_cast<int>(bytes.size());
    }
    return 0;
}

bool WriteProfileString(const QString& file, const QString& section, const QString& key, const QString& value,
                        QString* why)
{
    ProfileText t;
    const bool existed = Load(file, t);
    // A file that is there but cannot be read would be replaced by one holding this key alone.
    if (!existed && QFile::exists(file)) return false;
    if (!existed) { t.utf8 = false; t.lines.clear(); }
    const QString refusal = UnwritableText({section, key, value}, t.utf8);
    if (!refusal.isEmpty()) {
        if (why) *why = refusal;
        return false;
    }
    const QString entry = key + QLatin1Char('=') + value;

    int secLine = -1, keyLine = -1, lastKeyLine = -1;
    for (int i = 0; i < t.lines.size(); ++i) {
        const QString sec = SectionOf(t.lines[i]);
        if (!sec.isNull()) {
            if (secLine >= 0) break;
            // lastKeyLine starts at the header, so a section without keys gets its first one right
            // below it.
            if (sec.compare(section, Qt::CaseInsensitive) == 0) { secLine = i; lastKeyLine = i; }
            continue;
        }
        if (secLine < 0) continue;
        QString k, v;
        if (KeyOf(t.lines[i], k, v)) {
            lastKeyLine = i;
            if (k.compare(key, Qt::CaseInsensitive) == 0) { keyLine = i; break; }
        }
    }
    if (keyLine >= 0) {
        const QString line = t.lines[keyLine];
        // The key keeps the file's spelling without the blanks around it: writing 2 to "port"
        // turns "Port = 1" into "Port=2".
        t.lines[keyLine] = line.left(line.indexOf(QLatin1Char('='))).trimmed() + QLatin1Char('=') + value;
    } else if (secLine >= 0) {
        // Goes ahead of blank lines or remarks that close the section: with the header at 3, keys
        // at 4 and 5 and a blank at 6, the entry becomes 6 and the blank 7.
        t.lines.insert(lastKeyLine + 1, entry);
    } else {
        t.lines << QLatin1Char('[') + section + QLatin1Char(']') << entry;
    }

    QString text = t.lines.join(t.eol);
    // An existing file that ended without a line break stays that way.
    if (t.finalEol || !existed) text += t.eol;
    QByteArray bytes = Encode(text, t.utf8);
    if (t.bom) bytes.prepend(kUtf8Bom);
    DurableFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return false;
    if (out.write(bytes) != bytes.size()) { out.cancelWriting(); return false; }
    return out.Commit().isEmpty();
}

QList<ProfileEntry> ReadProfileEntries(const QString& file)
{
    QList<ProfileEntry> entries;
    ProfileText t;
    if (!Load(file, t)) return entries;
    QString section;
    for (const QString& line : t.lines) {
        const QString sec = SectionOf(line);
        if (!sec.isNull()) {
            section = sec;
            continue;
        }
        QString k, v;
        // Keys above the first header belong to no section and are skipped.
        if (section.isEmpty() || !KeyOf(line, k, v)) continue;
        v = Unquote(v);
        if (!v.isEmpty()) entries.append({section, k, v});
    }
    return entries;
}
