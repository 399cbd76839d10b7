/*
 * Prepares a sheet for paper, sends it to the printer or a PDF file, and exports a book to Excel.
 * PrintFromWindow is the way in for a window's printing: PrintSheet applies the settings and calls
 * back, and the callback runs the preview or PrintSetUpSheet, which tells the user of a failure or
 * a saved PDF. Changes made to the book's hidden columns and headings for one output are undone
 * once it is done.
 */
#include "windows/common/SheetPrinting.h"

#include "appcore/Messages.h"
#include "appui/FormHelpers.h"
#include "cell/CellBook.h"
#include "cell/io/CellXlsx.h"
#include "platform/MessageBox.h"

#include <QDir>
#include <QFileInfo>

void SetUpForPaper(CellBook& book, bool withoutLastColumn)
{
    book.PrintPageSetup(1, 1, 0, 0);
    book.PrintSetOption(1);
    // The detail sheets are books of one sheet: the shown sheet is sheet 0.
    const int last = book.GetCols(0) - 1;
    // Columns count from 0: in a book of 8 columns, column 7 is hidden.
    if (withoutLastColumn) book.SetColHidden(last, last);
}

// Without a print function the book is left untouched. Otherwise the page settings stay on the
// book afterwards, and just the last column is put back.
bool PrintSheet(CellBook& book, int sheet, bool withoutLastColumn, bool preview, const SheetPrinter& print)
{
    if (!print) return false;
    SetUpForPaper(book, withoutLastColumn);
    const bool printed = print(book, sheet, preview);
    const int last = book.GetCols(0) - 1;
    if (withoutLastColumn) book.SetColUnhidden(last, last);
    return printed;
}

PrintedTo PrintSetUpSheet(const CellBook& book, int sheet, const SheetPrintHooks& hooks, const QString& pdfName)
{
    const QString title = QStringLiteral("提示");
    QString why, pdf;
    // Starting as Cancelled makes a missing print hook end silently, like a cancelled dialog.
    PrintOutcome outcome = PrintOutcome::Cancelled;
    // A missing hasPrinter hook counts as having a printer.
    const bool toPdf = hooks.hasPrinter && !hooks.hasPrinter();
    if (toPdf) {
        pdf = hooks.choosePdf ? hooks.choosePdf(pdfName) : QString();
        if (pdf.isEmpty()) return PrintedTo::Nothing;
        outcome = PrintCellSheetToPdf(book, sheet, pdf, &why) > 0 ? PrintOutcome::Printed : PrintOutcome::Failed;
    } else if (hooks.print) {
        outcome = hooks.print(book, sheet, &why);
    }
    if (outcome == PrintOutcome::Cancelled) return PrintedTo::Nothing;
    if (outcome == PrintOutcome::Failed) {
        ShowMessageBox(why.isEmpty() ? kNotPrinted : kNotPrinted + QStringLiteral("：") + why, kMsgExclamation, title);
        return PrintedTo::Nothing;
    }
    if (!toPdf) return PrintedTo::Printer;
    ShowMessageBox(kSavedAsPdf + QDir::toNativeSeparators(pdf), kMsgInformation, title);
    return PrintedTo::PdfFile;
}

bool PrintFromWindow(CellBook& book, int sheet, bool withoutLastColumn, bool preview, const SheetPrintHooks& hooks,
                     const QString& pdfName)
{
    // The bool that PrintSheet passes on cannot tell paper from PDF, so the callback keeps the
    // destination here. A printout saved as PDF therefore gives false.
    PrintedTo to = PrintedTo::Nothing;
    PrintSheet(book, sheet, withoutLastColumn, preview, [&](const CellBook& b, int s, bool p) {
        if (!p) to = PrintSetUpSheet(b, s, hooks, pdfName);
        else if (hooks.preview) to = hooks.preview(b, s, pdfName);
        return to != PrintedTo::Nothing;
    });
    return to == PrintedTo::Printer;
}

void WithHeadingsShown(CellBook& book, const std::function<void()>& save)
{
    book.SetColUnhidden(0, 0);
    book.SetRowUnhidden(0, 0);
    // The destructor hides the headings on every way out, and does so even if they were showing
    // before the call.
    struct HideAgain {
        CellBook& b;
        ~HideAgain()
        {
            b.SetColHidden(0, 0);
            b.SetRowHidden(0, 0);
        }
    } hide{book};
    if (save) save();
}

void ExportSheetWorkbook(CellBook& book, bool withHeadings, const QString& fileName, const QString& askOverwrite,
                         const ProgressText& progress, const std::function<QString(const QString& fileName)>& choose)
{
    const QString title = QStringLiteral("提示");
    BusyPointer busy;
    ShowProgress(progress, QStringLiteral("导出Excel文件..."));
    const QString path = choose ? choose(fileName) : QString();
    // A new path is exported without a question; for an existing one any answer but yes skips both
    // the export and its message.
    if (!path.isEmpty() &&
        (!QFileInfo::exists(path) || ShowMsg(askOverwrite, kMsgKindYesNo, kMsgDefaultButton2) == kAnswerYes)) {
        int written = 0;
        // save returns nothing, so the result comes out through written. With headings, they are
        // hidden again before the message box opens.
        const auto write = [&] { written = ExportCellXlsx(book, path) ? 1 : 0; };
        if (withHeadings)
            WithHeadingsShown(book, write);
        else
            write();
        if (written == 1)
            ShowMessageBox(QStringLiteral("成功转出Excel文件"), kMsgInformation, title);
        else
            ShowMessageBox(QStringLiteral("转出Excel文件失败，请确认Excel文件未被打开"), kMsgExclamation, title);
    }
    // Reached after a cancelled choice too, so the progress text does not stay behind.
    ShowProgress(progress, QString());
}
