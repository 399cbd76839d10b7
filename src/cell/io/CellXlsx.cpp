/*
 * Writes a book out as an Excel workbook through libxlsxwriter and reads one back with libzip and
 * pugixml. An export goes to a temporary file that WriteInPlace puts at the target, and an import
 * replaces the book's content after all the sheets have loaded. For long lists the library first
 * lays out headings and one sample line row; StreamLines then reopens that file and swaps the
 * worksheets for XML that PartSource makes while the zip is being saved. The parts of one list
 * share a LineFeed and draw from its source in turn, so they must be read in workbook order.
 */
#include "cell/io/CellXlsx.h"

#include "cell/CellBook.h"
#include "cell/io/CellFileLimits.h"
#include "platform/FileProblem.h"
#include "platform/ProgramFolder.h"
#include "platform/ProgressText.h"
#include "platform/TempFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRandomGenerator>
#include <QSet>

#include <pugixml.hpp>
#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

namespace {

// ------------------------------------------------------------------ export

lxw_color_t LxwColor(int c) { return lxw_color_t(((c & 255) << 16) | (((c >> 8) & 255) << 8) | ((c >> 16) & 255)); }

// Makes a name Excel accepts: its forbidden characters go, the rest is cut to 31 characters, and a
// name with nothing left falls back to "Sheet3" for index 2.
QByteArray SheetNameFor(const QString& name, int index, QSet<QString>& used)
{
    QString n = name;
    for (QChar bad : QStringLiteral("[]:*?/\\")) n.remove(bad);
    n = n.left(31).trimmed();
    if (n.isEmpty() || n.startsWith(QLatin1Char('\''))) n = QStringLiteral("Sheet%1").arg(index + 1);
    QString base = n;
    // A repeated name gets a number from 2 on, so a second "Data" becomes "Data2". Cutting the
    // base to 28 characters leaves room for three digits within the 31.
    int k = 2;
    while (used.contains(n.toLower())) n = base.left(28) + QString::number(k++);
    // Kept in lower case because Excel takes "Data" and "DATA" for the same sheet name.
    used.insert(n.toLower());
    return n.toUtf8();
}

// One key per distinct look, built from the look's values: a sheet of a million lines has a
// handful of looks, and a key made of text for every cell cost more than the cell's own writing.
class FormatCache {
public:
    // Keeps references to the workbook and the book, so both must outlive the cache.
    FormatCache(lxw_workbook* wb, const CellBook& book) : wb_(wb), book_(book) {}

    // Returns the workbook format for a cell's look, or null for a cell without a look of its own.
    // Formats are added on first use and found again by key afterwards.
    lxw_format* For(const CellData& d)
    {
        // Digits and separator count for number looks alone. Other cells carry -1 in all three
        // places, so a stray digits value does not split one look into two formats.
        const bool number = d.numType == 1 || d.separator;
        // Colours enter the key as resolved values, not palette indexes, so two indexes with the
        // same colour share a format. The eight border places not listed here start at 0, meaning
        // no border.
        Key key{number ? d.numType : -1, number ? d.digits : -1, number ? int(d.separator) : -1,
                d.textColor >= 0 ? book_.GetColor(d.textColor) : -1, d.backColor >= 0 ? book_.GetColor(d.backColor) : -1,
                d.align};
        bool plain = !number && key[3] < 0 && key[4] < 0 && !d.align;
        for (int i = 0; i < 4; ++i) {
            const CellBorder& b = d.borders[size_t(i)];
            if (!b.style) continue;
            plain = false;
            // Side 0 fills places 6 and 7, side 3 places 12 and 13, the end of the 14-place key. A
            // new look value needs a longer key, or cells that differ in it would share a format.
            key[size_t(6 + 2 * i)] = b.style;
            key[size_t(7 + 2 * i)] = b.color >= 0 ? book_.GetColor(b.color) : -1;
        }
        // Null stands for the library's default format. WriteSheet also relies on it to skip empty
        // cells that have nothing to show.
        if (plain) return nullptr;
        auto it = cache_.find(key);
        if (it != cache_.end()) return it->second;
        lxw_format* f = workbook_add_format(wb_);
        if (d.numType == 1 || d.separator) {
            // With a separator and two digits, numType 1 gives "#,##0.00"; a separator without
            // numType 1 gives "#,##0" whatever the digits say.
            QString fmt = d.separator ? QStringLiteral("#,##0") : QStringLiteral("0");
            if (d.numType == 1 && d.digits > 0) fmt += QLatin1Char('.') + QString(std::min(d.digits, 15), QLatin1Char('0'));
            format_set_num_format(f, fmt.toUtf8().constData());
        }
        if (d.textColor >= 0) format_set_font_color(f, LxwColor(book_.GetColor(d.textColor)));
        if (d.backColor >= 0) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, LxwColor(book_.GetColor(d.backColor)));
        }
        // The alignment is a set of flags. One horizontal and one vertical flag can apply
        // together, and within each group the first match wins: left before right before centre.
        if (d.align & kCellAlignLeft) format_set_align(f, LXW_ALIGN_LEFT);
        else if (d.align & kCellAlignRight) format_set_align(f, LXW_ALIGN_RIGHT);
        else if (d.align & kCellAlignCenter) format_set_align(f, LXW_ALIGN_CENTER);
        if (d.align & kCellAlignTop) format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
        else if (d.align & kCellAlignBottom) format_set_align(f, LXW_ALIGN_VERTICAL_BOTTOM);
        else if (d.align & kCellAlignVCenter) format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        for (int i = 0; i < 4; ++i) {
            const CellBorder& b = d.borders[size_t(i)];
            if (!b.style) continue;
            // Styles 3, 4 and 5 have their own line kinds; any other non-zero style is drawn thin.
            const uint8_t st = uint8_t(b.style == 3 ? int(LXW_BORDER_MEDIUM) : b.style == 4 ? int(LXW_BORDER_DOTTED) : b.style == 5 ? int(LXW_BORDER_DOUBLE) : int(LXW_BORDER_THIN));
            const lxw_color_t col = b.color >= 0 ? LxwColor(book_.GetColor(b.color)) : lxw_color_t(LXW_COLOR_BLACK);
            switch (i) {
            case kCellSideLeft: format_set_left(f, st); format_set_left_color(f, col); break;
            case kCellSideTop: format_set_top(f, st); format_set_top_color(f, col); break;
            case kCellSideRight: format_set_right(f, st); format_set_right_color(f, col); break;
            default: format_set_bottom(f, st); format_set_bottom_color(f, col); break;
            }
        }
        cache_.emplace(key, f);
        return f;
    }

