#include "cell/CellBook.h"

#include "platform/DecimalRounding.h"
#include "platform/FormulaNesting.h"

#include <QDir>
#include <QLocale>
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
    static std::unordered_map<quint64, char> pass;
    return pass;
}
quint64 CalcKey(int c, int r, int s) { return (quint64(quint32(s)) << 48) ^ (quint64(quint32(r)) << 20) ^ quint64(quint32(c)); }

} // namespace

QString FormatCellNumber(double value, const CellLook& cell)
{
    if (cell.numType == 0 && cell.separator == 0) return CellNumberText(value);
    const int digits = std::clamp(cell.digits, 0, 15);
    QString s = CellNumberText(value);
    if (cell.numType != 0 && std::isfinite(value)) {
        // Rounded as the save rounds, so that what is shown is what will be stored.
        s = RoundedDecimalText(value, digits);
        const qsizetype dot = s.indexOf(QLatin1Char('.'));
        const qsizetype have = dot < 0 ? 0 : s.size() - dot - 1;
        if (digits > 0 && dot < 0) s += QLatin1Char('.');
        s += QString(digits - have, QLatin1Char('0'));
    }
    if (s == QLatin1String("-0")) s.remove(0, 1);
    if (cell.separator && std::isfinite(value)) {
        const int start = s.startsWith(QLatin1Char('-')) ? 1 : 0;
        int dot = s.indexOf(QLatin1Char('.'));
        if (dot < 0) dot = s.size();
        if (!s.contains(QLatin1Char('e')))
            for (int i = dot - 3; i > start; i -= 3) s.insert(i, QLatin1Char(','));
    }
    return s;
}

double ShownCellNumber(double value, const CellLook& cell)
{
    if (cell.numType == 0 || !std::isfinite(value)) return value;
    return RoundedDecimalText(value, std::clamp(cell.digits, 0, 15)).toDouble();
}

CellBook::CellBook(QObject* parent) : QObject(parent) { ResetContent(); }
CellBook::~CellBook() = default;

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
    if (sheets.empty()) return;
    sheets_ = std::move(sheets);
    palette_ = std::move(palette);
    if (palette_.empty()) palette_ = kDefaultPalette;
    curSheet_ = 0;
    for (auto& s : sheets_) {
        s.rows = std::clamp(s.rows, 1, kCellMaxRows);
        s.cols = std::clamp(s.cols, 1, kCellMaxCols);
        s.cells.TruncateRows(s.rows);
        s.cells.TruncateCols(s.cols);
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
        s.selCol1 = s.selCol2 = s.curCol;
        s.selRow1 = s.selRow2 = s.curRow;
    }
    Touch(0);
    CalculateAll();
    emit LayoutChanged();
    emit SheetChange(0);
}

void CellBook::Relayout()
{
    if (!redraw_) return;
    emit LayoutChanged();
}

void CellBook::Touch(int)
{
    for (auto& s : sheets_) s.dirty = true;
    if (redraw_) emit CellsChanged();
}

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

template <typename F>
void CellBook::EditLook(int col, int row, int sheet, F f)
{
    CellRec* rec = C(col, row, sheet);
    if (!rec) return;
    CellStore& store = sheets_[size_t(sheet)].cells;
    CellLook look = store.Look(rec->look);
    f(look);
    rec->look = store.Intern(look);
}

template <typename F>
void CellBook::ForCells(int col1, int row1, int col2, int row2, int sheet, F f)
{
    CellSheet* s = S(sheet);
    if (!s) return;
    if (col1 > col2) std::swap(col1, col2);
    if (row1 > row2) std::swap(row1, row2);
    col1 = std::max(col1, 0);
    row1 = std::max(row1, 0);
    col2 = std::min(col2, s->cols - 1);
    row2 = std::min(row2, s->rows - 1);
    for (int r = row1; r <= row2; ++r)
        for (int c = col1; c <= col2; ++c) f(c, r);
}

// ---------------------------------------------------------------- sheets

void CellBook::SetTotalSheets(int count)
{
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
        NewSheet(s, int(sheets_.size()));
        sheets_.insert(sheets_.begin() + before + i, s);
        SetCols(21, before + i);
        SetRows(51, before + i);
    }
    Touch(0);
    Relayout();
    return before;
}

