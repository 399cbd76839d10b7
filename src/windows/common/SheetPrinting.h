#pragma once
#include "platform/ProgressText.h"
#include "cellui/CellPrint.h"

#include <QString>
#include <functional>

class CellBook;

// Prints (or previews) one sheet as the sheet windows do: page set-up 1, 1, 0, 0 and print option
// 1; with withoutLastColumn the last column of the shown sheet (the detail sheets' handling type, which is
// for the program, not for the paper) is hidden for the printout and shown again afterwards.
// Gives what print gives: whether the printout was made.
using SheetPrinter = std::function<bool(const CellBook& book, int sheet, bool preview)>;
bool PrintSheet(CellBook& book, int sheet, bool withoutLastColumn, bool preview, const SheetPrinter& print);
// PrintSheet's settings on a book kept for paper: the last column stays hidden with withoutLastColumn.
void SetUpForPaper(CellBook& book, bool withoutLastColumn);

// Runs save with the heading row and column of sheet 0 shown, so that a saved copy has them, and
// hides them again afterwards, also when save throws: the windows show their sheets without them.
void WithHeadingsShown(CellBook& book, const std::function<void()>& save);

// What the sheet windows tell the user after a printout was made or was not.
inline const QString kSentToPrinter = QStringLiteral("数据已发往打印机处理");
inline const QString kNotPrinted = QStringLiteral("打印未能完成");
inline const QString kSavedAsPdf = QStringLiteral("没有可用的打印机，打印内容已保存到PDF文件：");

// Where a printout went: nowhere (cancelled, or failed and said so), to the printer or into a PDF file.
enum class PrintedTo { Nothing, Printer, PdfFile };

// The printer side of a sheet window: the screen's is ScreenSheetPrinting (WorkbookDialog.h).
struct SheetPrintHooks {
    // The print dialog and the printout (`why` says why it failed).
    std::function<PrintOutcome(const CellBook& book, int sheet, QString* why)> print;
    // The preview, whose 打印 prints the sheet as PrintSetUpSheet does with a PDF file preset to
    // pdfName; where that printout went.
    std::function<PrintedTo(const CellBook& book, int sheet, const QString& pdfName)> preview;
    // Whether the machine has a printer; without one the printout goes into the PDF file named
    // through choosePdf (preset to a file name; empty: cancelled).
    std::function<bool()> hasPrinter;
    std::function<QString(const QString& fileName)> choosePdf;
};

// The printout of a sheet that has PrintSheet's settings, as every print place of the sheet windows
// makes it, their previews' 打印 among them: a cancelled dialog shows nothing; a failure says
// kNotPrinted and why; without a printer the clerk names a PDF file (preset to pdfName) and is told
// where the printout went.
PrintedTo PrintSetUpSheet(const CellBook& book, int sheet, const SheetPrintHooks& hooks, const QString& pdfName);

// 打印 and 预览 of a sheet window: PrintSetUpSheet or the preview after PrintSheet's settings.
// True when the printout (of the preview's 打印 too) went to the printer, for the windows that say so.
bool PrintFromWindow(CellBook& book, int sheet, bool withoutLastColumn, bool preview, const SheetPrintHooks& hooks,
                     const QString& pdfName);

// A sheet window's workbook is named after its tab: caption + kWorkbookSuffix.
inline const QString kWorkbookSuffix = QStringLiteral(".xlsx");

// Excel导出 of a sheet window's book: the file dialog (choose, preset to fileName; an empty path
// means cancelled), askOverwrite before an existing file is replaced, the export (withHeadings: with
// the heading row and column of sheet 0) and the message saying whether it was written, under the
// busy pointer with the progress text.
void ExportSheetWorkbook(CellBook& book, bool withHeadings, const QString& fileName, const QString& askOverwrite,
                         const ProgressText& progress, const std::function<QString(const QString& fileName)>& choose);
