#pragma once
#include "cell/CellFormat.h"
#include "cell/CellSheet.h"
#include "platform/AmountReading.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <optional>
#include <vector>

// The spreadsheet control's book, Qt Core only, so that rules and loaders
// use it without a screen; CellView shows it.
//
// Coordinates are (column, row, sheet). Sheets, rows and columns count from 0; row 0 and column 0
// are the heading row and column (they may hold contents; hidden as (0, 0)). Row and column counts
// include them, so the last row is the row count minus 1. Column 1 is "A": "D11" is (4, 11).
// An out-of-range sheet, column or row is ignored by setters and reads as empty.
//
// Colours are palette indexes; FindColorIndex gives the index of a colour value (red + 256 × green
// + 65536 × blue, as main.ini's colours and RGB(r, g, b)) and adds it when new.

// What ClearArea clears: 1 contents (texts, numbers, formulas), 32 everything.
enum : int { kCellClearContents = 1, kCellClearAll = 32 };

// One cell of a pasted block and the text pasted into it; a cell that may not be edited (or lies
// beyond the sheet) is left as it is by the paste.
struct CellEdit {
    int col = 0, row = 0;
    QString text;
    bool editable = true;
};

// The texts of a pasted block, line by line: lines of tab-separated texts, the line end that
// closes the last line and every CR left out. One line of one text is a single cell's.
std::vector<QStringList> PastedLines(const QString& block);

