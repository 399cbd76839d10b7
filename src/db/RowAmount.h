#pragma once
#include "platform/AmountReading.h"

class DBCursor;
struct StoredField;

// An amount of a row as the table keeps it, read by the one reading of a stored value
// (ReadStoredAmount), for readers of many rows that hold no variant per field.
AmountReading ReadRowAmount(const DBCursor& row, int column);
AmountReading ReadFieldAmount(const StoredField& field);
// Whether a stored value of any column is empty as an amount is: NULL or a text of blanks, the
// empty text among them.
bool IsEmptyStored(const DBCursor& row, int column);
