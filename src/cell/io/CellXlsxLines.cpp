#include "cell/io/CellXlsx.h"

#include "cell/CellBook.h"
#include "cell/io/CellXlsxShared.h"
#include "cell/io/CellXlsxWrite.h"
#include "platform/ProgressText.h"

#include <QFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// The worksheet XML the library laid out for one part's headings, cut where the lines go: the
// looks row (the book's first line row, written by the library with the lines' styles) is taken
// apart and left out, the lines are written in its place.
struct PartXml {
    QByteArray head, tail;             // before the lines; from "</sheetData>" on
    QByteArray rowAttributes;          // the looks row's attributes after its number
    std::vector<QByteArray> styles;    // per column from 1: ` s="n"` or nothing
};

QByteArray AttributeOf(const QByteArray& tag, const char* name)
{
    const QByteArray key = QByteArray(" ") + name + "=\"";
    const qsizetype at = tag.indexOf(key);
    if (at < 0) return {};
    const qsizetype from = at + key.size(), to = tag.indexOf('"', from);
    return to < 0 ? QByteArray() : tag.mid(from, to - from);
}

// False when the XML is not what the library writes.
bool CutPartXml(const QByteArray& xml, int firstLineRow, int cols, qint64 lastRow, PartXml& part)
{
    part.styles.assign(size_t(std::max(cols, 1)), QByteArray());
    const QByteArray rowTag = "<row r=\"" + QByteArray::number(firstLineRow) + "\"";
    qsizetype cut = xml.indexOf(rowTag), resume = -1;
    const qsizetype dataEnd = xml.indexOf("</sheetData>");
    if (cut >= 0) {
        const qsizetype tagEnd = xml.indexOf('>', cut);
        if (tagEnd < 0) return false;
        const bool bare = xml[tagEnd - 1] == '/';
        part.rowAttributes = xml.mid(cut + rowTag.size(), tagEnd - cut - rowTag.size() - (bare ? 1 : 0));
        resume = bare ? tagEnd + 1 : xml.indexOf("</row>", tagEnd);
        if (resume < 0) return false;
        const QByteArray cells = xml.mid(tagEnd + 1, resume - tagEnd - 1);
        if (!bare) resume += 6;
        for (qsizetype at = cells.indexOf("<c "); at >= 0; at = cells.indexOf("<c ", at + 1)) {
            const QByteArray tag = cells.mid(at, cells.indexOf('>', at) - at);
            int col = 0, row = 0;
            if (!ParseCellName(QString::fromLatin1(AttributeOf(tag, "r")), col, row) || col < 1 || col > cols) continue;
            const QByteArray style = AttributeOf(tag, "s");
            if (!style.isEmpty()) part.styles[size_t(col - 1)] = " s=\"" + style + "\"";
        }
    } else if (dataEnd >= 0) {
        cut = resume = dataEnd;
    } else {
        cut = xml.indexOf("<sheetData/>");
        if (cut < 0) return false;
        part.head = xml.left(cut) + "<sheetData>";
        part.tail = "</sheetData>" + xml.mid(cut + 12);
        return true;
    }
    if (dataEnd < resume) return false;
    part.head = xml.left(cut) + xml.mid(resume, dataEnd - resume);
    part.tail = xml.mid(dataEnd);
    // The used area reaches down to the last line.
    const qsizetype dim = part.head.indexOf("<dimension ref=\"");
    if (dim >= 0) {
        const qsizetype from = dim + 16, to = part.head.indexOf('"', from);
        const QByteArray ref = part.head.mid(from, to - from);
        const qsizetype colon = ref.indexOf(':');
        if (colon >= 0) {
            qsizetype digits = ref.size();
            while (digits > colon + 1 && ref[digits - 1] >= '0' && ref[digits - 1] <= '9') --digits;
            part.head.replace(from, to - from, ref.left(digits) + QByteArray::number(std::max<qint64>(lastRow, ref.mid(digits).toLongLong())));
        }
    }
    return true;
}

// The worksheet's XML is appended to in small pieces, most of the writer's work: each is a plain copy.
void Append(std::string& out, const QByteArray& bytes) { out.append(bytes.constData(), size_t(bytes.size())); }