private:
    // Number type, digits, separator, text and back colour, alignment, then style and colour of
    // each side's border.
    using Key = std::array<int, 14>;
    lxw_workbook* wb_;
    const CellBook& book_;
    // The formats belong to the workbook, which frees them in workbook_close, so the map's
    // pointers must not be used after that.
    std::map<Key, lxw_format*> cache_;
};

// A text's alignment code ("&L") becomes the cell's alignment in the workbook, as the sheet shows it;
// the workbook's custom property kAlignCodesProperty (in pieces of at most 255 characters, Excel's
// limit) lists those cells as "sheet:row:col:code;" so that an import gives the stored text back.
const QString kAlignCodesProperty = QStringLiteral("QuorvelAlignCodes");

// `position` is the sheet's place in the workbook being written, which differs from `sheet` when
// one sheet is exported alone. Found alignment codes are appended to `alignCodes` under that
// position.
void WriteSheet(lxw_worksheet* ws, const CellBook& book, int sheet, FormatCache& formats, int position,
                QString& alignCodes)
{
    const CellSheet& s = book.Sheets()[size_t(sheet)];
    // Row and column 0 of the book are not exported. Book numbers start at 1 and the library's at
    // 0, so cell (1, 1) lands in A1.
    for (int c = 1; c < s.cols; ++c) {
        const bool hidden = s.colHidden[size_t(c)] != 0;
        // A negative width means the default and needs no entry, but a hidden column must be
        // written even then, or it would show up again.
        if (s.colWidths[size_t(c)] < 0 && !hidden) continue;
        lxw_row_col_options opt{};
        opt.hidden = hidden ? 1 : 0;
        worksheet_set_column_pixels_opt(ws, lxw_col_t(c - 1), lxw_col_t(c - 1), uint32_t(book.GetColWidth(1, c, sheet)), nullptr, &opt);
    }
    for (int r = 1; r < s.rows; ++r) {
        const bool hidden = s.rowHidden[size_t(r)] != 0;
        if (s.rowHeights[size_t(r)] < 0 && !hidden) continue;
        lxw_row_col_options opt{};
        opt.hidden = hidden ? 1 : 0;
        worksheet_set_row_pixels_opt(ws, lxw_row_t(r - 1), uint32_t(book.GetRowHeight(1, r, sheet)), nullptr, &opt);
    }
    for (const CellMerge& m : s.merges) {
        // A merge that starts in row or column 0 is clipped to the exported area. One that shrinks
        // to a single cell or to nothing is dropped, as a merge in Excel needs at least two cells.
        const int c1 = std::max(1, m.col1), r1 = std::max(1, m.row1);
        if (c1 > m.col2 || r1 > m.row2 || (c1 == m.col2 && r1 == m.row2)) continue;
        // The library fills the range with blanks in the first cell's look. The cell loop below
        // then writes the real value over the top-left one, so the merges have to come first.
        worksheet_merge_range(ws, lxw_row_t(r1 - 1), lxw_col_t(c1 - 1), lxw_row_t(m.row2 - 1), lxw_col_t(m.col2 - 1), "",
                              formats.For(s.cells.Get(c1, r1)));
    }
    for (int r = 1; r < s.rows; ++r) {
        RepaintWhenDue();  // a sheet may hold hundreds of thousands of lines
        for (int c = 1; c < s.cols; ++c) {
            if (!s.cells.Find(c, r)) continue;  // empty, default looks: nothing to write
            CellData d = s.cells.Get(c, r);
            if (d.kind == CellData::Text && d.formula.isEmpty()) {
                QChar code;
                int align = d.align;
                const QString text = StripAlignCode(d.text, align, &code);
                if (!code.isNull()) {
                    d.text = text;
                    d.align = align;
                    // A text with code C in row 5, column 2 of the first sheet is recorded as
                    // "0:5:2:C;". RestoreAlignCodes reads the fields in this order.
                    alignCodes += QStringLiteral("%1:%2:%3:%4;").arg(position).arg(r).arg(c).arg(code);
                }
            }
            lxw_format* f = formats.For(d);
            const lxw_row_t xr = lxw_row_t(r - 1);
            const lxw_col_t xc = lxw_col_t(c - 1);
            if (!d.formula.isEmpty()) {
                const QByteArray formula = (QLatin1Char('=') + d.formula).toUtf8();
                // The book's own result goes along as the formula's stored value, so a program
                // that does not recalculate shows the same figure. A result that is not a finite
                // number is stored as text.
                const CellValue& v = d.result;
                if (v.kind == CellValue::Number && std::isfinite(v.number))
                    worksheet_write_formula_num(ws, xr, xc, formula.constData(), f, ShownCellNumber(v.number, d));
                else
                    worksheet_write_formula_str(
                        ws, xr, xc, formula.constData(), f,
                        (v.kind == CellValue::Number ? CellNumberText(v.number) : v.text).toUtf8().constData());
            } else if (d.kind == CellData::Number && std::isfinite(d.number)) {
                worksheet_write_number(ws, xr, xc, ShownCellNumber(d.number, d), f);
            } else if (d.kind == CellData::Number) {
                // A workbook has no infinite number: it would read INF. Written as the value reads.
                worksheet_write_string(ws, xr, xc, ReadStoredAmount(d.number).Held().toUtf8().constData(), f);
            } else if (d.kind == CellData::Text) {
                worksheet_write_string(ws, xr, xc, d.text.toUtf8().constData(), f);
            } else if (f) {
                // An empty cell still has to be written when it has a look, or its borders and
                // fill would be missing from the workbook.
                worksheet_write_blank(ws, xr, xc, f);
            }
            if (!d.note.isEmpty()) worksheet_write_comment(ws, xr, xc, d.note.toUtf8().constData());
        }
    }
    // The library wants the first cell that scrolls, counted from 0, which equals the last frozen
    // row counted from 1: a frozenRow of 2 keeps rows 1 and 2 in place.
    if (s.frozenRow > 0 || s.frozenCol > 0) worksheet_freeze_panes(ws, lxw_row_t(s.frozenRow), lxw_col_t(s.frozenCol));
}

// ------------------------------------------------------------------ import

