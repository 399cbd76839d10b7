#include "audit/StoredAmount.h"

#include "db/DBTable.h"
#include "sheets/DeclarationColumns.h"

#include <cmath>

StoredAmount ReadStoredAmount(const DBCursor& row, int column)
{
    StoredAmount a;
    switch (row.Kind(column)) {
    case DBCursor::Holds::Null: return a;
    case DBCursor::Holds::Number: {
        const double n = row.Number(column);
        if (std::isfinite(n)) {
            a.kind = StoredAmount::Figure;
            a.figure = n;
        } else {
            a.kind = StoredAmount::NoFigure;
            a.shown = n > 0 ? QStringLiteral("Inf") : QStringLiteral("-Inf");
        }
        return a;
    }
    case DBCursor::Holds::Text: break;
    }
    const QString text = row.Text(column);
    if (text.isEmpty()) return a;
    bool read = false;
    const double n = IsStoredAmountText(text) ? text.toDouble(&read) : 0.0;
    if (read && std::isfinite(n)) {
        a.kind = StoredAmount::Figure;
        a.figure = n;
    } else {
        a.kind = StoredAmount::NoFigure;
        a.shown = text;
    }
    return a;
}
