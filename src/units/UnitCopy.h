#pragma once
#include <QString>
#include <QStringList>
#include <functional>

// Copies of a template unit, the test data of a tree: its unit row (for a new unit), its
// declaration rows and its detail rows written under other codes.

// The code of the new unit with sequence number s: six-digit sequence number, the last nine
// characters of the template code, "0".
QString CopiedUnitCode(qint64 s, const QString& templateCode);

// The reporting units other than the template; false when the gateway refused the read (and said so).
bool ReportingUnitsBut(const QString& templateCode, QStringList& units);

// The rows one copy of the template writes: its unit row when withUnitRow, its declaration and
// detail rows; -1 when the gateway refused a read (and said so).
qint64 UnitCopyRows(const QString& templateCode, bool withUnitRow);

// Copies the template into the units target(0) to target(copies - 1), with the unit row when
// withUnitRow (new units), in one transaction: a statement the database refuses (logged under
// tag) leaves nothing behind and gives false with why in the database's words when it has them. A
// new unit's code with a character that no unit code holds is refused before anything is written
// (NewUnitCodeFault).
bool CopyUnit(const QString& templateCode, qint64 copies, const std::function<QString(qint64)>& target,
              bool withUnitRow, const QString& tag, QString& why);
