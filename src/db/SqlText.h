#pragma once
#include <QString>
#include <QStringList>

// A text value as an SQL literal: between single quotes, inner quotes doubled. Every text that
// comes from users, files, packages or the database goes into SQL through this.
QString SqlQuote(const QString& value);
// The same without the surrounding quotes, for texts that are built as '...' around it.
QString SqlEscape(const QString& value);
// The values as quoted SQL lists ("'a','b'") of at most 1,000 each: Oracle refuses a longer IN list.
QStringList SqlQuotedLists(const QStringList& values);
// "column in (...)" for the values; more than 1,000 become "(column in (...) or column in (...))".
QString SqlInCondition(const QString& column, const QStringList& values);