bool ReadEntry(zip_t* z, const QString& name, QByteArray& out)
{
    // Reads a whole zip entry into `out`. False when the entry is missing, does not state its
    // size, is over the limit or ends early; `out` may then hold partial data.
    const QByteArray n = name.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(z, n.constData(), ZIP_FL_ENC_GUESS, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return false;
    // The unpacked size is checked against 512 MiB before the buffer is allocated, so a huge entry
    // is refused without first taking the memory.
    if (st.size > 512u * 1024u * 1024u) return false;
    zip_file_t* f = zip_fopen(z, n.constData(), 0);
    if (!f) return false;
    out.resize(qsizetype(st.size));
    zip_int64_t got = 0;
    // One call may return fewer bytes than asked for, so reading goes on until the stated size is
    // reached. An error or early end leaves the loop, and the comparison at the end reports it.
    while (got < zip_int64_t(st.size)) {
        const zip_int64_t k = zip_fread(f, out.data() + got, st.size - zip_uint64_t(got));
        if (k <= 0) break;
        got += k;
    }
    zip_fclose(f);
    return got == zip_int64_t(st.size);
}

// Drops a namespace prefix, so "x:row" and "row" are treated alike; workbooks from different
// programs use either form.
QString Local(const char* name)
{
    const char* colon = std::strchr(name, ':');
    return QString::fromUtf8(colon ? colon + 1 : name);
}

// All text of <t> elements below a node (rich text runs joined), phonetic runs left out. False
// when runs nest deeper than kXlsxMaxTextNesting.
bool TextOf(const pugi::xml_node& node, QString& s, int depth = 0)
{
    // Depth is 0 at the node passed in and grows by one for a run inside a run, which bounds the
    // recursion whatever the file holds. Text is appended to `s`, which is not cleared first.
    if (depth > kXlsxMaxTextNesting) return false;
    for (pugi::xml_node ch : node.children()) {
        const QString n = Local(ch.name());
        if (n == QLatin1String("t")) s += QString::fromUtf8(ch.text().get());
        else if (n == QLatin1String("r") && !TextOf(ch, s, depth + 1)) return false;
    }
    return true;
}

QString TooDeepText() { return QStringLiteral("文本的嵌套超过了%1层的上限").arg(kXlsxMaxTextNesting); }

QString AddressTooFar(const QString& ref)
{
    // The control's maximums count row and column 0 as well, so the highest numbers a cell can
    // have, and the ones shown here, are one less.
    return QStringLiteral("单元格地址“%1”超出了%2行、%3列的上限")
        .arg(ref, QString::number(kCellMaxRows - 1), QString::number(kCellMaxCols - 1));
}

// Whether an address of the workbook lies beyond the last cell the control can hold.
bool TooFar(long long col, long long row) { return col >= kCellMaxCols || row >= kCellMaxRows; }

// Finds the first child with this local name. Without one it returns an empty node, on which
// pugixml gives no children and empty text, so callers chain calls without checking.
pugi::xml_node Child(const pugi::xml_node& n, const char* local)
{
    for (pugi::xml_node ch : n.children())
        if (Local(ch.name()) == QLatin1String(local)) return ch;
    return {};
}

// Turns a relationship target into a zip entry name. From "xl/worksheets", "../comments1.xml"
// becomes "xl/comments1.xml"; a target with a leading slash counts from the package root, and
// entry names have no such slash.
QString ResolveTarget(const QString& baseDir, const QString& target)
{
    if (target.startsWith(QLatin1Char('/'))) return target.mid(1);
    return QDir::cleanPath(baseDir + QLatin1Char('/') + target);
}

// Maps relationship ids to entry names, limited to types ending in `typeSuffix` when one is given.
// A missing or unreadable part gives an empty map, which callers take as having no relationships.
std::map<QString, QString> ReadRels(zip_t* z, const QString& relsPath, const QString& baseDir, const QString& typeSuffix = QString())
{
    std::map<QString, QString> out;
    QByteArray bytes;
    if (!ReadEntry(z, relsPath, bytes)) return out;
    pugi::xml_document doc;
    if (!doc.load_buffer(bytes.constData(), size_t(bytes.size()))) return out;
    for (pugi::xml_node r : doc.document_element().children()) {
        const QString type = QString::fromUtf8(r.attribute("Type").value());
        if (!typeSuffix.isEmpty() && !type.endsWith(typeSuffix)) continue;
        out[QString::fromUtf8(r.attribute("Id").value())] = ResolveTarget(baseDir, QString::fromUtf8(r.attribute("Target").value()));
    }
    return out;
}

// Reads one worksheet into s; the reason when the workbook cannot be opened, else an empty text.
QString LoadSheet(zip_t* z, const QString& sheetPath, const QStringList& shared, CellSheet& s, qint64& fileCells)
{
    const QString notWorkbook = QStringLiteral("不是Excel工作簿");
    QByteArray bytes;
    if (!ReadEntry(z, sheetPath, bytes)) return notWorkbook;
    pugi::xml_document doc;
    if (!doc.load_buffer(bytes.constData(), size_t(bytes.size()))) return notWorkbook;
    struct Cellv { int c, r; CellData d; };
    // Cells are gathered here and put into `s` later, because the sheet's size is known only after
    // cells, merges and notes have all been read.
    std::vector<Cellv> cells;
    std::vector<CellMerge> merges;
    // Starting at 1 gives an empty sheet one usable cell.
    int maxC = 1, maxR = 1;
    const pugi::xml_node ws = doc.document_element();
    const pugi::xml_node data = Child(ws, "sheetData");
    // Held in 64 bits and clamped to 0..kCellMaxRows, so the cast to int below cannot overflow.
    // For cells without an address of their own, a row at the upper end is refused and row 0 is
    // skipped.
    long long rowNo = 0;
    for (pugi::xml_node row : data.children()) {
        if (Local(row.name()) != QLatin1String("row")) continue;
        // "r" is optional: a row without it follows the one before.
        rowNo = std::clamp(row.attribute("r").as_llong(rowNo + 1), 0LL, (long long)kCellMaxRows);
        // The column for a cell without an address: the one after the last accepted cell. After C4
        // it is 4, so the next such cell is D4.
        int nextCol = 1;
        for (pugi::xml_node c : row.children()) {
            if (Local(c.name()) != QLatin1String("c")) continue;
            const QString ref = QString::fromUtf8(c.attribute("r").value());
            if (ref.isEmpty() && TooFar(nextCol, rowNo))
                return AddressTooFar(CellColumnLetters(nextCol) + QString::number(rowNo));
            // An address on the cell wins over the running position. One that cannot be parsed
            // drops the cell and leaves the running column as it was.
            int col = nextCol, r = int(rowNo);
            if (!ref.isEmpty() && !ParseCellName(ref, col, r)) continue;
            if (TooFar(col, r)) return AddressTooFar(ref);
            if (r < 1 || col < 1) continue;
            nextCol = col + 1;
            const QString t = QString::fromUtf8(c.attribute("t").value());
            const pugi::xml_node v = Child(c, "v");
            const QString vt = QString::fromUtf8(v.text().get());
            CellData d;
            // A formula whose result the writer never calculated: its own text, which no sheet
            // reads as a figure, rather than an empty cell that would empty an amount unsaid. An
            // empty text result is a result.
            const pugi::xml_node formula = Child(c, "f");
            // A formula SUM(A1:A3) without a value is kept as the text "=SUM(A1:A3)". One with a
            // value goes on to the branches below, where its result is kept and the formula itself
            // is not.
            if (formula && (!v || (vt.isEmpty() && t != QLatin1String("str")))) {
                d.kind = CellData::Text;
                d.text = QLatin1Char('=') + QString::fromUtf8(formula.text().get());
            } else if (t == QLatin1String("s")) {
                bool ok = false;
                // The value is a position in the shared strings. One that is no number or out of
                // range leaves the text empty, and the cell is then dropped.
                const int i = vt.toInt(&ok);
                if (ok && i >= 0 && i < shared.size()) d.text = shared[i];
                d.kind = d.text.isEmpty() ? CellData::Empty : CellData::Text;
            } else if (t == QLatin1String("inlineStr")) {
                if (!TextOf(Child(c, "is"), d.text)) return TooDeepText();
                d.kind = d.text.isEmpty() ? CellData::Empty : CellData::Text;
            } else if (t == QLatin1String("str") || t == QLatin1String("e")) {
                d.text = vt;
                d.kind = d.text.isEmpty() ? CellData::Empty : CellData::Text;
            } else if (!vt.isEmpty()) {  // n, b, d or none
                bool ok = false;
                // A boolean arrives as 1 or 0 and becomes a number. An ISO date of type d does not
                // parse as one and stays text.
                const double x = vt.toDouble(&ok);
                if (ok) { d.kind = CellData::Number; d.number = x; }
                else { d.kind = CellData::Text; d.text = vt; }
            }
            // Cells without content do not stretch the used area, so a sheet with styled but empty
            // rows far down stays small.
            if (d.kind == CellData::Empty) continue;
            maxC = std::max(maxC, col);
            maxR = std::max(maxR, r);
            cells.push_back({col, r, d});
        }
    }
    for (pugi::xml_node m : Child(ws, "mergeCells").children()) {
        const QString ref = QString::fromUtf8(m.attribute("ref").value());
        const QStringList parts = ref.split(QLatin1Char(':'));
        CellMerge cm;
        // Both corners must parse, else the merge is left out. A merge over empty cells still
        // widens the used area, so that it lies inside the sheet.
        if (parts.size() == 2 && ParseCellName(parts[0], cm.col1, cm.row1) && ParseCellName(parts[1], cm.col2, cm.row2)) {
            if (TooFar(cm.col2, cm.row2) || TooFar(cm.col1, cm.row1)) return AddressTooFar(ref);
            merges.push_back(cm);
            maxC = std::max(maxC, cm.col2);
            maxR = std::max(maxR, cm.row2);
        }
    }
    // Comments become notes.
    const QFileInfo fi(sheetPath);
    // The relationships of "xl/worksheets/sheet1.xml" are in
    // "xl/worksheets/_rels/sheet1.xml.rels", and their targets are relative to the sheet's folder.
    const QString relsPath = fi.path() + QStringLiteral("/_rels/") + fi.fileName() + QStringLiteral(".rels");
    std::vector<Cellv> notes;
    for (const auto& [id, target] : ReadRels(z, relsPath, fi.path(), QStringLiteral("/comments"))) {
        QByteArray cb;
        if (!ReadEntry(z, target, cb)) continue;
        pugi::xml_document cd;
        if (!cd.load_buffer(cb.constData(), size_t(cb.size()))) continue;
        for (pugi::xml_node cm : Child(cd.document_element(), "commentList").children()) {
            int col = 0, r = 0;
            const QString ref = QString::fromUtf8(cm.attribute("ref").value());
            if (!ParseCellName(ref, col, r)) continue;
            if (TooFar(col, r)) return AddressTooFar(ref);
            CellData d;
            if (!TextOf(Child(cm, "text"), d.note)) return TooDeepText();
            maxC = std::max(maxC, col);
            maxR = std::max(maxR, r);
            // Notes are kept apart from the cells because a note may sit on a cell without a
            // value, and it counts towards the used area all the same.
            notes.push_back({col, r, d});
        }
    }
    // Checked before any cell is stored. The sizes include row and column 0: data down to C5 gives
    // 6 rows and 4 columns. The caller passes the same `fileCells` for all sheets of the file.
    const QString tooLarge = CellFileSheetSizeError(s.name, maxR + 1, maxC + 1, fileCells);
    if (!tooLarge.isEmpty()) return tooLarge;
    s.rows = maxR + 1;
    s.cols = maxC + 1;
    for (auto& cv : cells) s.cells.Put(cv.c, cv.r, cv.d);
    for (auto& cv : notes) {
        // The cell is read first so that the note joins its value instead of replacing it; this is
        // why the notes come after the cells.
        CellData d = s.cells.Get(cv.c, cv.r);
        d.note = cv.d.note;
        s.cells.Put(cv.c, cv.r, d);
    }
    s.merges = merges;
    return QString();
}

// Puts back the alignment codes that an export took off its texts (kAlignCodesProperty); a
// workbook from elsewhere has no such property and is read as it stands.
void RestoreAlignCodes(zip_t* z, std::vector<CellSheet>& sheets)
{
    QByteArray bytes;
    if (!ReadEntry(z, QStringLiteral("docProps/custom.xml"), bytes)) return;
    pugi::xml_document doc;
    if (!doc.load_buffer(bytes.constData(), size_t(bytes.size()))) return;
    // Sorted by piece number, so the pieces join in order however the file lists them, with 10
    // after 9 and not after 1.
    QMap<int, QString> pieces;
    for (pugi::xml_node p : doc.document_element().children()) {
        const QString name = QString::fromUtf8(p.attribute("name").value());
        if (!name.startsWith(kAlignCodesProperty)) continue;
        bool number = false;
        const int piece = name.mid(kAlignCodesProperty.size()).toInt(&number);
        if (number) pieces[piece] = QString::fromUtf8(p.first_child().child_value());
    }
    QString all;
    for (const QString& piece : pieces) all += piece;
    for (const QString& entry : all.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList f = entry.split(QLatin1Char(':'));
        // Entries that do not have four fields ending in L, C or R are passed over, as the
        // property may have been edited elsewhere.
        if (f.size() != 4 || f[3].size() != 1 || !QStringLiteral("LCR").contains(f[3])) continue;
        const int sheet = f[0].toInt(), row = f[1].toInt(), col = f[2].toInt();
        if (sheet < 0 || sheet >= int(sheets.size())) continue;
        CellSheet& s = sheets[size_t(sheet)];
        // The workbook may have lost rows or columns since the export, so an entry pointing
        // outside the sheet is ignored. Row and column 0 are never addressed.
        if (row < 1 || row >= s.rows || col < 1 || col >= s.cols) continue;
        // A cell that no longer holds text is left alone. Otherwise entry "0:5:2:C" turns "Total"
        // in row 5, column 2 of the first sheet back into "&CTotal".
        const CellRec* d = s.cells.Find(col, row);
        if (d && d->kind == CellData::Text && d->Formula().isEmpty())
            s.cells.At(col, row).text = QLatin1Char('&') + f[3] + d->text;
    }
}

} // namespace

