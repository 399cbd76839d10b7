/*
 * Draws a block of sheet cells and tells which cells cannot show their text whole. PaintCellBlock
 * first turns the given columns and rows into a list of items, one for each shown cell or merged
 * block, then goes over that list in layers: backgrounds, contents, borders, and last the current
 * cell's outline. Drawn cell by cell instead, a neighbour's background could cover a border
 * already drawn. CellCutText repeats the painter's margins, wrapping and number fitting, so the
 * two must change together.
 */
#include "cellui/CellPainter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

// Red sits in the lowest byte, then green, then blue: 0x0000FF gives pure red, 0xFF0000 pure blue.
// Higher bits are dropped.
QColor ToQColor(int c) { return QColor(c & 255, (c >> 8) & 255, (c >> 16) & 255); }

// A formula counts by its result, so a calculated number is aligned and fitted like a typed one.
bool CellShowsNumber(const CellData& d)
{
    return d.kind == CellData::Number || (!d.formula.isEmpty() && d.result.kind == CellValue::Number);
}

namespace {

// The border's colour is an index into the book's colours, and a negative one means black. The
// square cap carries each line half its width past its ends, which closes the corners where two
// sides meet.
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

} // namespace

QFont CellSheetFont()
{
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(12);
    return font;
}

// When the text fits only in a smaller size, font is changed to that size and the caller must draw
// with it. When "###" comes back, font is as it was passed in.
QString FitNumberText(const QString& text, double width, QFont& font, const QPaintDevice* device)
{
    const auto advance = [&](const QFont& f) { return QFontMetricsF(f, device).horizontalAdvance(text); };
    const double needed = advance(font);
    if (needed <= width) return text;
    // A smaller font down to this share of the cell's; narrower than that, the digits would be
    // hard to read.
    constexpr double kSmallest = 0.7;
    // Qt gives a pixel size of -1 for a font that was set in points, so the unit the font was made
    // with is the one scaled.
    const bool pixels = font.pixelSize() > 0;
    const double size = pixels ? font.pixelSize() : font.pointSizeF();
    // Starts at the needed share rounded down to a twentieth: width 50 for a text of 60 gives
    // 0.83, so 0.8 is tried first, which makes a 12 pixel font 9 pixels high. Each size is
    // measured again, since glyph widths do not shrink evenly. A first share under 0.7 skips the
    // loop and gives "###" at once.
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
    // Hidden columns and rows count as size 0, so they drop out of the list and add nothing to a
    // merged block.
    auto colW = [&](int c) { return book.IsColHidden(c, sheet) ? 0 : book.GetColWidth(1, c, sheet); };
    auto rowH = [&](int r) { return book.IsRowHidden(r, sheet) ? 0 : book.GetRowHeight(1, r, sheet); };

    // rect is the whole cell or block and serves backgrounds, clipping and borders; text is the
    // area its contents are placed in, which for a merged block may be just the part in sight.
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
                // Several cells of one block can be among cols and rows, but the block must be
                // listed once. The key holds its first row in the upper half and its first column
                // in the lower.
                const qint64 key = (qint64(m.row1) << 32) | m.col1;
                if (mergesDone.contains(key)) continue;
                mergesDone.insert(key);
                int w = 0, h = 0;
                for (int k = m.col1; k <= m.col2; ++k) w += colW(k);
                for (int k = m.row1; k <= m.row2; ++k) h += rowH(k);
                if (w == 0 || h == 0) continue;
                // The block's first column or row may be missing from cols and rows, for instance
                // when it is scrolled off, so colX and rowY must answer for those too.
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
        // The cell's own colour comes last and so wins over the heading and read-only colours.
        if (d->backColor >= 0) bg = ToQColor(book.GetColor(d->backColor));
        p.fillRect(it.rect, bg);
        if (screen && book.GridLineShown()) {
            p.setPen(heading ? QColor(180, 180, 180) : gridColor);
            // QRect's right and bottom are the last pixels inside it: a cell at 10, 5 wide, gets
            // its line at 14. The lines therefore stay within the cell's own rectangle.
            p.drawLine(it.rect.topRight(), it.rect.bottomRight());
            p.drawLine(it.rect.bottomLeft(), it.rect.bottomRight());
        }
        // The tint is translucent, so the cell's colour shows through. The current cell is left
        // out and stands apart from the rest of the selection.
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
            // Off the screen an unticked box leaves its cell empty.
            if (!ticked && !screen) continue;
            // The box is at most 13 pixels and shrinks with the cell: an inner area of 40 by 9
            // gives a box of 9.
            const int s = std::min(13, std::min(inner.width(), inner.height()));
            int x = inner.left() + (inner.width() - s) / 2;
            if (align & kCellAlignLeft) x = inner.left();
            else if (align & kCellAlignRight) x = inner.right() - s;
            const QRect box(x, inner.top() + (inner.height() - s) / 2, s, s);
            p.save();
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(QColor(80, 80, 80));
            p.setBrush(Qt::white);
            // A one pixel outline reaches one pixel beyond the rectangle's width and height, hence
            // the -1.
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
        // Headings without text of their own get column letters or row numbers, on screen only.
        // The corner cell matches neither case and stays blank.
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
            // Keeps the text from running under the arrow. CellCutText takes off the same 12
            // pixels for numbers.
            textRect.setRight(textRect.right() - aw);
        }
        // Tested after the arrow is drawn, so an empty drop-down cell still shows it.
        if (text.isEmpty()) continue;
        int flags = 0;
        const bool number = CellShowsNumber(*d);
        // With several bits set, left wins over right and right over centre. With none, numbers go
        // right and other text left.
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
            // Wrapping needs room for nearly two lines: at a line height of 15, cells of 28 pixels
            // and more wrap.
            p.setFont(font);
        } else if (it.rect.height() > p.fontMetrics().height() * 1.8) {
            flags |= Qt::TextWordWrap;
        }
        // Intersecting keeps the clip the caller has set, so text cannot spill into another pane.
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
            // The right side is read from the last cell of the block's first row, the bottom side
            // from the last cell of its first column. Where those have no border, the first cell's
            // stays.
            if (const auto last = book.Cell(m.col2, m.row1, sheet); last && last->borders[2].style) sides[2] = last->borders[2];
            if (const auto last = book.Cell(m.col1, m.row2, sheet); last && last->borders[3].style) sides[3] = last->borders[3];
        }
        // The right and bottom corners lie one pixel outside the cell; the lines below step back
        // by one and land on its last pixels.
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
                // Inset by one, the two pixel line stays inside: a cell from 0 to 10 has it
                // centred on 1 and 9.
                p.drawRect(it.rect.adjusted(1, 1, -1, -1));
            }
    }
}

