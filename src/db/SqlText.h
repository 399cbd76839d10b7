#pragma once
#include <QString>
#include <QStringList>

// A text value as an SQL literal: between single quotes, inner quotes doubled. Every text that
// comes from users, files, packages or the database goes into SQL through this.
QString SqlQuote(const QString& value);
// The same without the surrounding quotes, for texts that are built as '...' around it.
QString SqlEscape(const QString& value);
// The most values of one IN list: Oracle refuses a longer one.
constexpr int kSqlInListMost = 1000;
// The values as quoted SQL lists ("'a','b'") of at most kSqlInListMost each.
QStringList SqlQuotedLists(const QStringList& values);
// "column in (...)" for the values; on a server more than 1,000 become
// "(column in (...) or column in (...))", on the local database they stay one list.
QString SqlInCondition(const QString& column, const QStringList& values);

// The statement with the content of every quoted text value removed ('it''s' becomes ''), so
// that checks of the statement's own syntax never look at its values. A quote left open runs to
// the end.
QString SqlOutsideLiterals(const QString& sql);

// The statement's "?" places numbered as PostgreSQL takes them ($1, $2, …); a "?" inside a quoted
// value or name stays.
QString SqlNumberedPlaces(const QString& sql);

// Whether the database can store a text as it is: it holds no NUL character and no half of a
// surrogate pair.
bool IsStorableText(const QString& text);
// What is wrong with such a text, as it follows the field's name in a refusal.
QString UnstorableTextFault();
// The refusal of a text that cannot be stored, naming its field and, when given, where it stands
// ("明细第3行的").
QString UnstorableTextMessage(const QString& field, const QString& where = QString());
