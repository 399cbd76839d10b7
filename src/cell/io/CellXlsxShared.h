#pragma once
#include <QByteArray>
#include <QString>

#include <zip.h>

// What the workbook's reader and its writers share.

// A text's alignment code ("&L") becomes the cell's alignment in the workbook, as the sheet shows it;
// the workbook's custom property kXlsxAlignCodesProperty (in pieces of at most 255 characters, Excel's
// limit) lists those cells as "sheet:row:col:code;" so that an import gives the stored text back.
inline const QString kXlsxAlignCodesProperty = QStringLiteral("QuorvelAlignCodes");

// The whole of one entry of a workbook's zip; false when it is missing, larger than 512 MiB or
// cannot be read.
bool ReadXlsxEntry(zip_t* z, const QString& name, QByteArray& out);
