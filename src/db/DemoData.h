#pragma once
#include <QString>

// Runs every statement of a script file (table-creation splitting rule) on the open database.
// Stops at the first statement the database refuses; returns "reason: statement", or the empty
// text when all ran.
QString RunScriptFile(const QString& path);

// The project's tables and the inventory system's demo data, in one transaction; the empty
// text on success, else what was refused.
QString LoadDemoData(const QString& tableScript, const QString& inventoryScript);
