/*
 * Small helpers that do not depend on each other: a filter for typed characters, the splitting of
 * texts like "[01]Name", the cutting of a path, and the look of a unit grid. Only FormatUnitGrid
 * uses shared state, the colour variables, so ReadWindowColours has to run before it.
 */
#include "appcore/SharedRoutines.h"

#include "appcore/ErrorTrap.h"
#include "appcore/Globals.h"
#include "platform/CellBook.h"


// Sets ch to 0 when the pattern does not admit it. In a pattern c stands for letters, i for digits
// and o for other characters, while - . ' and the comma stand for themselves: "i." keeps 5 and the
// point but drops x. The short forms "a" and "b" are expanded in the caller's own string.
void FilterKeyChar(short& ch, QString& pattern)
{
    if (pattern == QLatin1String("a")) pattern = QStringLiteral("ci-.o'");
    else if (pattern == QLatin1String("b")) pattern = QStringLiteral("ci-.o");
    // Backspace, Enter and the two round brackets pass whatever the pattern says.
    if (ch == 8 || ch == 13 || ch == 40 || ch == 41) return;
    QChar cls;
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')) cls = QLatin1Char('c');
    else if (ch >= '0' && ch <= '9') cls = QLatin1Char('i');
    else if (ch == '-' || ch == '.' || ch == '\'' || ch == ',') cls = QChar(ch);
    else cls = QLatin1Char('o');
    if (!pattern.contains(cls)) ch = 0;
}

QString GetBracketPart(const QString& text)
{
    if (!text.startsWith(QLatin1Char('['))) return text;
    const int end = text.indexOf(QLatin1Char(']'));
    // "[01]Name" has its closing bracket at 3, so two characters from 1 give "01". Without a
    // closing bracket all after the first character is returned, whereas StripBracketPart then
    // returns the whole text.
    return end < 0 ? text.mid(1) : text.mid(1, end - 1);
}

QString StripBracketPart(const QString& text)
{
    if (!text.startsWith(QLatin1Char('['))) return text;
    const int end = text.indexOf(QLatin1Char(']'));
    return end < 0 ? text : text.mid(end + 1);
}

// Returns the path up to and including its last separator of either kind: "a/b.txt" gives "a/",
// and a bare "b.txt" gives empty text.
QString GetFileName(const QString& path)
{
    return LoggedTrap(QStringLiteral("[GetFileName]:"), QString(), [&] {
        const int cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
        return cut < 0 ? QString() : path.left(cut + 1);
    });
}

void FormatUnitGrid(CellBook& book)
{
    const int lastCol = book.GetCols(0) - 1, lastRow = book.GetRows(0) - 1;
    const int fixed = book.FindColorIndex(gCellFixedColor), grid = book.FindColorIndex(gCellGridLineColor),
              window = book.FindColorIndex(gCellWndBkColor), black = book.FindColorIndex(CellRGB(0, 0, 0));
    for (int r = 1; r <= lastRow; ++r)
        for (int c = 0; c <= lastCol; ++c) {
            // Column 0 and row 1 are the headings; they take the fixed colour and keep their
            // border colour.
            const bool fixedCell = c == 0 || r == 1;
            for (int side = kCellSideLeft; side <= kCellSideBottom; ++side) {
                book.SetCellBorder(c, r, 0, side, 2);
                if (!fixedCell) book.SetCellBorderClr(c, r, 0, side, grid);
            }
            book.SetCellBackColor(c, r, 0, fixedCell ? fixed : window);
        }
    // The black outer edges come after the loop above, which would otherwise paint them in the
    // grid colour.
    for (int c = 0; c <= lastCol; ++c) {
        book.SetCellBorder(c, lastRow, 0, kCellSideBottom, 2);
        book.SetCellBorderClr(c, lastRow, 0, kCellSideBottom, black);
    }
    for (int r = 0; r <= lastRow; ++r) {
        book.SetCellBorder(lastCol, r, 0, kCellSideRight, 2);
        book.SetCellBorderClr(lastCol, r, 0, kCellSideRight, black);
    }
    book.FreezePanes(1, 1, 0);
    book.SetForeColor(book.FindColorIndex(gCellForeColor));
    book.SetBackColor(window);
    book.SetReadOnlyColor(book.FindColorIndex(gCellReadOnlyColor));
}
