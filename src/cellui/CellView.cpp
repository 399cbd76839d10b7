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

QColor ToQColor(int c) { return QColor(c & 255, (c >> 8) & 255, (c >> 16) & 255); }

namespace {

QPen BorderPen(const CellBook& book, const CellBorder& b)
{
    QPen pen(b.color >= 0 ? ToQColor(book.GetColor(b.color)) : QColor(Qt::black));
    pen.setCapStyle(Qt::SquareCap);
    switch (b.style) {
    case 3: pen.setWidth(2); break;
    case 4: pen.setStyle(Qt::DotLine); break;
    case 5: pen.setWidth(3); break;
    default: pen.setWidth(1); break;
    }
    return pen;
}

// Windows virtual-key code of a Qt key, as the windows' key handlers expect.
int VirtualKey(const QKeyEvent* e)
{
    const int k = e->key();
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return 'A' + (k - Qt::Key_A);
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return '0' + (k - Qt::Key_0);
    if (k >= Qt::Key_F1 && k <= Qt::Key_F12) return 112 + (k - Qt::Key_F1);
    switch (k) {
    case Qt::Key_Return: case Qt::Key_Enter: return 13;
    case Qt::Key_Tab: case Qt::Key_Backtab: return 9;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Space: return 32;
    default: return k < 128 ? k : 0;
    }
}

// Whether a cell shows a number: its own, or its formula's result.
bool ShowsNumber(const CellData& d)
{
    return d.kind == CellData::Number || (!d.formula.isEmpty() && d.result.kind == CellValue::Number);
}

QString EditorText(const QWidget* editor)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(editor)) return line->text();
    if (const auto* combo = qobject_cast<const QComboBox*>(editor)) return combo->currentText();
    return QString();
}

// Whether a pasted text fills more than one cell.
bool IsBlock(const QString& text)
{
    const std::vector<QStringList> lines = PastedLines(text);
    return lines.size() > 1 || (lines.size() == 1 && lines.front().size() > 1);
}

int ShiftState(Qt::KeyboardModifiers m)
{
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}

} // namespace

QFont CellSheetFont()
{
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(12);
    return font;
}

QString FitNumberText(const QString& text, double width, QFont& font, const QPaintDevice* device)
{
    const auto advance = [&](const QFont& f) { return QFontMetricsF(f, device).horizontalAdvance(text); };
    const double needed = advance(font);
    if (needed <= width) return text;
    // A smaller font down to this share of the cell's; narrower than that, the digits would be
    // hard to read.
    constexpr double kSmallest = 0.7;
    const bool pixels = font.pixelSize() > 0;
    const double size = pixels ? font.pixelSize() : font.pointSizeF();
    for (double share = std::floor(width / needed * 20) / 20; share >= kSmallest; share -= 0.05) {
        QFont smaller = font;
        if (pixels) smaller.setPixelSize(std::max(1, int(size * share)));
        else smaller.setPointSizeF(size * share);
        if (advance(smaller) <= width) {
            font = smaller;
            return text;
        }
    }
    return QStringLiteral("###");
}