class CellBook : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultRowHeight = 22;
    static constexpr int kDefaultColWidth = 72;
    // A new sheet's columns and rows, headings included.
    static constexpr int kNewSheetCols = 21;
    static constexpr int kNewSheetRows = 51;

    explicit CellBook(QObject* parent = nullptr);
    ~CellBook() override;

    // ---- Book ----
    // One sheet of 21 columns and 51 rows, the default palette, nothing else.
    void ResetContent();
    int GetTotalSheets() const { return int(sheets_.size()); }
    void SetTotalSheets(int count);
    int InsertSheet(int before, int count = 1);
    void DeleteSheet(int sheet, int count = 1);
    // The name of a sheet as written before "!" in formulas ("Sheet1", ...).
    QString GetSheetLabel(int sheet) const;
    void SetSheetLabel(int sheet, const QString& name);
    int GetSheetIndex(const QString& name) const;  // -1 when none
    // Files are opened and saved by the formats in cell/io (CellTemplate.h, CellXlsx.h), which
    // know the book; the book knows no format.
    const std::vector<CellSheet>& Sheets() const { return sheets_; }
    // Replaces sheets and palette at once (loaders); sheet 0 becomes current.
    void ReplaceContent(std::vector<CellSheet> sheets, std::vector<int> palette);

    // ---- Content ----
    QString GetCellString(int col, int row, int sheet) const;   // the shown text
    void SetCellString(int col, int row, int sheet, const QString& text);
    double GetCellDouble(int col, int row, int sheet) const;    // empty 0; texts read as numbers
    // True when the cell holds a number of its own (no formula, no text), given in value.
    bool GetCellNumber(int col, int row, int sheet, double& value) const;
    void SetCellDouble(int col, int row, int sheet, double value);
    // The amount the cell holds (AmountReading.h): its number, a formula's value, or its text as a
    // stored amount, so that a text filled from the database as no figure ("1,5") stays one.
    AmountReading GetCellAmount(int col, int row, int sheet) const;
    // Shows an amount read from elsewhere: a figure as SetCellFigure stores it, a no figure as the
    // text it is held as ("1,5", "inf"), so that it is seen and named rather than read as another
    // figure; an empty amount leaves the cell as it is.
    void SetCellAmount(int col, int row, int sheet, const AmountReading& amount);
    // Stores a figure as the cell shows it: with fixed decimals, rounded to them (ShownCellNumber);
    // the text form rounds the text's own digits (ReadAmountText) and stores nothing for a text
    // that holds no figure. Every road into a figure cell goes through one of them, so the screen,
    // the checks and the save see the same figure.
    void SetCellFigure(int col, int row, int sheet, double value);
    bool SetCellFigure(int col, int row, int sheet, const QString& number);
    QString GetCellNote(int col, int row, int sheet) const;
    void SetCellNote(int col, int row, int sheet, const QString& note);  // "" clears it
    // Sets a formula ("=" optional; "" removes it) and recalculates the sheet.
    void SetFormula(int col, int row, int sheet, const QString& formula);
    QString GetFormula(int col, int row, int sheet) const;
    // 1 when the cell holds a formula, else 0.
    int IsFormulaCell(int col, int row, int sheet) const;
    // Recalculates every formula of the sheet (and the formula cells of other sheets it reads).
    void CalculateSheet(int sheet);
    void CalculateAll();
    // Recalculates the sheet when a cell changed since its last calculation (reads do this themselves).
    void EnsureCalculated(int sheet) const;
    // The whole cell, unpacked; nothing outside the sheet.
    std::optional<CellData> Cell(int col, int row, int sheet) const;

    // ---- Shape ----
    int GetRows(int sheet) const;
    void SetRows(int count, int sheet);
    int GetCols(int sheet) const;
    void SetCols(int count, int sheet);
    // Inserts rows before `row`; row = row count appends. Notes, lists, formats move with their
    // cells; references of formulas follow.
    void InsertRow(int row, int count, int sheet);
    void DeleteRow(int row, int count, int sheet);
    void InsertCol(int col, int count, int sheet);
    void DeleteCol(int col, int count, int sheet);
    // mode 1: pixels. height/width 0 hides the row or column on screen.
    void SetRowHeight(int mode, int height, int row, int sheet);
    int GetRowHeight(int mode, int row, int sheet) const;
    void SetColWidth(int mode, int width, int col, int sheet);
    int GetColWidth(int mode, int col, int sheet) const;
    // Hide or show rows or columns first..last of the current sheet ((0, 0): the headings).
    void SetRowHidden(int first, int last);
    void SetRowUnhidden(int first, int last);
    void SetColHidden(int first, int last);
    void SetColUnhidden(int first, int last);
    bool IsRowHidden(int row, int sheet) const;
    bool IsColHidden(int col, int sheet) const;
    // Freezes the panes of the current sheet at (col, row): columns up to col and rows up to row
    // stay in view while the rest scrolls. (0, 0) unfreezes.
    void FreezePanes(int col, int row);
    void FreezePanes(int col, int row, int sheet);
    int GetFrozenCol(int sheet) const;
    int GetFrozenRow(int sheet) const;
    void MergeCells(int col1, int row1, int col2, int row2, int sheet);
    void UnmergeCells(int col1, int row1, int col2, int row2, int sheet);
    // The merged block holding a cell; false when the cell is not merged.
    bool GetMergeRange(int col, int row, int sheet, CellMerge& merge) const;
    // Clears a block: 1 contents (texts, numbers, formulas), 32 everything (looks, notes, lists).
    void ClearArea(int col1, int row1, int col2, int row2, int sheet, int what);
    // Stable sort of the rows row1..row2 by the key column over columns col1..col2 of the current
    // sheet; direction 0 ascending, 1 descending. Numbers before texts, empty cells last.
    void SortRow(int direction, int keyCol, int col1, int row1, int col2, int row2);
    void SortRow(int direction, int keyCol, int col1, int row1, int col2, int row2, int sheet);

    // ---- Look ----
    // Drop-down list: items each followed by CR LF; style 4.
    void SetDroplistCell(int col, int row, int sheet, const QString& items, int style = kCellControlDropList);
    QStringList GetDroplistItems(int col, int row, int sheet) const;
    // Check box: the cell's number is 1 when checked, 0 otherwise; style 2.
    void SetCheckBoxCell(int col, int row, int sheet, const QString& caption = QString(), int style = kCellControlCheckBox);
    int GetCellControl(int col, int row, int sheet) const;
    // Alignment code (see above); col -1: every cell of the row.
    void SetCellAlign(int col, int row, int sheet, int align);
    int GetCellAlign(int col, int row, int sheet) const;
    void SetCellTextColor(int col, int row, int sheet, int colorIndex);
    void SetCellBackColor(int col, int row, int sheet, int colorIndex);
    int GetCellTextColor(int col, int row, int sheet) const;
    int GetCellBackColor(int col, int row, int sheet) const;
    void SetCellBorder(int col, int row, int sheet, int side, int style);
    void SetCellBorderClr(int col, int row, int sheet, int side, int colorIndex);
    CellBorder GetCellBorder(int col, int row, int sheet, int side) const;
    // The three amount-format settings: number type (1 number), decimals, thousands separator.
    void SetCellNumType(int col, int row, int sheet, int type);
    void SetCellDigital(int col, int row, int sheet, int digits);
    void SetCellSeparator(int col, int row, int sheet, int separator);
    // Gives the `count` rows from `first` the looks of row `from` (alignment, colours, borders,
    // number format, input type, float attribute); their contents, notes and controls stay.
    void CopyRowFormat(int from, int first, int count, int sheet);
    // Input type (kCellInputDisplay: shown, never edited) and the float attribute.
    int GetCellInput(int col, int row, int sheet) const;
    void SetCellInput(int col, int row, int sheet, int type);
    double GetCellFloat(int col, int row, int sheet) const;
    void SetCellFloat(int col, int row, int sheet, double value);
    // Palette.
    int FindColorIndex(int color, int add = 1);  // -1 when absent and add is 0
    int GetColor(int index) const;                // colour value; 0 (black) for an unknown index
    const std::vector<int>& Palette() const { return palette_; }

    // ---- Control ----
    int GetCurSheet() const { return curSheet_; }
    void SetCurSheet(int sheet);
    int GetCurrentCol() const;
    int GetCurrentRow() const;
    // Makes a cell current and brings it into view; the selection becomes that cell.
    void MoveToCell(int col, int row);
    void MoveToCell(int col, int row, int sheet);
    // Moves the input cursor from one cell to another (sheet given).
    void MoveCurCell(int fromCol, int fromRow, int sheet, int toCol, int toRow);
    // Goes to an A1 name ("B5"); false when the name is not one.
    bool GotoCell(const QString& name, int sheet = -1);
    QString GetCellName(int col, int row) const { return CellName(col, row); }
    void GetSelectRange(int& col1, int& row1, int& col2, int& row2) const;
    void SetSelectRange(int col1, int row1, int col2, int row2);
    // Selection mode of a sheet: 0 cells, 1 several whole rows, 2 one whole row.
    void SetSelectMode(int sheet, int mode);
    int GetSelectMode(int sheet) const;
    // Ends the in-place edit of a view (the view commits it).
    void EndEdit() { emit EndEditRequested(); }
    void SetRedraw(bool on);
    bool Redraw() const { return redraw_; }
    void SetReadOnly(bool on);
    bool ReadOnly() const { return readOnly_; }
    // Control colours, by palette index (kept as colour values).
    void SetForeColor(int colorIndex);
    void SetBackColor(int colorIndex);
    void SetReadOnlyColor(int colorIndex);
    int ForeColor() const { return foreColor_; }
    int BackColor() const { return backColor_; }
    int ReadOnlyColor() const { return readOnlyColor_; }
    // Display switches: the sheet-tab bar, grid lines, and the two per-sheet switches whose effect
    // is the implementer's (kept as given).
    void ShowSheetLabel(bool on) { showSheetLabel_ = on; emit LayoutChanged(); }
    bool SheetLabelShown() const { return showSheetLabel_; }
    void ShowGridLine(bool on) { showGrid_ = on; emit LayoutChanged(); }
    bool GridLineShown() const { return showGrid_; }
    void SetDisplaySwitch(int which, bool on);
    bool DisplaySwitch(int which) const;
    // Print settings kept for CellPrint: page set-up (four values) and print option.
    void PrintPageSetup(int a, int b, int c, int d) { pageSetup_ = {a, b, c, d}; }
    void PrintSetOption(int option) { printOption_ = option; }
    std::array<int, 4> PageSetup() const { return pageSetup_; }
    int PrintOption() const { return printOption_; }

    // Whether the user may edit a cell: not read-only, not type 5, no formula.
    bool IsCellEditable(int col, int row, int sheet) const;

    // ---- User actions (a view calls them; tests drive them without a screen) ----
    // The user finished an edit with a text: EditFinish (text by reference, may change it), then
    // EditCommit, which may refuse the text, then the text is stored (a numeric text as a number),
    // the sheet recalculated and CellChange raised. False when the cell may not be edited or the
    // text was refused (the cell keeps what it held).
    bool UserEdit(int col, int row, int sheet, const QString& text);
    // The user pasted a block (lines of tab-separated texts) with its top left at (col, row):
    // PasteCommit with every cell of the block, which may refuse the block, then each cell that
    // may be edited as UserEdit. False when the block was refused: no cell changes.
    bool UserPaste(int col, int row, int sheet, const QString& block);
    // The user clicked a check box: toggles 0/1, raises CellChange.
    bool UserToggleCheck(int col, int row, int sheet);
    // A key: KeyDown (key code by reference, 0 swallows it). Returns the key code after the handlers.
    int UserKeyDown(int keyCode, int shift);
    void UserDoubleClick(int col, int row) { emit DblClick(col, row); }
    // Asks whether the user may start editing the cell: EditStart; false when answered 0.
    bool UserEditStart(int col, int row);
    bool UserMenuStart(int col, int row);
    bool UserSheetMenuStart(int sheet);

