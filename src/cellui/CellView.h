#pragma once
#include "cell/CellBook.h"
#include "cellui/CellGrid.h"
#include "cellui/CellPainter.h"

#include <QAbstractScrollArea>
#include <QRect>
#include <memory>

class CellEditor;
class QInputMethodEvent;
class QKeyEvent;
class CellSheetTabs;

// The spreadsheet control on screen: shows the current sheet of a CellBook
// with hidden headings, frozen panes, colours, borders, merged cells, read-only cells and in-place
// editing (line edit, drop-down list, check box), and maps user input to the book's events
// (CellChange, EditFinish, KeyDown, DblClick, CurCellChange, SheetChange, EditStart, MenuStart,
// SheetMenuStart). Windows call the book's operations through Book() or the forwarding helpers.
// A paste (the paste keys, the menus) of several cells goes to the book's UserPaste, also from an
// open editor; one cell's text goes into an open editor as typed. Text is typed however it comes:
// a key's text, also one that has no key code (a Chinese character, an accented letter), or an
// input method's composition, whose window stands at the current cell.
class CellView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CellView(QWidget* parent = nullptr);
    explicit CellView(CellBook* book, QWidget* parent = nullptr);
    ~CellView() override;

    CellBook* Book() const { return book_; }

    // Cell rectangle in viewport pixels; an empty rectangle when the cell is not shown.
    QRect CellRect(int col, int row) const;
    void GetCellRect(int col, int row, int& left, int& top, int& right, int& bottom) const;
    // The cell under a viewport point; false outside the cells.
    bool CellAt(const QPoint& pos, int& col, int& row) const;
    // Opens the in-place editor on the current cell (false when the cell may not be edited).
    bool BeginEdit(const QString& initial = QString(), bool replace = false);
    // Commits the in-place edit in progress; an editor left as it opened commits nothing.
    void EndEdit();
    // Brings a cell into view.
    void EnsureVisible(int col, int row);
    // On: Tab and Shift+Tab move to the next and previous cell, as in a spreadsheet, instead of
    // to the next control of the window (off: a list that is only read lets the keyboard go on).
    void SetTabKeyNavigation(bool on) { tabKeys_ = on; }
    // Ends the edit in progress and saves the book by the spreadsheet's own save dialog.
    void SaveFileDialog();

    QSize sizeHint() const override { return QSize(640, 400); }
    // The size that shows every column and row of the current sheet, with room for a vertical
    // scroll bar should the height not be had.
    QSize WholeSheetSize() const;
    // The width the cells can take: the view's own less its frame and room for a vertical scroll bar.
    int CellsWidth() const;
    // The whole text of a cell on screen that shows only part of it (the tooltip over that cell);
    // empty when the cell shows all of its text.
    QString CutCellText(int col, int row) const;
    // What the input method asks of the view: whether the current cell takes text, and where it is.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void Init();
    // Shows another book (not owned); nullptr gives the view a book of its own again.
    void SetBook(CellBook* book);
    void Connect();
    void Relayout();
    int Sheet() const { return book_->GetCurSheet(); }
    QPoint Scroll() const;
    // The current cell by dc columns and dr rows, or the selection to it (extend).
    void MoveCurrent(int dc, int dr, bool extend);
    // Makes a cell current and the corner a selection grows from.
    void GoTo(int col, int row);
    // What a key does after the windows saw it (key: the code they left, 0 swallowed).
    void ActOnKey(int key, int shift, QKeyEvent* event);
    // A key's printable text opens the current cell with it; false when it did not.
    bool TypeKeyText(const QKeyEvent& event);
    // Tells the input method where the current cell is and whether it takes text.
    void UpdateInputMethod();
    void CopySelection();
    void PasteClipboard();

    CellBook* book_ = nullptr;
    CellBook* own_ = nullptr;
    CellGrid grid_;
    // Gone before the view's widgets: their ends must not reach the view.
    std::unique_ptr<CellEditor> editor_;
    int anchorCol_ = 1, anchorRow_ = 1;
    bool dragging_ = false;
    bool tabKeys_ = false;
    CellSheetTabs* tabs_ = nullptr;
};
