#pragma once
#include <QString>
#include <QStringList>

// The number of STR/NUM value-column pairs of a floating-row table.
inline constexpr int kFloatColumnPairs = 40;
// What "@FLOAT_COLUMNS@" in a script stands for: STR1 to STRn as texts, then NUM1 to NUMn as
// numbers, n = kFloatColumnPairs, separated by commas.
QString FloatColumnsDefinition();

// Runs every statement of a script file (table-creation splitting rule, so no comments) on the
// open database, with "@FLOAT_COLUMNS@" written out. Stops at the first statement the database
// refuses; returns "reason: statement", or the empty text when all ran.
QString RunScriptFile(const QString& path);

// The scripts in order (the project's tables, the tables of the report framework and the
// inventory system, the demo data), in one transaction; the empty text on success, else what was
// refused.
QString LoadDemoData(const QStringList& scripts);
