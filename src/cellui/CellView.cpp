/*
 * Shows the current sheet of a book in a scroll area and turns mouse, keyboard and input method
 * events into calls on that book. The book's signals come back as repaints, new layouts or
 * scrolling. Relayout measures the sheet into grid_, which then answers where cells lie, while
 * editor_ holds the edit in progress. Anchor and current cell are set together by GoTo, and Shift
 * or a drag stretches the selection from that anchor.
 */
#include "cellui/CellView.h"

#include "cellui/CellEditor.h"
#include "cellui/CellMoves.h"
#include "cellui/CellSaveDialog.h"
#include "cellui/CellSheetTabs.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>

CellView::CellView(QWidget* parent) : CellView(nullptr, parent) {}

CellView::CellView(CellBook* book, QWidget* parent) : QAbstractScrollArea(parent)
{
    // A book passed in is not made a child of the view; the view's own one is, and own_ keeps it
    // for a later SetBook(nullptr).
    book_ = book ? book : (own_ = new CellBook(this));
    Init();
}

CellView::~CellView()
{
    // The own book goes with the children, after the viewport: its end must not reach the view.
    if (book_) disconnect(book_, nullptr, this, nullptr);
}

void CellView::Init()
{
    setFont(CellSheetFont());
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setMouseTracking(false);
    CellEditor::Place place;
    place.surface = viewport();
    place.control = this;
    // Asked for at each use, so the same editor serves whichever book SetBook puts in.
    place.book = [this] { return book_; };
    place.cellRect = [this](int col, int row) { return CellRect(col, row); };
    place.ensureVisible = [this](int col, int row) { EnsureVisible(col, row); };
    place.keyAfterEdit = [this](int key, int shift, QKeyEvent* event) { ActOnKey(key, shift, event); };
    editor_ = std::make_unique<CellEditor>(std::move(place));
    tabs_ = new CellSheetTabs([this] { return book_; }, this);
    // Editor and tabs must exist by now, since Relayout uses both.
    Connect();
    Relayout();
}

bool CellView::BeginEdit(const QString& initial, bool replace) { return editor_->Open(initial, replace, true); }

void CellView::EndEdit() { editor_->End(); }

void CellView::SetBook(CellBook* book)
{
    // The edit belongs to the former book, so it is cancelled while book_ still points there.
    editor_->Cancel();
    // Without this the former book would go on driving the view, and setting the same book again
    // would connect each signal twice.
    if (book_) disconnect(book_, nullptr, this, nullptr);
    if (!book) {
        if (!own_) own_ = new CellBook(this);
        book = own_;
    }
    book_ = book;
    Connect();
    Relayout();
}

void CellView::Connect()
{
    connect(book_, &CellBook::CellsChanged, viewport(), qOverload<>(&QWidget::update));
    connect(book_, &CellBook::LayoutChanged, this, &CellView::Relayout);
    connect(book_, &CellBook::EndEditRequested, this, &CellView::EndEdit);
    connect(book_, &CellBook::EnsureVisibleRequested, this, &CellView::EnsureVisible);
    connect(book_, &CellBook::CurCellChange, this, &CellView::UpdateInputMethod);
    // book_ is cleared before SetBook runs, so that its disconnect does not touch the book being
    // destroyed.
    connect(book_, &CellBook::destroyed, this, [this] { book_ = nullptr; SetBook(nullptr); });
}

// Fits tabs, scroll bars and editor to the sheet as it is now. While the book's Redraw() is false
// nothing is measured, and cell positions stay those of the last layout until another call.
void CellView::Relayout()
{
    if (!book_ || !book_->Redraw()) return;
    const int s = Sheet();
    grid_.Measure(*book_, s);

    const bool showTabs = book_->SheetLabelShown();
    tabs_->Show();
    const int tabH = showTabs ? tabs_->sizeHint().height() : 0;
    // The margin changes the viewport's geometry, so it is set before that geometry is read for
    // placing the tabs in the strip below.
    setViewportMargins(0, 0, 0, tabH);
    tabs_->setVisible(showTabs);
    const QRect vr = viewport()->geometry();
    tabs_->setGeometry(vr.left(), vr.bottom() + 1, vr.width(), tabH);

    const QSize vs = viewport()->size();
    // A sheet 1000 wide in a viewport 600 wide scrolls from 0 to 400; one that fits gets the range
    // 0 to 0. The page step leaves out the fixed part and stays at least 1.
    horizontalScrollBar()->setRange(0, std::max(0, grid_.TotalWidth() - vs.width()));
    horizontalScrollBar()->setPageStep(std::max(1, vs.width() - grid_.FixedWidth()));
    horizontalScrollBar()->setSingleStep(CellBook::kDefaultColWidth);
    verticalScrollBar()->setRange(0, std::max(0, grid_.TotalHeight() - vs.height()));
    verticalScrollBar()->setPageStep(std::max(1, vs.height() - grid_.FixedHeight()));
    verticalScrollBar()->setSingleStep(CellBook::kDefaultRowHeight);
    // Follows the ranges, because a smaller range can clamp the scroll values that CellRect works
    // from.
    editor_->Follow();
    viewport()->update();
    UpdateInputMethod();
}

