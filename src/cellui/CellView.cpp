#include "cellui/CellView.h"

#include "cell/io/CellTemplate.h"
#include "cell/io/CellXlsx.h"
#include "platform/FileProblem.h"
#include "platform/MessageBox.h"
#include "platformui/FileDialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QTabBar>
#include <QToolTip>
#include <algorithm>
#include <cmath>

CellView::CellView(QWidget* parent) : QAbstractScrollArea(parent)
{
    own_ = new CellBook(this);
    book_ = own_;
    Init();
}

CellView::CellView(CellBook* book, QWidget* parent) : QAbstractScrollArea(parent)
{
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
    tabs_ = new QTabBar(this);
    tabs_->setShape(QTabBar::RoundedSouth);
    tabs_->setDrawBase(false);
    tabs_->setExpanding(false);
    connect(tabs_, &QTabBar::currentChanged, this, [this](int i) {
        if (i >= 0 && book_ && i != book_->GetCurSheet()) {
            EndEdit();
            book_->SetCurSheet(i);
        }
    });
    tabs_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tabs_, &QTabBar::customContextMenuRequested, this, [this](const QPoint& pos) {
        const int i = tabs_->tabAt(pos);
        if (i >= 0) book_->UserSheetMenuStart(i);
    });
    Connect();
    Relayout();
}

void CellView::SetBook(CellBook* book)
{
    CancelEdit();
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
    connect(book_, &CellBook::destroyed, this, [this] { book_ = nullptr; SetBook(nullptr); });
}

void CellView::Relayout()
{
    if (!book_ || !book_->Redraw()) return;
    const int s = Sheet();
    const int cols = book_->GetCols(s), rows = book_->GetRows(s);
    colPos_.assign(size_t(cols) + 1, 0);
    rowPos_.assign(size_t(rows) + 1, 0);
    for (int c = 0; c < cols; ++c)
        colPos_[size_t(c) + 1] = colPos_[size_t(c)] + (book_->IsColHidden(c, s) ? 0 : book_->GetColWidth(1, c, s));
    for (int r = 0; r < rows; ++r)
        rowPos_[size_t(r) + 1] = rowPos_[size_t(r)] + (book_->IsRowHidden(r, s) ? 0 : book_->GetRowHeight(1, r, s));
    fixedCols_ = std::min(cols, std::max(1, book_->GetFrozenCol(s) + 1));
    fixedRows_ = std::min(rows, std::max(1, book_->GetFrozenRow(s) + 1));
    fixedW_ = colPos_[size_t(fixedCols_)];
    fixedH_ = rowPos_[size_t(fixedRows_)];
    totalW_ = colPos_.back();
    totalH_ = rowPos_.back();

    // Sheet tabs.
    const bool showTabs = book_->SheetLabelShown();
    {
        const QSignalBlocker block(tabs_);
        while (tabs_->count() > book_->GetTotalSheets()) tabs_->removeTab(tabs_->count() - 1);
        for (int i = 0; i < book_->GetTotalSheets(); ++i) {
            if (i < tabs_->count()) tabs_->setTabText(i, book_->GetSheetLabel(i));
            else tabs_->addTab(book_->GetSheetLabel(i));
        }
        tabs_->setCurrentIndex(s);
    }
    const int tabH = showTabs ? tabs_->sizeHint().height() : 0;
    setViewportMargins(0, 0, 0, tabH);
    tabs_->setVisible(showTabs);
    const QRect vr = viewport()->geometry();
    tabs_->setGeometry(vr.left(), vr.bottom() + 1, vr.width(), tabH);

    const QSize vs = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, totalW_ - vs.width()));
    horizontalScrollBar()->setPageStep(std::max(1, vs.width() - fixedW_));
    horizontalScrollBar()->setSingleStep(CellBook::kDefaultColWidth);
    verticalScrollBar()->setRange(0, std::max(0, totalH_ - vs.height()));
    verticalScrollBar()->setPageStep(std::max(1, vs.height() - fixedH_));
    verticalScrollBar()->setSingleStep(CellBook::kDefaultRowHeight);
    if (editor_) {
        const QRect r = CellRect(editCol_, editRow_);
        if (r.isEmpty() || editSheet_ != s) CancelEdit();
        else editor_->setGeometry(r);
    }
    viewport()->update();
    UpdateInputMethod();
}

