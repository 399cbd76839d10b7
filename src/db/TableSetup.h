#pragma once
#include <QString>
#include <QStringList>

// The statements of a table-creation script: each line trimmed and appended with nothing between;
// a line containing a semicolon ends the statement, whose last character is then dropped. Text
// after the last such line is never a statement.
QStringList SplitScript(const QString& text);
