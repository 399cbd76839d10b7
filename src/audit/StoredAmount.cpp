#include "audit/StoredAmount.h"

#include "db/DBTable.h"
#include "platform/AmountReading.h"

#include <cmath>

StoredAmount ReadStoredAmount(const DBCursor& row, int column)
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