signals:
    // Events the windows answer.
    void CellChange(int col, int row, int sheet);     // the user changed a cell's content
    void EditFinish(QString& text);                   // the in-place edit ends; text by reference
    // The text about to be stored in the cell; set allow to 0 to refuse it.
    void EditCommit(int col, int row, int sheet, const QString& text, int& allow);
    // A pasted block about to be stored cell by cell; set allow to 0 to refuse all of it, so a
    // window can name every cell it refuses at once.
    void PasteCommit(const std::vector<CellEdit>& cells, int sheet, int& allow);
    void KeyDown(int& keyCode, int shift);           // shift: 1 Shift, 2 Ctrl, 4 Alt
    void DblClick(int col, int row);
    void CurCellChange(int col, int row);            // the input cursor moved
    void SheetChange(int sheet);                     // another sheet is shown
    void EditStart(int col, int row, int& allow);    // set allow to 0: no in-place edit
    void MenuStart(int col, int row, int& allow);    // set allow to 0: no pop-up menu
    void SheetMenuStart(int sheet, int& allow);      // set allow to 0: no sheet-tab menu
    // For views.
    void CellsChanged();
    void LayoutChanged();
    void EndEditRequested();
    void EnsureVisibleRequested(int col, int row);

private:
    CellSheet* S(int sheet);
    const CellSheet* S(int sheet) const;
    // The stored cell of a cell inside the sheet (added when absent); nullptr outside.
    CellRec* C(int col, int row, int sheet);
    bool Inside(int col, int row, int sheet) const;
    const CellRec* Rec(int col, int row, int sheet) const;  // nullptr outside or when not stored
    const CellLook& LookOf(const CellRec* rec, int sheet) const;
    // Changes the looks of a cell through f(CellLook&).
    template <typename F>
    void EditLook(int col, int row, int sheet, F f);
    void Touch(int sheet);
    void Relayout();
    void ShiftFormulas(int sheet, int axis, int at, int count);
    void ShiftMerges(CellSheet& s, int axis, int at, int count);
    CellValue ValueOf(int col, int row, int sheet) const;
    void Recalculate(int sheet) const;
    template <typename F>
    void ForCells(int col1, int row1, int col2, int row2, int sheet, F f);
    QString ShownText(const CellRec* rec, int sheet) const;
    void NewSheet(CellSheet& s, int number) const;

    std::vector<CellSheet> sheets_;
    std::vector<int> palette_;
    int curSheet_ = 0;
    bool redraw_ = true, readOnly_ = false, showSheetLabel_ = true, showGrid_ = true;
    int foreColor_ = 0, backColor_ = CellRGB(255, 255, 255), readOnlyColor_ = CellRGB(236, 233, 216);
    std::array<bool, 8> switches_{};
    std::array<int, 4> pageSetup_{};
    int printOption_ = 0;
    // Recalculation state.
    mutable std::vector<std::vector<char>> calcState_;
    mutable int calcDepth_ = 0;
};

