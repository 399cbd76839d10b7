#include "db/RowAmount.h"

#include "db/DBTable.h"
#include "db/StoredField.h"

#include <algorithm>

AmountReading ReadRowAmount(const DBCursor& row, int column)
{
    // Read once, as it is held: readers of a batch's rows read millions of amounts. (A server's
    // binary column is read through its text as the driver gives it.)
    if (row.Typed())
        if (const StoredField f = row.Stored(column); f.kind != StoredField::Kind::Blob) return ReadFieldAmount(f);
    switch (row.Kind(column)) {
    case DBCursor::Holds::Null: return ReadStoredAmount(QVariant());
    case DBCursor::Holds::Number: return ReadStoredAmount(row.Number(column));
    case DBCursor::Holds::Text: break;
    }
    return ReadStoredAmountUtf8(row.Utf8(column));
}

AmountReading ReadFieldAmount(const StoredField& field)
{
    switch (field.kind) {
    case StoredField::Kind::Null: return ReadStoredAmount(QVariant());
    case StoredField::Kind::Integer: return ReadStoredAmount(field.integer);
    case StoredField::Kind::Real: return ReadStoredAmount(field.real);
    case StoredField::Kind::Text:
    case StoredField::Kind::Blob: break;
    }
    return ReadStoredAmountUtf8(field.bytes);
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