void CellBook::DeleteSheet(int sheet, int count)
{
    if (!S(sheet) || count < 1) return;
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
    for (size_t i = 0; i < sheets_.size(); ++i)
        if (sheets_[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    // "sheet" + number (1 first) or a bare number (0 first), as the formula engine writes them.
    bool ok = false;
    const int n = name.toInt(&ok);
    if (ok && n >= 0 && n < int(sheets_.size())) return n;
    if (name.startsWith(QLatin1String("sheet"), Qt::CaseInsensitive)) {
        const int m = name.mid(5).toInt(&ok);
        if (ok && m >= 1 && m <= int(sheets_.size())) return m - 1;
    }
    return -1;
}

QString CellFileSheetSizeError(const QString& sheetName, qint64 rows, qint64 cols, qint64& fileCells)
{
    if (rows < 1 || cols < 1) return QStringLiteral("工作表“%1”的行数或列数无效").arg(sheetName);
    if (rows > kCellMaxRows || cols > kCellMaxCols)
        return QStringLiteral("工作表“%1”有%2行、%3列，超出了%4行、%5列的上限")
            .arg(sheetName, QString::number(rows), QString::number(cols), QString::number(kCellMaxRows),
                 QString::number(kCellMaxCols));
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
        return ReadStoredAmount(v.kind == CellValue::Number ? QVariant(v.number) : QVariant(v.text));
    }
    if (d->kind == CellData::Number) return ReadStoredAmount(d->number);
    return ReadStoredAmount(d->kind == CellData::Text ? QVariant(d->text) : QVariant());
}

void CellBook::SetCellAmount(int col, int row, int sheet, const AmountReading& amount)
{
    if (amount.IsNoFigure()) SetCellString(col, row, sheet, amount.Held());
    else if (amount.IsFigure()) SetCellFigure(col, row, sheet, amount.Decimal());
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
    const CellLook& look = LookOf(Rec(col, row, sheet), sheet);
    const AmountReading read = ReadAmountText(number);
    if (!read.IsFigure()) return false;
    const QString figure = look.numType != 0 ? read.Rounded(look.digits) : read.Decimal();
    SetCellDouble(col, row, sheet, figure.toDouble());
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
    if (redraw_) emit CellsChanged();
}

void CellBook::SetFormula(int col, int row, int sheet, const QString& formula)
{
    CellRec* d = C(col, row, sheet);
    if (!d) return;
    QString f = formula.trimmed();
    if (f.startsWith(QLatin1Char('='))) f.remove(0, 1);
    if (!f.isEmpty()) {
        d->Rare().formula = f;
        sheets_[size_t(sheet)].cells.NoteFormula();
        d->kind = CellData::Empty;
        d->text.clear();
        d->number = 0;
    } else {
        d->ClearFormula();
    }
    Touch(sheet);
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
        if (it->second == 1) return CellValue::Err(QStringLiteral("#CIRC!"));
        return d->rare->result;
    }
    if (calcDepth_ >= kFormulaMaxNesting) return CellValue::Err(QStringLiteral("#ERROR"));
    pass[key] = 1;
    ++calcDepth_;
    CellFormulaContext ctx;
    ctx.sheet = sheet;
    ctx.sheetByName = [this](const QString& n) { return GetSheetIndex(n); };
    ctx.cellValue = [this](int c, int r, int s) { return ValueOf(c, r, s); };
    ctx.sheetSize = [this](int s) { return std::pair<int, int>(GetCols(s), GetRows(s)); };
    CellValue v = EvaluateCellFormula(d->rare->formula, ctx);
    --calcDepth_;
    d->rare->result = v;
    pass[key] = 2;
    return v;
}