// The view's size around the whole sheet. The width adds both frames and the vertical scroll bar,
// shown or not: 800 of cells, frames of 1 and a bar of 17 give 819. The height adds frames and
// tabs, but no horizontal scroll bar.
QSize CellView::WholeSheetSize() const
{
    const int tabs = book_ && book_->SheetLabelShown() ? tabs_->sizeHint().height() : 0;
    return {grid_.TotalWidth() + width() - CellsWidth(), grid_.TotalHeight() + 2 * frameWidth() + tabs};
}

int CellView::CellsWidth() const { return width() - 2 * frameWidth() - verticalScrollBar()->sizeHint().width(); }

QString CellView::CutCellText(int col, int row) const
{
    return book_ ? CellCutText(*book_, Sheet(), col, row, CellRect(col, row), viewport()->font(), viewport())
                 : QString();
}

bool CellView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        int col = 0, row = 0;
        if (CellAt(help->pos(), col, row)) {
            const QString text = CutCellText(col, row);
            if (!text.isEmpty()) {
                // The cell's rectangle makes Qt hide the tip once the mouse leaves the cell.
                QToolTip::showText(help->globalPos(), text, viewport(), CellRect(col, row));
                return true;
            }
        }
    }
    return QAbstractScrollArea::viewportEvent(event);
}

QPoint CellView::Scroll() const { return {horizontalScrollBar()->value(), verticalScrollBar()->value()}; }

QRect CellView::CellRect(int col, int row) const
{
    return book_ ? grid_.CellRect(*book_, Sheet(), col, row, Scroll()) : QRect();
}

// Right and bottom lie one past the cell, unlike QRect's own: left 10 and width 50 give 60, where
// QRect::right() is 59.
void CellView::GetCellRect(int col, int row, int& left, int& top, int& right, int& bottom) const
{
    const QRect r = CellRect(col, row);
    left = r.left();
    top = r.top();
    right = r.left() + r.width();
    bottom = r.top() + r.height();
}

bool CellView::CellAt(const QPoint& pos, int& col, int& row) const
{
    return book_ && grid_.CellAt(*book_, Sheet(), pos, Scroll(), col, row);
}

void CellView::EnsureVisible(int col, int row)
{
    if (!book_) return;
    // Sizes and scroll ranges must be current first, or the target would be computed from old ones
    // and setValue would clamp it to an old range.
    Relayout();
    const QPoint to = grid_.ScrollToShow(col, row, viewport()->size(), Scroll());
    horizontalScrollBar()->setValue(to.x());
    verticalScrollBar()->setValue(to.y());
}

void CellView::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), palette().color(QPalette::Window));
    if (!book_) return;
    p.setFont(font());
    grid_.Paint(p, *book_, Sheet(), viewport()->size(), Scroll());
}

void CellView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    Relayout();
}

void CellView::scrollContentsBy(int, int)
{
    // Painting reads the scroll values anew, so a scroll needs only a repaint, with the editor and
    // the input method's rectangle brought along.
    editor_->Follow();
    viewport()->update();
    UpdateInputMethod();
}

void CellView::mousePressEvent(QMouseEvent* event)
{
    if (!book_) return;
    setFocus();
    int c = 0, r = 0;
    if (!CellAt(event->position().toPoint(), c, r)) return;
    // A press on the cell being edited leaves its editor open; on another cell the edit ends
    // before the current cell moves.
    if (editor_->IsOpen() && !editor_->IsOn(c, r)) EndEdit();
    // The selection stays as it is, so that the context menu's copy still finds it.
    if (event->button() == Qt::RightButton) return;
    const int s = Sheet();
    if (event->modifiers() & Qt::ShiftModifier) {
        // The anchor does not move: from column 2, row 3, a press on column 5, row 7 spans both,
        // and the next Shift press starts from column 2, row 3 again.
        book_->SetSelectRange(anchorCol_, anchorRow_, c, r);
        return;
    }
    GoTo(c, r);
    dragging_ = true;
    // UserEditStart comes last, so it is asked only for a left press on an editable check box, and
    // its refusal prevents the toggle.
    if (book_->GetCellControl(c, r, s) == kCellControlCheckBox && event->button() == Qt::LeftButton &&
        book_->IsCellEditable(c, r, s) && book_->UserEditStart(c, r))
        book_->UserToggleCheck(c, r, s);
    else if (book_->GetCellControl(c, r, s) == kCellControlDropList && event->button() == Qt::LeftButton) {
        const QRect rect = CellRect(c, r);
        // Only the last 16 pixels open the list: a cell at 100 and 80 wide has right() 179, so x
        // must be above 163.
        if (event->position().x() > rect.right() - 16) BeginEdit();
    }
}