void AppendEscaped(std::string& out, const QByteArray& text)
{
    const char* from = text.constData();
    const char* const end = from + text.size();
    for (const char* at = from; at != end; ++at) {
        const unsigned char ch = static_cast<unsigned char>(*at);
        if (ch >= 0x20 && ch != '&' && ch != '<' && ch != '>') continue;
        if (ch == '\t' || ch == '\n') continue;
        out.append(from, size_t(at - from));
        from = at + 1;
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\r': out += "&#13;"; break;
        default: {
            // A control character has no place in XML: the format writes it as _xHHHH_.
            char code[8];
            std::snprintf(code, sizeof code, "_x%04X_", unsigned(ch));
            out += code;
        }
        }
    }
    out.append(from, size_t(end - from));
}

// A number as the sheet shows it (ShownCellNumber). A value whose shortest digits already fit the
// cell's fixed decimals is shown as it is, without the reading that rounds it.
void AppendShown(std::string& out, double x, const CellLook& look)
{
    char digits[32];
    // Plain digits as the whole-workbook writer writes them (100000, not 1e+05); the shortest form
    // only where plain digits would not fit.
    const auto write = [&digits](double v) {
        const auto [end, error] = std::to_chars(digits, digits + sizeof digits, v, std::chars_format::fixed);
        return error == std::errc() ? end : std::to_chars(digits, digits + sizeof digits, v).ptr;
    };
    const char* end = write(x);
    if (look.numType != 0) {
        const char* point = std::find(static_cast<const char*>(digits), end, '.');
        const bool plain = std::find(static_cast<const char*>(digits), end, 'e') == end;
        if (!plain || (point != end && end - point - 1 > std::clamp(look.digits, 0, 15))) end = write(ShownCellNumber(x, look));
    }
    out.append(digits, size_t(end - digits));
}

// What the parts of one sheet share: the source of the lines, the looks of the line cells and
// why the lines stopped, when they failed.
struct LineFeed {
    XlsxLines* source = nullptr;
    std::vector<CellData> looks;        // per column from 1
    std::vector<QByteArray> letters;    // per column from 1
    qint64 perPart = 0;
    QString failure;
};

// One worksheet's XML, made as the zip library reads it: the head, the part's lines as the
// source gives them, the tail.
class PartSource {
public:
    PartSource(LineFeed& feed, PartXml xml, int headingRows, bool last)
        : feed_(feed), xml_(std::move(xml)), row_(headingRows), last_(last) {}

    static zip_int64_t Callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        auto* self = static_cast<PartSource*>(state);
        switch (command) {
        case ZIP_SOURCE_OPEN: return 0;
        case ZIP_SOURCE_READ: return self->Read(static_cast<char*>(data), length);
        case ZIP_SOURCE_CLOSE: return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            return 0;
        }
        case ZIP_SOURCE_ERROR: return zip_error_to_data(&self->error_, data, length);
        case ZIP_SOURCE_FREE: delete self; return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default: zip_error_set(&self->error_, ZIP_ER_OPNOTSUPP, 0); return -1;
        }
    }

