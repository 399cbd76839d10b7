#pragma once
#include <QString>

// Fills the database of the program folder (already open through gDBTable) with the project's
// tables and the inventory system's demo data from the given script. Returns the empty text on
// success, else what the database refused.
QString LoadDemoData(const QString& inventoryScript);
