#include "db/SqlText.h"

#include "db/Dialect.h"
#include "platform/ProgressText.h"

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
    QStringList lists;
    for (qsizetype i = 0; i < values.size(); i += kSqlInListMost) {
        QStringList quoted;
        for (qsizetype j = i; j < std::min(values.size(), i + kSqlInListMost); ++j) {
            quoted << SqlQuote(values[j]);
            RepaintWhenDue();  // a province's tens of thousands of units
        }
        lists << quoted.join(QLatin1Char(','));
    }
    return lists;
}

QString SqlInCondition(const QString& column, const QStringList& values)
{
    // The local database takes a list of any length, and one list lets it walk the column's index
    // in order, where lists joined by "or" leave it to sort what they find.
    if (CurrentDialect().inListsOfAnyLength) {
        QStringList quoted;
        quoted.reserve(values.size());
        for (const QString& value : values) quoted << SqlQuote(value);
        return column + QStringLiteral(" in (") + quoted.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    QStringList terms;
    for (const QString& list : SqlQuotedLists(values)) terms << column + QStringLiteral(" in (") + list + QLatin1Char(')');
    return terms.size() == 1 ? terms.front() : QLatin1Char('(') + terms.join(QStringLiteral(" or ")) + QLatin1Char(')');
}

QString SqlOutsideLiterals(const QString& sql)
{
    QString out;
    out.reserve(sql.size());
    bool inside = false;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (c != QLatin1Char('\'')) {
            if (!inside) out += c;
            continue;
        }
        // A doubled quote inside a literal is part of its value.
        if (inside && i + 1 < sql.size() && sql[i + 1] == QLatin1Char('\'')) {
            ++i;
            continue;
        }
        inside = !inside;
        out += c;
    }
    return out;
}

QString SqlNumberedPlaces(const QString& sql)
{
    QString out;
    out.reserve(sql.size() + 16);
    QChar quote;  // the quote of the literal or name we are in, if any
    int place = 0;
    for (const QChar c : sql) {
        // A doubled quote closes and opens again: the state comes out the same.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            if (quote.isNull()) quote = c;
            else if (quote == c) quote = QChar();
        }
        if (c == QLatin1Char('?') && quote.isNull()) out += QLatin1Char('$') + QString::number(++place);
        else out += c;
    }
    return out;
}

bool IsStorableText(const QString& text)
{
    return !text.contains(QChar(u'\0')) && QStringView(text).isValidUtf16();
}

QString UnstorableTextFault() { return QStringLiteral("含有数据库不能保存的字符（空字符或不成对的代理字符）"); }

QString UnstorableTextMessage(const QString& field, const QString& where)
{
    return where + QStringLiteral("“%1”").arg(field) + UnstorableTextFault() + QStringLiteral("。");
}
