/*
 * Saves a book as JSON text and loads it back. Saving walks the stored cells, writes only what
 * differs from the defaults and commits the file once every byte is written. Loading parses into a
 * TemplateContent first and hands it to the book only when the whole text was accepted, so a
 * refused file leaves the book as it was. Content read from a file is also kept in a small list
 * shared by all callers under a mutex, and is used again while the file's stamp stays the same.
 */
#include "cell/io/CellTemplate.h"

#include "cell/CellBook.h"
#include "cell/io/CellFileLimits.h"
#include "platform/FileProblem.h"
#include "platform/ProgramFolder.h"
#include "platform/TempFiles.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>

namespace {

// The lowest byte of the number comes first in the text: 255 becomes "#ff0000".
QString ColorText(int c)
{
    return QStringLiteral("#%1%2%3")
        .arg(c & 255, 2, 16, QLatin1Char('0'))
        .arg((c >> 8) & 255, 2, 16, QLatin1Char('0'))
        .arg((c >> 16) & 255, 2, 16, QLatin1Char('0'));
}

// Accepts exactly seven characters, "#" and a hexadecimal number; c is left untouched on failure.
bool ParseColor(const QString& t, int& c)
{
    if (t.size() != 7 || !t.startsWith(QLatin1Char('#'))) return false;
    bool ok = false;
    const int v = t.mid(1).toInt(&ok, 16);
    if (!ok) return false;
    c = CellRGB((v >> 16) & 255, (v >> 8) & 255, v & 255);
    return true;
}

// Leaves out whatever has its default value, which keeps files small. CellFromJson must therefore
// assume the same defaults for absent keys, such as 2 digits and colour -1. The formula's result
// is not written.
QJsonObject CellToJson(const CellData& d, int c, int r)
{
    const CellData def;
    QJsonObject o;
    o[QStringLiteral("c")] = c;
    o[QStringLiteral("r")] = r;
    if (d.kind == CellData::Text) o[QStringLiteral("text")] = d.text;
    if (d.kind == CellData::Number) o[QStringLiteral("number")] = d.number;
    if (!d.formula.isEmpty()) o[QStringLiteral("formula")] = d.formula;
    if (!d.note.isEmpty()) o[QStringLiteral("note")] = d.note;
    if (d.input) o[QStringLiteral("input")] = d.input;
    if (d.control) o[QStringLiteral("control")] = d.control;
    if (!d.listItems.isEmpty()) o[QStringLiteral("list")] = d.listItems;
    if (d.align) o[QStringLiteral("align")] = d.align;
    if (d.textColor >= 0) o[QStringLiteral("fg")] = d.textColor;
    if (d.backColor >= 0) o[QStringLiteral("bg")] = d.backColor;
    bool anyBorder = false;
    QJsonArray b;
    for (const CellBorder& x : d.borders) {
        anyBorder = anyBorder || x.style || x.color >= 0;
        // Collects all four borders even if only one is set, because a border is known by its
        // position in the array.
        b.append(QJsonArray{x.style, x.color});
    }
    if (anyBorder) o[QStringLiteral("borders")] = b;
    if (d.numType) o[QStringLiteral("numType")] = d.numType;
    if (d.digits != def.digits) o[QStringLiteral("digits")] = d.digits;
    if (d.separator) o[QStringLiteral("separator")] = d.separator;
    if (d.floatAttr != 0) o[QStringLiteral("attr")] = d.floatAttr;
    return o;
}

void CellFromJson(const QJsonObject& o, CellData& d)
{
    if (o.contains(QStringLiteral("text"))) {
        d.text = o.value(QStringLiteral("text")).toString();
        // An empty text leaves the cell Empty, so it does not count as content.
        d.kind = d.text.isEmpty() ? CellData::Empty : CellData::Text;
    }
    // Read after the text, so the number decides the kind when an entry has both.
    if (o.contains(QStringLiteral("number"))) {
        d.kind = CellData::Number;
        d.number = o.value(QStringLiteral("number")).toDouble();
    }
    d.formula = o.value(QStringLiteral("formula")).toString();
    d.note = o.value(QStringLiteral("note")).toString();
    d.input = o.value(QStringLiteral("input")).toInt();
    d.control = o.value(QStringLiteral("control")).toInt();
    d.listItems = o.value(QStringLiteral("list")).toString();
    d.align = o.value(QStringLiteral("align")).toInt();
    // Absent colours must become -1, since 0 is a valid palette index.
    d.textColor = o.value(QStringLiteral("fg")).toInt(-1);
    d.backColor = o.value(QStringLiteral("bg")).toInt(-1);
    const QJsonArray b = o.value(QStringLiteral("borders")).toArray();
    // Borders beyond the fourth are ignored, and missing ones keep the values already in d.
    for (int i = 0; i < 4 && i < b.size(); ++i) {
        const QJsonArray x = b[i].toArray();
        d.borders[size_t(i)].style = x.at(0).toInt();
        d.borders[size_t(i)].color = x.size() > 1 ? x.at(1).toInt(-1) : -1;
    }
    d.numType = o.value(QStringLiteral("numType")).toInt();
    d.digits = o.value(QStringLiteral("digits")).toInt(2);
    d.separator = o.value(QStringLiteral("separator")).toInt();
    d.floatAttr = o.value(QStringLiteral("attr")).toDouble();
}

// Negative sizes mean that none was set and are skipped: {-1, 40, -1} gives {"1": 40}.
QJsonObject SizesToJson(const std::vector<int>& v)
{
    QJsonObject o;
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] >= 0) o[QString::number(i)] = v[i];
    return o;
}