namespace {

// Lays the book's sheets (one sheet when sheet >= 0) out as a workbook in the file; false when the
// library failed.
bool WriteWorkbook(const CellBook& book, int sheet, const QString& file)
{
    const QByteArray fileName = QFile::encodeName(file);
    lxw_workbook_options options{};
    // Constant-memory mode writes a row out once a later one begins. WriteSheet fills the merges
    // before the cells and has to come back to earlier rows, so that mode must stay off.
    options.constant_memory = LXW_FALSE;
    options.tmpdir = nullptr;
    lxw_workbook* wb = workbook_new_opt(fileName.constData(), &options);
    if (!wb) return false;
    FormatCache formats(wb, book);
    QSet<QString> used;
    QString alignCodes;
    // Failures are noted here instead of returned at once, because workbook_close must still run
    // to release the library's workbook.
    bool ok = true;
    for (int i = 0; i < book.GetTotalSheets(); ++i) {
        if (sheet >= 0 && i != sheet) continue;
        const QByteArray name = SheetNameFor(book.GetSheetLabel(i), i, used);
        lxw_worksheet* ws = workbook_add_worksheet(wb, name.constData());
        if (!ws) { ok = false; break; }
        book.EnsureCalculated(i);  // formula results up to date
        // SheetNameFor has just added this sheet's name, so the count less one is its position: 0
        // for a sheet exported alone, whatever its index in the book.
        WriteSheet(ws, book, i, formats, int(used.size()) - 1, alignCodes);
    }
    for (int piece = 0; !alignCodes.isEmpty(); ++piece) {
        // A piece ends at the last ";" within the first 255 characters, so no entry is split.
        // Entries are far shorter than that, so a cut is always found and the loop ends.
        const int cut = alignCodes.size() <= 255 ? int(alignCodes.size()) : int(alignCodes.lastIndexOf(QLatin1Char(';'), 254)) + 1;
        const QByteArray name = (kAlignCodesProperty + QString::number(piece + 1)).toUtf8();
        const QByteArray value = alignCodes.left(cut).toUtf8();
        if (workbook_set_custom_property_string(wb, name.constData(), value.constData()) != LXW_NO_ERROR) ok = false;
        alignCodes.remove(0, cut);
    }
    // A workbook must have a sheet. When the index asked for matches none in the book, an empty
    // one is added.
    if (used.isEmpty()) workbook_add_worksheet(wb, nullptr);
    // The library lays the whole workbook out here, a second or so for a sheet of many lines.
    lxw_error err = LXW_NO_ERROR;
    RunWhileRepainting([&] { err = workbook_close(wb); });
    return ok && err == LXW_NO_ERROR;
}

// Writes a workbook for path through a temporary file beside the file the name leads to, put in
// place (PutInPlace) when write, given the temporary file's name, succeeds; else write's cause,
// or without one why the file could not be written.
bool WriteInPlace(const QString& path, QString* why, const std::function<bool(const QString& tmp, QString& cause)>& write)
{
    const QString target = ResolvePath(path);
    const auto refuse = [&](const QString& cause) {
        if (why) *why = cause;
        return false;
    };
    int loop = 0;
    // The file the name finally leads to. An empty answer means there is none, with the error
    // number left in `loop`.
    const QString where = WhereWritten(target, &loop);
    if (where.isEmpty()) return refuse(FileCause(loop, FileUse::Write));
    const QFileInfo fi(where);
    if (!fi.dir().exists()) return refuse(FileCause(ENOENT, FileUse::Write));
    // An existing file may be writable while its folder is not, and the temporary file could not
    // be created there.
    if (fi.exists() && !QFileInfo(fi.absolutePath()).isWritable()) return refuse(WhyNotWritten(target));
    // For "report.xlsx" this gives a name like ".report.xlsx.0a1b2c3d.tmp". The random part keeps
    // two exports to the same target from sharing a temporary file.
    const QString tmp = fi.absolutePath() + QStringLiteral("/.") + fi.fileName() +
                        QStringLiteral(".%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    // Both failure paths below remove the temporary file, so a refused export leaves none beside
    // the target.
    if (QString cause; !write(tmp, cause)) {
        QFile::remove(tmp);
        return refuse(cause.isEmpty() ? WhyNotWritten(target) : cause);
    }
    if (int errnum = 0; !PutInPlace(tmp, target, &errnum).isEmpty()) {
        QFile::remove(tmp);
        return refuse(FileCause(errnum, FileUse::Write));
    }
    return true;
}

// ------------------------------------------------------------------ streamed lines

// The worksheet XML the library laid out for one part's headings, cut where the lines go: the
// looks row (the book's first line row, written by the library with the lines' styles) is taken
// apart and left out, the lines are written in its place.
struct PartXml {
    QByteArray head, tail;             // before the lines; from "</sheetData>" on
    QByteArray rowAttributes;          // the looks row's attributes after its number
    std::vector<QByteArray> styles;    // per column from 1: ` s="n"` or nothing
};

// Gives an attribute's raw value, or nothing when it is missing. The space before the name keeps
// "r" from matching the end of a longer one: in <c r="B7" s="3"> "r" gives B7 and "s" gives 3.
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
    // The closing quote belongs to the search, or row 1 would also match row 12.
    const QByteArray rowTag = "<row r=\"" + QByteArray::number(firstLineRow) + "\"";
    // Three layouts follow: the looks row is there and is cut out; it is absent but other rows
    // exist, and lines go in before </sheetData>; or the sheet is empty and <sheetData/> has to be
    // opened up.
    qsizetype cut = xml.indexOf(rowTag), resume = -1;
    const qsizetype dataEnd = xml.indexOf("</sheetData>");
    if (cut >= 0) {
        const qsizetype tagEnd = xml.indexOf('>', cut);
        if (tagEnd < 0) return false;
        // A row with attributes but no cells is written as <row .../>. The slash must stay out of
        // the attributes, and there is no </row> to look for.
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
            // The number points into the workbook's style table, which StreamLines leaves
            // untouched, so the streamed lines can use it as it is.
            if (!style.isEmpty()) part.styles[size_t(col - 1)] = " s=\"" + style + "\"";
        }
    } else if (dataEnd >= 0) {
        // Without a looks row the lines follow the last heading row, with no styles and no row
        // attributes.
        cut = resume = dataEnd;
    } else {
        cut = xml.indexOf("<sheetData/>");
        if (cut < 0) return false;
        part.head = xml.left(cut) + "<sheetData>";
        // 12 is the length of "<sheetData/>".
        part.tail = "</sheetData>" + xml.mid(cut + 12);
        return true;
    }
    if (dataEnd < resume) return false;
    // Takes out the looks row and keeps any row after it ahead of the lines. ExportCellXlsxLines
    // deletes the rows below the looks row beforehand, so that the row numbers keep rising.
    part.head = xml.left(cut) + xml.mid(resume, dataEnd - resume);
    part.tail = xml.mid(dataEnd);
    // The used area reaches down to the last line.
    const qsizetype dim = part.head.indexOf("<dimension ref=\"");
    if (dim >= 0) {
        const qsizetype from = dim + 16, to = part.head.indexOf('"', from);
        const QByteArray ref = part.head.mid(from, to - from);
        const qsizetype colon = ref.indexOf(':');
        if (colon >= 0) {
            // Steps back over the final digits to find where the row number starts: "A1:H5" with a
            // last row of 304 becomes "A1:H304". The larger number wins, so the area does not
            // shrink.
            qsizetype digits = ref.size();
            while (digits > colon + 1 && ref[digits - 1] >= '0' && ref[digits - 1] <= '9') --digits;
            part.head.replace(from, to - from, ref.left(digits) + QByteArray::number(std::max<qint64>(lastRow, ref.mid(digits).toLongLong())));
        }
    }
    return true;
}

