#pragma once
#include "platform/AmountReading.h"

#include <QString>
#include <QStringList>
#include <QVariant>

// The sums of amounts that the clerk sees (a summary's sheet, the query's total, the audit's
// sides), added as the figures' digits add up on every kind of database. A server adds its
// DECIMAL columns exactly. The local database adds reals as doubles, which drift by cents over a
// province's lines: there every figure of whole cents (all that the sheets and packages write) is
// added as a whole number of cents, and only any other figure as the database adds it. A value
// the reading finds empty or no figure is left out.

// Two columns of a query over the rows of the amount (a column, or an expression of one row)
// that SummedFigure reads.
QString AmountSumSql(const QString& amount);
// The figure of the two columns of AmountSumSql; empty when no value was a figure.
AmountReading SummedFigure(const QVariant& first, const QVariant& second);
// Sums of amounts, many in one grouped query over a table's rows: as numbers (the audit's sides),
// each over the rows that meet a condition of its own, on the local database the nearest double
// of the whole cents' exact sum, with any other figure added, NULL when no value was a figure; or
// as the figures a sheet shows (a declaration's items).
// There each amount is read once per row, in a subquery, however many sums take it: the reading
// is long, and a statement that repeats it for every sum costs more to prepare than to run.
class AmountSums {
public:
    // The column of the sum of the amount (a column, or an expression of one row) over the rows
    // that meet the condition `when` (every row when it is empty).
    QString Sum(const QString& amount, const QString& when = {});
    // Three columns of what a group's rows of the amount column amount to, for a sheet that shows
    // it: the sum's two (SummedFigure reads them) and one value of the rows that is no figure as
    // the reading reads it, which shows instead (null where the amount columns are DECIMAL).
    QString Figure(const QString& column);
    // What the query reads, from " from" on: the table's rows that meet `where`, with the readings
    // of the amounts the sums asked for so far.
    QString From(const QString& table, const QString& where) const;

private:
    // The amount's place among those the subquery reads.
    qsizetype Read(const QString& amount);

    QStringList amounts_;  // read in the subquery, the local database only
};
