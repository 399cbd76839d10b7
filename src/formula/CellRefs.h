#pragma once
#include "framework/CellRecords.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// Cell references of the report framework's formulas: an A1 label (B5, AA12) with an optional
// sheet prefix ("sheet3!", "Sheet3!", "3!"), and ranges of two references. The operations without
// a trap raise RuntimeError (13 a text that is no number, 6 a number out of range) for the
// caller's trap to report under the caller's name. None tells the clerk anything: those with a
// trap hand its words back.

// True for a reference. A text with an apostrophe (quoted text) or holding NUM or STR (floating
// column names) is none; a label whose row text is no number (A1:B2, SUM(A1)) raises error 13.
bool IsCellRef(const QString& text);

// Column of a label: A-Z are 1-26, two letters first*26+second; 0 without a digit. With one or
// three and more letters only the first letter counts.
qint32 GetColNumber(const QString& label);
// The letters before the first digit as written; "" without a digit.
QString GetColLetters(const QString& label);
// The row: the text from the first digit on as a whole number (halves to even); 0 without a digit.
qint32 GetRowNumber(const QString& label);
// Character code of the upper-cased first character minus 64; 0 for "".
qint32 LetterToNumber(const QString& letter);
// The character whose code is the number plus 64.
QString NumberToLetter(qint32 number);
// The label with another row, letters kept as written; "" without a digit.
QString ReplaceRow(const QString& label, qint32 row);
// The label with another column in upper-case letters (up to ZZ); "" without a digit.
QString ReplaceCol(const QString& label, qint32 column);
// The next label of the walk from current to last along their shared column (downwards) or row
// (rightwards; this wins when both are shared); "" when the two are equal (exactly), either is
// empty, or they share neither. A run-time error gives what was built so far; it is logged and its
// words left in why (cleared at entry) for the caller to tell, its box shown here without why.
QString GetNextCell(const QString& current, const QString& last, QString* why = nullptr);
// The labels of a range from first to last, both included. The walk stops once it passes the
// last cell's row or column, so an end label written in other letter case still ends it. A range
// whose end lies before its start, or that shares neither row nor column, raises error 5. A step
// that fails ends the list there, as GetNextCell's does, its words in why.
QStringList RangeLabels(const QString& first, const QString& last, QString* why = nullptr);

// The sheet of a reference: its prefix's number, or currentSheet without a prefix.
qint32 GetSheetId(const QString& reference, qint32 currentSheet);
// The label of a reference, trimmed, without its prefix; "" for a blank one.
QString GetCellLabel(const QString& reference);
// True for exactly one of the operator characters + - * / ( ) # ^ | = ~ ] [ > <.
bool IsOperator(const QString& text);
// The formula with each operand (a non-empty run between operator characters and commas)
// replaced by `map` of it, left to right; operators and commas stay as they are.
QString MapOperands(const QString& formula, const std::function<QString(const QString& operand)>& map);

// The first definition of gCells on that sheet whose label equals the label without regard to
// case; null when none, or after a run-time error, logged and its words left in why as
// GetNextCell's.
std::shared_ptr<CCell> GetCell(qint32 sheetid, const QString& label, QString* why = nullptr);
// True for the numeric cell types A, N, D and M (upper case exactly).
bool CellTypeIsNum2(const QString& code);

// The shortest text of a number with at most 15 significant digits, "." as decimal mark and an
// exponent ("1E+15", "1.5E-10") only for very large or small magnitudes: how numbers go into SQL.
QString NumberText(double value);
// The number written by a cell's number format ("18.2": two decimals, halves away from zero); a
// blank format gives NumberText. A format part that is no whole number raises error 13.
QString FormatNumByMask(double value, const QString& format);
