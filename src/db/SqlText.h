#pragma once
#include <QString>

// A text value as an SQL literal: between single quotes, inner quotes doubled. Every text that
// comes from users, files, packages or the database goes into SQL through this.
QString SqlQuote(const QString& value);
// The same without the surrounding quotes, for texts that are built as '...' around it.
QString SqlEscape(const QString& value);
