#pragma once
#include "platform/ProgressText.h"

#include <QString>
#include <functional>

class CellBook;

// Prints (or previews) one sheet as the sheet windows do: page set-up 1, 1, 0, 0 and print option
// 1; with withoutLastColumn the last column of the shown sheet (the detail sheets' handling type, which is
// for the program, not for the paper) is hidden for the printout and shown again afterwards.
// Gives what print gives: whether the printout was made.
using SheetPrinter = std::function<bool(const CellBook& book, int sheet, bool preview)>;
bool PrintSheet(CellBook& book, int sheet, bool withoutLastColumn, bool preview, const SheetPrinter& print);

// Runs save with the heading row and column of sheet 0 shown, so that a saved copy has them, and
// hides them again afterwards, also when save throws: the windows show their sheets without them.
void WithHeadingsShown(CellBook& book, const std::function<void()>& save);

// What the sheet windows tell the user after a printout was made or was not.
inline const QString kSentToPrinter = QStringLiteral("数据已发往打印机处理");
inline const QString kNotPrinted = QStringLiteral("打印未能完成");

// A sheet window's workbook is named after its tab: caption + kWorkbookSuffix.
inline const QString kWorkbookSuffix = QStringLiteral(".xlsx");

// Excel导出 of a sheet window's book: the file dialog (choose, preset to fileName; an empty path
// means cancelled), askOverwrite before an existing file is replaced, the export (withHeadings: with
// the heading row and column of sheet 0) and the message saying whether it was written, under the
// busy pointer with the progress text.
void ExportSheetWorkbook(CellBook& book, bool withHeadings, const QString& fileName, const QString& askOverwrite,
                         const ProgressText& progress, const std::function<QString(const QString& fileName)>& choose);
