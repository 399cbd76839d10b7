#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Upgrade scripts are written line by line for the server databases: a line ending in ";" ends a
// statement (without the ";"), a line "/" ends one as it stands, lines starting with "/*", "--" or
// "#" are skipped, and the other lines join with CR LF. Only spaces are trimmed, so a tab-indented
// comment is statement text. A last statement without a terminator is never run.
QStringList SplitUpgradeScript(const QString& text);

// Runs the script file on an open connection, statement by statement, each committed on its own.
// Stops at the first statement the database refuses (or a file that cannot be read) and gives its
// description in `error`; the statements before it stay applied.
bool RunSqlScript(QSqlDatabase& db, const QString& scriptFile, QString& error);
