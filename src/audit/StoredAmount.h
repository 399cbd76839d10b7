#pragma once
#include <QString>

class DBCursor;

// What the audit makes of an amount of a declaration or detail row as the table keeps it: none
// (NULL or the empty text), a figure, or no figure (any other text, a number that is not finite),
// as the one reading of a stored value (ReadStoredAmount) reads it. The sums the database adds up
// and the inventory summary's cells are read otherwise: as numbers, a text as Qt reads it
// (ResultNumber).
struct StoredAmount {
    enum Kind { Empty, Figure, NoFigure } kind = Empty;
    double figure = 0;  // a figure's value; 0 otherwise
    QString shown;      // no figure: the value as stored, for the finding that names it
};
StoredAmount ReadRowAmount(const DBCursor& row, int column);
// Whether a stored value of any column is empty as an amount is: NULL or a text of blanks, the
// empty text among them.
bool IsEmptyStored(const DBCursor& row, int column);
