#pragma once
#include "cell/CellFormulaSyntax.h"
#include "cell/CellNumbers.h"

#include <QString>
#include <functional>
#include <utility>

// Sheet formulas of the spreadsheet control: cell references in A1 form
// (column 1 is "A", so "D11" is column 4, row 11) with an optional sheet prefix ("Sheet2!A1"),
// ranges "A1:B3", numbers, quoted texts, + - * / and unary minus, parentheses, comparisons
// (= <> < > <= >=, true -1, false 0), & to join texts, and the functions SUM, IF, MIN, MAX,
// AVERAGE, COUNT, ABS and ROUND. Names of functions and references ignore letter case.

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