void CellBook::Recalculate(int sheet) const
{
    const CellSheet* s = S(sheet);
    if (!s) return;
    const bool outer = calcDepth_ == 0;
    if (outer) CalcPass().clear();
    CellSheet* w = const_cast<CellSheet*>(s);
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

// ---------------------------------------------------------------- shape

int CellBook::GetRows(int sheet) const
{
    const CellSheet* s = S(sheet);
    return s ? s->rows : 0;
}
int CellBook::GetCols(int sheet) const
{
    const CellSheet* s = S(sheet);
    return s ? s->cols : 0;
}

void CellBook::SetRows(int count, int sheet)
{
    CellSheet* s = S(sheet);
    if (!s) return;
    count = std::clamp(count, 1, kCellMaxRows);
    s->cells.TruncateRows(count);
    s->rowHeights.resize(size_t(count), -1);
    s->rowHidden.resize(size_t(count), 0);
    s->rows = count;
    std::erase_if(s->merges, [&](const CellMerge& m) { return m.row2 >= count; });
    s->curRow = std::min(s->curRow, count - 1);
    s->selRow1 = std::min(s->selRow1, count - 1);
    s->selRow2 = std::min(s->selRow2, count - 1);
    Touch(sheet);
    Relayout();
}

void CellBook::SetCols(int count, int sheet)
{
    CellSheet* s = S(sheet);
    if (!s) return;
    count = std::clamp(count, 1, kCellMaxCols);
    s->cells.TruncateCols(count);
    s->colWidths.resize(size_t(count), -1);
    s->colHidden.resize(size_t(count), 0);
    s->cols = count;
    std::erase_if(s->merges, [&](const CellMerge& m) { return m.col2 >= count; });
    s->curCol = std::min(s->curCol, count - 1);
    s->selCol1 = std::min(s->selCol1, count - 1);
    s->selCol2 = std::min(s->selCol2, count - 1);
    Touch(sheet);
    Relayout();
}

void CellBook::ShiftFormulas(int sheet, int axis, int at, int count)
{
    for (int si = 0; si < GetTotalSheets(); ++si) {
        auto refers = [&](const QString& prefix) {
            if (prefix.isEmpty()) return si == sheet;
            return GetSheetIndex(prefix) == sheet;
        };
        sheets_[size_t(si)].cells.ForEachFormula([&](int, int, CellRec& c) {
            c.rare->formula = ShiftCellFormula(c.rare->formula, axis, at, count, refers);
        });
    }
}

void CellBook::ShiftMerges(CellSheet& s, int axis, int at, int count)
{
    std::vector<CellMerge> kept;
    for (CellMerge m : s.merges) {
        int& lo = axis == 1 ? m.row1 : m.col1;
        int& hi = axis == 1 ? m.row2 : m.col2;
        if (count > 0) {
            if (lo >= at) lo += count;
            if (hi >= at) hi += count;
        } else {
            const int n = -count;
            const int nlo = lo < at ? lo : (lo >= at + n ? lo - n : at);
            const int nhi = hi < at ? hi : (hi >= at + n ? hi - n : at - 1);
            if (nhi < nlo) continue;
            lo = nlo;
            hi = nhi;
        }
        if (m.col1 == m.col2 && m.row1 == m.row2) continue;
        kept.push_back(m);
    }
    s.merges = kept;
}

void CellBook::InsertRow(int row, int count, int sheet)
{
    CellSheet* s = S(sheet);
    if (!s || count < 1 || row < 0 || row > s->rows) return;
    count = std::min(count, kCellMaxRows - s->rows);
    if (count < 1) return;
    s->cells.InsertRows(row, count);
    s->rowHeights.insert(s->rowHeights.begin() + row, size_t(count), -1);
    s->rowHidden.insert(s->rowHidden.begin() + row, size_t(count), 0);
    s->rows += count;
    ShiftFormulas(sheet, 1, row, count);
    ShiftMerges(*s, 1, row, count);
    if (s->frozenRow >= row && row > 0 && s->frozenRow > 0 && row <= s->frozenRow) s->frozenRow += count;
    Touch(sheet);
    Relayout();
}

void CellBook::DeleteRow(int row, int count, int sheet)
{
    CellSheet* s = S(sheet);
    if (!s || count < 1 || row < 0 || row >= s->rows) return;
    count = std::min(count, s->rows - row);
    if (s->rows - count < 1) count = s->rows - 1;
    if (count < 1) return;
    s->cells.EraseRows(row, count);
    s->rowHeights.erase(s->rowHeights.begin() + row, s->rowHeights.begin() + row + count);
    s->rowHidden.erase(s->rowHidden.begin() + row, s->rowHidden.begin() + row + count);
    s->rows -= count;
    ShiftFormulas(sheet, 1, row, -count);
    ShiftMerges(*s, 1, row, -count);
    if (s->frozenRow >= row + count) s->frozenRow -= count;
    else if (s->frozenRow >= row) s->frozenRow = std::max(0, row - 1);
    s->curRow = std::min(s->curRow, s->rows - 1);
    s->selRow1 = std::min(s->selRow1, s->rows - 1);
    s->selRow2 = std::min(s->selRow2, s->rows - 1);
    Touch(sheet);
    Relayout();
}

void CellBook::InsertCol(int col, int count, int sheet)
{
    CellSheet* s = S(sheet);
    if (!s || count < 1 || col < 0 || col > s->cols) return;
    count = std::min(count, kCellMaxCols - s->cols);
    if (count < 1) return;
    s->cells.InsertCols(col, count);
    s->colWidths.insert(s->colWidths.begin() + col, size_t(count), -1);
    s->colHidden.insert(s->colHidden.begin() + col, size_t(count), 0);
    s->cols += count;
    ShiftFormulas(sheet, 0, col, count);
    ShiftMerges(*s, 0, col, count);
    if (col > 0 && s->frozenCol > 0 && col <= s->frozenCol) s->frozenCol += count;
    Touch(sheet);
    Relayout();
}

void CellBook::DeleteCol(int col, int count, int sheet)
{
    CellSheet* s = S(sheet);
    if (!s || count < 1 || col < 0 || col >= s->cols) return;
    count = std::min(count, s->cols - col);
    if (s->cols - count < 1) count = s->cols - 1;
    if (count < 1) return;
    s->cells.EraseCols(col, count);
    s->colWidths.erase(s->colWidths.begin() + col, s->colWidths.begin() + col + count);
    s->colHidden.erase(s->colHidden.begin() + col, s->colHidden.begin() + col + count);
    s->cols -= count;
    ShiftFormulas(sheet, 0, col, -count);
    ShiftMerges(*s, 0, col, -count);
    if (s->frozenCol >= col + count) s->frozenCol -= count;
    else if (s->frozenCol >= col) s->frozenCol = std::max(0, col - 1);
    s->curCol = std::min(s->curCol, s->cols - 1);
    s->selCol1 = std::min(s->selCol1, s->cols - 1);
    s->selCol2 = std::min(s->selCol2, s->cols - 1);
    Touch(sheet);
    Relayout();
}

void CellBook::SetRowHeight(int, int height, int row, int sheet)
{
    CellSheet* s = S(sheet);
    if (!s || row < 0 || row >= s->rows) return;
    s->rowHeights[size_t(row)] = std::max(0, height);
    Relayout();
}
int CellBook::GetRowHeight(int, int row, int sheet) const
{
    const CellSheet* s = S(sheet);
    if (!s || row < 0 || row >= s->rows) return 0;
    const int h = s->rowHeights[size_t(row)];
    return h < 0 ? kDefaultRowHeight : h;
}
void CellBook::SetColWidth(int, int width, int col, int sheet)
{
    CellSheet* s = S(sheet);
    if (!s || col < 0 || col >= s->cols) return;
    s->colWidths[size_t(col)] = std::max(0, width);
    Relayout();
}
int CellBook::GetColWidth(int, int col, int sheet) const
{
    const CellSheet* s = S(sheet);
    if (!s || col < 0 || col >= s->cols) return 0;
    const int w = s->colWidths[size_t(col)];
    return w < 0 ? (col == 0 ? 40 : kDefaultColWidth) : w;
}

void CellBook::SetRowHidden(int first, int last)
{
    CellSheet* s = S(curSheet_);
    if (!s) return;
    for (int r = std::max(0, first); r <= std::min(last, s->rows - 1); ++r) s->rowHidden[size_t(r)] = 1;
    Relayout();
}
void CellBook::SetRowUnhidden(int first, int last)
{
    CellSheet* s = S(curSheet_);
    if (!s) return;
    for (int r = std::max(0, first); r <= std::min(last, s->rows - 1); ++r) s->rowHidden[size_t(r)] = 0;
    Relayout();
}
void CellBook::SetColHidden(int first, int last)
{
    CellSheet* s = S(curSheet_);
    if (!s) return;
    for (int c = std::max(0, first); c <= std::min(last, s->cols - 1); ++c) s->colHidden[size_t(c)] = 1;
    Relayout();
}
void CellBook::SetColUnhidden(int first, int last)
{
    CellSheet* s = S(curSheet_);
    if (!s) return;
    for (int c = std::max(0, first); c <= std::min(last, s->cols - 1); ++c) s->colHidden[size_t(c)] = 0;
    Relayout();
}
bool CellBook::IsRowHidden(int row, int sheet) const
{
    const CellSheet* s = S(sheet);
    return !s || row < 0 || row >= s->rows || s->rowHidden[size_t(row)] || GetRowHeight(1, row, sheet) == 0;
}
bool CellBook::IsColHidden(int col, int sheet) const
{
    const CellSheet* s = S(sheet);
    return !s || col < 0 || col >= s->cols || s->colHidden[size_t(col)] || GetColWidth(1, col, sheet) == 0;
}

void CellBook::FreezePanes(int col, int row) { FreezePanes(col, row, curSheet_); }
void CellBook::FreezePanes(int col, int row, int sheet)
{
    CellSheet* s = S(sheet);
    if (!s) return;
    s->frozenCol = std::clamp(col, 0, s->cols - 1);
    s->frozenRow = std::clamp(row, 0, s->rows - 1);
    Relayout();
}
int CellBook::GetFrozenCol(int sheet) const
{
    const CellSheet* s = S(sheet);
    return s ? s->frozenCol : 0;
}
int CellBook::GetFrozenRow(int sheet) const
{
    const CellSheet* s = S(sheet);
    return s ? s->frozenRow : 0;
}

void CellBook::MergeCells(int col1, int row1, int col2, int row2, int sheet)
{
    CellSheet* s = S(sheet);
    if (!s) return;
    if (col1 > col2) std::swap(col1, col2);
    if (row1 > row2) std::swap(row1, row2);
    if (col1 < 0 || row1 < 0 || col2 >= s->cols || row2 >= s->rows || (col1 == col2 && row1 == row2)) return;
    const CellMerge m{col1, row1, col2, row2};
    std::erase_if(s->merges, [&](const CellMerge& o) {
        return !(o.col2 < m.col1 || o.col1 > m.col2 || o.row2 < m.row1 || o.row1 > m.row2);
    });
    s->merges.push_back(m);
    Relayout();
}

void CellBook::UnmergeCells(int col1, int row1, int col2, int row2, int sheet)
{
    CellSheet* s = S(sheet);
    if (!s) return;
    if (col1 > col2) std::swap(col1, col2);
    if (row1 > row2) std::swap(row1, row2);
    std::erase_if(s->merges, [&](const CellMerge& o) {
        return !(o.col2 < col1 || o.col1 > col2 || o.row2 < row1 || o.row1 > row2);
    });
    Relayout();
}

bool CellBook::GetMergeRange(int col, int row, int sheet, CellMerge& merge) const
{
    const CellSheet* s = S(sheet);
    if (!s) return false;
    for (const CellMerge& m : s->merges)
        if (m.Contains(col, row)) { merge = m; return true; }
    return false;
}

void CellBook::ClearArea(int col1, int row1, int col2, int row2, int sheet, int what)
{
    CellSheet* s = S(sheet);
    ForCells(col1, row1, col2, row2, sheet, [&](int c, int r) {
        CellRow* row = s->cells.Row(r);
        if (!row || c >= int(row->size())) return;
        CellRec& d = (*row)[size_t(c)];
        if (what & kCellClearAll) d = CellRec();
        else {
            d.kind = CellData::Empty;
            d.text.clear();
            d.number = 0;
            d.ClearFormula();
        }
    });
    Touch(sheet);
}

void CellBook::SortRow(int direction, int keyCol, int col1, int row1, int col2, int row2)
{
    SortRow(direction, keyCol, col1, row1, col2, row2, curSheet_);
}

void CellBook::SortRow(int direction, int keyCol, int col1, int row1, int col2, int row2, int sheet)
{
    CellSheet* s = S(sheet);
    if (!s) return;
    if (row1 > row2) std::swap(row1, row2);
    if (col1 > col2) std::swap(col1, col2);
    row1 = std::max(row1, 0);
    row2 = std::min(row2, s->rows - 1);
    col1 = std::max(col1, 0);
    col2 = std::min(col2, s->cols - 1);
    if (row1 >= row2 || keyCol < 0 || keyCol >= s->cols) return;
    struct Key { int rank; double num; QString text; int row; };
    std::vector<Key> keys;
    for (int r = row1; r <= row2; ++r) {
        const QString shown = GetCellString(keyCol, r, sheet);
        Key k{2, 0, shown, r};
        const CellRec* d = s->cells.Find(keyCol, r);
        if (shown.trimmed().isEmpty()) k.rank = 3;
        else if ((d && d->kind == CellData::Number && d->Formula().isEmpty()) || IsNumericText(shown)) { k.rank = 1; k.num = GetCellDouble(keyCol, r, sheet); }
        keys.push_back(k);
    }
    const bool desc = direction == 1;
    std::stable_sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
        if (a.rank != b.rank) {
            if (a.rank == 3 || b.rank == 3) return b.rank == 3;  // empty last either way
            return desc ? a.rank > b.rank : a.rank < b.rank;
        }
        if (a.rank == 1) return desc ? a.num > b.num : a.num < b.num;
        const int c = QString::localeAwareCompare(a.text, b.text);
        return desc ? c > 0 : c < 0;
    });
    // The block's cells move whole, through a copy of each row's part.
    std::vector<std::vector<CellRec>> moved;
    for (const Key& k : keys) {
        std::vector<CellRec> part(size_t(col2 - col1 + 1));
        if (const CellRow* row = s->cells.Row(k.row))
            for (int c = col1; c <= col2 && c < int(row->size()); ++c) part[size_t(c - col1)] = (*row)[size_t(c)];
        moved.push_back(std::move(part));
    }
    for (int i = 0; i < int(moved.size()); ++i)
        for (int c = col1; c <= col2; ++c) {
            CellRec& to = s->cells.At(c, row1 + i);
            to = std::move(moved[size_t(i)][size_t(c - col1)]);
        }
    Touch(sheet);
}

