/*
 * Keeps a tab bar and a book's current sheet in step both ways: a change of tab ends the edit and
 * then switches the sheet, while Show copies labels and current sheet back. The book is asked for
 * at each use, so it may change or be null.
 */
#include "cellui/CellSheetTabs.h"

#include "cell/CellBook.h"

#include <QSignalBlocker>

CellSheetTabs::CellSheetTabs(std::function<CellBook*()> book, QWidget* parent) : QTabBar(parent), book_(std::move(book))
{
    setShape(QTabBar::RoundedSouth);
    setDrawBase(false);
    setExpanding(false);
    connect(this, &QTabBar::currentChanged, this, [this](int i) {
        CellBook* book = book_();
        if (i >= 0 && book && i != book->GetCurSheet()) {
            book->EndEdit();
            book->SetCurSheet(i);
        }
    });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QTabBar::customContextMenuRequested, this, [this](const QPoint& pos) {
        const int i = tabAt(pos);
        if (CellBook* book = book_(); i >= 0 && book) book->UserSheetMenuStart(i);
    });
}

void CellSheetTabs::Show()
{
    const CellBook* book = book_();
    if (!book) return;
    // Otherwise removing, adding or selecting tabs would emit currentChanged and switch the book's
    // sheet.
    const QSignalBlocker block(this);
    while (count() > book->GetTotalSheets()) removeTab(count() - 1);
    for (int i = 0; i < book->GetTotalSheets(); ++i) {
        if (i < count()) setTabText(i, book->GetSheetLabel(i));
        else addTab(book->GetSheetLabel(i));
    }
    setCurrentIndex(book->GetCurSheet());
}
