#pragma once
#include "platform/AmountReading.h"

#include <QString>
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
// The same sum as one column, a number, for an expression of sums, over the rows that meet the
// condition `when` (every row when it is empty): on the local database the nearest double of the
// whole cents' exact sum, with any other figure added; NULL when no value was a figure.
QString AmountSumNumberSql(const QString& amount, const QString& when = {});
// A column of a grouped query: one value of the rows of the amount column that is no figure as
// the reading reads it, to show in place of their sum; null where the amount columns are DECIMAL
// and hold figures only.
QString NoFigureAmountSql(const QString& column);