// Copies unchanged stretches in one go, with `from` marking where the pending one starts. Bytes
// from 0x80 up belong to UTF-8 characters and pass through.
void AppendEscaped(QByteArray& out, const QByteArray& text)
{
    const char* from = text.constData();
    const char* const end = from + text.size();
    for (const char* at = from; at != end; ++at) {
        const unsigned char ch = static_cast<unsigned char>(*at);
        if (ch >= 0x20 && ch != '&' && ch != '<' && ch != '>') continue;
        if (ch == '\t' || ch == '\n') continue;
        out.append(from, at - from);
        from = at + 1;
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        // An XML reader turns a bare carriage return into a line feed, so it is written as a
        // character reference.
        case '\r': out += "&#13;"; break;
        default: {
            // A control character has no place in XML: the format writes it as _xHHHH_.
            char code[8];
            // The code has seven characters, which with the closing zero fills the buffer: byte
            // 0x0B gives "_x000B_".
            std::snprintf(code, sizeof code, "_x%04X_", unsigned(ch));
            out += code;
        }
        }
    }
    out.append(from, end - from);
}

// A number as the sheet shows it (ShownCellNumber). A value whose shortest digits already fit the
// cell's fixed decimals is shown as it is, without the reading that rounds it.
void AppendShown(QByteArray& out, double x, const CellLook& look)
{
    char digits[32];
    // The shortest digits that read back as the same double, with a point whatever the locale is.
    const char* end = std::to_chars(digits, digits + sizeof digits, x).ptr;
    if (look.numType != 0) {
        // With two decimals 12.5 is written as it stands, while 12.345 has three and goes through
        // ShownCellNumber. So does exponent form, as its decimals cannot be counted this way.
        const char* point = std::find(static_cast<const char*>(digits), end, '.');
        const bool plain = std::find(static_cast<const char*>(digits), end, 'e') == end;
        if (!plain || (point != end && end - point - 1 > std::clamp(look.digits, 0, 15)))
            end = std::to_chars(digits, digits + sizeof digits, ShownCellNumber(x, look)).ptr;
    }
    out.append(digits, end - digits);
}