// Lists the indexes of the set flags: {0, 1, 1} gives [1, 2].
QJsonArray FlagsToJson(const std::vector<char>& v)
{
    QJsonArray a;
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i]) a.append(int(i));
    return a;
}

// Unnamed sheets are numbered from 1, so index 0 gives "Sheet1". The size check and the reading
// both use this, so a message names the sheet as the book would.
QString SheetName(const QJsonObject& so, qsizetype index)
{
    return so.value(QStringLiteral("name")).toString(QStringLiteral("Sheet%1").arg(index + 1));
}

} // namespace

QByteArray CellBookToJson(const CellBook& book)
{
    QJsonObject root;
    root[QStringLiteral("format")] = QStringLiteral("QuorvelCell");
    root[QStringLiteral("version")] = 1;
    QJsonArray pal;
    // The order matters, as cells refer to colours by their index here.
    for (int c : book.Palette()) pal.append(ColorText(c));
    root[QStringLiteral("palette")] = pal;
    QJsonArray sheets;
    for (const CellSheet& s : book.Sheets()) {
        QJsonObject so;
        so[QStringLiteral("name")] = s.name;
        so[QStringLiteral("rows")] = s.rows;
        so[QStringLiteral("cols")] = s.cols;
        so[QStringLiteral("frozen")] = QJsonArray{s.frozenCol, s.frozenRow};
        so[QStringLiteral("rowHeights")] = SizesToJson(s.rowHeights);
        so[QStringLiteral("colWidths")] = SizesToJson(s.colWidths);
        so[QStringLiteral("hiddenRows")] = FlagsToJson(s.rowHidden);
        so[QStringLiteral("hiddenCols")] = FlagsToJson(s.colHidden);
        QJsonArray merges;
        for (const CellMerge& m : s.merges) merges.append(QJsonArray{m.col1, m.row1, m.col2, m.row2});
        so[QStringLiteral("merges")] = merges;
        so[QStringLiteral("selectMode")] = s.selectMode;
        QJsonArray cells;
        for (int r = 0; r < s.rows; ++r)
            for (int c = 0; c < s.cols; ++c) {
                // Skips cells that are not stored before Get builds a whole CellData for them.
                if (!s.cells.Find(c, r)) continue;
                const CellData d = s.cells.Get(c, r);
                // A stored cell can still be blank, for instance one that At added and nobody
                // filled.
                if (!d.IsBlank()) cells.append(CellToJson(d, c, r));
            }
        so[QStringLiteral("cells")] = cells;
        sheets.append(so);
    }
    root[QStringLiteral("sheets")] = sheets;
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

namespace {

// A template as read from its text: what the book is given.
struct TemplateContent {
    std::vector<CellSheet> sheets;
    std::vector<int> palette;
};

// Gives content its value only at the very end; on refusal it is unchanged and why, if given,
// holds the reason.
bool ReadTemplate(const QByteArray& json, TemplateContent& content, QString* why)
{
    auto refuse = [why](const QString& reason) {
        if (why) *why = reason;
        return false;
    };
    const QString notTemplate = QStringLiteral("不是表格模板文件");
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return refuse(notTemplate);
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("format")).toString() != QLatin1String("QuorvelCell")) return refuse(notTemplate);
    std::vector<int> palette;
    for (const QJsonValue& v : root.value(QStringLiteral("palette")).toArray()) {
        int c = 0;
        // One unreadable colour refuses the file: leaving it out would shift the index of every
        // colour after it.
        if (!ParseColor(v.toString(), c)) return refuse(notTemplate);
        palette.push_back(c);
    }
    const QJsonArray sheetsJson = root.value(QStringLiteral("sheets")).toArray();
    if (sheetsJson.isEmpty()) return refuse(notTemplate);
    if (sheetsJson.size() > kCellMaxSheets)
        return refuse(QStringLiteral("工作表超过%1张的上限").arg(kCellMaxSheets));
    // Every sheet's size is checked before the first one takes memory.
    qint64 fileCells = 0;
    for (qsizetype i = 0; i < sheetsJson.size(); ++i) {
        const QJsonObject so = sheetsJson[i].toObject();
        // Read as doubles, so that a count beyond the range of an int is refused, not read as 0.
        const auto count = [&](const char* key) {
            // The clamp keeps the conversion to qint64 defined. A count of 3e9 passes through
            // whole and is refused as too large; a missing one reads as 0 and is refused as too
            // small.
            return qint64(std::clamp(so.value(QLatin1String(key)).toDouble(), -1.0, 1e12));
        };
        // fileCells carries over from sheet to sheet, so many sheets that are each small enough
        // can still be refused together.
        const QString tooLarge = CellFileSheetSizeError(SheetName(so, i), count("rows"), count("cols"), fileCells);
        if (!tooLarge.isEmpty()) return refuse(tooLarge);
    }
    std::vector<CellSheet> sheets;
    for (const QJsonValue& sv : sheetsJson) {
        const QJsonObject so = sv.toObject();
        CellSheet s;
        s.name = SheetName(so, qsizetype(sheets.size()));
        // Read as a double and cut to a whole number just as in the check above, so that 10.7
        // counts as 10 both times. The value is known to fit an int by now.
        s.rows = int(so.value(QStringLiteral("rows")).toDouble());
        s.cols = int(so.value(QStringLiteral("cols")).toDouble());
        // -1 stands for no height of its own, the value SizesToJson leaves out.
        s.rowHeights.assign(size_t(s.rows), -1);
        s.colWidths.assign(size_t(s.cols), -1);
        s.rowHidden.assign(size_t(s.rows), 0);
        s.colHidden.assign(size_t(s.cols), 0);
        const QJsonArray frozen = so.value(QStringLiteral("frozen")).toArray();
        // The size check guarantees at least one row and column, so the upper bound is never below
        // 0. A missing entry reads as 0.
        s.frozenCol = std::clamp(frozen.at(0).toInt(), 0, s.cols - 1);
        s.frozenRow = std::clamp(frozen.at(1).toInt(), 0, s.rows - 1);
        const QJsonObject rh = so.value(QStringLiteral("rowHeights")).toObject();
        for (auto it = rh.begin(); it != rh.end(); ++it) {
            const int i = it.key().toInt();
            // Entries for rows outside the sheet are ignored, not treated as an error; columns and
            // hidden flags below are handled alike.
            if (i >= 0 && i < s.rows) s.rowHeights[size_t(i)] = it.value().toInt();
        }
        const QJsonObject cw = so.value(QStringLiteral("colWidths")).toObject();
        for (auto it = cw.begin(); it != cw.end(); ++it) {
            const int i = it.key().toInt();
            if (i >= 0 && i < s.cols) s.colWidths[size_t(i)] = it.value().toInt();
        }
        for (const QJsonValue& v : so.value(QStringLiteral("hiddenRows")).toArray())
            if (v.toInt() >= 0 && v.toInt() < s.rows) s.rowHidden[size_t(v.toInt())] = 1;
        for (const QJsonValue& v : so.value(QStringLiteral("hiddenCols")).toArray())
            if (v.toInt() >= 0 && v.toInt() < s.cols) s.colHidden[size_t(v.toInt())] = 1;
        for (const QJsonValue& v : so.value(QStringLiteral("merges")).toArray()) {
            const QJsonArray m = v.toArray();
            s.merges.push_back(CellMerge{m.at(0).toInt(), m.at(1).toInt(), m.at(2).toInt(), m.at(3).toInt()});
        }
        s.selectMode = so.value(QStringLiteral("selectMode")).toInt();
        for (const QJsonValue& v : so.value(QStringLiteral("cells")).toArray()) {
            const QJsonObject co = v.toObject();
            const int c = co.value(QStringLiteral("c")).toInt(-1), r = co.value(QStringLiteral("r")).toInt(-1);
            // A missing coordinate reads as -1 and is skipped here along with those outside the
            // sheet.
            if (c < 0 || r < 0 || c >= s.cols || r >= s.rows) continue;
            // Starts from what is stored, so if a cell is listed twice, the later entry keeps the
            // earlier text or number unless it brings its own, while its other plain fields are
            // overwritten.
            CellData d = s.cells.Get(c, r);
            CellFromJson(co, d);
            s.cells.Put(c, r, d);
        }
        sheets.push_back(std::move(s));
    }
    content = TemplateContent{std::move(sheets), std::move(palette)};
    return true;
}

