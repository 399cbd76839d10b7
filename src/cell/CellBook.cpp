/*
 * Keeps the sheets of a book with their cells, and works out their formulas when a result is
 * needed. Writers take a record from C, change it and mostly call Touch, which marks every sheet
 * dirty; readers take theirs from Rec and, for a formula, call EnsureCalculated before using the
 * stored result. Recalculate walks one sheet's formulas, and ValueOf follows their references from
 * cell to cell, across sheets too, noting its progress in the map CalcPass gives. The book keeps
 * at least one sheet throughout, and signals are mostly held back while redraw_ is off.
 */
#include "cell/CellBook.h"

#include "cell/CellBookEdits.h"

#include "platform/FormulaNesting.h"

#include <QDir>
#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

const std::vector<int> kDefaultPalette = {
    CellRGB(0, 0, 0),       CellRGB(255, 255, 255), CellRGB(255, 0, 0),     CellRGB(0, 255, 0),
    CellRGB(0, 0, 255),     CellRGB(255, 255, 0),   CellRGB(255, 0, 255),   CellRGB(0, 255, 255),
    CellRGB(128, 0, 0),     CellRGB(0, 128, 0),     CellRGB(0, 0, 128),     CellRGB(128, 128, 0),
    CellRGB(128, 0, 128),   CellRGB(0, 128, 128),   CellRGB(192, 192, 192), CellRGB(128, 128, 128),
};

// Recalculation pass state: key (sheet, row, col) -> 1 in progress, 2 done.
std::unordered_map<quint64, char>& CalcPass()
{
    // One map serves the whole process and its keys name no book, so its entries mean something
    // only within a single pass; Recalculate empties it before and after.
    static std::unordered_map<quint64, char> pass;
    return pass;
}
// The column takes the low 20 bits, the row starts at bit 20 and the sheet at bit 48, so keys
// differ while columns stay below 2^20 and rows below 2^28. Column 3, row 2, sheet 1 gives 2^48 +
// 2*2^20 + 3. Going through quint32 keeps a negative number from spreading its sign over the upper
// bits.
quint64 CalcKey(int c, int r, int s) { return (quint64(quint32(s)) << 48) ^ (quint64(quint32(r)) << 20) ^ quint64(quint32(c)); }

} // namespace

CellBook::CellBook(QObject* parent) : QObject(parent) { ResetContent(); }
CellBook::~CellBook() = default;

// number counts from 0 and the name from 1, so 0 gives "Sheet1". The sheet is left with no rows or
// columns; the caller sizes it with SetCols and SetRows once it stands in sheets_, as those find
// it by its index.
void CellBook::NewSheet(CellSheet& s, int number) const
{
    s = CellSheet();
    s.name = QStringLiteral("Sheet%1").arg(number + 1);
    s.rows = 0;
    s.cols = 0;
}

void CellBook::ResetContent()
{
    sheets_.clear();
    sheets_.resize(1);
    NewSheet(sheets_[0], 0);
    palette_ = kDefaultPalette;
    curSheet_ = 0;
    SetCols(21, 0);
    SetRows(51, 0);
    Relayout();
}

void CellBook::ReplaceContent(std::vector<CellSheet> sheets, std::vector<int> palette)
{
    // An empty list leaves the present content as it is, since the rest of the class counts on
    // having a sheet.
    if (sheets.empty()) return;
    sheets_ = std::move(sheets);
    palette_ = std::move(palette);
    if (palette_.empty()) palette_ = kDefaultPalette;
    curSheet_ = 0;
    for (auto& s : sheets_) {
        // The size is settled first, because the cells, heights, widths, merges and cursor below
        // are all fitted to it.
        s.rows = std::clamp(s.rows, 1, kCellMaxRows);
        s.cols = std::clamp(s.cols, 1, kCellMaxCols);
        s.cells.TruncateRows(s.rows);
        s.cells.TruncateCols(s.cols);
        // Only rows the list did not cover get -1; heights already given are kept, and those
        // beyond the last row are cut off. The widths below work alike.
        s.rowHeights.resize(size_t(s.rows), -1);
        s.rowHidden.resize(size_t(s.rows), 0);
        s.colWidths.resize(size_t(s.cols), -1);
        s.colHidden.resize(size_t(s.cols), 0);
        // A loader's merge that is no block of this sheet is dropped.
        std::erase_if(s.merges, [&](const CellMerge& m) {
            return m.col1 < 0 || m.row1 < 0 || m.col1 > m.col2 || m.row1 > m.row2 || m.col2 >= s.cols || m.row2 >= s.rows;
        });
        s.curCol = std::clamp(s.curCol, 0, s.cols - 1);
        s.curRow = std::clamp(s.curRow, 0, s.rows - 1);
        // The selection shrinks to the cursor's cell, so no selected block can reach outside the
        // sheet.
        s.selCol1 = s.selCol2 = s.curCol;
        s.selRow1 = s.selRow2 = s.curRow;
    }
    Touch(0);
    CalculateAll();
    // Emitted directly and not through Relayout, so listeners learn of the new content even while
    // redraw_ is off.
    emit LayoutChanged();
    emit SheetChange(0);
}

