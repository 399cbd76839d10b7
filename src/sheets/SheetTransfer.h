#pragma once
#include "sheets/DeclarationColumns.h"
#include "sheets/SheetLayout.h"

#include <QStringList>
#include <QtGlobal>
#include <memory>
#include <optional>

class CellBook;

// Taking an imported workbook (sheet 0 of `from`, as the entry windows' export writes it) over
// into the shown sheet: only the value cells of the sheet's own layout change.

// What sets sheet 0 of an imported workbook apart from the layout of the tab's template (sheet 0
// of `layout`): every shown text of the template in rows 1 to lastLayoutRow (title, captions,
// column headings and, on a declaration sheet, the item names and numbers) must stand in the
// same cell of the workbook, spaces aside; the unit line, which names a unit, is not layout.
// Each difference reads "C6应为“账面数”，文件中为“…”" with the cell named as in Excel; none
// when the workbook has the template's layout.
QStringList LayoutDifferences(const CellBook& workbook, const CellBook& layout, int lastLayoutRow);

// Why the amount cell (col, row) of a sheet of the kind does not take a figure or text typed into
// it or brought by a workbook (its shown text, and its number when the cell holds one), named as
// the save names the cell: "第1项的“账面数”“1,5”不是数值（“,”只用作每三位数字之间的分隔，小数点用
// “.”）", "明细第1行的“申报损益金额”“…”超出金额的范围（…）". Empty when the cell takes it, for an
// empty text and for a cell that holds no amount.
QString AmountRefusal(EntrySheet sheet, qint16 kind, int col, int row, const QString& text,
                      std::optional<double> number = {});
// What keeps the amounts of an imported workbook (sheet 0 of `from`) from the shown sheet `to`:
// each amount cell the import would take that its column refuses, "C9：" followed by the
// refusal (AmountRefusal), then each total they would take beyond the range (TotalRefusals);
// none when every one can be taken.
QStringList WorkbookAmountRefusals(const CellBook& from, const CellBook& to, EntrySheet sheet, qint16 kind);

// A copy of sheet 0 of the shown sheet, on which what would come in is tried first.
std::unique_ptr<CellBook> SheetTrial(const CellBook& sheet);
// The totals of the declaration sheet of the kind (the formula cells among its item amounts) that
// `after`, the shown sheet `before` with what was typed, pasted or imported, takes beyond their
// column's range while `before` kept them within it, named as the sheet names them:
// "资产合计的“账面数”将为“10000003685999.99”，超出金额的范围（…）", with `cellNames` after the
// total's cell ("C9："). None when no total leaves its range.
QStringList TotalRefusals(const CellBook& before, const CellBook& after, qint16 kind, bool cellNames = false);

// The declaration sheet of the kind: the nine amounts of both halves of every item row. A cell
// that holds a formula or is a shown text (type 5) keeps what it has; an empty workbook cell
// empties the amount. A figure comes over as a number, a text that is none ("12,5") as a text
// (the entry windows refuse such a workbook before: WorkbookAmountRefusals).
void CopyDeclarationValues(const CellBook& from, CellBook& to, qint16 kind);

// The detail sheet, freshly opened with its one empty line: the workbook's lines from row 10 on,
// numbered afresh from 1, with the drop-down lists. Taken: the name, the amount (when the cell
// holds one; as a declaration's amount), the gain/loss type, the asset-class name, the evidence
// number and count, the memo and the handling type, as texts. Rows with none of them are not lines
// and are left out; without any line the sheet keeps its empty one with the lists. The asset-class
// codes are not in a workbook: the check finds the classes by their names.
void CopyDetailLines(const CellBook& from, CellBook& to);