// Which file a template was read from, as the file system tells it: a file saved over (renamed
// over, or written in place, whatever its modification time says afterwards) differs in one of them.
struct FileStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{}, ctime{};
    bool operator==(const FileStamp& o) const
    {
        // The nanoseconds count too, so that two saves within one second can be told apart.
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

std::optional<FileStamp> StampOf(const QFile& f)
{
    struct stat st {};
    // Asks the open file, not its path, so another file renamed into place meanwhile cannot lend
    // its stamp. Without a stamp the caller neither looks up nor keeps the content.
    if (::fstat(f.handle(), &st) != 0) return std::nullopt;
    return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// The templates read lately, so that a window that shows the same sheet again (every tab the clerk
// opens) copies the book instead of reading its file again. A few are kept, each only while its file
// is as it was read.
class ReadTemplates {
public:
    static ReadTemplates& Instance()
    {
        static ReadTemplates kept;
        return kept;
    }

    // The returned pointer shares ownership, so the content stays alive for the caller even if
    // another thread drops the entry.
    std::shared_ptr<const TemplateContent> Find(const QString& path, const FileStamp& stamp)
    {
        const std::lock_guard lock(mutex_);
        const auto it = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& k) { return k.path == path; });
        if (it == kept_.end()) return nullptr;
        if (!(it->stamp == stamp)) {
            // The file has changed since it was read, so this entry could not match again in the
            // usual course; the caller reads the file and keeps it anew.
            kept_.erase(it);
            return nullptr;
        }
        // With A, B, C kept, a hit on C gives C, A, B, so the entry at the end is the one unused
        // for longest.
        std::rotate(kept_.begin(), it, it + 1);  // the most recent first
        return kept_.front().content;
    }

    void Keep(const QString& path, const FileStamp& stamp, std::shared_ptr<const TemplateContent> content)
    {
        const std::lock_guard lock(mutex_);
        // Two threads may both miss and read the same file; removing the earlier entry keeps one
        // per path.
        std::erase_if(kept_, [&](const Kept& k) { return k.path == path; });
        kept_.insert(kept_.begin(), Kept{path, stamp, std::move(content)});
        // A ninth entry pushes out the last one, the least recently used.
        if (kept_.size() > kKept) kept_.resize(kKept);
    }

    // A file larger than this (a workbook's worth of cells rather than a form) is not kept.
    static constexpr qint64 kLargestKept = qint64(4) << 20;

private:
    static constexpr size_t kKept = 8;  // the program's forms and lists, each at most kLargestKept
    struct Kept {
        QString path;
        FileStamp stamp;
        std::shared_ptr<const TemplateContent> content;
    };
    std::mutex mutex_;
    std::vector<Kept> kept_;
};

} // namespace