void CellBook::Relayout()
{
    if (!redraw_) return;
    emit LayoutChanged();
}

// The sheet number is ignored: a formula on any sheet may refer to the changed cell, so all sheets
// become dirty. They are calculated again when read or asked to, not here.
void CellBook::Touch(int)
{
    for (auto& s : sheets_) s.dirty = true;
    if (redraw_) emit CellsChanged();
}

// Null for a number outside the book. The pointer must not be kept across a change in the number
// of sheets, which can move or remove them.
CellSheet* CellBook::S(int sheet)
{
    if (sheet < 0 || sheet >= int(sheets_.size())) return nullptr;
    return &sheets_[size_t(sheet)];
}
const CellSheet* CellBook::S(int sheet) const
{
    if (sheet < 0 || sheet >= int(sheets_.size())) return nullptr;
    return &sheets_[size_t(sheet)];
}
// For writers: null means the place lies outside the sheet, and the setters then do nothing.
// Readers use Rec instead and treat its null as an empty cell.
CellRec* CellBook::C(int col, int row, int sheet)
{
    CellSheet* s = S(sheet);
    if (!s || col < 0 || row < 0 || col >= s->cols || row >= s->rows) return nullptr;
    return &s->cells.At(col, row);
}
bool CellBook::Inside(int col, int row, int sheet) const
{
    const CellSheet* s = S(sheet);
    return s && col >= 0 && row >= 0 && col < s->cols && row < s->rows;
}
const CellRec* CellBook::Rec(int col, int row, int sheet) const
{
    return Inside(col, row, sheet) ? sheets_[size_t(sheet)].cells.Find(col, row) : nullptr;
}
// A cell without a record has the default look, so callers can pass on what Rec gives without
// checking it.
const CellLook& CellBook::LookOf(const CellRec* rec, int sheet) const
{
    static const CellLook kDefault;
    const CellSheet* s = S(sheet);
    return rec && s ? s->cells.Look(rec->look) : kDefault;
}
std::optional<CellData> CellBook::Cell(int col, int row, int sheet) const
{
    if (!Inside(col, row, sheet)) return std::nullopt;
    return sheets_[size_t(sheet)].cells.Get(col, row);
}

// ---------------------------------------------------------------- sheets

void CellBook::SetTotalSheets(int count)
{
    // At least one sheet stays and at most 256 are made. Surplus sheets go from the end; the loop
    // below prepares only the added ones.
    count = std::clamp(count, 1, 256);
    const int old = int(sheets_.size());
    sheets_.resize(size_t(count));
    for (int i = old; i < count; ++i) {
        NewSheet(sheets_[size_t(i)], i);
        SetCols(21, i);
        SetRows(51, i);
    }
    if (curSheet_ >= count) curSheet_ = count - 1;
    Touch(0);
    Relayout();
}

int CellBook::InsertSheet(int before, int count)
{
    before = std::clamp(before, 0, int(sheets_.size()));
    for (int i = 0; i < count; ++i) {
        CellSheet s;
        // The name comes from the number of sheets so far, not from the position: inserting at 0
        // into a book of two gives "Sheet3".
        NewSheet(s, int(sheets_.size()));
        sheets_.insert(sheets_.begin() + before + i, s);
        SetCols(21, before + i);
        SetRows(51, before + i);
    }
    Touch(0);
    Relayout();
    // The place after clamping, which can differ from the one asked for.
    return before;
}

void CellBook::DeleteSheet(int sheet, int count)
{
    if (!S(sheet) || count < 1) return;
    // First cut to the sheets that exist from here on, then to leave one over. With three sheets,
    // deleting 5 from sheet 0 becomes 3, then 2, and the last sheet remains.
    count = std::min(count, int(sheets_.size()) - sheet);
    if (int(sheets_.size()) - count < 1) count = int(sheets_.size()) - 1;
    if (count < 1) return;
    sheets_.erase(sheets_.begin() + sheet, sheets_.begin() + sheet + count);
    if (curSheet_ >= int(sheets_.size())) curSheet_ = int(sheets_.size()) - 1;
    Touch(0);
    Relayout();
}

