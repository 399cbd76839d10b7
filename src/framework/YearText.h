#pragma once
#include "platform/RuntimeError.h"

#include <QRegularExpression>
#include <QString>

// A year as the score and statistics statements take it: digits, optionally after "Y". Anything
// else, an empty text too, is RuntimeError 13 "类型不匹配：年度“<text>”", before the year reaches a statement.
inline void CheckYear(const QString& year)
{
    static const QRegularExpression form(QStringLiteral("^Y?[0-9]+$"));
    if (!form.match(year).hasMatch()) throw StandardError(kErrTypeMismatch, QStringLiteral("年度“%1”").arg(year));
}
