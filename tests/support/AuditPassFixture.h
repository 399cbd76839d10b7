#pragma once
#include "DemoDatabase.h"
#include "RecordingMeter.h"
#include "audit/AuditRun.h"
#include "cell/CellBook.h"
#include "sheets/CheckCell.h"
#include "units/UnitGlobals.h"
#include "units/UnitTree.h"

// A pass of the audit run over the demo database: the inventory units in TBLUNIT, an empty
// result sheet and a meter, and readers of what the pass left behind.
class AuditPassTest : public DemoDatabaseTest {
protected:
    void SetUp() override
    {
        DemoDatabaseTest::SetUp();
        ResetUnitGlobals();
        FillUnitsFromInventory();
        InitCheckCell(result, false, false, false, false, false);
        meter.SetRange(1, 100);
        messages.Clear();
    }
    void TearDown() override
    {
        ResetUnitGlobals();
        DemoDatabaseTest::TearDown();
    }
    // Runs the pass over the units for the kind as the audit run runs its passes: the units a batch
    // at a time with the batch's reads, the flags in the run's transaction, the findings appended
    // to the result sheet. True when every unit passed. The words of the errors the run caught
    // are left in trapped.
    bool RunPass(std::shared_ptr<AuditPass> pass, qint16 kind, const SubUnitArray& units, ProgressMeter& progress)
    {
        AuditPasses passes;
        passes[0] = std::move(pass);
        const AuditOutcome outcome = AuditUnitList(result, units, QString(), {kind}, progress, passes);
        trapped = outcome.trapped;
        return outcome.Passed();
    }
    QStringList trapped;
    static SubUnitArray Units(const QStringList& codes)
    {
        SubUnitArray units;
        for (const QString& c : codes) units.push_back({c, QStringLiteral("单位") + c});
        return units;
    }
    // "row|column|message" of every finding, "" for an empty row.
    QStringList Findings() const
    {
        QStringList out;
        for (int r = CheckCell::kFirstFindingRow; r < result.GetRows(0); ++r) {
            const CheckFinding f = CheckCell::Read(result, r);
            out << (f.unit.isEmpty() ? QString() : f.row + "|" + f.col + "|" + f.message);
        }
        return out;
    }
    // Every row below the titles, its six columns joined with "|"; "" for an empty row.
    QStringList Listed() const
    {
        QStringList out;
        for (int r = CheckCell::kFirstFindingRow; r < result.GetRows(0); ++r) {
            const CheckFinding f = CheckCell::Read(result, r);
            out << (f.unit.isEmpty() ? QString() : QStringList{f.unit, f.report, f.row, f.col, f.message, f.type}.join("|"));
        }
        return out;
    }
    // XCHECKFLAG and SCHECKFLAG of a unit as one row text.
    static QString Flags(const QString& unit)
    {
        return Rows(QStringLiteral("select XCHECKFLAG, SCHECKFLAG from TBLUNIT where UNITID='%1'").arg(unit)).value(0);
    }

    CellBook result;
    RecordingMeter meter;
};