private:
    zip_int64_t Read(char* data, zip_uint64_t length)
    {
        while (buffer_.size() - taken_ < std::min<zip_uint64_t>(length, 1 << 20) && stage_ != Done) {
            if (taken_ > 0) {
                buffer_.erase(0, taken_);
                taken_ = 0;
            }
            if (!Fill()) {
                zip_error_set(&error_, ZIP_ER_INTERNAL, 0);
                return -1;
            }
        }
        const size_t n = std::min<size_t>(size_t(length), buffer_.size() - taken_);
        std::memcpy(data, buffer_.data() + taken_, n);
        taken_ += n;
        return zip_int64_t(n);
    }

    // Adds the next piece of XML; false when the lines failed.
    bool Fill()
    {
        if (stage_ == Head) {
            Append(buffer_, xml_.head);
            stage_ = Lines;
            return true;
        }
        if (stage_ == Lines) {
            for (int k = 0; k < 256 && stage_ == Lines; ++k) {
                if (written_ == feed_.perPart) {
                    // The last part holds what is left: a line beyond it was not counted.
                    if (last_ && feed_.source->Next(cells_, feed_.failure))
                        feed_.failure = QStringLiteral("明细在导出过程中有增加，请重新导出");
                    if (!feed_.failure.isEmpty()) return false;
                    stage_ = Tail;
                } else if (!feed_.source->Next(cells_, feed_.failure)) {
                    if (!feed_.failure.isEmpty()) return false;
                    stage_ = Tail;
                } else {
                    AppendLine();
                    RepaintWhenDue();  // a unit's lines may be hundreds of thousands
                }
            }
            return true;
        }
        Append(buffer_, xml_.tail);
        stage_ = Done;
        return true;
    }

    void AppendLine()
    {
        ++written_;
        char number[24];
        const char* const numberEnd = std::to_chars(number, number + sizeof number, ++row_).ptr;
        const size_t numberSize = size_t(numberEnd - number);
        buffer_ += "<row r=\"";
        buffer_.append(number, numberSize);
        buffer_ += '"';
        Append(buffer_, xml_.rowAttributes);
        buffer_ += '>';
        const size_t cols = feed_.looks.size();
        // A cell right after the one before needs no name: the format places it in the next
        // column, and leaving the names out spares the compression a fifth of the lines' bytes.
        bool next = true;
        for (size_t c = 0; c < cols; ++c) {
            const XlsxLineCell* cell = c < cells_.size() ? &cells_[c] : nullptr;
            const bool empty = !cell || cell->kind == XlsxLineCell::Empty;
            const QByteArray& style = xml_.styles[c];
            if (empty && style.isEmpty()) {
                next = false;
                continue;
            }
            if (next) {
                buffer_ += "<c";
            } else {
                buffer_ += "<c r=\"";
                Append(buffer_, feed_.letters[c]);
                buffer_.append(number, numberSize);
                buffer_ += '"';
                next = true;
            }
            Append(buffer_, style);
            if (empty) {
                buffer_ += "/>";
            } else if (cell->kind == XlsxLineCell::Number && std::isfinite(cell->number)) {
                buffer_ += "><v>";
                AppendShown(buffer_, cell->number, feed_.looks[c]);
                buffer_ += "</v></c>";
            } else if (cell->kind == XlsxLineCell::Number) {
                // A workbook has no infinite number: written as the value reads, as the sheet shows it.
                AppendText(ReadStoredAmount(cell->number).Held().toUtf8());
            } else {
                AppendText(cell->text);
            }
        }
        buffer_ += "</row>";
    }

    void AppendText(const QByteArray& text)
    {
        const bool blanks = !text.isEmpty() && (text.front() == ' ' || text.back() == ' ');
        buffer_ += blanks ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">" : " t=\"inlineStr\"><is><t>";
        AppendEscaped(buffer_, text);
        buffer_ += "</t></is></c>";
    }

    enum Stage { Head, Lines, Tail, Done };
    LineFeed& feed_;
    PartXml xml_;
    qint64 row_, written_ = 0;
    bool last_;
    Stage stage_ = Head;
    std::string buffer_;
    size_t taken_ = 0;
    std::vector<XlsxLineCell> cells_;
    zip_error_t error_{};
};

