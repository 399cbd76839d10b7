/*
 * Checks sheet sizes against the book's limits and words the messages for files that cannot be
 * opened.
 */
#include "cell/io/CellFileLimits.h"

#include "cell/CellSheet.h"

#include <QDir>

QString CellFileSheetSizeError(const QString& sheetName, qint64 rows, qint64 cols, qint64& fileCells)
{
    if (rows < 1 || cols < 1) return QStringLiteral("工作表“%1”的行数或列数无效").arg(sheetName);
    if (rows > kCellMaxRows || cols > kCellMaxCols)
        return QStringLiteral("工作表“%1”有%2行、%3列，超出了%4行、%5列的上限")
            .arg(sheetName, QString::number(rows), QString::number(cols), QString::number(kCellMaxRows),
                 QString::number(kCellMaxCols));
    // Reached only with both counts within their limits, so an absurd count from a file never
    // enters the product or the running total.
    fileCells += rows * cols;
    if (fileCells > kCellMaxFileCells)
        return QStringLiteral("各工作表的单元格合计超出了%1个的上限").arg(kCellMaxFileCells);
    return QString();
}

QString CellFileOpenError(const QString& path, const QString& reason)
{
    return QStringLiteral("不能打开文件“%1”：%2").arg(QDir::toNativeSeparators(path), reason);
}
