/*
 * Writes a CellBook as a workbook with libxlsxwriter. ExportCellXlsx joins the two steps:
 * WriteXlsxInPlace supplies a temporary name and moves the finished file into place, and
 * WriteXlsxWorkbook fills it. The sheets of one workbook share a FormatCache and the list of
 * alignment codes, which becomes custom properties after the last sheet. The formats belong to the
 * library's workbook, so the cache is of use only until workbook_close, which writes the file and
 * frees them.
 */
#include "cell/io/CellXlsxWrite.h"

#include "cell/CellBook.h"
#include "cell/io/CellXlsx.h"
#include "cell/io/CellXlsxShared.h"
#include "platform/FileProblem.h"
#include "platform/ProgramFolder.h"
#include "platform/ProgressText.h"
#include "platform/TempFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>

#include <xlsxwriter.h>

#include <cerrno>
#include <map>

namespace {

// The book keeps red in the lowest byte, the library in the highest of three: 255, pure red,
// becomes 0xFF0000.
lxw_color_t LxwColor(int c) { return lxw_color_t(((c & 255) << 16) | (((c >> 8) & 255) << 8) | ((c >> 16) & 255)); }

QByteArray SheetNameFor(const QString& name, int index, QSet<QString>& used)
{
    QString n = name;
    for (QChar bad : QStringLiteral("[]:*?/\\")) n.remove(bad);
    // Excel allows a sheet name at most 31 characters.
    n = n.left(31).trimmed();
    if (n.isEmpty() || n.startsWith(QLatin1Char('\''))) n = QStringLiteral("Sheet%1").arg(index + 1);
    // A name already taken gets a number: a second "Data" becomes "Data2". Cutting to 28
    // characters leaves room for three digits, and the comparison is in lower case because Excel
    // does not tell names apart by case.
    QString base = n;
    int k = 2;
    while (used.contains(n.toLower())) n = base.left(28) + QString::number(k++);
    // Each call adds exactly one name, so the set's size also tells the caller the sheet's
    // position in the file.
    used.insert(n.toLower());
    return n.toUtf8();
}

// One key per distinct look, built from the look's values: a sheet of a million lines has a
// handful of looks, and a key made of text for every cell cost more than the cell's own writing.
class FormatCache {
public:
    FormatCache(lxw_workbook* wb, const CellBook& book) : wb_(wb), book_(book) {}

