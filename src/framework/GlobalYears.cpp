/*
 * Describes the year table to the generic data access, with the key column included in what an
 * update sets.
 */
#include "framework/GlobalYears.h"

const TableDesc& CGlobalYearList::Description()
{
    static const TableDesc d{
        .table = QStringLiteral("GlobalYearList"),
        .props = {KeyColumn("YearInfo"), Column("CycYear")},
        .selectAllOrder = QStringLiteral("YearInfo"),
        .selectsOrder = QStringLiteral("a.YearInfo"),
        .keysInSet = true,
    };
    return d;
}
