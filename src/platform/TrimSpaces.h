#pragma once
#include <QString>

// The text without the blanks (U+0020 only) at its ends, as the runtime's Trim: tabs and other
// white space stay.
inline QString TrimSpaces(const QString& text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && text[b] == QLatin1Char(' ')) ++b;
    while (e > b && text[e - 1] == QLatin1Char(' ')) --e;
    return text.mid(b, e - b);
}