// ---------------------------------------------------------------- look

void CellBook::SetDroplistCell(int col, int row, int sheet, const QString& items, int style)
{
    EditLook(col, row, sheet, [&](CellLook& l) {
        l.control = style == 0 ? kCellControlNone : kCellControlDropList;
        l.listItems = items;
    });
    if (redraw_) emit CellsChanged();
}

QStringList CellBook::GetDroplistItems(int col, int row, int sheet) const
{
    QString t = LookOf(Rec(col, row, sheet), sheet).listItems;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList items = t.split(QLatin1Char('\n'));
    if (!items.isEmpty() && items.last().isEmpty()) items.removeLast();
    return items;
}

void CellBook::SetCheckBoxCell(int col, int row, int sheet, const QString&, int style)
{
    EditLook(col, row, sheet, [&](CellLook& l) { l.control = style == 0 ? kCellControlNone : kCellControlCheckBox; });
    if (redraw_) emit CellsChanged();
}

int CellBook::GetCellControl(int col, int row, int sheet) const { return LookOf(Rec(col, row, sheet), sheet).control; }

void CellBook::SetCellAlign(int col, int row, int sheet, int align)
{
    const auto set = [&](CellLook& l) { l.align = align; };
    if (col == -1) ForCells(0, row, GetCols(sheet) - 1, row, sheet, [&](int c, int r) { EditLook(c, r, sheet, set); });
    else EditLook(col, row, sheet, set);
    if (redraw_) emit CellsChanged();
}
int CellBook::GetCellAlign(int col, int row, int sheet) const { return LookOf(Rec(col, row, sheet), sheet).align; }
void CellBook::SetCellTextColor(int col, int row, int sheet, int colorIndex)
{
    EditLook(col, row, sheet, [&](CellLook& l) { l.textColor = colorIndex; });
    if (redraw_) emit CellsChanged();
}
void CellBook::SetCellBackColor(int col, int row, int sheet, int colorIndex)
{
    EditLook(col, row, sheet, [&](CellLook& l) { l.backColor = colorIndex; });
    if (redraw_) emit CellsChanged();
}
int CellBook::GetCellTextColor(int col, int row, int sheet) const { return LookOf(Rec(col, row, sheet), sheet).textColor; }
int CellBook::GetCellBackColor(int col, int row, int sheet) const { return LookOf(Rec(col, row, sheet), sheet).backColor; }
void CellBook::SetCellBorder(int col, int row, int sheet, int side, int style)
{
    if (side < 0 || side > 3) return;
    EditLook(col, row, sheet, [&](CellLook& l) { l.borders[size_t(side)].style = style; });
    if (redraw_) emit CellsChanged();
}
void CellBook::SetCellBorderClr(int col, int row, int sheet, int side, int colorIndex)
{
    if (side < 0 || side > 3) return;
    EditLook(col, row, sheet, [&](CellLook& l) { l.borders[size_t(side)].color = colorIndex; });
    if (redraw_) emit CellsChanged();
}
CellBorder CellBook::GetCellBorder(int col, int row, int sheet, int side) const
{
    if (side < 0 || side > 3) return {};
    return LookOf(Rec(col, row, sheet), sheet).borders[size_t(side)];
}
void CellBook::SetCellNumType(int col, int row, int sheet, int type)
{
    EditLook(col, row, sheet, [&](CellLook& l) { l.numType = type; });
    if (redraw_) emit CellsChanged();
}
void CellBook::SetCellDigital(int col, int row, int sheet, int digits)
{
    EditLook(col, row, sheet, [&](CellLook& l) { l.digits = digits; });
    if (redraw_) emit CellsChanged();
}
void CellBook::SetCellSeparator(int col, int row, int sheet, int separator)
{
    EditLook(col, row, sheet, [&](CellLook& l) { l.separator = separator; });
    if (redraw_) emit CellsChanged();
}