QSize CellView::WholeSheetSize() const
{
    const int tabs = book_ && book_->SheetLabelShown() ? tabs_->sizeHint().height() : 0;
    return {totalW_ + width() - CellsWidth(), totalH_ + 2 * frameWidth() + tabs};
}

int CellView::CellsWidth() const { return width() - 2 * frameWidth() - verticalScrollBar()->sizeHint().width(); }

QString CellView::CutCellText(int col, int row) const
{
    if (!book_) return QString();
    const auto d = book_->Cell(col, row, Sheet());
    if (!d || d->control == kCellControlCheckBox) return QString();
    int align = d->align;
    const QString text = StripAlignCode(book_->GetCellString(col, row, Sheet()), align);
    const QRect cell = CellRect(col, row);
    if (text.isEmpty() || cell.isEmpty()) return QString();
    // As the cell is painted: a margin of 3 by 1 pixels, and word wrap in a cell two lines high.
    const QRect inner = cell.adjusted(3, 1, -3, -1);
    if (CellShowsNumber(*d)) {
        QFont font = viewport()->font();
        const int width = inner.width() - (d->control == kCellControlDropList ? 12 : 0);
        return FitNumberText(text, width, font, viewport()) == text ? QString() : text;
    }
    const QFontMetrics fm = viewport()->fontMetrics();
    const bool wraps = cell.height() > fm.height() * 1.8;
    const QRect needed = fm.boundingRect(inner, wraps ? Qt::TextWordWrap : 0, text);
    return needed.width() > inner.width() || needed.height() > inner.height() ? text : QString();
}

bool CellView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        int col = 0, row = 0;
        if (CellAt(help->pos(), col, row)) {
            const QString text = CutCellText(col, row);
            if (!text.isEmpty()) {
                QToolTip::showText(help->globalPos(), text, viewport(), CellRect(col, row));
                return true;
            }
        }
    }
    return QAbstractScrollArea::viewportEvent(event);
}

int CellView::ColX(int col) const
{
    if (col < 0 || col >= int(colPos_.size())) return 0;
    const int x = colPos_[size_t(col)];
    return col < fixedCols_ ? x : x - horizontalScrollBar()->value();
}

int CellView::RowY(int row) const
{
    if (row < 0 || row >= int(rowPos_.size())) return 0;
    const int y = rowPos_[size_t(row)];
    return row < fixedRows_ ? y : y - verticalScrollBar()->value();
}

QRect CellView::CellRect(int col, int row) const
{
    if (!book_) return {};
    const int s = Sheet();
    if (col < 0 || row < 0 || col >= book_->GetCols(s) || row >= book_->GetRows(s)) return {};
    int c2 = col, r2 = row;
    CellMerge m;
    if (book_->GetMergeRange(col, row, s, m)) { col = m.col1; row = m.row1; c2 = m.col2; r2 = m.row2; }
    const int w = colPos_[size_t(c2) + 1] - colPos_[size_t(col)];
    const int h = rowPos_[size_t(r2) + 1] - rowPos_[size_t(row)];
    if (w <= 0 || h <= 0) return {};
    return QRect(ColX(col), RowY(row), w, h);
}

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
    if (!book_ || colPos_.size() < 2 || rowPos_.size() < 2) return false;
    const int cx = pos.x() < fixedW_ ? pos.x() : pos.x() + horizontalScrollBar()->value();
    const int cy = pos.y() < fixedH_ ? pos.y() : pos.y() + verticalScrollBar()->value();
    if (cx < 0 || cy < 0 || cx >= totalW_ || cy >= totalH_) return false;
    col = int(std::upper_bound(colPos_.begin(), colPos_.end(), cx) - colPos_.begin()) - 1;
    row = int(std::upper_bound(rowPos_.begin(), rowPos_.end(), cy) - rowPos_.begin()) - 1;
    CellMerge m;
    if (book_->GetMergeRange(col, row, Sheet(), m)) { col = m.col1; row = m.row1; }
    return col >= 0 && row >= 0;
}

