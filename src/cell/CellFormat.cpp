/*
 * Turns a cell's number format and alignment into what is shown, and supplies the default colours.
 * FormatCellNumber and ShownCellNumber clamp the decimals alike and round through
 * RoundedDecimalText, so the shown text and the returned figure agree only while both are changed
 * together.
 */
#include "cell/CellFormat.h"

#include "platform/DecimalRounding.h"

#include <algorithm>
#include <cmath>

const std::vector<int>& CellDefaultPalette()
{
    static const std::vector<int> palette = {
        CellRGB(0, 0, 0),       CellRGB(255, 255, 255), CellRGB(255, 0, 0),     CellRGB(0, 255, 0),
        CellRGB(0, 0, 255),     CellRGB(255, 255, 0),   CellRGB(255, 0, 255),   CellRGB(0, 255, 255),
        CellRGB(128, 0, 0),     CellRGB(0, 128, 0),     CellRGB(0, 0, 128),     CellRGB(128, 128, 0),
        CellRGB(128, 0, 128),   CellRGB(0, 128, 128),   CellRGB(192, 192, 192), CellRGB(128, 128, 128),
    };
    return palette;
}

QString FormatCellNumber(double value, const CellLook& cell)
{
    if (cell.numType == 0 && cell.separator == 0) return CellNumberText(value);
    const int digits = std::clamp(cell.digits, 0, 15);
    QString s = CellNumberText(value);
    if (cell.numType != 0 && std::isfinite(value)) {
        // Rounded as the save rounds, so that what is shown is what will be stored.
        s = RoundedDecimalText(value, digits);
        // Pads with zeros up to the decimals asked for: with 3 digits, "2.5" has one and gets
        // "00", while "2" first gets its point.
        const qsizetype dot = s.indexOf(QLatin1Char('.'));
        const qsizetype have = dot < 0 ? 0 : s.size() - dot - 1;
        if (digits > 0 && dot < 0) s += QLatin1Char('.');
        s += QString(digits - have, QLatin1Char('0'));
    }
    if (s == QLatin1String("-0")) s.remove(0, 1);
    if (cell.separator && std::isfinite(value)) {
        const int start = s.startsWith(QLatin1Char('-')) ? 1 : 0;
        int dot = s.indexOf(QLatin1Char('.'));
        // Without a point the whole part ends where the text ends. Commas go in from the right, so
        // the positions still to come stay valid: "1234567" gets them at 4 and 1.
        if (dot < 0) dot = s.size();
        if (!s.contains(QLatin1Char('e')))
            for (int i = dot - 3; i > start; i -= 3) s.insert(i, QLatin1Char(','));
    }
    return s;
}

double ShownCellNumber(double value, const CellLook& cell)
{
    if (cell.numType == 0 || !std::isfinite(value)) return value;
    return RoundedDecimalText(value, std::clamp(cell.digits, 0, 15)).toDouble();
}

QString StripAlignCode(const QString& text, int& align, QChar* code)
{
    if (code) *code = QChar();
    if (text.size() < 2 || text[0] != QLatin1Char('&')) return text;
    const QChar k = text[1].toUpper();
    const int horizontal = k == QLatin1Char('L') ? kCellAlignLeft
                           : k == QLatin1Char('C') ? kCellAlignCenter
                           : k == QLatin1Char('R') ? kCellAlignRight
                                                   : 0;
    if (!horizontal) return text;
    // Clears the left, right and centre bits and keeps the vertical ones: 34 with "&C" becomes 32
    // + 4 = 36.
    align = (align & ~7) | horizontal;
    if (code) *code = k;
    return text.mid(2);
}
