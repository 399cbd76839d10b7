#pragma once
#include "cell/CellStore.h"

#include <QString>
#include <vector>

// Limits of the control. A sheet never grows beyond kCellMaxRows × kCellMaxCols; a file (template or
// workbook) may declare at most kCellMaxSheets sheets and kCellMaxFileCells cells over all of them.
// They lie far above any real sheet and keep a careless or hostile file from exhausting memory.
inline constexpr int kCellMaxRows = 1000000;  // heading row included
inline constexpr int kCellMaxCols = 16384;    // heading column included
inline constexpr int kCellMaxSheets = 256;
inline constexpr qint64 kCellMaxFileCells = 4000000;

// A merged block, corners included.
struct CellMerge {
    int col1 = 0, row1 = 0, col2 = 0, row2 = 0;
    bool Contains(int c, int r) const { return c >= col1 && c <= col2 && r >= row1 && r <= row2; }
};

// One sheet of the book: its cells, sizes, hidden rows and columns, frozen panes, merged blocks and
// the user's place in it.
struct CellSheet {
    QString name;
    int rows = 0, cols = 0;
    CellStore cells;
    std::vector<int> rowHeights, colWidths;     // pixels; -1 default
    std::vector<char> rowHidden, colHidden;
    int frozenCol = 0, frozenRow = 0;           // columns 1..frozenCol and rows 1..frozenRow stay in view
    std::vector<CellMerge> merges;
    int curCol = 1, curRow = 1;
    int selCol1 = 1, selRow1 = 1, selCol2 = 1, selRow2 = 1;
    int selectMode = 0;  // 0 cells, 1 several whole rows, 2 one whole row
    bool dirty = true;   // formulas need recalculation
};
