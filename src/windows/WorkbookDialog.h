#pragma once
#include <QDir>
#include <QFileDialog>
#include <QString>

// The entry and query windows' workbook file dialog, in the home folder and preset to fileName,
// for reading or (save) writing; the caller asks about an existing file itself. The chosen path;
// empty when cancelled.
inline QString ChooseWorkbookFile(QWidget* parent, const QString& fileName, bool save)
{
    const QString title = QStringLiteral("选择文件夹"), filter = QStringLiteral("EXCEL文件 (*.xlsx)");
    const QString start = QDir::home().filePath(fileName);
    return save ? QFileDialog::getSaveFileName(parent, title, start, filter, nullptr, QFileDialog::DontConfirmOverwrite)
                : QFileDialog::getOpenFileName(parent, title, start, filter);
}
