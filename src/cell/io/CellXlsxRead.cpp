/*
 * Turns a workbook's zip into CellSheet values: its XML parts are parsed one by one with pugixml
 * and gathered in a local vector. ImportCellXlsx reads the sheet list, the relationships and the
 * shared strings first, since LoadSheet needs them to find a sheet's part and to resolve its
 * texts. RestoreAlignCodes runs after the last sheet, because its entries name sheets by position.
 * Reasons for refusing travel upwards as texts, an empty one meaning success, and the book is
 * replaced only once the whole file has been read.
 */
#include "cell/io/CellXlsx.h"

#include "cell/CellBook.h"
#include "cell/io/CellFileLimits.h"
#include "cell/io/CellXlsxShared.h"
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <pugixml.hpp>

#include <charconv>
#include <cstring>
#include <map>

namespace {

QString Local(const char* name)
{
    // The namespace prefix is the file's own choice, so names are compared without it: "x:row" and
    // "row" both give "row".
    const char* colon = std::strchr(name, ':');
    return QString::fromUtf8(colon ? colon + 1 : name);
}

// All text of <t> elements below a node (rich text runs joined), phonetic runs left out. False
// when runs nest deeper than kXlsxMaxTextNesting.
bool TextOf(const pugi::xml_node& node, QString& s, int depth = 0)
{
    // The file decides how deep its runs nest, so the recursion needs a bound of its own.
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
    // Row 0 and column 0 are not cells of a workbook, so the highest usable index is one below
    // each limit.
    return QStringLiteral("单元格地址“%1”超出了%2行、%3列的上限")
        .arg(ref, QString::number(kCellMaxRows - 1), QString::number(kCellMaxCols - 1));
}

// Whether an address of the workbook lies beyond the last cell the control can hold.
bool TooFar(long long col, long long row) { return col >= kCellMaxCols || row >= kCellMaxRows; }

pugi::xml_node Child(const pugi::xml_node& n, const char* local)
{
    for (pugi::xml_node ch : n.children())
        if (Local(ch.name()) == QLatin1String(local)) return ch;
    return {};
}

QString ResolveTarget(const QString& baseDir, const QString& target)
{
    // Entries in the zip carry no leading slash: "/xl/styles.xml" is looked up as "xl/styles.xml".
    if (target.startsWith(QLatin1Char('/'))) return target.mid(1);
    // A relative target starts from the folder of the part that owns it: "../comments1.xml" from
    // "xl/worksheets" becomes "xl/comments1.xml".
    return QDir::cleanPath(baseDir + QLatin1Char('/') + target);
}

// Maps each relationship's Id to the zip entry it points at. A part that is missing or does not
// parse gives an empty map, so callers cannot tell it from a part without relationships.
std::map<QString, QString> ReadRels(zip_t* z, const QString& relsPath, const QString& baseDir, const QString& typeSuffix = QString())
{
    std::map<QString, QString> out;
    QByteArray bytes;
    if (!ReadXlsxEntry(z, relsPath, bytes)) return out;
    pugi::xml_document doc;
    if (!doc.load_buffer(bytes.constData(), size_t(bytes.size()))) return out;
    for (pugi::xml_node r : doc.document_element().children()) {
        const QString type = QString::fromUtf8(r.attribute("Type").value());
        // The type is a long URI of which only the end is compared; an empty suffix lets every
        // type through.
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
    if (!ReadXlsxEntry(z, sheetPath, bytes)) return notWorkbook;
    pugi::xml_document doc;
    if (!doc.load_buffer(bytes.constData(), size_t(bytes.size()))) return notWorkbook;
    struct Cellv { int c, r; CellData d; };
    // Cells, merges and notes are collected here first and go into s only after the size check, so
    // a sheet that is refused never fills its cell store.
    std::vector<Cellv> cells;
    std::vector<CellMerge> merges;
    // Starting at 1 gives a sheet without content one usable cell, as index 0 is not used.
    int maxC = 1, maxR = 1;
    const pugi::xml_node ws = doc.document_element();
    const pugi::xml_node data = Child(ws, "sheetData");
    long long rowNo = 0;
    for (pugi::xml_node row : data.children()) {
        if (Local(row.name()) != QLatin1String("row")) continue;
        // "r" is optional: a row without it follows the one before.
        rowNo = std::clamp(row.attribute("r").as_llong(rowNo + 1), 0LL, (long long)kCellMaxRows);
        int nextCol = 1;
        for (pugi::xml_node c : row.children()) {
            if (Local(c.name()) != QLatin1String("c")) continue;
            const QString ref = QString::fromUtf8(c.attribute("r").value());
            // A cell without an address has only its counted position, so the address for the
            // message must be built here; the check on ref below would show an empty one.
            if (ref.isEmpty() && TooFar(nextCol, rowNo))
                return AddressTooFar(CellColumnLetters(nextCol) + QString::number(rowNo));
            int col = nextCol, r = int(rowNo);
            // An address in the cell overrides the counted row and column. One that does not parse
            // skips the cell without moving nextCol.
            if (!ref.isEmpty() && !ParseCellName(ref, col, r)) continue;
            // Checked before the content, so even an empty cell beyond the limits refuses the
            // file.
            if (TooFar(col, r)) return AddressTooFar(ref);
            if (r < 1 || col < 1) continue;
            // The next cell without an address follows this one: after C5 it is column 4, D.
            nextCol = col + 1;
            const QString t = QString::fromUtf8(c.attribute("t").value());
            const pugi::xml_node v = Child(c, "v");
            const QString vt = QString::fromUtf8(v.text().get());
            CellData d;
            // A formula whose result the writer never calculated: its own text, which no sheet
            // reads as a figure, rather than an empty cell that would empty an amount unsaid. An
            // empty text result is a result.
            const pugi::xml_node formula = Child(c, "f");
            // A formula that has its result falls through to the branches below, which store the
            // result like a plain value; the formula itself is not kept. Without a result, A1+B1
            // is stored as the text "=A1+B1".
            if (formula && (!v || (vt.isEmpty() && t != QLatin1String("str")))) {
                d.kind = CellData::Text;
                d.text = QLatin1Char('=') + QString::fromUtf8(formula.text().get());
            } else if (t == QLatin1String("s")) {
                bool ok = false;
                const int i = vt.toInt(&ok);
                // For type "s" the value is a position in the shared strings. One that is no
                // number or out of range leaves the text empty, and the cell is then skipped.
                if (ok && i >= 0 && i < shared.size()) d.text = shared[i];
                d.kind = d.text.isEmpty() ? CellData::Empty : CellData::Text;
            } else if (t == QLatin1String("inlineStr")) {
                if (!TextOf(Child(c, "is"), d.text)) return TooDeepText();
                d.kind = d.text.isEmpty() ? CellData::Empty : CellData::Text;
            } else if (t == QLatin1String("str") || t == QLatin1String("e")) {
                // Error cells keep their code, such as #DIV/0!, as text.
                d.text = vt;
                d.kind = d.text.isEmpty() ? CellData::Empty : CellData::Text;
            } else if (!vt.isEmpty()) {  // n, b, d or none
                bool ok = false;
                // A boolean arrives as 1 or 0 and becomes that number. A value that does not parse
                // as a number, such as an ISO date, is kept as text.
                const double x = vt.toDouble(&ok);
                if (ok) { d.kind = CellData::Number; d.number = x; }
                else { d.kind = CellData::Text; d.text = vt; }
            }
            // Cells that carry only a format do not widen the sheet.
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
        // "B2:D4" gives columns 2 to 4 and rows 2 to 4. A reference without a colon has one part
        // and is passed over.
        if (parts.size() == 2 && ParseCellName(parts[0], cm.col1, cm.row1) && ParseCellName(parts[1], cm.col2, cm.row2)) {
            if (TooFar(cm.col2, cm.row2) || TooFar(cm.col1, cm.row1)) return AddressTooFar(ref);
            merges.push_back(cm);
            // The far corner counts towards the extent, since the cells it covers are often empty
            // and would not widen the sheet themselves.
            maxC = std::max(maxC, cm.col2);
            maxR = std::max(maxR, cm.row2);
        }
    }
    // Comments become notes.
    const QFileInfo fi(sheetPath);
    // The relationships of "xl/worksheets/sheet1.xml" are in
    // "xl/worksheets/_rels/sheet1.xml.rels". QFileInfo only splits the name here; the path is
    // inside the zip, not on disk.
    const QString relsPath = fi.path() + QStringLiteral("/_rels/") + fi.fileName() + QStringLiteral(".rels");
    std::vector<Cellv> notes;
    for (const auto& [id, target] : ReadRels(z, relsPath, fi.path(), QStringLiteral("/comments"))) {
        QByteArray cb;
        // A comments part that is missing or does not parse costs only its notes, not the sheet.
        if (!ReadXlsxEntry(z, target, cb)) continue;
        pugi::xml_document cd;
        if (!cd.load_buffer(cb.constData(), size_t(cb.size()))) continue;
        for (pugi::xml_node cm : Child(cd.document_element(), "commentList").children()) {
            int col = 0, r = 0;
            const QString ref = QString::fromUtf8(cm.attribute("ref").value());
            if (!ParseCellName(ref, col, r)) continue;
            if (TooFar(col, r)) return AddressTooFar(ref);
            CellData d;
            if (!TextOf(Child(cm, "text"), d.note)) return TooDeepText();
            // A note may sit on a cell without a value, beyond the last filled one, and must still
            // fall inside the sheet.
            maxC = std::max(maxC, col);
            maxR = std::max(maxR, r);
            notes.push_back({col, r, d});
        }
    }
    // Runs before anything is stored in s. The same fileCells counter goes through all sheets of
    // one import, starting at 0 in ImportCellXlsx.
    const QString tooLarge = CellFileSheetSizeError(s.name, maxR + 1, maxC + 1, fileCells);
    if (!tooLarge.isEmpty()) return tooLarge;
    // Index 0 counts as well: data down to row 10 gives 11 rows, with 1 to 10 in use.
    s.rows = maxR + 1;
    s.cols = maxC + 1;
    for (auto& cv : cells) s.cells.Put(cv.c, cv.r, cv.d);
    for (auto& cv : notes) {
        // The cell is read back and only its note changed; storing the collected note record
        // itself would wipe the value put there just before.
        CellData d = s.cells.Get(cv.c, cv.r);
        d.note = cv.d.note;
        s.cells.Put(cv.c, cv.r, d);
    }
    s.merges = merges;
    return QString();
}

// Puts back the alignment codes that an export took off its texts (kXlsxAlignCodesProperty); a
// workbook from elsewhere has no such property and is read as it stands.
void RestoreAlignCodes(zip_t* z, std::vector<CellSheet>& sheets)
{
    QByteArray bytes;
    if (!ReadXlsxEntry(z, QStringLiteral("docProps/custom.xml"), bytes)) return;
    pugi::xml_document doc;
    if (!doc.load_buffer(bytes.constData(), size_t(bytes.size()))) return;
    // Sorted by number, so that piece 10 comes after piece 9 whatever the order in the file.
    QMap<int, QString> pieces;
    for (pugi::xml_node p : doc.document_element().children()) {
        const QString name = QString::fromUtf8(p.attribute("name").value());
        if (!name.startsWith(kXlsxAlignCodesProperty)) continue;
        bool number = false;
        const int piece = name.mid(kXlsxAlignCodesProperty.size()).toInt(&number);
        // The text sits in a typed element inside the property, hence the first child's value.
        if (number) pieces[piece] = QString::fromUtf8(p.first_child().child_value());
    }
    QString all;
    for (const QString& piece : pieces) all += piece;
    for (const QString& entry : all.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList f = entry.split(QLatin1Char(':'));
        // An entry "0:3:2:R" means first sheet, row 3, column 2, code R; there the text "Total"
        // becomes "&RTotal". Entries of another shape are passed over.
        if (f.size() != 4 || f[3].size() != 1 || !QStringLiteral("LCR").contains(f[3])) continue;
        const int sheet = f[0].toInt(), row = f[1].toInt(), col = f[2].toInt();
        if (sheet < 0 || sheet >= int(sheets.size())) continue;
        CellSheet& s = sheets[size_t(sheet)];
        // The workbook may have been edited since its export, so the listed cell can lie outside
        // the sheet now.
        if (row < 1 || row >= s.rows || col < 1 || col >= s.cols) continue;
        const CellRec* d = s.cells.Find(col, row);
        // For the same reason a cell that no longer holds plain text stays as it is.
        if (d && d->kind == CellData::Text && d->Formula().isEmpty())
            s.cells.At(col, row).text = QLatin1Char('&') + f[3] + d->text;
    }
}

} // namespace

bool ImportCellXlsx(CellBook& book, const QString& path, QString* error)
{
    const QString resolved = ResolvePath(path);
    // The reason to give if no later step finds a more exact one. The lambda below captures it by
    // reference and so reports what it holds when called.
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
    // A loop that runs once: each break leads to the single zip_close below.
    do {
        QByteArray wbBytes;
        if (!ReadXlsxEntry(z, QStringLiteral("xl/workbook.xml"), wbBytes)) break;
        pugi::xml_document wbDoc;
        if (!wbDoc.load_buffer(wbBytes.constData(), size_t(wbBytes.size()))) break;
        const auto rels = ReadRels(z, QStringLiteral("xl/_rels/workbook.xml.rels"), QStringLiteral("xl"));
        QStringList shared;
        QByteArray ssBytes;
        bool tooDeep = false;
        // The part is optional, as a workbook without shared texts has none.
        if (ReadXlsxEntry(z, QStringLiteral("xl/sharedStrings.xml"), ssBytes)) {
            pugi::xml_document ss;
            if (ss.load_buffer(ssBytes.constData(), size_t(ssBytes.size())))
                for (pugi::xml_node si : ss.document_element().children()) {
                    if (Local(si.name()) != QLatin1String("si")) continue;
                    QString text;
                    tooDeep = tooDeep || !TextOf(si, text);
                    // Empty strings are appended too, because cells refer to these texts by
                    // position and a gap would shift those after it.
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
            // The relationship id is the attribute whose local name is "id", whatever its prefix;
            // "sheetId" does not match.
            for (pugi::xml_attribute a : sh.attributes())
                if (Local(a.name()) == QLatin1String("id")) rid = QString::fromUtf8(a.value());
            auto it = rels.find(rid);
            // Without a matching relationship the usual name is tried: the third sheet is looked
            // for in "xl/worksheets/sheet3.xml".
            QString sheetPath = it != rels.end() ? it->second : QStringLiteral("xl/worksheets/sheet%1.xml").arg(index + 1);
            CellSheet s;
            // Set before loading, since the message about a sheet's size names it.
            s.name = QString::fromUtf8(sh.attribute("name").value());
            bad = LoadSheet(z, sheetPath, shared, s, fileCells);
            if (!bad.isEmpty()) break;
            // Sized only now, as LoadSheet sets rows and cols. A negative size means the row or
            // column has none of its own; the sizes in the file are not read.
            s.rowHeights.assign(size_t(s.rows), -1);
            s.colWidths.assign(size_t(s.cols), -1);
            s.rowHidden.assign(size_t(s.rows), 0);
            s.colHidden.assign(size_t(s.cols), 0);
            sheets.push_back(std::move(s));
            ++index;
        }
        if (!bad.isEmpty()) why = bad;
        // A workbook that lists no sheet is refused with the reason set at the start.
        ok = bad.isEmpty() && !sheets.empty();
    } while (false);
    // Has to come before zip_close, as it reads another entry.
    if (ok) RestoreAlignCodes(z, sheets);
    zip_close(z);
    if (!ok) return refuse();
    // The book keeps its present palette; only the sheets are exchanged.
    book.ReplaceContent(std::move(sheets), book.Palette());
    return true;
}