    lxw_format* For(const CellData& d)
    {
        const bool number = d.numType == 1 || d.separator;
        // Settings without effect are folded to -1 and colours are looked up in the palette, so
        // cells that look alike share a key. Slots not listed here start at 0, which is what a
        // side without a border keeps.
        Key key{number ? d.numType : -1, number ? d.digits : -1, number ? int(d.separator) : -1,
                d.textColor >= 0 ? book_.GetColor(d.textColor) : -1, d.backColor >= 0 ? book_.GetColor(d.backColor) : -1,
                d.align};
        bool plain = !number && key[3] < 0 && key[4] < 0 && !d.align;
        for (int i = 0; i < 4; ++i) {
            const CellBorder& b = d.borders[size_t(i)];
            if (!b.style) continue;
            plain = false;
            key[size_t(6 + 2 * i)] = b.style;
            key[size_t(7 + 2 * i)] = b.color >= 0 ? book_.GetColor(b.color) : -1;
        }
        // Null stands for the default look, which the library accepts and WriteSheet uses to leave
        // out cells that have nothing to show.
        if (plain) return nullptr;
        auto it = cache_.find(key);
        if (it != cache_.end()) return it->second;
        lxw_format* f = workbook_add_format(wb_);
        if (d.numType == 1 || d.separator) {
            // A separator with number type 1 and 2 digits gives "#,##0.00"; a separator with
            // another type shows no decimals.
            QString fmt = d.separator ? QStringLiteral("#,##0") : QStringLiteral("0");
            if (d.numType == 1 && d.digits > 0) fmt += QLatin1Char('.') + QString(std::min(d.digits, 15), QLatin1Char('0'));
            format_set_num_format(f, fmt.toUtf8().constData());
        }
        if (d.textColor >= 0) format_set_font_color(f, LxwColor(book_.GetColor(d.textColor)));
        if (d.backColor >= 0) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, LxwColor(book_.GetColor(d.backColor)));
        }
        // Left wins over right, and right over centre, if several bits are set. The vertical
        // choice below is separate, as the library stores the two apart.
        if (d.align & kCellAlignLeft) format_set_align(f, LXW_ALIGN_LEFT);
        else if (d.align & kCellAlignRight) format_set_align(f, LXW_ALIGN_RIGHT);
        else if (d.align & kCellAlignCenter) format_set_align(f, LXW_ALIGN_CENTER);
        if (d.align & kCellAlignTop) format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
        else if (d.align & kCellAlignBottom) format_set_align(f, LXW_ALIGN_VERTICAL_BOTTOM);
        else if (d.align & kCellAlignVCenter) format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        for (int i = 0; i < 4; ++i) {
            const CellBorder& b = d.borders[size_t(i)];
            if (!b.style) continue;
            // A style other than 3, 4 and 5 is drawn thin; a border without a colour is black.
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
    std::map<Key, lxw_format*> cache_;
};


void WriteSheet(lxw_worksheet* ws, const CellBook& book, int sheet, FormatCache& formats, int position,
                QString& alignCodes)
{
    const CellSheet& s = book.Sheets()[size_t(sheet)];
    // The book counts columns and rows from 1 and the library from 0, hence the c - 1 and r - 1
    // throughout.
    for (int c = 1; c < s.cols; ++c) {
        const bool hidden = s.colHidden[size_t(c)] != 0;
        // Only a column with a width of its own or a hidden one needs an entry; the others keep
        // the default.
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
        // A merge may begin in row or column 0, which is not exported, so it is cut to start at 1.
        // What then covers a single cell is skipped, as the library refuses such a merge.
        const int c1 = std::max(1, m.col1), r1 = std::max(1, m.row1);
        if (c1 > m.col2 || r1 > m.row2 || (c1 == m.col2 && r1 == m.row2)) continue;
        // Merges come before the cells: this call writes an empty text into the first cell, which
        // the loop below then replaces with the real content.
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
                // Takes the code off the text and turns it into an alignment, through the align
                // passed in. A null code means the text had none.
                const QString text = StripAlignCode(d.text, align, &code);
                if (!code.isNull()) {
                    d.text = text;
                    d.align = align;
                    // Cell B3 of the first exported sheet with code R adds "0:3:2:R;". It takes
                    // the position in the file, not the index in the book, because an import
                    // counts the sheets it finds.
                    alignCodes += QStringLiteral("%1:%2:%3:%4;").arg(position).arg(r).arg(c).arg(code);
                }
            }
            // Looked up only after the code has changed the alignment, or the cell would get the
            // old look.
            lxw_format* f = formats.For(d);
            const lxw_row_t xr = lxw_row_t(r - 1);
            const lxw_col_t xc = lxw_col_t(c - 1);
            if (!d.formula.isEmpty()) {
                const QByteArray formula = (QLatin1Char('=') + d.formula).toUtf8();
                const CellValue& v = d.result;
                // The result is stored beside the formula, so a reader that does not calculate has
                // a value to show. A result that is not a finite number goes in as text.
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
                // A cell without content is written only for its look.
                worksheet_write_blank(ws, xr, xc, f);
            }
            if (!d.note.isEmpty()) worksheet_write_comment(ws, xr, xc, d.note.toUtf8().constData());
        }
    }
    // Not shifted by one: the library wants the first row and column that scroll, counted from 0,
    // which equals the number of frozen ones.
    if (s.frozenRow > 0 || s.frozenCol > 0) worksheet_freeze_panes(ws, lxw_row_t(s.frozenRow), lxw_col_t(s.frozenCol));
}

} // namespace

