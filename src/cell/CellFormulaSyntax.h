#pragma once
#include <QString>

#include <functional>
#include <vector>

// How a sheet formula is written: the A1 names of cells, the tokens of a formula, and the
// rewriting of its references when rows or columns move.

// "C" for column 3, "AA" for column 27; the empty text for columns below 1.
QString CellColumnLetters(int column);
// 3 for "C" (any case); 0 when the text is not letters.
int CellColumnNumber(const QString& letters);
// "C10" for column 3, row 10.
QString CellName(int column, int row);
// Parses an A1 name ("d11", "$D$11"); false when the text is not one.
bool ParseCellName(const QString& name, int& column, int& row);

enum class CellTok { Number, Text, Ref, Func, Op, ErrorLit, End, Bad };

// One token of a formula; the references keep their text's span so that a rewrite changes
// nothing else.
struct CellToken {
    CellTok kind = CellTok::End;
    QString text;   // operator, function name, text value, error literal
    double number = 0;
    QString prefix; // sheet prefix of a reference, without "!"
    bool hasPrefix = false;
    int col = 0, row = 0;
    bool absCol = false, absRow = false;
    int start = 0, end = 0; // span in the source
};

// The tokens of a formula (without its "="), closed by an End token; a character that starts no
// token gives a Bad one.
std::vector<CellToken> TokenizeCellFormula(const QString& formula);

// Rewrites the references of a formula after rows (axis 1) or columns (axis 0) were inserted
// (count > 0) or deleted (count < 0) at `at` on one sheet. `refersToSheet` tells whether a
// reference with the given sheet prefix (empty for none) points at that sheet. A reference into
// deleted cells becomes #REF!; a range loses the deleted part.
QString ShiftCellFormula(const QString& formula, int axis, int at, int count,
                         const std::function<bool(const QString& prefix)>& refersToSheet);
