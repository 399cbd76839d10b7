#pragma once
#include "cellui/CellPrint.h"
#include "platformui/FileDialogs.h"
#include "windows/common/SheetPrinting.h"

#include <QDir>
#include <QFileDialog>
#include <QString>

// The entry and query windows' workbook file dialog, in the home folder and preset to fileName,
// for reading or (save) writing; the caller asks about an existing file itself. The chosen path;
// empty when cancelled.
inline QString ChooseWorkbookFile(QWidget* parent, const QString& fileName, bool save)
{
    QFileDialog dialog(parent, QStringLiteral("选择文件夹"), QDir::homePath(), QStringLiteral("EXCEL文件 (*.xlsx)"));
    if (save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    return ChosenFile(dialog, fileName);
}

// The file a print run writes on a machine without a printer, preset to fileName in the home
// folder; an existing file is asked about before it is replaced. Empty when cancelled.
inline QString ChoosePdfFile(QWidget* parent, const QString& fileName)
{
    QFileDialog dialog(parent, QStringLiteral("没有可用的打印机，请选择保存打印内容的PDF文件"), QDir::homePath(),
                       QStringLiteral("PDF文件 (*.pdf)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    return ChosenFile(dialog, fileName);
}

// A sheet window's printer on the screen: the print dialog, the preview window, and without a
// printer the PDF file chosen as above, each over parent.
inline SheetPrintHooks ScreenSheetPrinting(QWidget* parent)
{
    SheetPrintHooks hooks;
    hooks.print = [parent](const CellBook& book, int sheet, QString* why) {
        return PrintCellSheet(book, sheet, true, parent, why);
    };
    hooks.preview = [parent](const CellBook& book, int sheet, const QString& pdfName) {
        PrintedTo to = PrintedTo::Nothing;
        PreviewCellSheet(book, sheet, parent, [&](QWidget* preview) {
            to = PrintSetUpSheet(book, sheet, ScreenSheetPrinting(preview), pdfName);
            return to != PrintedTo::Nothing;
        });
        return to;
    };
    hooks.hasPrinter = PrinterInstalled;
    hooks.choosePdf = [parent](const QString& fileName) { return ChoosePdfFile(parent, fileName); };
    return hooks;
}
