/*
 * Asks for a file name and writes the book to it, as a template or a workbook, with a message only
 * when the writing fails.
 */
#include "cellui/CellSaveDialog.h"

#include "cell/io/CellTemplate.h"
#include "cell/io/CellXlsx.h"
#include "platform/FileProblem.h"
#include "platform/MessageBox.h"
#include "platformui/FileDialogs.h"

#include <QFileDialog>

void SaveCellBookDialog(const CellBook& book, QWidget* parent)
{
    const QString xlsx = QStringLiteral("EXCEL文件 (*.xlsx)");
    const QString cll = QStringLiteral("表格文件 (*.cll)");
    QFileDialog dialog(parent, QStringLiteral("保存"), QString(), xlsx + QStringLiteral(";;") + cll);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const QString path = ChosenFile(dialog, QString());
    // An empty path ends the save with nothing written and nothing said.
    if (path.isEmpty()) return;
    // A success speaks for itself in the folder; a failure is told, with its cause.
    QString why;
    // The selected filter decides the format, whatever suffix the path has.
    const bool asTemplate = dialog.selectedNameFilter() == cll;
    if (asTemplate ? SaveCellTemplate(book, path, &why) : ExportCellXlsx(book, path, -1, &why)) return;
    ShowMessageBox(FileNotWritten(asTemplate ? QStringLiteral("表格文件") : QStringLiteral("Excel文件"), path, why),
                   kMsgExclamation, QStringLiteral("提示"));
}
