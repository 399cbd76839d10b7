// The book's content and its recalculation: texts, numbers, amounts, notes and formulas, and the
// values of the formulas, worked out when a read needs them.
#include "cell/CellBook.h"

#include "platform/FormulaNesting.h"

#include <algorithm>
#include <unordered_map>

namespace {

// Recalculation pass state: key (sheet, row, col) -> 1 in progress, 2 done.
std::unordered_map<quint64, char>& CalcPass()
{
    static std::unordered_map<quint64, char> pass;
    return pass;
}
// The column takes the low 20 bits, the row the bits from 20 and the sheet those from 48, so keys
// stay distinct while columns are below 2^20 and rows below 2^28. Cell (4, 11) of sheet 0 gives 11
// × 1048576 + 4 = 11534340.
quint64 CalcKey(int c, int r, int s) { return (quint64(quint32(s)) << 48) ^ (quint64(quint32(r)) << 20) ^ quint64(quint32(c)); }

} // namespace

// An empty list leaves the book as it was, so there is still a sheet to be current. Otherwise each
// sheet is brought into a consistent state first, sizes before the tables, merges and cursor that
// depend on them, and formulas are worked out before LayoutChanged and SheetChange go out.
void CellBook::ReplaceContent(std::vector<CellSheet> sheets, std::vector<int> palette)
{
    if (sheets.empty()) return;
    sheets_ = std::move(sheets);
    palette_ = std::move(palette);
    if (palette_.empty()) palette_ = CellDefaultPalette();
    curSheet_ = 0;
    for (auto& s : sheets_) {
        // At least one row and one column remain, which also keeps the upper bound of the cursor
        // clamps below from falling under 0.
        s.rows = std::clamp(s.rows, 1, kCellMaxRows);
        s.cols = std::clamp(s.cols, 1, kCellMaxCols);
        s.cells.TruncateRows(s.rows);
        s.cells.TruncateCols(s.cols);
        // Short tables are padded and long ones cut, so that each row and column has an entry;
        // entries already there keep their values.
        s.rowHeights.resize(size_t(s.rows), -1);
        s.rowHidden.resize(size_t(s.rows), 0);
        s.colWidths.resize(size_t(s.cols), -1);
        s.colHidden.resize(size_t(s.cols), 0);
        // A loader's merge that is no block of this sheet is dropped.
        std::erase_if(s.merges, [&](const CellMerge& m) {
            // Both corners must be in order and inside the sheet: with 21 columns the last is 20,
            // so a merge with col2 = 21 goes.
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

QString CellBook::ShownText(const CellRec* d, int sheet) const
{
    if (!d) return QString();
    if (!d->Formula().isEmpty()) {
        // The stored result may be older than the cells it reads, so the sheet is brought up to
        // date before it is used. During a running evaluation this call does nothing.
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
    // The formula has to go first, because reads look at it before kind, text and number. The text
    // is kept as text even when it looks like a number: "12" is stored with kind Text, and
    // GetCellDouble converts it on reading.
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
        // A text result is converted like a typed text; a result that is neither number nor text
        // counts as 0.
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
    // On false, value is left untouched, so the caller's earlier contents remain in it.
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
    // An empty cell is passed on as a null QVariant, the same as a cell with no record, and not as
    // an empty text.
    return ReadStoredAmount(d->kind == CellData::Text ? QVariant(d->text) : QVariant());
}

void CellBook::SetCellAmount(int col, int row, int sheet, const AmountReading& amount)
{
    if (amount.IsNoFigure()) {
        SetCellString(col, row, sheet, amount.Held());
    } else if (amount.IsFigure()) {
        // The cell's own look decides the rounding: with a number type set the amount is rounded
        // to the look's decimals, otherwise it is stored unrounded by this method. The format
        // therefore has to be set before the amount.
        const CellLook& look = LookOf(Rec(col, row, sheet), sheet);
        SetCellDouble(col, row, sheet, look.numType != 0 ? amount.RoundedNumber(look.digits) : amount.DecimalNumber());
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
    // False means that nothing was stored, and UserEdit relies on it to keep the input as text
    // instead. True says that the text held a figure; a cell outside the sheet is still ignored by
    // the setter.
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
    if (CellRec* d = C(col, row, sheet)) sheets_[size_t(sheet)].cells.SetNote(*d, note);
    if (redraw_) emit CellsChanged();
}

void CellBook::SetFormula(int col, int row, int sheet, const QString& formula)
{
    CellRec* d = C(col, row, sheet);
    if (!d) return;
    // Outer blanks and one leading "=" are dropped, so " =B2+1 " is held as "B2+1"; GetFormula
    // puts the "=" back.
    QString f = formula.trimmed();
    if (f.startsWith(QLatin1Char('='))) f.remove(0, 1);
    if (!f.isEmpty()) {
        d->Rare().formula = f;
        sheets_[size_t(sheet)].cells.NoteFormula();
        // A formula cell has no contents of its own; what it shows comes from the result kept
        // beside the formula.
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

// Gives a cell's value to the evaluator, working out a formula at most once per pass once it has
// finished. The evaluator calls back into this method for each reference, so formulas are solved
// depth first, in whatever order they need each other, across sheets too.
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
        // The cell is still being worked out further up the call chain, so it depends on itself.
        // With A1 = B1 and B1 = A1, evaluating A1 asks for B1, which asks for A1 again and
        // receives #CIRC! here.
        if (it->second == 1) return CellValue::Err(QStringLiteral("#CIRC!"));
        return d->rare->result;
    }
    // Limits the recursion of long reference chains. The cell is not marked and its stored result
    // is not touched, so a later request at a lower depth in the same pass can still work it out.
    if (calcDepth_ >= kFormulaMaxNesting) return CellValue::Err(QStringLiteral("#ERROR"));
    // The mark must be set before evaluation, or a circular reference would recurse until the
    // nesting limit.
    pass[key] = 1;
    ++calcDepth_;
    CellFormulaContext ctx;
    ctx.sheet = sheet;
    ctx.sheetByName = [this](const QString& n) { return GetSheetIndex(n); };
    ctx.cellValue = [this](int c, int r, int s) { return ValueOf(c, r, s); };
    ctx.sheetSize = [this](int s) { return std::pair<int, int>(GetCols(s), GetRows(s)); };
    CellValue v = EvaluateCellFormula(d->rare->formula, ctx);
    --calcDepth_;
    // The result belongs to this cell alone, however its formula came to be shared.
    const_cast<CellRec*>(d)->rare->result = v;
    // The entry is looked up again because nested evaluations may have added to the map, which can
    // invalidate iterators.
    pass[key] = 2;
    return v;
}

void CellBook::Recalculate(int sheet) const
{
    const CellSheet* s = S(sheet);
    if (!s) return;
    // Only the outermost run empties the pass state; a nested one would otherwise wipe the marks
    // of formulas in progress, and cycles through them would go unnoticed.
    const bool outer = calcDepth_ == 0;
    if (outer) CalcPass().clear();
    CellSheet* w = const_cast<CellSheet*>(s);
    // Only this sheet's flag is cleared. Formula cells of other sheets are worked out when this
    // one reads them, but their sheets keep their own flags.
    w->dirty = false;
    w->cells.ForEachFormula([&](int c, int r, CellRec& d) {
        // A stored formula beyond the sheet's present size is passed over.
        if (c >= s->cols || r >= s->rows) return;
        try {
            ValueOf(c, r, sheet);
        } catch (...) {
            d.rare->result = CellValue::Err(QStringLiteral("#ERROR"));
        }
    });
    // Marks of finished cells must not outlive the pass, or ValueOf would hand out old results
    // after a cell changed.
    if (outer) CalcPass().clear();
}

void CellBook::EnsureCalculated(int sheet) const
{
    const CellSheet* s = S(sheet);
    // The depth check keeps a read made during an evaluation from starting another run over the
    // sheet.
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
    // Each sheet is a pass of its own, so a formula read from several sheets can be evaluated more
    // than once; views are told once, at the end.
    for (int i = 0; i < GetTotalSheets(); ++i) Recalculate(i);
    if (redraw_) emit CellsChanged();
}
