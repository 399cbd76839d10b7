#pragma once
#include "DemoDatabase.h"
#include "db/SqlText.h"
#include "units/UnitGlobals.h"

#include <QStringList>

// The demo database with TBLUNIT filled from the inventory units: 1101 (summary, top) over the
// reporting units 110100, 110110, 110120, 110130 and the summary unit 110141, which holds the
// reporting units 11014110 and 11014120.
class UnitsTest : public DemoDatabaseTest {
protected:
    void SetUp() override
    {
        DemoDatabaseTest::SetUp();
        ResetUnitGlobals();
        FillUnitsFromInventory();
    }
    void TearDown() override
    {
        ResetUnitGlobals();
        DemoDatabaseTest::TearDown();
    }

    // A unit added straight to TBLUNIT (the code may hold a quote).
    static void AddUnit(const QString& id, const QString& type, int grade, const QString& father)
    {
        Exec(QStringLiteral("INSERT INTO TBLUNIT(UNITID,UNITNAME,UNITTYPE,GRADE,FATHERID) VALUES(%1,%2,'%3',%4,%5)")
                 .arg(SqlQuote(id), SqlQuote(QStringLiteral("单位") + id), type)
                 .arg(grade)
                 .arg(father.isEmpty() ? QStringLiteral("NULL") : SqlQuote(father)));
    }

    // count reporting units under father, coded prefix + a six-digit number + "0", in that order.
    static void AddChildren(const QString& father, int grade, const QString& prefix, int count)
    {
        Exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<%1) "
                            "INSERT INTO TBLUNIT(UNITID,UNITNAME,UNITTYPE,GRADE,FATHERID) "
                            "SELECT %2||substr('00000'||i,-6,6)||'0','单位'||i,'0',%3,%4 FROM n")
                 .arg(count)
                 .arg(SqlQuote(prefix))
                 .arg(grade)
                 .arg(SqlQuote(father)));
    }
};
