#include "cell/CellBook.h"

#include <algorithm>

CellBook::CellBook(QObject* parent) : QObject(parent) { ResetContent(); }
CellBook::~CellBook() = default;

void CellBook::NewSheet(CellSheet& s, int number) const
{
    s = CellSheet();
    s.name = QStringLiteral("Sheet%1").arg(number + 1);
    s.rows = kNewSheetRows;
    s.cols = kNewSheetCols;
    s.rowHeights.assign(size_t(s.rows), -1);
    s.rowHidden.assign(size_t(s.rows), 0);
    s.colWidths.assign(size_t(s.cols), -1);
    s.colHidden.assign(size_t(s.cols), 0);
}

void CellBook::ResetContent()
{
    sheets_.clear();
    sheets_.resize(1);
    NewSheet(sheets_[0], 0);
    palette_ = CellDefaultPalette();
    curSheet_ = 0;
    Touch(0);
    Relayout();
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

// ---------------------------------------------------------------- sheets

void CellBook::SetTotalSheets(int count)
{
    count = std::clamp(count, 1, 256);
    const int old = int(sheets_.size());
    sheets_.resize(size_t(count));
    for (int i = old; i < count; ++i) {
        NewSheet(sheets_[size_t(i)], i);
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