void CellBook::CopyRowFormat(int from, int first, int count, int sheet)
{
    CellSheet* s = S(sheet);
    if (!s || from < 0 || from >= s->rows) return;
    const int last = std::min(first + count, s->rows) - 1;
    first = std::max(first, 0);
    if (first > last) return;
    CellStore& store = s->cells;
    // Per column the source's looks without control and list, which stay the target's own.
    std::vector<quint32> looks(size_t(s->cols), 0);
    if (const CellRow* src = store.Row(from))
        for (int c = 0; c < s->cols && c < int(src->size()); ++c) {
            CellLook l = store.Look((*src)[size_t(c)].look);
            l.control = kCellControlNone;
            l.listItems.clear();
            looks[size_t(c)] = store.Intern(l);
        }
    int width = 0;  // columns up to the last one with looks of their own
    for (int c = 0; c < s->cols; ++c)
        if (looks[size_t(c)]) width = c + 1;
    for (int r = first; r <= last; ++r) {
        CellRow* row = store.Row(r);
        if (!row) {
            if (width == 0) continue;
            row = &store.RowAt(r);
        }
        if (int(row->size()) < width) row->resize(size_t(width));
        for (int c = 0; c < int(row->size()); ++c) {
            CellRec& d = (*row)[size_t(c)];
            const quint32 want = looks[size_t(c)];
            const CellLook& own = store.Look(d.look);
            if (own.control == kCellControlNone && own.listItems.isEmpty()) {
                d.look = want;
            } else {
                CellLook l = store.Look(want);
                l.control = own.control;
                l.listItems = own.listItems;
                d.look = store.Intern(l);
            }
        }
    }
    if (redraw_) emit CellsChanged();
}