QString CellBook::GetSheetLabel(int sheet) const
{
    const CellSheet* s = S(sheet);
    return s ? s->name : QString();
}

void CellBook::SetSheetLabel(int sheet, const QString& name)
{
    if (CellSheet* s = S(sheet)) s->name = name;
    Touch(sheet);
    Relayout();
}

int CellBook::GetSheetIndex(const QString& name) const
{
    // Labels go first, so a sheet labelled "2" is found before the sheet with index 2. Letter case
    // does not matter, and of equal labels the first wins.
    for (size_t i = 0; i < sheets_.size(); ++i)
        if (sheets_[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    // "sheet" + number (1 first) or a bare number (0 first), as the formula engine writes them.
    bool ok = false;
    const int n = name.toInt(&ok);
    if (ok && n >= 0 && n < int(sheets_.size())) return n;
    if (name.startsWith(QLatin1String("sheet"), Qt::CaseInsensitive)) {
        // "sheet3" gives index 2, while the bare "3" above gives index 3.
        const int m = name.mid(5).toInt(&ok);
        if (ok && m >= 1 && m <= int(sheets_.size())) return m - 1;
    }
    return -1;
}

// Called once per sheet with the same fileCells, which carries the running total and should start
// at 0. An empty text means the sheet fits.
QString CellFileSheetSizeError(const QString& sheetName, qint64 rows, qint64 cols, qint64& fileCells)
{
    if (rows < 1 || cols < 1) return QStringLiteral("工作表“%1”的行数或列数无效").arg(sheetName);
    if (rows > kCellMaxRows || cols > kCellMaxCols)
        return QStringLiteral("工作表“%1”有%2行、%3列，超出了%4行、%5列的上限")
            .arg(sheetName, QString::number(rows), QString::number(cols), QString::number(kCellMaxRows),
                 QString::number(kCellMaxCols));
    // Reached only when both sizes are within their limits, so the product cannot overflow; a
    // sheet refused above adds nothing to the total.
    fileCells += rows * cols;
    if (fileCells > kCellMaxFileCells)
        return QStringLiteral("各工作表的单元格合计超出了%1个的上限").arg(kCellMaxFileCells);
    return QString();
}

QString CellFileOpenError(const QString& path, const QString& reason)
{
    return QStringLiteral("不能打开文件“%1”：%2").arg(QDir::toNativeSeparators(path), reason);
}

// ---------------------------------------------------------------- content

QString CellBook::ShownText(const CellRec* d, int sheet) const
{
    if (!d) return QString();
    if (!d->Formula().isEmpty()) {
        // The stored result may be older than the last change, so it is brought up to date before
        // it is read.
        EnsureCalculated(sheet);
        const CellValue& v = d->rare->result;
        if (v.kind == CellValue::Number) return FormatCellNumber(v.number, LookOf(d, sheet));
        return v.text;
    }
    if (d->kind == CellData::Number) return FormatCellNumber(d->number, LookOf(d, sheet));
    return d->text;
}

QString CellBook::GetCellString(int col, int row, int sheet) const { return ShownText(Rec(col, row, sheet), sheet); }

void CellBook::SetCellString(int col, int row, int sheet, const QString& text)
{
    CellRec* d = C(col, row, sheet);
    if (!d) return;
    d->ClearFormula();
    // Text stays text even when it looks like a number: "12" is stored as Text, and GetCellDouble
    // converts it on reading. An empty text makes the cell Empty.
    d->kind = text.isEmpty() ? CellData::Empty : CellData::Text;
    d->text = text;
    d->number = 0;
    Touch(sheet);
}

double CellBook::GetCellDouble(int col, int row, int sheet) const
{
    const CellRec* d = Rec(col, row, sheet);
    if (!d) return 0;
    if (!d->Formula().isEmpty()) {
        EnsureCalculated(sheet);
        const CellValue& v = d->rare->result;
        if (v.kind == CellValue::Number) return v.number;
        if (v.kind == CellValue::Text) return CellTextNumber(v.text);
        return 0;
    }
    if (d->kind == CellData::Number) return d->number;
    if (d->kind == CellData::Text) return CellTextNumber(d->text);
    return 0;
}

// True only for a number stored in the cell itself. A formula gives false even when its result is
// a number, and value is then left alone.
bool CellBook::GetCellNumber(int col, int row, int sheet, double& value) const
{
    const CellRec* d = Rec(col, row, sheet);
    if (!d || d->kind != CellData::Number || !d->Formula().isEmpty()) return false;
    value = d->number;
    return true;
}

AmountReading CellBook::GetCellAmount(int col, int row, int sheet) const
{
    const CellRec* d = Rec(col, row, sheet);
    if (!d) return ReadStoredAmount(QVariant());
    if (!d->Formula().isEmpty()) {
        EnsureCalculated(sheet);
        const CellValue& v = d->rare->result;
        // A result that is not a number, an error included, is read by its text.
        return ReadStoredAmount(v.kind == CellValue::Number ? QVariant(v.number) : QVariant(v.text));
    }
    if (d->kind == CellData::Number) return ReadStoredAmount(d->number);
    return ReadStoredAmount(d->kind == CellData::Text ? QVariant(d->text) : QVariant());
}

// Three outcomes: no figure writes the text it holds, a figure writes a number, and anything else
// leaves the cell unchanged.
void CellBook::SetCellAmount(int col, int row, int sheet, const AmountReading& amount)
{
    if (amount.IsNoFigure()) {
        SetCellString(col, row, sheet, amount.Held());
    } else if (amount.IsFigure()) {
        const CellLook& look = LookOf(Rec(col, row, sheet), sheet);
        // With a number type set, the figure is rounded to the look's digits before it is stored,
        // so the cell holds the rounded number and not just a rounded display.
        SetCellDouble(col, row, sheet,
                      PlainDecimalNumber(look.numType != 0 ? amount.Rounded(look.digits) : amount.Decimal()));
    }
}

void CellBook::SetCellDouble(int col, int row, int sheet, double value)
{
    CellRec* d = C(col, row, sheet);
    if (!d) return;
    d->ClearFormula();
    d->kind = CellData::Number;
    d->number = value;
    d->text.clear();
    Touch(sheet);
}

void CellBook::SetCellFigure(int col, int row, int sheet, double value)
{
    SetCellDouble(col, row, sheet, ShownCellNumber(value, LookOf(Rec(col, row, sheet), sheet)));
}

bool CellBook::SetCellFigure(int col, int row, int sheet, const QString& number)
{
    const AmountReading read = ReadAmountText(number);
    // An unreadable text leaves the cell as it was. True says the text was a figure, not that the
    // cell exists.
    if (!read.IsFigure()) return false;
    SetCellAmount(col, row, sheet, read);
    return true;
}

QString CellBook::GetCellNote(int col, int row, int sheet) const
{
    const CellRec* d = Rec(col, row, sheet);
    return d ? d->Note() : QString();
}

void CellBook::SetCellNote(int col, int row, int sheet, const QString& note)
{
    if (CellRec* d = C(col, row, sheet)) {
        if (!note.isEmpty()) d->Rare().note = note;
        else d->ClearNote();
    }
    // No Touch here: ValueOf does not read notes, so no result can change.
    if (redraw_) emit CellsChanged();
}

void CellBook::SetFormula(int col, int row, int sheet, const QString& formula)
{
    CellRec* d = C(col, row, sheet);
    if (!d) return;
    QString f = formula.trimmed();
    // The formula is kept without its sign, " =A1 " as "A1"; GetFormula puts the sign back. A text
    // with nothing left removes the formula.
    if (f.startsWith(QLatin1Char('='))) f.remove(0, 1);
    if (!f.isEmpty()) {
        d->Rare().formula = f;
        sheets_[size_t(sheet)].cells.NoteFormula();
        // A cell holds either a formula or a value of its own, so the old value is cleared.
        d->kind = CellData::Empty;
        d->text.clear();
        d->number = 0;
    } else {
        d->ClearFormula();
    }
    Touch(sheet);
    // Touch has made all sheets dirty; this one is calculated at once, the others when they are
    // next read.
    CalculateSheet(sheet);
}

QString CellBook::GetFormula(int col, int row, int sheet) const
{
    const CellRec* d = Rec(col, row, sheet);
    return d && !d->Formula().isEmpty() ? QLatin1Char('=') + d->Formula() : QString();
}

int CellBook::IsFormulaCell(int col, int row, int sheet) const
{
    const CellRec* d = Rec(col, row, sheet);
    return d && !d->Formula().isEmpty() ? 1 : 0;
}

CellValue CellBook::ValueOf(int col, int row, int sheet) const
{
    const CellRec* d = Rec(col, row, sheet);
    if (!d) return CellValue::Str(QString());
    if (d->Formula().isEmpty()) {
        if (d->kind == CellData::Number) return CellValue::Num(d->number);
        return CellValue::Str(d->text);
    }
    auto& pass = CalcPass();
    const quint64 key = CalcKey(col, row, sheet);
    auto it = pass.find(key);
    if (it != pass.end()) {
        // State 1 means this cell is still being evaluated further up the call chain. With A1 =B1
        // and B1 =A1, A1 asks B1, which asks A1 again and gets the error instead of recursing
        // forever.
        if (it->second == 1) return CellValue::Err(QStringLiteral("#CIRC!"));
        return d->rare->result;
    }
    // Limits how deep references can chain, to spare the stack. The cell is not marked, so a
    // later, shallower call in the same pass can still evaluate it.
    if (calcDepth_ >= kFormulaMaxNesting) return CellValue::Err(QStringLiteral("#ERROR"));
    pass[key] = 1;
    ++calcDepth_;
    CellFormulaContext ctx;
    ctx.sheet = sheet;
    ctx.sheetByName = [this](const QString& n) { return GetSheetIndex(n); };
    // References come back into ValueOf, so a referred formula is evaluated first, on whichever
    // sheet it stands, and its result is reused for the rest of the pass.
    ctx.cellValue = [this](int c, int r, int s) { return ValueOf(c, r, s); };
    ctx.sheetSize = [this](int s) { return std::pair<int, int>(GetCols(s), GetRows(s)); };
    CellValue v = EvaluateCellFormula(d->rare->formula, ctx);
    --calcDepth_;
    d->rare->result = v;
    // Looked up again by key, because nested evaluations add entries and a rehash would invalidate
    // an iterator.
    pass[key] = 2;
    return v;
}

// Const because reading a cell can start it; it changes only the dirty flag and the stored
// results.
void CellBook::Recalculate(int sheet) const
{
    const CellSheet* s = S(sheet);
    if (!s) return;
    const bool outer = calcDepth_ == 0;
    if (outer) CalcPass().clear();
    CellSheet* w = const_cast<CellSheet*>(s);
    // Only this sheet's flag is lowered. Formulas reached on other sheets get new results too, but
    // those sheets stay dirty, as the rest of their formulas may not have been visited.
    w->dirty = false;
    w->cells.ForEachFormula([&](int c, int r, CellRec& d) {
        if (c >= s->cols || r >= s->rows) return;
        try {
            ValueOf(c, r, sheet);
        } catch (...) {
            d.rare->result = CellValue::Err(QStringLiteral("#ERROR"));
        }
    });
    if (outer) CalcPass().clear();
}

void CellBook::EnsureCalculated(int sheet) const
{
    const CellSheet* s = S(sheet);
    // During an evaluation calcDepth_ is above 0 and no second calculation is started; the running
    // pass supplies the values.
    if (s && s->dirty && calcDepth_ == 0) Recalculate(sheet);
}

void CellBook::CalculateSheet(int sheet)
{
    if (calcDepth_ != 0) return;
    Recalculate(sheet);
    if (redraw_) emit CellsChanged();
}

void CellBook::CalculateAll()
{
    // Each sheet gets a pass of its own, so a formula that other sheets refer to can be evaluated
    // more than once. The signal follows once, after the last sheet.
    for (int i = 0; i < GetTotalSheets(); ++i) Recalculate(i);
    if (redraw_) emit CellsChanged();
}

int CellBook::GetCellInput(int col, int row, int sheet) const
{
    const CellRec* d = Rec(col, row, sheet);
    return LookOf(d, sheet).input;
}
void CellBook::SetCellInput(int col, int row, int sheet, int type)
{
    // Goes through EditLook and not the record, since a record holds only a reference to its look,
    // which LookOf resolves through the sheet. Results do not depend on it, so nothing becomes
    // dirty.
    EditLook(col, row, sheet, [&](CellLook& l) { l.input = type; });
    if (redraw_) emit CellsChanged();
}
double CellBook::GetCellFloat(int col, int row, int sheet) const
{
    const CellRec* d = Rec(col, row, sheet);
    return LookOf(d, sheet).floatAttr;
}
void CellBook::SetCellFloat(int col, int row, int sheet, double value)
{
    EditLook(col, row, sheet, [&](CellLook& l) { l.floatAttr = value; });
}