void CellView::mouseMoveEvent(QMouseEvent* event)
{
    // A middle press sets dragging_ too, hence the test for the left button.
    if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
    int c = 0, r = 0;
    if (CellAt(event->position().toPoint(), c, r)) book_->SetSelectRange(anchorCol_, anchorRow_, c, r);
}

// Qt sends the second press of a double click here and not to mousePressEvent, so that press does
// not toggle a check box again.
void CellView::mouseDoubleClickEvent(QMouseEvent* event)
{
    int c = 0, r = 0;
    if (!book_ || !CellAt(event->position().toPoint(), c, r)) return;
    book_->UserDoubleClick(c, r);
    if (book_->GetCellControl(c, r, Sheet()) != kCellControlCheckBox) BeginEdit();
}

void CellView::contextMenuEvent(QContextMenuEvent* event)
{
    int c = 0, r = 0;
    if (!book_ || !CellAt(event->pos(), c, r)) return;
    // A false answer suppresses the view's own menu.
    if (!book_->UserMenuStart(c, r)) return;
    QMenu menu(this);
    menu.addAction(QStringLiteral("复制"), this, &CellView::CopySelection);
    if (!book_->ReadOnly()) menu.addAction(QStringLiteral("粘贴"), this, &CellView::PasteClipboard);
    menu.exec(event->globalPos());
}

void CellView::SaveFileDialog()
{
    // Ended first, so that the book is not written with an edit still open.
    EndEdit();
    SaveCellBookDialog(*book_, this);
}

void CellView::MoveCurrent(int dc, int dr, bool extend)
{
    int c = book_->GetCurrentCol(), r = book_->GetCurrentRow();
    // c and r go in as the current cell and come back as the target; without a target nothing
    // moves.
    if (!ShownCellBy(*book_, Sheet(), c, r, dc, dr)) return;
    if (extend) {
        book_->SetSelectRange(anchorCol_, anchorRow_, c, r);
        EnsureVisible(c, r);
        return;
    }
    GoTo(c, r);
}

// Moves the current cell and starts a new selection there; moves that extend the selection must
// not come through here, or they would lose their anchor.
void CellView::GoTo(int col, int row)
{
    anchorCol_ = col;
    anchorRow_ = row;
    book_->MoveToCell(col, row, Sheet());
}

bool CellView::focusNextPrevChild(bool next)
{
    // Qt takes Tab for the focus chain before keyPressEvent sees it.
    if (tabKeys_ && book_) return false;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void CellView::keyPressEvent(QKeyEvent* event)
{
    if (!book_ || editor_->TakeComposingKey(event)) return;
    const int shift = ShiftState(event->modifiers());
    // A key the editor passes on goes straight to ActOnKey with the code it reports, without
    // UserKeyDown.
    if (int seen = 0; editor_->PassedOn(*event, seen)) {
        ActOnKey(seen, shift, event);
        return;
    }
    int key = VirtualKey(*event);
    // A character the keyboard has no key code for comes as its text alone: it is typed, as any
    // character is, past the windows' handlers, which know keys by their codes.
    if (!key) {
        TypeKeyText(*event);
        event->accept();
        return;
    }
    // The answer replaces the key: another code is acted on in its place, and 0 makes ActOnKey
    // accept the event and do nothing.
    key = book_->UserKeyDown(key, shift);
    ActOnKey(key, shift, event);
}

// Opens an edit with the key's text. False leaves the key to the caller: no text, an unprintable
// first character, an edit that does not open, or a shift state holding 2 or 4. State 1 passes, as
// 1 & 6 is 0, while 3 & 6 is 2.
bool CellView::TypeKeyText(const QKeyEvent& event)
{
    const QString t = event.text();
    // Its first character whole: one beyond the basic plane is two UTF-16 units.
    if (t.isEmpty() || !QChar::isPrint(t.toUcs4().value(0)) || (ShiftState(event.modifiers()) & 6)) return false;
    return BeginEdit(t, true);
}

void CellView::inputMethodEvent(QInputMethodEvent* event)
{
    if (!editor_->InputMethod(event)) event->ignore();
}

QVariant CellView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // While the editor has a valid answer it goes before the view's.
    if (const QVariant answer = editor_->ComposingQuery(query, this); answer.isValid()) return answer;
    switch (query) {
    case Qt::ImEnabled: return editor_->TakesText();
    case Qt::ImCursorRectangle:
        // CellRect counts from the viewport, the input method from the whole widget, hence the
        // shift.
        if (book_) return CellRect(book_->GetCurrentCol(), book_->GetCurrentRow()).translated(viewport()->pos());
        break;
    case Qt::ImFont: return font();
    default: break;
    }
    return QAbstractScrollArea::inputMethodQuery(query);
}