// What the parts of one sheet share: the source of the lines, the looks of the line cells and
// why the lines stopped, when they failed.
struct LineFeed {
    XlsxLines* source = nullptr;
    std::vector<CellData> looks;        // per column from 1
    std::vector<QByteArray> letters;    // per column from 1
    // How many lines one worksheet holds below its headings.
    qint64 perPart = 0;
    // Empty while all is well. It is set during zip_close, when the parts are read, and
    // StreamLines passes it on afterwards.
    QString failure;
};

// One worksheet's XML, made as the zip library reads it: the head, the part's lines as the
// source gives them, the tail.
class PartSource {
public:
    // `headingRows` is the last row before the lines; AppendLine adds one before writing, so the
    // first line gets the next number. The feed must outlive the zip_close that reads the part.
    PartSource(LineFeed& feed, PartXml xml, int headingRows, bool last)
        : feed_(feed), xml_(std::move(xml)), row_(headingRows), last_(last) {}

    // The entry point libzip calls for each step. Opening does not rewind and seeking is not
    // offered, so a part can be read through once.
    static zip_int64_t Callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        auto* self = static_cast<PartSource*>(state);
        switch (command) {
        case ZIP_SOURCE_OPEN: return 0;
        case ZIP_SOURCE_READ: return self->Read(static_cast<char*>(data), length);
        case ZIP_SOURCE_CLOSE: return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            // No size is stated, as it is unknown until the lines have been read.
            zip_stat_init(st);
            return 0;
        }
        case ZIP_SOURCE_ERROR: return zip_error_to_data(&self->error_, data, length);
        // Once zip_source_function has succeeded the zip library owns the object, and it is
        // deleted here.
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
        // Fills until the request, or 1 MiB of it, is covered or the XML is complete. It may
        // return less than asked for; 0 tells libzip that the entry has ended.
        while (qsizetype(buffer_.size() - taken_) < qsizetype(std::min<zip_uint64_t>(length, 1 << 20)) && stage_ != Done) {
            if (taken_ > 0) {
                // Delivered bytes are dropped before more are added, so the buffer stays near the
                // size of a request however many lines there are.
                buffer_.remove(0, taken_);
                taken_ = 0;
            }
            if (!Fill()) {
                zip_error_set(&error_, ZIP_ER_INTERNAL, 0);
                return -1;
            }
        }
        const qsizetype n = std::min<qsizetype>(qsizetype(length), buffer_.size() - taken_);
        std::memcpy(data, buffer_.constData() + taken_, size_t(n));
        taken_ += n;
        return n;
    }

    // Adds the next piece of XML; false when the lines failed.
    bool Fill()
    {
        if (stage_ == Head) {
            buffer_ += xml_.head;
            stage_ = Lines;
            return true;
        }
        if (stage_ == Lines) {
            // Adds at most 256 lines per call, so Read can check between calls whether it has
            // enough.
            for (int k = 0; k < 256 && stage_ == Lines; ++k) {
                // A full part that is not the last stops without asking the source for more, so
                // the next line is still there for the following part.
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
        buffer_ += xml_.tail;
        stage_ = Done;
        return true;
    }

    // Writes one row, such as <row r="6"><c r="B6" s="3"><v>12.5</v></c></row>. The row's digits
    // are made once and reused for each cell address.
    void AppendLine()
    {
        ++written_;
        char number[24];
        const char* const numberEnd = std::to_chars(number, number + sizeof number, ++row_).ptr;
        const qsizetype numberSize = numberEnd - number;
        buffer_ += "<row r=\"";
        buffer_.append(number, numberSize);
        buffer_ += '"';
        buffer_ += xml_.rowAttributes;
        buffer_ += '>';
        const size_t cols = feed_.looks.size();
        for (size_t c = 0; c < cols; ++c) {
            // A line may give fewer cells than the sheet has columns, and the rest count as empty.
            // Cells beyond the last column are not written.
            const XlsxLineCell* cell = c < cells_.size() ? &cells_[c] : nullptr;
            const bool empty = !cell || cell->kind == XlsxLineCell::Empty;
            const QByteArray& style = xml_.styles[c];
            // An empty cell with a style is still written, to carry its borders and fill.
            if (empty && style.isEmpty()) continue;
            buffer_ += "<c r=\"";
            buffer_ += feed_.letters[c];
            buffer_.append(number, numberSize);
            buffer_ += '"';
            buffer_ += style;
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

    // Texts go into the cell itself, because the library has already written the shared strings
    // table. Without xml:space a reader may drop spaces at either end.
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
    // `row_` is the number of the last row written and `written_` counts this part's lines.
    qint64 row_, written_ = 0;
    bool last_;
    Stage stage_ = Head;
    QByteArray buffer_;
    // Bytes at the front of the buffer that have already been handed to the zip library.
    qsizetype taken_ = 0;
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
    // The column count includes column 0, which is not exported. `first` serves both as sheet
    // index in `headings` and as workbook position, which agree because all of its sheets were
    // written.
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
        // The library numbers worksheet entries from 1 in the order they were added: the part at
        // position 2 is sheet3.xml.
        const QString entry = QStringLiteral("xl/worksheets/sheet%1.xml").arg(first + k + 1);
        const zip_int64_t index = zip_name_locate(z, entry.toUtf8().constData(), 0);
        QByteArray xml;
        PartXml part;
        // The lines expected in this part. They set just the used area's last row (four heading
        // rows and 300 lines give 304), while the source decides how many are written.
        const qint64 here = std::min(left, feed.perPart);
        left -= here;
        ok = index >= 0 && ReadEntry(z, entry, xml) &&
             CutPartXml(xml, lines.firstLineRow, cols, lines.firstLineRow - 1 + here, part);
        if (!ok) break;
        auto* source = new PartSource(feed, std::move(part), lines.firstLineRow - 1, k == parts - 1);
        zip_source_t* zs = zip_source_function(z, &PartSource::Callback, source);
        // Without a zip source nothing else owns the object yet, so it is deleted by hand here.
        if (!zs) {
            delete source;
            ok = false;
            continue;
        }
        // Lines are many and alike: the fastest compression keeps the export near a plain copy. The
        // part is added anew, as the zip library keeps its default level for an entry replaced
        // with the method it had; the parts still follow one another, as the lines do.
        const zip_int64_t added = zip_delete(z, zip_uint64_t(index)) == 0 ? zip_file_add(z, entry.toUtf8().constData(), zs, 0) : -1;
        // The archive did not take the source, so it must be freed here, which also deletes the
        // PartSource through its callback.
        if (added < 0) {
            zip_source_free(zs);
            ok = false;
        } else {
            ok = zip_set_file_compression(z, zip_uint64_t(added), ZIP_CM_DEFLATE, 1) == 0;
        }
    }
    // The lines are read from the source here, while the archive is saved, so this is where a
    // failure in them comes to light.
    if (ok && zip_close(z) == 0) return true;
    // A failed zip_close leaves the archive open, and this releases it without saving. An empty
    // `cause` afterwards tells the caller that the file, not the lines, was at fault.
    zip_discard(z);
    cause = feed.failure;
    return false;
}

}  // namespace

bool ExportCellXlsx(const CellBook& book, const QString& path, int sheet, QString* why)
{
    // Gives no cause of its own, so on failure WriteInPlace works out why the file could not be
    // written.
    return WriteInPlace(path, why, [&](const QString& tmp, QString&) { return WriteWorkbook(book, sheet, tmp); });
}

// Part 1 keeps the sheet's name and part 2 becomes "Name(2)". The name is cut to make room, so 31
// characters become 28 plus the suffix.
QString XlsxPartName(const QString& sheetName, int part)
{
    if (part <= 1) return sheetName;
    const QString suffix = QStringLiteral("(%1)").arg(part);
    return sheetName.left(31 - suffix.size()) + suffix;
}

XlsxLinesResult ExportCellXlsxLines(const CellBook& book, const QString& path, const XlsxLineSheet& lines, int* parts,
                                    QString* why)
{
    // A limit of 1000 rows with lines from row 5 leaves 996 lines for each part. Less than one
    // means that the headings fill the sheet, and the division below needs at least one.
    const qint64 perPart = qint64(std::min(lines.rowLimit, kXlsxMaxRows)) - (lines.firstLineRow - 1);
    if (perPart < 1 || lines.sheet < 0 || lines.sheet >= book.GetTotalSheets() || lines.firstLineRow < 1) {
        if (why)
            *why = QStringLiteral("表头有%1行，一张工作表最多%2行，容不下明细").arg(lines.firstLineRow - 1).arg(lines.rowLimit);
        return XlsxLinesResult::LinesFailed;
    }
    // Rounded up: 2000 lines at 996 to a part need three parts. Without any lines there is still
    // one part, for the headings.
    const int count = int(std::max<qint64>(1, (lines.lines + perPart - 1) / perPart));
    if (parts) *parts = count;
    // The headings of every part, with the looks row below them for the lines' styles.
    std::vector<CellSheet> sheets = book.Sheets();
    CellBook headings;
    // The sheet is put into a book of its own, so its surplus rows can be deleted without touching
    // the caller's book.
    headings.ReplaceContent({sheets[size_t(lines.sheet)]}, book.Palette());
    if (headings.GetRows(0) > lines.firstLineRow + 1)
        headings.DeleteRow(lines.firstLineRow + 1, headings.GetRows(0) - lines.firstLineRow - 1, 0);
    std::vector<CellSheet> partSheets(size_t(count), headings.Sheets()[0]);
    for (int k = 0; k < count; ++k) partSheets[size_t(k)].name = XlsxPartName(sheets[size_t(lines.sheet)].name, k + 1);
    // The parts take the place of the one sheet and the others keep their order, so the parts
    // occupy positions lines.sheet to lines.sheet + count - 1, the range given to StreamLines.
    sheets.erase(sheets.begin() + lines.sheet);
    sheets.insert(sheets.begin() + lines.sheet, partSheets.begin(), partSheets.end());
    headings.ReplaceContent(std::move(sheets), book.Palette());
    bool linesFailed = false;
    const bool written = WriteInPlace(path, why, [&](const QString& tmp, QString& cause) {
        if (!WriteWorkbook(headings, -1, tmp)) return false;
        if (StreamLines(tmp, headings, lines, lines.sheet, count, cause)) return true;
        // A cause from StreamLines means that the lines failed; without one the file did. The
        // caller gets a different result for each.
        linesFailed = !cause.isEmpty();
        return false;
    });
    return written ? XlsxLinesResult::Written : linesFailed ? XlsxLinesResult::LinesFailed : XlsxLinesResult::FileFailed;
}

bool ImportCellXlsx(CellBook& book, const QString& path, QString* error)
{
    const QString resolved = ResolvePath(path);
    // Set before anything is opened, so the early exits below already have a reason; more exact
    // ones replace it later.
    QString why = QFileInfo(resolved).isFile() ? QStringLiteral("不是Excel工作簿") : QStringLiteral("文件不存在或不能读取");
    auto refuse = [&] {
        if (error) *error = CellFileOpenError(path, why);
        return false;
    };
    const QByteArray name = QFile::encodeName(resolved);
    int zerr = 0;
    zip_t* z = zip_open(name.constData(), ZIP_RDONLY, &zerr);
    if (!z) return refuse();
    bool ok = false;
    std::vector<CellSheet> sheets;
    // A loop that runs once, so that each `break` still reaches zip_close.
    do {
        QByteArray wbBytes;
        if (!ReadEntry(z, QStringLiteral("xl/workbook.xml"), wbBytes)) break;
        pugi::xml_document wbDoc;
        if (!wbDoc.load_buffer(wbBytes.constData(), size_t(wbBytes.size()))) break;
        const auto rels = ReadRels(z, QStringLiteral("xl/_rels/workbook.xml.rels"), QStringLiteral("xl"));
        QStringList shared;
        QByteArray ssBytes;
        bool tooDeep = false;
        // A workbook without shared strings is accepted, as its texts may stand in the cells
        // themselves.
        if (ReadEntry(z, QStringLiteral("xl/sharedStrings.xml"), ssBytes)) {
            pugi::xml_document ss;
            if (ss.load_buffer(ssBytes.constData(), size_t(ssBytes.size())))
                for (pugi::xml_node si : ss.document_element().children()) {
                    // Cells refer to these texts by position, so an empty one has to be added too,
                    // or the later ones would shift.
                    if (Local(si.name()) != QLatin1String("si")) continue;
                    QString text;
                    tooDeep = tooDeep || !TextOf(si, text);
                    shared.append(text);
                }
        }
        if (tooDeep) {
            why = TooDeepText();
            break;
        }
        QString bad;
        int index = 0;
        qint64 fileCells = 0;
        for (pugi::xml_node sh : Child(wbDoc.document_element(), "sheets").children()) {
            if (Local(sh.name()) != QLatin1String("sheet")) continue;
            if (index >= kCellMaxSheets) {
                bad = QStringLiteral("工作表超过%1张的上限").arg(kCellMaxSheets);
                break;
            }
            QString rid;
            // The relationship id is found by its local name, whatever prefix the file uses;
            // "sheetId" is a different name and does not match.
            for (pugi::xml_attribute a : sh.attributes())
                if (Local(a.name()) == QLatin1String("id")) rid = QString::fromUtf8(a.value());
            auto it = rels.find(rid);
            // Without a matching relationship the customary entry name for this position is tried.
            QString sheetPath = it != rels.end() ? it->second : QStringLiteral("xl/worksheets/sheet%1.xml").arg(index + 1);
            CellSheet s;
            // Set before LoadSheet, which uses the name in its message about a sheet that is too
            // large.
            s.name = QString::fromUtf8(sh.attribute("name").value());
            bad = LoadSheet(z, sheetPath, shared, s, fileCells);
            if (!bad.isEmpty()) break;
            // Heights, widths and hidden marks are not taken from the workbook: -1 means the
            // default size and 0 means shown. The lists must match the sheet's row and column
            // counts, since they are indexed by them.
            s.rowHeights.assign(size_t(s.rows), -1);
            s.colWidths.assign(size_t(s.cols), -1);
            s.rowHidden.assign(size_t(s.rows), 0);
            s.colHidden.assign(size_t(s.cols), 0);
            sheets.push_back(std::move(s));
            ++index;
        }
        if (!bad.isEmpty()) why = bad;
        ok = bad.isEmpty() && !sheets.empty();
    } while (false);
    // Needs the archive still open and all sheets loaded, as the entries name sheets by position.
    if (ok) RestoreAlignCodes(z, sheets);
    zip_close(z);
    if (!ok) return refuse();
    // The book is changed here, after everything has been read, so a refused import leaves it as
    // it was. Its palette is kept.
    book.ReplaceContent(std::move(sheets), book.Palette());
    return true;
}