bool WriteXlsxWorkbook(const CellBook& book, int sheet, const QString& file)
{
    const QByteArray fileName = QFile::encodeName(file);
    lxw_workbook_options options{};
    // WriteSheet goes back to earlier rows, merges first and then the cells from the top, which
    // the library's constant memory mode does not allow.
    options.constant_memory = LXW_FALSE;
    options.tmpdir = nullptr;
    lxw_workbook* wb = workbook_new_opt(fileName.constData(), &options);
    if (!wb) return false;
    FormatCache formats(wb, book);
    QSet<QString> used;
    QString alignCodes;
    bool ok = true;
    for (int i = 0; i < book.GetTotalSheets(); ++i) {
        if (sheet >= 0 && i != sheet) continue;
        // A negative sheet means all of them. The index passed is the book's, so a nameless third
        // sheet exported alone is still "Sheet3".
        const QByteArray name = SheetNameFor(book.GetSheetLabel(i), i, used);
        lxw_worksheet* ws = workbook_add_worksheet(wb, name.constData());
        if (!ws) { ok = false; break; }
        book.EnsureCalculated(i);  // formula results up to date
        WriteSheet(ws, book, i, formats, int(used.size()) - 1, alignCodes);
    }
    for (int piece = 0; !alignCodes.isEmpty(); ++piece) {
        // Cuts after the last semicolon among the first 255 characters, so no entry is split. With
        // entries of 8 characters, 31 fit and the cut is at 248. An entry is far shorter than 255,
        // so each round removes something and the loop ends.
        const int cut = alignCodes.size() <= 255 ? int(alignCodes.size()) : int(alignCodes.lastIndexOf(QLatin1Char(';'), 254)) + 1;
        const QByteArray name = (kXlsxAlignCodesProperty + QString::number(piece + 1)).toUtf8();
        const QByteArray value = alignCodes.left(cut).toUtf8();
        if (workbook_set_custom_property_string(wb, name.constData(), value.constData()) != LXW_NO_ERROR) ok = false;
        alignCodes.remove(0, cut);
    }
    // A workbook needs at least one sheet; none was added if the book is empty or has no sheet of
    // that index.
    if (used.isEmpty()) workbook_add_worksheet(wb, nullptr);
    // The library lays the whole workbook out here, a second or so for a sheet of many lines.
    lxw_error err = LXW_NO_ERROR;
    // Also called when ok is already false, since closing is what frees the workbook.
    RunWhileRepainting([&] { err = workbook_close(wb); });
    return ok && err == LXW_NO_ERROR;
}

bool WriteXlsxInPlace(const QString& path, QString* why, const std::function<bool(const QString& tmp, QString& cause)>& write)
{
    const QString target = ResolvePath(path);
    const auto refuse = [&](const QString& cause) {
        if (why) *why = cause;
        return false;
    };
    int loop = 0;
    const QString where = WhereWritten(target, &loop);
    if (where.isEmpty()) return refuse(FileCause(loop, FileUse::Write));
    const QFileInfo fi(where);
    if (!fi.dir().exists()) return refuse(FileCause(ENOENT, FileUse::Write));
    // The temporary file is created in this folder, so the folder must be writable even if the
    // existing file itself is.
    if (fi.exists() && !QFileInfo(fi.absolutePath()).isWritable()) return refuse(WhyNotWritten(target));
    // Eight random hex digits, padded with zeros, keep two exports to the same file from sharing a
    // temporary name.
    const QString tmp = fi.absolutePath() + QStringLiteral("/.") + fi.fileName() +
                        QStringLiteral(".%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    // Until PutInPlace only the temporary file is written, so a failure here removes that one and
    // leaves the target as it was.
    if (QString cause; !write(tmp, cause)) {
        QFile::remove(tmp);
        return refuse(cause.isEmpty() ? WhyNotWritten(target) : cause);
    }
    // An empty text from PutInPlace means success; otherwise the message is made from errnum.
    if (int errnum = 0; !PutInPlace(tmp, target, &errnum).isEmpty()) {
        QFile::remove(tmp);
        return refuse(FileCause(errnum, FileUse::Write));
    }
    return true;
}

bool ExportCellXlsx(const CellBook& book, const QString& path, int sheet, QString* why)
{
    // No cause is filled in, so a failure of the library is explained by WhyNotWritten.
    return WriteXlsxInPlace(path, why, [&](const QString& tmp, QString&) { return WriteXlsxWorkbook(book, sheet, tmp); });
}
