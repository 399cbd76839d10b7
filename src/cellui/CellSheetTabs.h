#pragma once
#include <QTabBar>
#include <functional>

class CellBook;

// The tabs of a book's sheets below its cells: a click ends the edit in progress and shows that
// sheet; a right click raises the book's SheetMenuStart.
class CellSheetTabs : public QTabBar {
    Q_OBJECT
public:
    // book: the book shown now, if any.
    CellSheetTabs(std::function<CellBook*()> book, QWidget* parent);
    // Shows the labels and the current sheet of the book.
    void Show();

private:
    std::function<CellBook*()> book_;
};
