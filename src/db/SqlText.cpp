#include "db/SqlText.h"

#include <algorithm>

QString SqlEscape(const QString& value)
{
    QString v = value;
    v.replace(QLatin1Char('\''), QLatin1String("''"));
    return v;
}

QString SqlQuote(const QString& value) { return QLatin1Char('\'') + SqlEscape(value) + QLatin1Char('\''); }

QStringList SqlQuotedLists(const QStringList& values)
{
    constexpr int kMaxInList = 1000;
    QStringList lists;
    for (qsizetype i = 0; i < values.size(); i += kMaxInList) {
        QStringList quoted;
        for (qsizetype j = i; j < std::min(values.size(), i + kMaxInList); ++j) quoted << SqlQuote(values[j]);
        lists << quoted.join(QLatin1Char(','));
    }
    return lists;
}

QString SqlInCondition(const QString& column, const QStringList& values)
{
    QStringList terms;
    for (const QString& list : SqlQuotedLists(values)) terms << column + QStringLiteral(" in (") + list + QLatin1Char(')');
    return terms.size() == 1 ? terms.front() : QLatin1Char('(') + terms.join(QStringLiteral(" or ")) + QLatin1Char(')');
}
