#pragma once
#include "audit/AuditFlags.h"
#include "platform/ProgressMeter.h"
#include "platform/ProgressText.h"
#include "units/UnitTree.h"

#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class BatchQueries;
class CellBook;
class DeclarationRows;
class InventorySummaryReads;
class DetailFaultReads;

// What the passes of a run read of one batch of units, for every chosen kind at once; let go
// when the batch is done. A pass's own read is made by the pass when it first asks for it.
struct AuditBatch {
    std::vector<qint16> kinds;
    std::shared_ptr<DeclarationRows> declaration;
    std::shared_ptr<InventorySummaryReads> inventorySummary;  // the inventory comparison's
    std::shared_ptr<DetailFaultReads> detailFaults;           // the required fields'
    BatchQueries* queries = nullptr;                          // the run's, for every read of the batch
};

// The audit run: the reporting units under a chosen unit, the rule passes of each chosen kind
// over them, the audit flags and the findings on the audit-result sheet. No screen: the dialog
// hands in its result sheet, its progress bar and its status panel, and shows the messages.

// One rule pass of a declaration kind over a batch of units, called only by the run, which lends
// it the run's flags and the batch's reads for the call.
class AuditPass {
public:
    virtual ~AuditPass() = default;

protected:
    // The flag of an audited unit after this pass; a 0 of an earlier pass of the run stays.
    bool SetUnitFlag(const QString& unitId, bool passed, qint16 kind);
    // The words of a run-time error the pass's own trap caught (ModelTrap), for the window to tell
    // after the run (AuditOutcome::trapped); empty words are none.
    void HandBack(const QString& words);
    // Runs the check of every unit in turn (given its row in the list); after each, the unit's flag
    // of the kind, one progress step and a moment for the screen. The sheet then ends with an empty
    // row. True when every unit passed. An error thrown by a check ends the call there: this pass
    // writes no flag of that unit and the units after it in the batch, which the run then flags
    // as not audited (AuditUnitList).
    bool CheckEachUnit(CellBook& result, qint16 kind, const SubUnitArray& units, ProgressMeter& progress,
                       const std::function<bool(size_t unit)>& check);
    // What the run read of the batch: its declaration rows for every kind of the run, read once
    // for every pass, and the reads a pass makes once for every kind.
    AuditBatch& Batch() const { return *batch_; }

private:
    friend class PassLedgerScope;
    // Appends its findings to the result sheet (CheckCell::FillOrAdd, then CheckCell::
    // CloseWithEmptyRow after the last unit), writes each audited unit's flag of the kind through
    // SetUnitFlag and may step the progress on. True when no unit failed.
    virtual bool Run(CellBook& result, qint16 kind, const SubUnitArray& units, ProgressMeter& progress) = 0;

    AuditFlagLedger* ledger_ = nullptr;  // set while the run calls the pass
    AuditBatch* batch_ = nullptr;        // the batch's reads, as long as the ledger
};

// The places of the passes; every chosen kind runs them in this order, each whatever the
// earlier ones returned.
enum class AuditSlot : int { InTable, BetweenTables, Inventory, RequiredFields };
constexpr int kAuditSlotCount = 4;
using AuditPasses = std::array<std::shared_ptr<AuditPass>, kAuditSlotCount>;

// Puts a pass in its slot (nullptr empties the slot). An empty slot is passed over.
void RegisterAuditPass(AuditSlot slot, std::shared_ptr<AuditPass> pass);
const AuditPasses& RegisteredAuditPasses();

// The units an audit of the unit covers: its reporting units at every level below it, or the
// unit itself when it is a reporting unit. A unit without any whose code ends in "0" is audited by
// itself under the given name. Empty: there is nothing to audit.
// unreadable, when given, tells a read of the units that failed (none are given then).
SubUnitArray AuditUnits(const QString& unitId, const QString& unitName, bool* unreadable = nullptr);

// The progress bar's maximum: three steps per unit and chosen kind.
constexpr int AuditProgressMaximum(int unitCount, int kindCount) { return 3 * unitCount * kindCount; }

struct AuditRequest {
    QString unitId, unitName;  // the chosen unit
    bool administrative = true, institution = true;  // the kinds 0 and 1
};

struct AuditOutcome {
    bool audited = false;  // false: no unit to audit; no pass ran and no flag was written
    bool unreadable = false;  // and the units could not be read, which the read has told
    bool administrative = true, institution = true;  // a kind that was not chosen stays true
    // Not empty: the database did not keep the run's flags (a write or the commit refused), why in
    // words for the user. The run has failed and every flag is as it was before it.
    QString notKept;
    // The words of the run-time errors that passes and flag writes caught, in the order they came:
    // the window tells them first.
    QStringList trapped;
    bool Passed() const { return administrative && institution && notKept.isEmpty(); }
};

// Runs the audit: the unit list, the result sheet emptied and laid out with all six columns,
// the passes over the units of the kinds chosen (AuditUnitList), and the progress at its maximum
// at the end.
AuditOutcome RunAudit(CellBook& result, const AuditRequest& request, ProgressMeter& progress, const ProgressText& status,
                      const AuditPasses& passes = RegisteredAuditPasses());

// The part of RunAudit after it has its units and laid out the sheet: the passes of each kind in
// the order given, taken a batch of units (kAuditBatchSize; the first smaller where the later ones
// are read ahead on connections of their own) at a time with the findings appended
// to the sheet by kind and pass, and the flag of the chosen unit of each kind as the AND of its
// passes' results (AuditOutcome::administrative for kind 0, institution for the other). A unit of
// the batch that a pass returns without flagging (its own trap caught an error before it reached
// the unit) is flagged not audited (no value) for the rest of the run unless a pass fails it, and
// its kind fails. The run's flags are written in one transaction, many units in one statement
// (AuditFlagLedger): a flag the database refuses ends the run after the pass in which it was
// written or at the end, and a refused flag, commit or begin leaves every flag as it was
// (AuditOutcome::notKept). A run-time error of a pass that escapes its own trap ends the run and
// travels on to the caller, the findings gathered until then listed and no flag of the run kept.
AuditOutcome AuditUnitList(CellBook& result, const SubUnitArray& units, const QString& chosenUnit,
                           const std::vector<qint16>& kinds, ProgressMeter& progress, const AuditPasses& passes);