int CellBook::FindColorIndex(int color, int add)
{
    color &= 0xFFFFFF;
    for (size_t i = 0; i < palette_.size(); ++i)
        if (palette_[i] == color) return int(i);
    if (!add) return -1;
    palette_.push_back(color);
    return int(palette_.size()) - 1;
}

int CellBook::GetColor(int index) const
{
    if (index < 0 || index >= int(palette_.size())) return 0;
    return palette_[size_t(index)];
}

// ---------------------------------------------------------------- control

void CellBook::SetCurSheet(int sheet)
{
    if (!S(sheet) || sheet == curSheet_) return;
    curSheet_ = sheet;
    emit LayoutChanged();
    emit SheetChange(sheet);
}

int CellBook::GetCurrentCol() const
{
    const CellSheet* s = S(curSheet_);
    return s ? s->curCol : 0;
}
int CellBook::GetCurrentRow() const
{
    const CellSheet* s = S(curSheet_);
    return s ? s->curRow : 0;
}

void CellBook::MoveToCell(int col, int row) { MoveToCell(col, row, curSheet_); }

void CellBook::MoveToCell(int col, int row, int sheet)
{
    CellSheet* s = S(sheet);
    if (!s || col < 0 || row < 0 || col >= s->cols || row >= s->rows) return;
    if (sheet != curSheet_) SetCurSheet(sheet);
    const bool moved = s->curCol != col || s->curRow != row;
    s->curCol = col;
    s->curRow = row;
    s->selCol1 = s->selCol2 = col;
    s->selRow1 = s->selRow2 = row;
    if (s->selectMode == 1 || s->selectMode == 2) {
        s->selCol1 = 0;
        s->selCol2 = s->cols - 1;
    }
    emit EnsureVisibleRequested(col, row);
    if (redraw_) emit CellsChanged();
    if (moved) emit CurCellChange(col, row);
}

