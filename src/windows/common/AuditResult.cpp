#include "windows/common/AuditResult.h"

#include "cell/CellBook.h"
#include "cell/CellRedrawOff.h"
#include "sheets/CheckCell.h"
#include "windows/common/SheetPrinting.h"

#include <algorithm>

AuditResult::Layout AuditResult::Arrange(int width, int height)
{
    Layout l;
    l.width = std::max(width, kMinWidth);
    l.height = std::max(height, kMinHeight);
    l.cellMain = QRect(kCellMain.left(), kCellMain.top(), l.width - 400, l.height - kFrame1.height() - 800);
    const int frameTop = l.cellMain.top() + l.cellMain.height() + 10;
    l.frame1 = QRect(l.cellMain.width() - kFrame1.width() + 150, frameTop, kFrame1.width(), kFrame1.height());
    l.label1 = QRect(kLabel1.left(), frameTop + 100, kLabel1.width(), kLabel1.height());
    return l;
}

QString AuditResult::CountText(int count) { return QStringLiteral("审核结果共计：") + QString::number(count); }

namespace {

// The width of the shown columns of the list but the message column.
int OtherColumnsWidth(const CellBook& list)
{
    int width = 0;
    for (int c = 0; c < list.GetCols(0); ++c)
        if (c != CheckCell::kMessageCol && !list.IsColHidden(c, 0)) width += list.GetColWidth(1, c, 0);
    return width;
}

// Room beside a text in its cell: the cell's margins and a little air.
constexpr int kTextMargin = 10;
// The list paints a text 3 pixels in from the sides of its cell and 1 pixel from top and bottom.
constexpr int kCellPaddingX = 6, kCellPaddingY = 2;

bool Shown(const CellBook& list, int col) { return col > 0 && !list.IsColHidden(col, 0); }

}  // namespace

void AuditResult::FitColumns(const std::function<int(const QString&)>& textWidth) const
{
    const CellRedrawOff batch(list_);
    for (int c = 0; c < list_.GetCols(0); ++c) {
        if (c == CheckCell::kMessageCol || !Shown(list_, c)) continue;
        int widest = list_.GetColWidth(1, c, 0);
        for (int r = CheckCell::kTitleRow; r < list_.GetRows(0); ++r)
            widest = std::max(widest, textWidth(list_.GetCellString(c, r, 0)) + kTextMargin);
        if (widest != list_.GetColWidth(1, c, 0)) list_.SetColWidth(1, widest, c, 0);
    }
}

void AuditResult::FitRows(const std::function<int(const QString&, int)>& textHeight) const
{
    const int width = list_.GetColWidth(1, CheckCell::kMessageCol, 0) - kCellPaddingX;
    // A list of thousands of findings: its view lays out once at the end, not once a row.
    const CellRedrawOff batch(list_);
    for (int r = CheckCell::kFirstFindingRow; r < list_.GetRows(0); ++r) {
        const QString text = list_.GetCellString(CheckCell::kMessageCol, r, 0);
        const int height =
            std::max(int(CellBook::kDefaultRowHeight), text.isEmpty() ? 0 : textHeight(text, width) + kCellPaddingY);
        if (list_.GetRowHeight(1, r, 0) != height) list_.SetRowHeight(1, height, r, 0);
    }
}

bool AuditResult::FitMessageColumn(int cellsWidth) const
{
    const int width = std::max(int(kMinMessageWidth), cellsWidth - OtherColumnsWidth(list_));
    if (list_.GetColWidth(1, CheckCell::kMessageCol, 0) == width) return false;
    list_.SetColWidth(1, width, CheckCell::kMessageCol, 0);
    return true;
}

int AuditResult::WholeMessagesWidth(const std::function<int(const QString&)>& textWidth) const
{
    int widest = CheckCell::kMessageWidth;
    for (int r = CheckCell::kFirstFindingRow; r < list_.GetRows(0); ++r)
        widest = std::max(widest, textWidth(list_.GetCellString(CheckCell::kMessageCol, r, 0)) + kTextMargin);
    return OtherColumnsWidth(list_) + widest;
}

void AuditResult::Export(const std::function<void()>& saveDialog) const
{
    list_.SetCurSheet(0);
    WithHeadingsShown(list_, saveDialog);
}