void PaintCellBlock(QPainter& p, const CellBook& book, int sheet, const std::vector<int>& cols,
                    const std::vector<int>& rows, const std::function<int(int)>& colX,
                    const std::function<int(int)>& rowY, CellSurface surface,
                    const std::function<QRect(const CellMerge&)>& mergeShown)
{
    const bool screen = surface == CellSurface::Screen;
    const QColor gridColor(208, 208, 208);
    const QColor headColor(240, 240, 240);
    const QColor fore = ToQColor(book.ForeColor());
    const QColor back = ToQColor(book.BackColor());
    const QColor readOnly = ToQColor(book.ReadOnlyColor());
    int selC1 = 0, selR1 = 0, selC2 = 0, selR2 = 0;
    book.GetSelectRange(selC1, selR1, selC2, selR2);
    const bool current = sheet == book.GetCurSheet();
    auto colW = [&](int c) { return book.IsColHidden(c, sheet) ? 0 : book.GetColWidth(1, c, sheet); };
    auto rowH = [&](int r) { return book.IsRowHidden(r, sheet) ? 0 : book.GetRowHeight(1, r, sheet); };

    struct Item {
        int col, row;
        QRect rect, text;
    };
    std::vector<Item> items;
    QSet<qint64> mergesDone;
    for (int r : rows)
        for (int c : cols) {
            CellMerge m;
            if (book.GetMergeRange(c, r, sheet, m)) {
                const qint64 key = (qint64(m.row1) << 32) | m.col1;
                if (mergesDone.contains(key)) continue;
                mergesDone.insert(key);
                int w = 0, h = 0;
                for (int k = m.col1; k <= m.col2; ++k) w += colW(k);
                for (int k = m.row1; k <= m.row2; ++k) h += rowH(k);
                if (w == 0 || h == 0) continue;
                const QRect rect(colX(m.col1), rowY(m.row1), w, h);
                items.push_back({m.col1, m.row1, rect, mergeShown ? mergeShown(m) : rect});
            } else {
                const int w = colW(c), h = rowH(r);
                if (w == 0 || h == 0) continue;
                const QRect rect(colX(c), rowY(r), w, h);
                items.push_back({c, r, rect, rect});
            }
        }

    // Backgrounds and grid lines.
    for (const Item& it : items) {
        const auto d = book.Cell(it.col, it.row, sheet);
        if (!d) continue;
        const bool heading = it.row == 0 || it.col == 0;
        QColor bg = back;
        if (heading) bg = headColor;
        else if (screen && d->input == kCellInputDisplay) bg = readOnly;
        if (d->backColor >= 0) bg = ToQColor(book.GetColor(d->backColor));
        p.fillRect(it.rect, bg);
        if (screen && book.GridLineShown()) {
            p.setPen(heading ? QColor(180, 180, 180) : gridColor);
            p.drawLine(it.rect.topRight(), it.rect.bottomRight());
            p.drawLine(it.rect.bottomLeft(), it.rect.bottomRight());
        }
        if (screen && current && !heading && it.col >= selC1 && it.col <= selC2 && it.row >= selR1 && it.row <= selR2 &&
            !(it.col == book.GetCurrentCol() && it.row == book.GetCurrentRow()))
            p.fillRect(it.rect, QColor(0, 90, 200, 40));
    }
    // Contents.
    for (const Item& it : items) {
        const auto d = book.Cell(it.col, it.row, sheet);
        if (!d) continue;
        QString text = book.GetCellString(it.col, it.row, sheet);
        int align = d->align;
        text = StripAlignCode(text, align);
        const QRect inner = it.text.adjusted(3, 1, -3, -1);
        p.setPen(d->textColor >= 0 ? ToQColor(book.GetColor(d->textColor)) : fore);
        if (d->control == kCellControlCheckBox && !(it.row == 0 || it.col == 0)) {
            const bool ticked = book.GetCellDouble(it.col, it.row, sheet) != 0;
            if (!ticked && !screen) continue;
            const int s = std::min(13, std::min(inner.width(), inner.height()));
            int x = inner.left() + (inner.width() - s) / 2;
            if (align & kCellAlignLeft) x = inner.left();
            else if (align & kCellAlignRight) x = inner.right() - s;
            const QRect box(x, inner.top() + (inner.height() - s) / 2, s, s);
            p.save();
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(QColor(80, 80, 80));
            p.setBrush(Qt::white);
            p.drawRect(box.adjusted(0, 0, -1, -1));
            if (ticked) {
                QPen pen(QColor(0, 0, 0));
                pen.setWidthF(2);
                p.setPen(pen);
                p.drawPolyline(QPolygonF({QPointF(box.left() + s * 0.2, box.top() + s * 0.5),
                                          QPointF(box.left() + s * 0.42, box.top() + s * 0.75),
                                          QPointF(box.left() + s * 0.8, box.top() + s * 0.25)}));
            }
            p.restore();
            continue;
        }
        if (text.isEmpty() && screen) {
            if (it.row == 0 && it.col > 0) { text = CellColumnLetters(it.col); align = kCellAlignCenter | kCellAlignVCenter; }
            else if (it.col == 0 && it.row > 0) { text = QString::number(it.row); align = kCellAlignCenter | kCellAlignVCenter; }
            if (!text.isEmpty()) p.setPen(QColor(90, 90, 90));
        }
        QRect textRect = inner;
        if (screen && d->control == kCellControlDropList && !(it.row == 0 || it.col == 0)) {
            const int aw = 12;
            const QRect arrow(inner.right() - aw + 2, inner.top() + (inner.height() - 6) / 2, aw - 4, 6);
            p.save();
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(110, 110, 110));
            p.drawPolygon(QPolygon({arrow.topLeft(), arrow.topRight(), QPoint(arrow.center().x(), arrow.bottom())}));
            p.restore();
            textRect.setRight(textRect.right() - aw);
        }
        if (text.isEmpty()) continue;
        int flags = 0;
        const bool number = ShowsNumber(*d);
        if (align & kCellAlignLeft) flags |= Qt::AlignLeft;
        else if (align & kCellAlignRight) flags |= Qt::AlignRight;
        else if (align & kCellAlignCenter) flags |= Qt::AlignHCenter;
        else flags |= number ? Qt::AlignRight : Qt::AlignLeft;
        if (align & kCellAlignTop) flags |= Qt::AlignTop;
        else if (align & kCellAlignBottom) flags |= Qt::AlignBottom;
        else flags |= Qt::AlignVCenter;
        p.save();
        if (number) {
            // A number is never shown cut: it shrinks, or shows "###".
            QFont font = p.font();
            text = FitNumberText(text, textRect.width(), font, p.device());
            p.setFont(font);
        } else if (it.rect.height() > p.fontMetrics().height() * 1.8) {
            flags |= Qt::TextWordWrap;
        }
        p.setClipRect(it.rect, Qt::IntersectClip);
        p.drawText(textRect, flags, text);
        p.restore();
    }
    // Borders of their own.
    for (const Item& it : items) {
        const auto d = book.Cell(it.col, it.row, sheet);
        if (!d) continue;
        const QRect r = it.rect;
        // A merged block takes the borders of its first cell; the right and bottom sides from its last cells.
        CellBorder sides[4] = {d->borders[0], d->borders[1], d->borders[2], d->borders[3]};
        CellMerge m;
        if (book.GetMergeRange(it.col, it.row, sheet, m)) {
            if (const auto last = book.Cell(m.col2, m.row1, sheet); last && last->borders[2].style) sides[2] = last->borders[2];
            if (const auto last = book.Cell(m.col1, m.row2, sheet); last && last->borders[3].style) sides[3] = last->borders[3];
        }
        const QPoint tl = r.topLeft(), tr = r.topRight() + QPoint(1, 0), bl = r.bottomLeft() + QPoint(0, 1),
                     br = r.bottomRight() + QPoint(1, 1);
        if (sides[0].style) { p.setPen(BorderPen(book, sides[0])); p.drawLine(tl, bl - QPoint(0, 1)); }
        if (sides[1].style) { p.setPen(BorderPen(book, sides[1])); p.drawLine(tl, tr - QPoint(1, 0)); }
        if (sides[2].style) { p.setPen(BorderPen(book, sides[2])); p.drawLine(tr - QPoint(1, 0), br - QPoint(1, 1)); }
        if (sides[3].style) { p.setPen(BorderPen(book, sides[3])); p.drawLine(bl - QPoint(0, 1), br - QPoint(1, 1)); }
    }
    // The current cell.
    if (screen && current) {
        for (const Item& it : items)
            if (it.col == book.GetCurrentCol() && it.row == book.GetCurrentRow()) {
                QPen pen(QColor(0, 90, 200));
                pen.setWidth(2);
                p.setPen(pen);
                p.setBrush(Qt::NoBrush);
                p.drawRect(it.rect.adjusted(1, 1, -1, -1));
            }
    }
}

