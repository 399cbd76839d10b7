#pragma once
#include <QSize>

class QWidget;

// The size a sheet window opens at: the size the user last gave it when there is one, else what it
// wants to show its whole sheet, never below its design size; whichever it is, never beyond the
// area it opens in, where a design larger than a small main window would reach past its edges.
QSize SheetWindowOpeningSize(const QSize& remembered, const QSize& design, const QSize& wanted, const QSize& area);

// Sizes a sheet window as it opens (call once its form is laid out at its design size and its
// first sheet is loaded): sheet is the control that shows the sheet, whole what that control needs
// to show all of it. The area is the window it opens over (the main window), else the screen. The
// size the user gives the window is remembered when it closes, in the per-user setting named after
// the window's class followed by "Size"; a window of fixed size gets its opening size for good.
void OpenSheetWindowSized(QWidget& window, const QWidget& sheet, const QSize& whole);

// Fits a window into the area it opens in as it is about to be shown: a size, or a smallest size,
// larger than the area is reduced to it, and it is placed inside the main window it opens over, or
// else inside the screen's area, frame and title bar included, centred where there is room.
void FitInOpeningArea(QWidget& window);

// Widens a window until one of its fields (a line edit or a list) shows a text of textWidth pixels
// whole, within the area the window opens in; it never narrows. The window's layout gives the
// field its share of the new width.
void WidenToShowWhole(QWidget& window, const QWidget& field, int textWidth);