void CellView::UpdateInputMethod()
{
    // The input method serves the focused widget, so without focus there is nothing to tell it.
    if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImCursorRectangle);
}

// Carries out a key code after the book or the editor has had its say. Codes handled in the switch
// return there; the rest are tried as copy, paste and typing, and then go to the base class.
void CellView::ActOnKey(int key, int shift, QKeyEvent* event)
{
    if (key == 0) {
        event->accept();
        return;
    }
    const bool ext = shift & 1;
    switch (key) {
    case 37: MoveCurrent(-1, 0, ext); return;
    case 39: MoveCurrent(1, 0, ext); return;
    case 38: MoveCurrent(0, -1, ext); return;
    case 40: MoveCurrent(0, 1, ext); return;
    case 9: {
        int c = book_->GetCurrentCol(), r = book_->GetCurrentRow();
        // Qt reports Shift+Tab as Key_Backtab, so either sign steps back. With no further shown
        // cell the current one stays.
        if (ShownCellStep(*book_, Sheet(), c, r, ext || event->key() == Qt::Key_Backtab ? -1 : 1)) GoTo(c, r);
        return;
    }
    // A page is counted in default rows, whatever the real heights: if that default were 20, a
    // viewport 410 high would move 20 rows. It is at least one row.
    case 33: MoveCurrent(0, -std::max(1, viewport()->height() / CellBook::kDefaultRowHeight), ext); return;
    case 34: MoveCurrent(0, std::max(1, viewport()->height() / CellBook::kDefaultRowHeight), ext); return;
    case 113: BeginEdit(); return;  // F2
    case 13: return;                // Enter: the windows move the cursor themselves
    case 46: {                      // Delete: empties the editable cells of the selection
        int c1, r1, c2, r2;
        book_->GetSelectRange(c1, r1, c2, r2);
        // Cells already empty are passed over, so no edit is made that changes nothing.
        for (int r = r1; r <= r2; ++r)
            for (int c = c1; c <= c2; ++c)
                if (book_->IsCellEditable(c, r, Sheet()) && !book_->GetCellString(c, r, Sheet()).isEmpty())
                    book_->UserEdit(c, r, Sheet(), QString());
        return;
    }
    // On a check box the key ends here even when the toggle is refused, so no space is typed into
    // it; on other cells it goes on to TypeKeyText.
    case 32: {
        const int c = book_->GetCurrentCol(), r = book_->GetCurrentRow();
        if (book_->GetCellControl(c, r, Sheet()) == kCellControlCheckBox) {
            if (book_->IsCellEditable(c, r, Sheet()) && book_->UserEditStart(c, r))
                book_->UserToggleCheck(c, r, Sheet());
            return;
        }
        break;
    }
    default: break;
    }
    // From here the event itself counts, not `key`, so a replaced code without a case above does
    // not change what is copied, pasted or typed.
    if (event->matches(QKeySequence::Copy)) {
        CopySelection();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        PasteClipboard();
        return;
    }
    if (TypeKeyText(*event)) return;
    QAbstractScrollArea::keyPressEvent(event);
}

// Joins cells with tabs and rows with line feeds, with none after the last row: A and B above C
// and D become A, tab, B, line feed, C, tab, D. Hidden rows and columns within the range are not
// skipped.
void CellView::CopySelection()
{
    int c1, r1, c2, r2;
    book_->GetSelectRange(c1, r1, c2, r2);
    QStringList lines;
    for (int r = r1; r <= r2; ++r) {
        QStringList cells;
        for (int c = c1; c <= c2; ++c) cells << book_->GetCellString(c, r, Sheet());
        lines << cells.join(QLatin1Char('\t'));
    }
    QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

// A block goes to the book cell by cell from the current cell, so that the window's rules judge
// every cell; into an open editor the editor's way.
void CellView::PasteClipboard()
{
    const QString text = QApplication::clipboard()->text();
    // When the editor takes the text, the cells are left alone.
    if (!book_ || text.isEmpty() || editor_->Paste(text)) return;
    book_->UserPaste(book_->GetCurrentCol(), book_->GetCurrentRow(), Sheet(), text);
}