// ===================================================================== CellView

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
    if (ShowsNumber(*d)) {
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

bool CellView::BeginEdit(const QString& initial, bool replace) { return OpenEditor(initial, replace, true); }

bool CellView::OpenEditor(const QString& initial, bool replace, bool takeKeyboard)
{
    if (!book_ || editor_) return false;
    const int s = Sheet(), c = book_->GetCurrentCol(), r = book_->GetCurrentRow();
    if (!book_->IsCellEditable(c, r, s) || book_->GetCellControl(c, r, s) == kCellControlCheckBox) return false;
    if (!book_->UserEditStart(c, r)) return false;
    EnsureVisible(c, r);
    const QRect rect = CellRect(c, r);
    if (rect.isEmpty()) return false;
    editCol_ = c;
    editRow_ = r;
    editSheet_ = s;
    if (book_->GetCellControl(c, r, s) == kCellControlDropList) {
        auto* combo = new QComboBox(viewport());
        combo->addItems(book_->GetDroplistItems(c, r, s));
        combo->setCurrentIndex(combo->findText(book_->GetCellString(c, r, s)));
        connect(combo, &QComboBox::activated, this, [this] { EndEdit(); });
        editor_ = combo;
    } else {
        auto* line = new QLineEdit(viewport());
        line->setFrame(false);
        line->setText(replace ? initial : book_->GetCellString(c, r, s));
        // A dropped text would land whole in this one cell, past the paste's way.
        line->setAcceptDrops(false);
        editor_ = line;
    }
    editOpened_ = replace ? book_->GetCellString(c, r, s) : EditorText(editor_);
    editor_->setFont(font());
    editor_->setGeometry(rect);
    editor_->installEventFilter(this);
    editor_->show();
    if (!takeKeyboard) return true;
    editor_->setFocus();
    if (auto* combo = qobject_cast<QComboBox*>(editor_); combo && isVisible()) combo->showPopup();
    return true;
}

void CellView::EndEdit()
{
    if (!editor_) return;
    // Nothing is typed until the first composition commits: the cell keeps what it held.
    if (composing_) {
        CancelEdit();
        return;
    }
    QWidget* ed = editor_;
    editor_ = nullptr;
    const QString text = EditorText(ed);
    ed->hide();
    ed->deleteLater();
    // An editor left as it opened is no edit: the window's rules have nothing new to judge, and
    // a cell that holds what they would refuse today keeps it without a word.
    if (book_ && text != editOpened_) book_->UserEdit(editCol_, editRow_, editSheet_, text);
    setFocus();
}

void CellView::CancelEdit()
{
    if (!editor_) return;
    // Gone before it hides: the focus it loses then must not commit it.
    QWidget* ed = editor_;
    editor_ = nullptr;
    composing_ = false;
    ed->hide();
    ed->deleteLater();
    setFocus();
}

bool CellView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == editor_ && event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        // Keys typed into the editor reach the windows too: a key code answered with 0 is not
        // typed, and handlers watch every key of a cell.
        int key = VirtualKey(ke);
        const int shift = ShiftState(ke->modifiers());
        if (key) {
            key = book_->UserKeyDown(key, shift);
            if (key == 0) return true;
        }
        if (editor_ != watched) return true;  // a handler ended the edit
        if (ke->key() == Qt::Key_Escape) { CancelEdit(); return true; }
        if (ke->matches(QKeySequence::Paste)) {
            PasteClipboard();
            return true;
        }
        if (key == 13 || key == 9 || (qobject_cast<QLineEdit*>(editor_) && (key == 38 || key == 40))) {
            EndEdit();
            ActOnKey(key, shift, ke);
            return true;
        }
    }
    if (watched == editor_ && event->type() == QEvent::ContextMenu) {
        auto* line = qobject_cast<QLineEdit*>(editor_);
        if (line && book_->UserMenuStart(editCol_, editRow_))
            EditorMenu(*line, static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    // The middle button pastes the selection (X11): a block goes the paste's way as well.
    if (watched == editor_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton &&
        QApplication::clipboard()->supportsSelection()) {
        const QString text = QApplication::clipboard()->text(QClipboard::Selection);
        if (IsBlock(text)) {
            PasteText(text);
            return true;
        }
    }
    if (watched == editor_ && event->type() == QEvent::FocusOut) {
        auto* combo = qobject_cast<QComboBox*>(editor_);
        // A menu of the editor takes the focus for a while; the edit goes on.
        const bool popup = static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason;
        if (!popup && !(combo && combo->view() && combo->view()->isVisible())) EndEdit();
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void CellView::MoveCurrent(int dc, int dr, bool extend)
{
    const int s = Sheet();
    int c = book_->GetCurrentCol(), r = book_->GetCurrentRow();
    const int cols = book_->GetCols(s), rows = book_->GetRows(s);
    do { c += dc; } while (dc && c > 0 && c < cols - 1 && book_->IsColHidden(c, s));
    do { r += dr; } while (dr && r > 0 && r < rows - 1 && book_->IsRowHidden(r, s));
    c = std::clamp(c, 1, cols - 1);
    r = std::clamp(r, 1, rows - 1);
    if (book_->IsColHidden(c, s) || book_->IsRowHidden(r, s)) return;
    if (extend) {
        int c1, r1, c2, r2;
        book_->GetSelectRange(c1, r1, c2, r2);
        book_->SetSelectRange(anchorCol_, anchorRow_, c, r);
        EnsureVisible(c, r);
        return;
    }
    anchorCol_ = c;
    anchorRow_ = r;
    book_->MoveToCell(c, r, s);
}

void CellView::StepCell(int step)
{
    const int s = Sheet(), cols = book_->GetCols(s), rows = book_->GetRows(s);
    int c = book_->GetCurrentCol(), r = book_->GetCurrentRow();
    do {
        c += step;
        if (c >= cols) {
            c = 1;
            ++r;
        } else if (c < 1) {
            c = cols - 1;
            --r;
        }
        if (r < 1 || r >= rows) return;
    } while (book_->IsColHidden(c, s) || book_->IsRowHidden(r, s));
    anchorCol_ = c;
    anchorRow_ = r;
    book_->MoveToCell(c, r, s);
}

bool CellView::focusNextPrevChild(bool next)
{
    // Qt takes Tab for the focus chain before keyPressEvent sees it.
    if (tabKeys_ && book_) return false;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void CellView::keyPressEvent(QKeyEvent* event)
{
    if (!book_) return;
    if (composing_ && editor_) {
        // A key the input method let through during its first composition: the editor takes the
        // keyboard and the key, as if it had held them all along (Esc drops the edit).
        composing_ = false;
        editor_->setFocus();
        QApplication::sendEvent(editor_, event);
        return;
    }
    int key = VirtualKey(event);
    // A character the keyboard has no key code for comes as its text alone: it is typed, as any
    // character is, past the windows' handlers, which know keys by their codes.
    if (!key) {
        TypeKeyText(*event);
        event->accept();
        return;
    }
    const int shift = ShiftState(event->modifiers());
    key = book_->UserKeyDown(key, shift);
    ActOnKey(key, shift, event);
}

bool CellView::TypeKeyText(const QKeyEvent& event)
{
    const QString t = event.text();
    // Its first character whole: one beyond the basic plane is two UTF-16 units.
    if (t.isEmpty() || !QChar::isPrint(t.toUcs4().value(0)) || (ShiftState(event.modifiers()) & 6)) return false;
    return BeginEdit(t, true);
}

bool CellView::TakesText() const
{
    if (!book_) return false;
    const int s = Sheet(), c = book_->GetCurrentCol(), r = book_->GetCurrentRow();
    return book_->IsCellEditable(c, r, s) && book_->GetCellControl(c, r, s) == kCellControlNone;
}

// Typing on a selected cell in an input method: the first preedit or commit opens the cell in
// place of what it held and goes to its editor. The keyboard stays with the view until the
// composition commits (the editor then takes it) or is dropped (and the edit with it).
void CellView::inputMethodEvent(QInputMethodEvent* event)
{
    if (!editor_) {
        const bool text = !event->preeditString().isEmpty() || !event->commitString().isEmpty();
        if (!text || !TakesText() || !OpenEditor(QString(), true, false)) {
            event->ignore();
            return;
        }
        composing_ = true;
    }
    QApplication::sendEvent(editor_, event);
    if (!editor_ || !composing_ || !event->preeditString().isEmpty()) return;
    composing_ = false;
    if (event->commitString().isEmpty()) CancelEdit();
    else editor_->setFocus();
}

QVariant CellView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // During the first composition the editor answers, from where it stands in the view.
    if (composing_ && editor_) {
        const QVariant answer = editor_->inputMethodQuery(query);
        if (query == Qt::ImCursorRectangle || query == Qt::ImAnchorRectangle || query == Qt::ImInputItemClipRectangle)
            return answer.toRectF().translated(editor_->mapTo(this, QPoint()));
        if (answer.isValid()) return answer;
    }
    switch (query) {
    case Qt::ImEnabled: return TakesText();
    case Qt::ImCursorRectangle:
        if (book_) return CellRect(book_->GetCurrentCol(), book_->GetCurrentRow()).translated(viewport()->pos());
        break;
    case Qt::ImFont: return font();
    default: break;
    }
    return QAbstractScrollArea::inputMethodQuery(query);
}

void CellView::UpdateInputMethod()
{
    if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImCursorRectangle);
}

void CellView::ActOnKey(int key, int shift, QKeyEvent* event)
{
    if (key == 0) { event->accept(); return; }
    const bool ext = shift & 1;
    switch (key) {
    case 37: MoveCurrent(-1, 0, ext); return;
    case 39: MoveCurrent(1, 0, ext); return;
    case 38: MoveCurrent(0, -1, ext); return;
    case 40: MoveCurrent(0, 1, ext); return;
    case 9: StepCell(ext || event->key() == Qt::Key_Backtab ? -1 : 1); return;
    case 33: MoveCurrent(0, -std::max(1, viewport()->height() / CellBook::kDefaultRowHeight), ext); return;
    case 34: MoveCurrent(0, std::max(1, viewport()->height() / CellBook::kDefaultRowHeight), ext); return;
    case 113: BeginEdit(); return;  // F2
    case 13: return;                 // Enter: the windows move the cursor themselves
    case 46: {                       // Delete: empties the editable cells of the selection
        int c1, r1, c2, r2;
        book_->GetSelectRange(c1, r1, c2, r2);
        for (int r = r1; r <= r2; ++r)
            for (int c = c1; c <= c2; ++c)
                if (book_->IsCellEditable(c, r, Sheet()) && !book_->GetCellString(c, r, Sheet()).isEmpty())
                    book_->UserEdit(c, r, Sheet(), QString());
        return;
    }
    case 32: {
        const int c = book_->GetCurrentCol(), r = book_->GetCurrentRow();
        if (book_->GetCellControl(c, r, Sheet()) == kCellControlCheckBox) {
            if (book_->IsCellEditable(c, r, Sheet()) && book_->UserEditStart(c, r)) book_->UserToggleCheck(c, r, Sheet());
            return;
        }
        break;
    }
    default: break;
    }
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

void CellView::PasteClipboard() { PasteText(QApplication::clipboard()->text()); }

// One cell's text goes into an open line editor as typed; a block goes to the book cell by cell
// from the edited or current cell, in place of the open edit, so that the window's rules judge
// every cell and no block lands in one cell.
void CellView::PasteText(const QString& text)
{
    if (!book_ || text.isEmpty()) return;
    auto* line = qobject_cast<QLineEdit*>(editor_);
    if (line && !IsBlock(text)) {
        line->insert(PastedLines(text).front().front());
        return;
    }
    int col = book_->GetCurrentCol(), row = book_->GetCurrentRow(), sheet = Sheet();
    if (editor_) {
        col = editCol_;
        row = editRow_;
        sheet = editSheet_;
        CancelEdit();
    }
    book_->UserPaste(col, row, sheet, text);
}

void CellView::EditorMenu(QLineEdit& line, const QPoint& at)
{
    QMenu menu(this);
    const bool selected = line.hasSelectedText();
    menu.addAction(QStringLiteral("剪切"), &line, &QLineEdit::cut)->setEnabled(selected);
    menu.addAction(QStringLiteral("复制"), &line, &QLineEdit::copy)->setEnabled(selected);
    menu.addAction(QStringLiteral("粘贴"), this, &CellView::PasteClipboard);
    menu.addAction(QStringLiteral("全选"), &line, &QLineEdit::selectAll);
    menu.exec(at);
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