void CellBook::MoveCurCell(int, int, int sheet, int toCol, int toRow) { MoveToCell(toCol, toRow, sheet); }

bool CellBook::GotoCell(const QString& name, int sheet)
{
    int c = 0, r = 0;
    if (!ParseCellName(name, c, r)) return false;
    MoveToCell(c, r, sheet < 0 ? curSheet_ : sheet);
    return true;
}

void CellBook::GetSelectRange(int& col1, int& row1, int& col2, int& row2) const
{
    const CellSheet* s = S(curSheet_);
    if (!s) { col1 = row1 = col2 = row2 = 0; return; }
    col1 = std::min(s->selCol1, s->selCol2);
    col2 = std::max(s->selCol1, s->selCol2);
    row1 = std::min(s->selRow1, s->selRow2);
    row2 = std::max(s->selRow1, s->selRow2);
}

void CellBook::SetSelectRange(int col1, int row1, int col2, int row2)
{
    CellSheet* s = S(curSheet_);
    if (!s) return;
    auto cc = [&](int c) { return std::clamp(c, 0, s->cols - 1); };
    auto cr = [&](int r) { return std::clamp(r, 0, s->rows - 1); };
    if (s->selectMode == 2) row2 = row1;
    if (s->selectMode == 1 || s->selectMode == 2) { col1 = 0; col2 = s->cols - 1; }
    s->selCol1 = cc(col1);
    s->selRow1 = cr(row1);
    s->selCol2 = cc(col2);
    s->selRow2 = cr(row2);
    if (redraw_) emit CellsChanged();
}

void CellBook::SetSelectMode(int sheet, int mode)
{
    if (CellSheet* s = S(sheet)) s->selectMode = mode;
}
int CellBook::GetSelectMode(int sheet) const
{
    const CellSheet* s = S(sheet);
    return s ? s->selectMode : 0;
}

void CellBook::SetRedraw(bool on)
{
    redraw_ = on;
    if (on) {
        emit LayoutChanged();
        emit CellsChanged();
    }
}

