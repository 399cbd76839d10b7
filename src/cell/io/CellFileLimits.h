#pragma once
#include <QString>

// The limits of the book (CellSheet.h) as the file formats hold a file to them.

// Adds a sheet of a file to the running total of its cells; the reason the file cannot be opened
// when the sheet or the total lies beyond the limits above, else an empty text.
QString CellFileSheetSizeError(const QString& sheetName, qint64 rows, qint64 cols, qint64& fileCells);
// The message that a file cannot be opened, naming the file and the reason.
QString CellFileOpenError(const QString& path, const QString& reason);