// Puts the lines into the worksheets of the parts (positions first .. first + parts − 1 of the
// workbook in file); false, with the lines' failure in cause when they failed, when they cannot be.
bool StreamLines(const QString& file, const CellBook& headings, const XlsxLineSheet& lines, int first, int parts,
                 QString& cause)
{
    const QByteArray name = QFile::encodeName(file);
    int zerr = 0;
    zip_t* z = zip_open(name.constData(), 0, &zerr);
    if (!z) return false;
    const int cols = headings.GetCols(first) - 1;
    LineFeed feed;
    feed.source = lines.source;
    feed.perPart = lines.rowLimit - (lines.firstLineRow - 1);
    for (int c = 1; c <= cols; ++c) {
        feed.looks.push_back(headings.Cell(c, lines.firstLineRow, first).value_or(CellData()));
        feed.letters.push_back(CellColumnLetters(c).toLatin1());
    }
    bool ok = true;
    qint64 left = lines.lines;
    for (int k = 0; k < parts && ok; ++k) {
        const QString entry = QStringLiteral("xl/worksheets/sheet%1.xml").arg(first + k + 1);
        const zip_int64_t index = zip_name_locate(z, entry.toUtf8().constData(), 0);
        QByteArray xml;
        PartXml part;
        const qint64 here = std::min(left, feed.perPart);
        left -= here;
        ok = index >= 0 && ReadXlsxEntry(z, entry, xml) &&
             CutPartXml(xml, lines.firstLineRow, cols, lines.firstLineRow - 1 + here, part);
        if (!ok) break;
        auto* source = new PartSource(feed, std::move(part), lines.firstLineRow - 1, k == parts - 1);
        zip_source_t* zs = zip_source_function(z, &PartSource::Callback, source);
        if (!zs) {
            delete source;
            ok = false;
            continue;
        }
        // Lines are many and alike: the fastest compression keeps the export near a plain copy. The
        // part is added anew, as the zip library keeps its default level for an entry replaced
        // with the method it had; the parts still follow one another, as the lines do.
        const zip_int64_t added = zip_delete(z, zip_uint64_t(index)) == 0 ? zip_file_add(z, entry.toUtf8().constData(), zs, 0) : -1;
        if (added < 0) {
            zip_source_free(zs);
            ok = false;
        } else {
            ok = zip_set_file_compression(z, zip_uint64_t(added), ZIP_CM_DEFLATE, 1) == 0;
        }
    }
    // The library writes the new archive beside the file and renames it over the file. The file
    // goes first: renaming over a file has the disk's file system write the new one's data out
    // there and then, a good part of a second with the windows still. What the library copies
    // from the file it reads through the handle it keeps open.
    if (ok) QFile::remove(file);
    if (ok && zip_close(z) == 0) return true;
    zip_discard(z);
    cause = feed.failure;
    return false;
}

}  // namespace

QString XlsxPartName(const QString& sheetName, int part)
{
    if (part <= 1) return sheetName;
    const QString suffix = QStringLiteral("(%1)").arg(part);
    return sheetName.left(31 - suffix.size()) + suffix;
}

XlsxLinesResult ExportCellXlsxLines(const CellBook& book, const QString& path, const XlsxLineSheet& lines, int* parts,
                                    QString* why)
{
    const qint64 perPart = qint64(std::min(lines.rowLimit, kXlsxMaxRows)) - (lines.firstLineRow - 1);
    if (perPart < 1 || lines.sheet < 0 || lines.sheet >= book.GetTotalSheets() || lines.firstLineRow < 1) {
        if (why)
            *why = QStringLiteral("表头有%1行，一张工作表最多%2行，容不下明细").arg(lines.firstLineRow - 1).arg(lines.rowLimit);
        return XlsxLinesResult::LinesFailed;
    }
    const int count = int(std::max<qint64>(1, (lines.lines + perPart - 1) / perPart));
    if (parts) *parts = count;
    // The headings of every part, with the looks row below them for the lines' styles.
    std::vector<CellSheet> sheets = book.Sheets();
    CellBook headings;
    headings.ReplaceContent({sheets[size_t(lines.sheet)]}, book.Palette());
    if (headings.GetRows(0) > lines.firstLineRow + 1)
        headings.DeleteRow(lines.firstLineRow + 1, headings.GetRows(0) - lines.firstLineRow - 1, 0);
    std::vector<CellSheet> partSheets(size_t(count), headings.Sheets()[0]);
    for (int k = 0; k < count; ++k) partSheets[size_t(k)].name = XlsxPartName(sheets[size_t(lines.sheet)].name, k + 1);
    sheets.erase(sheets.begin() + lines.sheet);
    sheets.insert(sheets.begin() + lines.sheet, partSheets.begin(), partSheets.end());
    headings.ReplaceContent(std::move(sheets), book.Palette());
    bool linesFailed = false;
    const bool written = WriteXlsxInPlace(path, why, [&](const QString& tmp, QString& cause) {
        if (!WriteXlsxWorkbook(headings, -1, tmp)) return false;
        if (StreamLines(tmp, headings, lines, lines.sheet, count, cause)) return true;
        linesFailed = !cause.isEmpty();
        return false;
    });
    return written ? XlsxLinesResult::Written : linesFailed ? XlsxLinesResult::LinesFailed : XlsxLinesResult::FileFailed;
}
