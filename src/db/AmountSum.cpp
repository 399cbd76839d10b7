#include "db/AmountSum.h"

#include "db/Dialect.h"

namespace {

// The parts of a sum on the local database, each an expression of one row: the whole cents of a
// figure of whole cents, and any other figure as it is.
struct LocalParts {
    QString cents, rest;
};

LocalParts LocalSumParts(const QString& amount)
{
    // Numbers need no look at a text: a whole number is a figure, a real one unless infinite.
    // A real below 1e13 is a figure of whole cents exactly when its cents, divided again, give it back.
    const QString cents = QStringLiteral("abs(%1)<1e13 and round(%1*100)/100.0=%1").arg(amount);
    const QString bigWhole = QStringLiteral("(%1<-92233720368547757 or %1>92233720368547757)").arg(amount);
    return {QStringLiteral("case typeof(%1) when 'integer' then (case when not %2 then %1*100 end) "
                           "when 'real' then (case when %3 then cast(round(%1*100) as integer) end) end")
                .arg(amount, bigWhole, cents),
            QStringLiteral("case typeof(%1) when 'integer' then (case when %2 then %1 end) "
                           "when 'real' then (case when not (%3) and abs(%1)<=1.7976931348623157e308 then %1 end) "
                           "when 'null' then null else (case when not (%4 or %5) then %1 end) end")
                .arg(amount, bigWhole, cents, SqliteEmptyAmount(amount), SqliteNoFigure(amount))};
}

}  // namespace

QString AmountSumSql(const QString& amount)
{
    if (CurrentDialect().amountColumnsDecimal) return QStringLiteral("sum(%1),null").arg(amount);
    const LocalParts parts = LocalSumParts(amount);
    return QStringLiteral("sum(%1),sum(%2)").arg(parts.cents, parts.rest);
}

AmountReading SummedFigure(const QVariant& first, const QVariant& second)
{
    if (CurrentDialect().amountColumnsDecimal) return ReadStoredAmount(first);
    const AmountReading rest = ReadStoredAmount(second);
    if (first.isNull()) return rest;
    const qint64 cents = first.toLongLong();
    if (!rest.IsEmpty()) return ReadStoredAmount(double(cents) / 100 + rest.Number());
    const qint64 whole = cents / 100, part = cents % 100;
    return ReadStoredAmount(QStringLiteral("%1%2.%3")
                                .arg(cents < 0 ? QStringLiteral("-") : QString())
                                .arg(qAbs(whole))
                                .arg(qAbs(part), 2, 10, QLatin1Char('0')));
}

namespace {

QString CentsColumn(qsizetype amount) { return QStringLiteral("qv_cents%1").arg(amount); }
QString RestColumn(qsizetype amount) { return QStringLiteral("qv_rest%1").arg(amount); }

}  // namespace

qsizetype AmountSums::Read(const QString& amount)
{
    qsizetype at = amounts_.indexOf(amount);
    if (at < 0) {
        at = amounts_.size();
        amounts_ << amount;
    }
    return at;
}

QString AmountSums::Sum(const QString& amount, const QString& when)
{
    // The condition is asked once a part, around the amount's reading rather than inside it.
    const auto sum = [&when](const QString& part) {
        return when.isEmpty() ? QStringLiteral("sum(%1)").arg(part)
                              : QStringLiteral("sum(case when (%1) then %2 end)").arg(when, part);
    };
    if (CurrentDialect().amountColumnsDecimal) return sum(amount);
    const qsizetype at = Read(amount);
    // Either part may have no figure to add: the sum is NULL only when neither has one.
    const QString cents = sum(CentsColumn(at)) + QStringLiteral("/100.0"), rest = sum(RestColumn(at));
    return QStringLiteral("coalesce(%1+%2,%1,%2)").arg(cents, rest);
}

QString AmountSums::Figure(const QString& column)
{
    // DECIMAL columns hold figures only.
    if (CurrentDialect().amountColumnsDecimal) return AmountSumSql(column) + QStringLiteral(",null");
    const qsizetype at = Read(column);
    const QString cents = CentsColumn(at), rest = RestColumn(at);
    // Every value that is not empty is a figure of one of the parts or no figure: a value in
    // neither part is no figure when it is not empty, which the short empty reading tells.
    return QStringLiteral("sum(%1),sum(%2),max(case when %1 is null and %2 is null and not %3 then %4 end)")
        .arg(cents, rest, SqliteEmptyAmount(column), column);
}

QString AmountSums::From(const QString& table, const QString& where) const
{
    const QString rows = QStringLiteral(" from ") + table + QStringLiteral(" where ") + where;
    if (amounts_.isEmpty()) return rows;
    QString read = QStringLiteral(" from (select *");
    for (qsizetype a = 0; a < amounts_.size(); ++a) {
        const LocalParts parts = LocalSumParts(amounts_[a]);
        read += QLatin1Char(',') + parts.cents + QStringLiteral(" as ") + CentsColumn(a) + QLatin1Char(',') +
                parts.rest + QStringLiteral(" as ") + RestColumn(a);
    }
    // SQLite would merge a plain subquery into the query and so read the amounts once per sum
    // again; an offset keeps the subquery apart.
    return read + rows + QStringLiteral(" limit -1 offset 0) qv_rows");
}
