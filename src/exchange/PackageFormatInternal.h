#pragma once
#include "platform/AmountReading.h"

#include <QChar>
#include <QString>

// What the files of the package format (its lines, its reading and its row checks) share and
// nothing outside them uses.
namespace packageformat {

// A field ends at a bar; a bar, LF or CR inside a field travels as one of these.
inline const QChar kBar = QLatin1Char('|');
inline const QChar kEscBar = QChar(0x01), kEscLf = QChar(0x02), kEscCr = QChar(0x03);
// The field of a NULL.
inline const QString kNull = QStringLiteral("null");

// The field of a figure held as text: its digits without trailing zeros after the point ("12.50"
// as "12.5"), as a number's shortest digits are written, so that a figure is the same bytes
// whichever road writes its row and whatever holds it.
inline QString TextFigureField(const AmountReading& amount) { return amount.Rounded(15); }

// The line with its escaped line breaks put back.
inline QString RestoreLineBreaks(QString line)
{
    line.replace(kEscLf, QLatin1Char('\n'));
    line.replace(kEscCr, QLatin1Char('\r'));
    return line;
}

}  // namespace packageformat