bool CellBookFromJson(CellBook& book, const QByteArray& json, QString* why)
{
    TemplateContent content;
    // The book is touched only after the text was accepted in full.
    if (!ReadTemplate(json, content, why)) return false;
    book.ReplaceContent(std::move(content.sheets), std::move(content.palette));
    return true;
}

bool SaveCellTemplate(const CellBook& book, const QString& path, QString* why)
{
    DurableFile f(ResolvePath(path));
    const auto refuse = [&](const QString& cause) {
        if (why) *why = cause;
        return false;
    };
    if (!f.open(QIODevice::WriteOnly)) return refuse(WhyNotWritten(f.fileName()));
    const QByteArray bytes = CellBookToJson(book);
    // A short write counts as failure just like an error does. The file is cancelled before
    // leaving, so the incomplete text is never committed.
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return refuse(WhyNotWritten(f.fileName()));
    }
    // Commit can still fail after every byte was written; an empty cause means success.
    if (const QString cause = f.Commit(); !cause.isEmpty()) return refuse(cause);
    return true;
}

bool LoadCellTemplate(CellBook& book, const QString& path, QString* error)
{
    // The list is keyed by the resolved path, while messages name the path as the caller gave it.
    const QString resolved = ResolvePath(path);
    QFile f(resolved);
    // The reason if opening fails. ReadTemplate replaces it with its own, and refuse sees that
    // because it captures by reference.
    QString why = QStringLiteral("文件不存在或不能读取");
    const auto refuse = [&] {
        if (error) *error = CellFileOpenError(path, why);
        return false;
    };
    if (!f.open(QIODevice::ReadOnly)) return refuse();
    // The stamp of the file as opened, so that what is kept is what this very file held.
    const std::optional<FileStamp> stamp = StampOf(f);
    ReadTemplates& kept = ReadTemplates::Instance();
    std::shared_ptr<const TemplateContent> content = stamp ? kept.Find(resolved, *stamp) : nullptr;
    if (!content) {
        auto read = std::make_shared<TemplateContent>();
        // Runs after the stamp was taken: if the file is written to during the read, its stamp
        // moves on and the next load does not match the kept one.
        if (!ReadTemplate(f.readAll(), *read, &why)) return refuse();
        content = std::move(read);
        // Larger files are still loaded, but are read again each time.
        if (stamp && stamp->size <= ReadTemplates::kLargestKept) kept.Keep(resolved, *stamp, content);
    }
    // The content is const and may be shared with the list and other callers, so it is passed as
    // it is, not moved out as CellBookFromJson does with its own.
    book.ReplaceContent(content->sheets, content->palette);
    return true;
}
