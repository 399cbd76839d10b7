/*
 * Lays out the audit result window for a given size, words its finding count, and exports the
 * list's first sheet by handing the save dialog to WithHeadingsShown.
 */
#include "windows/AuditResult.h"

#include "platform/CellBook.h"
#include "windows/SheetPrinting.h"

#include <algorithm>

AuditResult::Layout AuditResult::Arrange(int width, int height)
{
    Layout l;
    l.width = std::max(width, kMinWidth);
    l.height = std::max(height, kMinHeight);
    l.cellMain = QRect(kCellMain.left(), kCellMain.top(), l.width - 400, l.height - kFrame1.height() - 800);
    // The frame and the label hang from the list's bottom edge, so a taller window lengthens the
    // list and moves both down.
    const int frameTop = l.cellMain.top() + l.cellMain.height() + 10;
    l.frame1 = QRect(l.cellMain.width() - kFrame1.width() + 150, frameTop, kFrame1.width(), kFrame1.height());
    l.label1 = QRect(kLabel1.left(), frameTop + 100, kLabel1.width(), kLabel1.height());
    return l;
}

QString AuditResult::CountText(int count) { return QStringLiteral("审核结果共计：") + QString::number(count); }

void AuditResult::Export(const std::function<void()>& saveDialog) const
{
    list_.SetCurSheet(0);
    WithHeadingsShown(list_, saveDialog);
}
