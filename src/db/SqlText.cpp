#include "db/SqlText.h"

QString SqlEscape(const QString& value)
{
    QString v = value;
    v.replace(QLatin1Char('\''), QLatin1String("''"));
    return v;
}

QString SqlQuote(const QString& value) { return QLatin1Char('\'') + SqlEscape(value) + QLatin1Char('\''); }
