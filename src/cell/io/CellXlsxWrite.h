#pragma once
#include <QString>

#include <functional>

class CellBook;

// The two steps of writing a workbook, which the streamed export builds on.

// Lays the book's sheets (one sheet when sheet >= 0) out as a workbook in the file; false when the
// library failed.
bool WriteXlsxWorkbook(const CellBook& book, int sheet, const QString& file);

// Writes a workbook for path through a temporary file beside the file the name leads to, put in
// place (PutInPlace) when write, given the temporary file's name, succeeds; else write's cause,
// or without one why the file could not be written.
bool WriteXlsxInPlace(const QString& path, QString* why,
                      const std::function<bool(const QString& tmp, QString& cause)>& write);
