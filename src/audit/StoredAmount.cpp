#include "audit/StoredAmount.h"

#include "db/DBTable.h"
#include "platform/AmountReading.h"

#include <algorithm>
#include <cmath>

StoredAmount ReadRowAmount(const DBCursor& row, int column)
{
    StoredAmount a;
    const DBCursor::Holds holds = row.Kind(column);
    if (holds == DBCursor::Holds::Null) return a;
    // A finite number needs no reading; a text or any other number goes through the one reading.
    if (holds == DBCursor::Holds::Number) {
        if (const double n = row.Number(column); std::isfinite(n)) {
            a.kind = StoredAmount::Figure;
            a.figure = n;
            return a;
        }
    }
    const AmountReading reading = ReadStoredAmount(holds == DBCursor::Holds::Number ? QVariant(row.Number(column))
                                                                                      : QVariant(row.Text(column)));
    if (reading.IsFigure()) {
        a.kind = StoredAmount::Figure;
        a.figure = reading.Number();
    } else if (reading.IsNoFigure()) {
        a.kind = StoredAmount::NoFigure;
        a.shown = reading.Held();
    }
    return a;
}

bool IsEmptyStored(const DBCursor& row, int column)
{
    switch (row.Kind(column)) {
    case DBCursor::Holds::Null: return true;
    case DBCursor::Holds::Number: return false;
    case DBCursor::Holds::Text: break;
    }
    // Blanks are among the space and the control characters: a text holding any character after
    // them is filled without a word, and the reading decides the rest.
    const QByteArrayView text = row.Utf8(column);
    if (std::any_of(text.begin(), text.end(), [](char b) { return uchar(b) > ' '; })) return false;
    return ReadStoredAmount(QVariant(QString::fromUtf8(text))).IsEmpty();
}