void CellView::EnsureVisible(int col, int row)
{
    if (!book_) return;
    Relayout();
    if (col >= fixedCols_ && col < int(colPos_.size()) - 1) {
        const int x0 = colPos_[size_t(col)], x1 = colPos_[size_t(col) + 1];
        const int viewW = viewport()->width() - fixedW_;
        int v = horizontalScrollBar()->value();
        if (x0 - v < fixedW_) v = x0 - fixedW_;
        else if (x1 - v > fixedW_ + viewW) v = x1 - fixedW_ - viewW;
        horizontalScrollBar()->setValue(v);
    }
    if (row >= fixedRows_ && row < int(rowPos_.size()) - 1) {
        const int y0 = rowPos_[size_t(row)], y1 = rowPos_[size_t(row) + 1];
        const int viewH = viewport()->height() - fixedH_;
        int v = verticalScrollBar()->value();
        if (y0 - v < fixedH_) v = y0 - fixedH_;
        else if (y1 - v > fixedH_ + viewH) v = y1 - fixedH_ - viewH;
        verticalScrollBar()->setValue(v);
    }
}

void CellView::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), palette().color(QPalette::Window));
    if (!book_) return;
    const int s = Sheet();
    const int cols = book_->GetCols(s), rows = book_->GetRows(s);
    const QSize vs = viewport()->size();
    auto visible = [](const std::vector<int>& pos, int first, int last, int from, int to, int shift) {
        std::vector<int> out;
        for (int i = first; i < last; ++i) {
            const int a = pos[size_t(i)] - shift, b = pos[size_t(i) + 1] - shift;
            if (b <= a || b <= from || a >= to) continue;
            out.push_back(i);
        }
        return out;
    };
    const int hs = horizontalScrollBar()->value(), vsv = verticalScrollBar()->value();
    const std::vector<int> fc = visible(colPos_, 0, fixedCols_, 0, vs.width(), 0);
    const std::vector<int> sc = visible(colPos_, fixedCols_, cols, fixedW_, vs.width(), hs);
    const std::vector<int> fr = visible(rowPos_, 0, fixedRows_, 0, vs.height(), 0);
    const std::vector<int> sr = visible(rowPos_, fixedRows_, rows, fixedH_, vs.height(), vsv);
    // Each pane places every column and row as it scrolls itself: a block merged across the
    // frozen edge is drawn in each pane where that pane shows it, and never over the cells beside
    // it.
    auto scrolledX = [this, hs](int c) { return colPos_[size_t(c)] - hs; };
    auto scrolledY = [this, vsv](int r) { return rowPos_[size_t(r)] - vsv; };
    auto fixedX = [this](int c) { return colPos_[size_t(c)]; };
    auto fixedY = [this](int r) { return rowPos_[size_t(r)]; };
    // The span of the view that shows the columns (rows) first to last: the frozen part and the
    // scrolled part in sight, which meet at the frozen edge.
    const auto shownSpan = [](const std::vector<int>& pos, int fixed, int fixedEnd, int shift, int extent, int first,
                              int last) {
        int from = extent, to = 0;
        if (first < fixed) {
            from = pos[size_t(first)];
            to = std::min({pos[size_t(last) + 1], fixedEnd, extent});
        }
        if (last >= fixed) {
            const int a = std::max(fixedEnd, pos[size_t(std::max(first, fixed))] - shift);
            const int b = std::min(extent, pos[size_t(last) + 1] - shift);
            if (b > a) {
                from = std::min(from, a);
                to = std::max(to, b);
            }
        }
        return std::pair{from, to};
    };
    // A merged block's text is placed in the part of it in sight, the same in every pane: it reads
    // whole across the frozen edge, and a title wider than the view stays in it.
    const auto mergeShown = [&](const CellMerge& m) {
        const auto [x1, x2] = shownSpan(colPos_, fixedCols_, fixedW_, hs, vs.width(), m.col1, m.col2);
        const auto [y1, y2] = shownSpan(rowPos_, fixedRows_, fixedH_, vsv, vs.height(), m.row1, m.row2);
        return x2 > x1 && y2 > y1 ? QRect(x1, y1, x2 - x1, y2 - y1) : QRect();
    };
    p.setFont(font());
    p.save();
    p.setClipRect(QRect(fixedW_, fixedH_, vs.width() - fixedW_, vs.height() - fixedH_));
    PaintCellBlock(p, *book_, s, sc, sr, scrolledX, scrolledY, CellSurface::Screen, mergeShown);
    p.restore();
    p.save();
    p.setClipRect(QRect(fixedW_, 0, vs.width() - fixedW_, fixedH_));
    PaintCellBlock(p, *book_, s, sc, fr, scrolledX, fixedY, CellSurface::Screen, mergeShown);
    p.restore();
    p.save();
    p.setClipRect(QRect(0, fixedH_, fixedW_, vs.height() - fixedH_));
    PaintCellBlock(p, *book_, s, fc, sr, fixedX, scrolledY, CellSurface::Screen, mergeShown);
    p.restore();
    p.save();
    p.setClipRect(QRect(0, 0, fixedW_, fixedH_));
    PaintCellBlock(p, *book_, s, fc, fr, fixedX, fixedY, CellSurface::Screen, mergeShown);
    p.restore();
    // The frozen pane lines.
    p.setPen(QColor(120, 120, 120));
    if (book_->GetFrozenRow(s) > 0 && fixedH_ > 0) p.drawLine(0, fixedH_ - 1, std::min(vs.width(), totalW_), fixedH_ - 1);
    if (book_->GetFrozenCol(s) > 0 && fixedW_ > 0) p.drawLine(fixedW_ - 1, 0, fixedW_ - 1, std::min(vs.height(), totalH_));
}