void CellBook::SetReadOnly(bool on)
{
    readOnly_ = on;
    if (redraw_) emit CellsChanged();
}
void CellBook::SetForeColor(int colorIndex) { foreColor_ = GetColor(colorIndex); if (redraw_) emit CellsChanged(); }
void CellBook::SetBackColor(int colorIndex) { backColor_ = GetColor(colorIndex); if (redraw_) emit CellsChanged(); }
void CellBook::SetReadOnlyColor(int colorIndex) { readOnlyColor_ = GetColor(colorIndex); if (redraw_) emit CellsChanged(); }

void CellBook::SetDisplaySwitch(int which, bool on)
{
    if (which >= 0 && which < int(switches_.size())) switches_[size_t(which)] = on;
}
bool CellBook::DisplaySwitch(int which) const
{
    return which >= 0 && which < int(switches_.size()) && switches_[size_t(which)];
}

bool CellBook::IsCellEditable(int col, int row, int sheet) const
{
    if (!Inside(col, row, sheet) || readOnly_) return false;
    const CellRec* d = Rec(col, row, sheet);
    if (LookOf(d, sheet).input == kCellInputDisplay || (d && !d->Formula().isEmpty())) return false;
    CellMerge m;
    if (GetMergeRange(col, row, sheet, m) && (m.col1 != col || m.row1 != row)) return false;
    return true;
}

// ---------------------------------------------------------------- user actions

bool CellBook::UserEdit(int col, int row, int sheet, const QString& text)
{
    if (!IsCellEditable(col, row, sheet)) return false;
    QString t = text;
    emit EditFinish(t);
    int allow = 1;
    emit EditCommit(col, row, sheet, t, allow);
    if (allow == 0 || !C(col, row, sheet)) return false;
    const CellLook& look = LookOf(Rec(col, row, sheet), sheet);
    const QString before = GetCellString(col, row, sheet);
    if (look.control == kCellControlCheckBox) {
        SetCellDouble(col, row, sheet, CellTextNumber(t) != 0 ? 1 : 0);
    } else if (look.numType == 0 || !SetCellFigure(col, row, sheet, t)) {
        SetCellString(col, row, sheet, t);
    }
    CalculateSheet(sheet);
    if (GetCellString(col, row, sheet) != before) emit CellChange(col, row, sheet);
    return true;
}

std::vector<QStringList> PastedLines(const QString& block)
{
    if (block.isEmpty()) return {};
    QString text = block;
    text.remove(QLatin1Char('\r'));
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    std::vector<QStringList> lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) lines.push_back(line.split(QLatin1Char('\t')));
    return lines;
}

bool CellBook::UserPaste(int col, int row, int sheet, const QString& block)
{
    const std::vector<QStringList> lines = PastedLines(block);
    std::vector<CellEdit> cells;
    for (int i = 0; i < int(lines.size()); ++i)
        for (int j = 0; j < lines[size_t(i)].size(); ++j)
            cells.push_back({col + j, row + i, lines[size_t(i)][j], IsCellEditable(col + j, row + i, sheet)});
    int allow = 1;
    emit PasteCommit(cells, sheet, allow);
    if (allow == 0) return false;
    for (const CellEdit& c : cells)
        if (c.editable) UserEdit(c.col, c.row, sheet, c.text);
    return true;
}

bool CellBook::UserToggleCheck(int col, int row, int sheet)
{
    const CellRec* d = Rec(col, row, sheet);
    if (LookOf(d, sheet).control != kCellControlCheckBox || readOnly_ || (d && !d->Formula().isEmpty())) return false;
    SetCellDouble(col, row, sheet, GetCellDouble(col, row, sheet) != 0 ? 0 : 1);
    CalculateSheet(sheet);
    emit CellChange(col, row, sheet);
    return true;
}

int CellBook::UserKeyDown(int keyCode, int shift)
{
    int k = keyCode;
    emit KeyDown(k, shift);
    return k;
}

bool CellBook::UserEditStart(int col, int row)
{
    int allow = 1;
    emit EditStart(col, row, allow);
    return allow != 0;
}
bool CellBook::UserMenuStart(int col, int row)
{
    int allow = 1;
    emit MenuStart(col, row, allow);
    return allow != 0;
}
bool CellBook::UserSheetMenuStart(int sheet)
{
    int allow = 1;
    emit SheetMenuStart(sheet, allow);
    return allow != 0;
}

QString StripAlignCode(const QString& text, int& align, QChar* code)
{
    if (code) *code = QChar();
    if (text.size() < 2 || text[0] != QLatin1Char('&')) return text;
    const QChar k = text[1].toUpper();
    const int horizontal = k == QLatin1Char('L') ? kCellAlignLeft
                           : k == QLatin1Char('C') ? kCellAlignCenter
                           : k == QLatin1Char('R') ? kCellAlignRight
                                                   : 0;
    if (!horizontal) return text;
    align = (align & ~7) | horizontal;
    if (code) *code = k;
    return text.mid(2);
}