// Returns the full text when the painted cell would not show it whole, and an empty string
// otherwise. The cell's rectangle and font must be those it is painted with.
QString CellCutText(const CellBook& book, int sheet, int col, int row, const QRect& cell, const QFont& font,
                    const QPaintDevice* device)
{
    const auto d = book.Cell(col, row, sheet);
    if (!d || d->control == kCellControlCheckBox) return QString();
    int align = d->align;
    const QString text = StripAlignCode(book.GetCellString(col, row, sheet), align);
    if (text.isEmpty() || cell.isEmpty()) return QString();
    // As the cell is painted: a margin of 3 by 1 pixels, and word wrap in a cell two lines high.
    const QRect inner = cell.adjusted(3, 1, -3, -1);
    if (CellShowsNumber(*d)) {
        // Fitting works on a copy of the font, as only the answer counts here. A number that fits
        // by shrinking is not cut; one replaced by "###" is.
        QFont fitted = font;
        const int width = inner.width() - (d->control == kCellControlDropList ? 12 : 0);
        return FitNumberText(text, width, fitted, device) == text ? QString() : text;
    }
    const QFontMetrics fm(font);
    const bool wraps = cell.height() > fm.height() * 1.8;
    // Text on one line outgrows the area in width, while wrapped text mostly grows in height, so
    // both are compared.
    const QRect needed = fm.boundingRect(inner, wraps ? Qt::TextWordWrap : 0, text);
    return needed.width() > inner.width() || needed.height() > inner.height() ? text : QString();
}