void CellView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    Relayout();
}

void CellView::scrollContentsBy(int, int)
{
    if (editor_) {
        const QRect r = CellRect(editCol_, editRow_);
        editor_->setGeometry(r);
    }
    viewport()->update();
    UpdateInputMethod();
}

void CellView::mousePressEvent(QMouseEvent* event)
{
    if (!book_) return;
    setFocus();
    int c = 0, r = 0;
    if (!CellAt(event->position().toPoint(), c, r)) return;
    if (editor_ && (c != editCol_ || r != editRow_)) EndEdit();
    if (event->button() == Qt::RightButton) return;
    const int s = Sheet();
    if (event->modifiers() & Qt::ShiftModifier) {
        book_->SetSelectRange(anchorCol_, anchorRow_, c, r);
        return;
    }
    anchorCol_ = c;
    anchorRow_ = r;
    book_->MoveToCell(c, r, s);
    dragging_ = true;
    if (book_->GetCellControl(c, r, s) == kCellControlCheckBox && event->button() == Qt::LeftButton &&
        book_->IsCellEditable(c, r, s) && book_->UserEditStart(c, r))
        book_->UserToggleCheck(c, r, s);
    else if (book_->GetCellControl(c, r, s) == kCellControlDropList && event->button() == Qt::LeftButton) {
        const QRect rect = CellRect(c, r);
        if (event->position().x() > rect.right() - 16) BeginEdit();
    }
}

void CellView::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
    int c = 0, r = 0;
    if (CellAt(event->position().toPoint(), c, r)) book_->SetSelectRange(anchorCol_, anchorRow_, c, r);
}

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
    if (!book_->UserMenuStart(c, r)) return;
    QMenu menu(this);
    menu.addAction(QStringLiteral("复制"), this, &CellView::CopySelection);
    if (!book_->ReadOnly()) menu.addAction(QStringLiteral("粘贴"), this, &CellView::PasteClipboard);
    menu.exec(event->globalPos());
}

void CellView::SaveFileDialog()
{
    EndEdit();
    const QString xlsx = QStringLiteral("EXCEL文件 (*.xlsx)");
    const QString cll = QStringLiteral("表格文件 (*.cll)");
    QFileDialog dialog(this, QStringLiteral("保存"), QString(), xlsx + QStringLiteral(";;") + cll);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const QString path = ChosenFile(dialog, QString());
    if (path.isEmpty()) return;
    // A success speaks for itself in the folder; a failure is told, with its cause.
    QString why;
    const bool asTemplate = dialog.selectedNameFilter() == cll;
    if (asTemplate ? SaveCellTemplate(*book_, path, &why) : ExportCellXlsx(*book_, path, -1, &why)) return;
    ShowMessageBox(FileNotWritten(asTemplate ? QStringLiteral("表格文件") : QStringLiteral("Excel文件"), path, why),
                   kMsgExclamation, QStringLiteral("提示"));
}
