#pragma once
#include "cell/CellBook.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <functional>
#include <vector>

class QPaintDevice;
class QPainter;

// How a sheet's cells are painted, one painter for the screen and for paper, so that a printout
// shows what the clerk saw.

// A colour value (red + 256 × green + 65536 × blue) as a QColor.
QColor ToQColor(int color);

// Where PaintCellBlock draws. The screen has, besides the cells' own looks, grid lines, the
// selection and the current cell, letters and numbers in empty heading cells, the colour of
// read-only cells and the furniture of the controls (drop-down arrows, frames of empty check
// boxes); paper has the cells' own looks and values only.
enum class CellSurface { Screen, Paper };

// The font of the sheets, on screen and on paper; the templates' columns are measured in it.
QFont CellSheetFont();

// What a cell `width` wide shows of a number's text: the whole text, in `font` or in a smaller
// font that fits (font becomes it), or "###" when even the smallest one would cut it.
QString FitNumberText(const QString& text, double width, QFont& font, const QPaintDevice* device);

// Draws the given columns and rows of a sheet; colX / rowY give the left / top edge of any column /
// row of the sheet on the device (used for merged blocks that reach outside the lists). mergeShown,
// when given, is the part of a merged block that the device shows, where the block's text is
// placed; without it the text is placed in the whole block.
void PaintCellBlock(QPainter& p, const CellBook& book, int sheet, const std::vector<int>& cols,
                    const std::vector<int>& rows, const std::function<int(int)>& colX,
                    const std::function<int(int)>& rowY, CellSurface surface,
                    const std::function<QRect(const CellMerge&)>& mergeShown = {});

// Whether a cell shows a number: its own, or its formula's result.
bool CellShowsNumber(const CellData& d);

// The whole text of a cell whose `cell` rectangle on a device, painted in `font`, shows only part of
// it; empty when the cell shows all of its text.
QString CellCutText(const CellBook& book, int sheet, int col, int row, const QRect& cell, const QFont& font,
                    const QPaintDevice* device);
