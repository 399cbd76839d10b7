#pragma once
#include <QString>
#include <QStringList>

// A generated province: one province unit over cities, counties and departments (the summary
// units of the upper levels) and the reporting units below the departments, in the proportions of
// a real one (50,000 units: 14 cities, 140 counties, 1,313 departments, 48,532 reporting units).
// Each reporting unit declares one kind, 事业 a little more often than 行政, every item of its
// kind's sheet (30 or 56 rows, about 45 on average) with amounts that keep the sheet's identities,
// the inventory system's summary that agrees with them, and 100 detail lines of asset classes and
// accounts taken from the code tables. Every summary unit carries the inventory summary of the
// reporting units below it. The units are audited (both flags set), so the province can be
// uploaded at once. The same size and seed give the same province.
struct ProvinceShape {
    int cities = 0, counties = 0, departments = 0, reporting = 0;
    int Summary() const { return 1 + cities + counties + departments; }
    int Units() const { return Summary() + reporting; }
};
// The shape of a province of about that many units (at least 5).
ProvinceShape ShapeOfProvince(int units);

inline const QString kProvinceUnit = QStringLiteral("5110000001");
inline const QString kProvinceName = QStringLiteral("基准省");
inline constexpr int kProvinceDetailLines = 100;

// The statements that write the province into the open database, which holds the project's
// tables and the inventory system's code tables and no unit of the province yet.
QStringList ProvinceStatements(int units, quint32 seed);
// Writes the province in one transaction of the gateway; the empty text, or why the database
// refused it (nothing is then written).
QString MakeProvince(int units, quint32 seed);
