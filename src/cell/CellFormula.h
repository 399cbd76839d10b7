#pragma once
#include <QString>
#include <functional>
#include <utility>

// Sheet formulas of the spreadsheet control: cell references in A1 form
// (column 1 is "A", so "D11" is column 4, row 11) with an optional sheet prefix ("Sheet2!A1"),
// ranges "A1:B3", numbers, quoted texts, + - * / and unary minus, parentheses, comparisons
// (= <> < > <= >=, true -1, false 0), & to join texts, and the functions SUM, IF, MIN, MAX,
// AVERAGE, COUNT, ABS and ROUND. Names of functions and references ignore letter case.

// "C" for column 3, "AA" for column 27; the empty text for columns below 1.
QString CellColumnLetters(int column);
// 3 for "C" (any case); 0 when the text is not letters.
int CellColumnNumber(const QString& letters);
// "C10" for column 3, row 10.
QString CellName(int column, int row);
// Parses an A1 name ("d11", "$D$11"); false when the text is not one.
bool ParseCellName(const QString& name, int& column, int& row);

// A formula's value: a number, a text, or an error ("#ERROR", "#REF!", "#DIV/0!", "#CIRC!").
struct CellValue {
    enum Kind { Number, Text, Error } kind = Number;
    double number = 0;
    QString text;

    static CellValue Num(double v) { CellValue c; c.number = v; return c; }
    static CellValue Str(const QString& s) { CellValue c; c.kind = Text; c.text = s; return c; }
    static CellValue Err(const QString& e) { CellValue c; c.kind = Error; c.text = e; return c; }
    bool IsError() const { return kind == Error; }
};

// What the evaluator asks of the book.
struct CellFormulaContext {
    int sheet = 0;  // the sheet the formula lives on
    // A sheet's number from the name written before "!"; -1 when no sheet has that name.
    std::function<int(const QString& name)> sheetByName;
    // The value of one cell (formula cells evaluated as needed); an empty cell is an empty text.
    std::function<CellValue(int column, int row, int sheet)> cellValue;
    // The column and row counts of a sheet (headings included); ranges are clipped to them, as
    // cells outside read as empty. Unset: ranges are walked as written.
    std::function<std::pair<int, int>(int sheet)> sheetSize;
};

// The most cells one evaluation reads through its ranges, after clipping them to their sheets.
inline constexpr long kCellFormulaMaxRangeCells = 5000000;

// Evaluates a formula (with or without a leading "="). Never throws: anything that cannot be
// evaluated gives an error value, among them a formula nested deeper than kFormulaMaxNesting
// ("#ERROR"), counting the formulas of the cells it reads on the same thread, so that a long chain
// of cells stops too.
CellValue EvaluateCellFormula(const QString& formula, const CellFormulaContext& context);

// Rewrites the references of a formula after rows (axis 1) or columns (axis 0) were inserted
// (count > 0) or deleted (count < 0) at `at` on one sheet. `refersToSheet` tells whether a
// reference with the given sheet prefix (empty for none) points at that sheet. A reference into
// deleted cells becomes #REF!; a range loses the deleted part.
QString ShiftCellFormula(const QString& formula, int axis, int at, int count,
                         const std::function<bool(const QString& prefix)>& refersToSheet);

// The shortest text of a number with at most 15 significant digits and "." as decimal mark; the
// exponent form from 1e15 up and below 1e-4.
QString CellNumberText(double value);
// A number as a clerk reads it in a message or a limit: rounded to 15 significant digits, never
// in exponent form, no digit grouping, no trailing zeros, "-" only before a number that is not 0.
QString PlainNumberText(double value);
// The number a text holds: blanks are ignored, and commas that group the digits before the point
// in threes ("1,234.50"); a text that is not a number gives the number of its leading numeric
// part, or 0 (as the runtime's Val does), so "1,5" gives 1. Never infinite: a number beyond the
// range of a double reads as 0.
double CellTextNumber(const QString& text);
// Whether a text reads as a number: a figure as ReadAmountText reads one (AmountReading.h), so
// "1,234.50" is a number and "1,5", "0,125" or "　12" are not (the runtime's IsNumeric on cell
// texts and codes).
bool IsNumericText(const QString& text);
