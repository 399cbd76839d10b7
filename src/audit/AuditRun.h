#pragma once
#include "audit/AuditFlags.h"
#include "platform/ProgressMeter.h"
#include "platform/ProgressText.h"
#include "units/UnitTree.h"

#include <QString>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CellBook;
class DeclarationRows;

// What the passes of a run read of one batch of units, for every chosen kind at once; let go
// when the batch is done.
struct AuditBatch {
    std::shared_ptr<DeclarationRows> declaration;
    std::vector<qint16> kinds;
    std::map<std::string, std::shared_ptr<void>> reads;  // by name, made by the first pass that asks
};

// The audit run: the reporting units under a chosen unit, the rule passes of each chosen kind
// over them, the audit flags and the findings on the audit-result sheet. No screen: the dialog
// hands in its result sheet, its progress bar and its status panel, and shows the messages.

// One rule pass of a declaration kind over a list of units.
class AuditPass {
public:
    virtual ~AuditPass() = default;
    // Appends its findings to the result sheet (CheckCell::FillOrAdd, then CheckCell::
    // CloseWithEmptyRow after the last unit), writes each audited unit's flag of the kind through
    // SetUnitFlag and may step the progress on. True when no unit failed.
    virtual bool Run(CellBook& result, qint16 kind, const SubUnitArray& units, ProgressMeter& progress) = 0;

protected:
    // The flag of an audited unit after this pass; within a run a 0 of an earlier pass stays.
    bool SetUnitFlag(const QString& unitId, bool passed, qint16 kind);
    // Runs the check of every unit in turn (given its row in the list); after each, the unit's flag
    // of the kind, one progress step and a moment for the screen. The sheet then ends with an empty
    // row. True when every unit passed. An error thrown by a check leaves that unit and the units
    // after it unflagged; within a run, those of its batch.
    bool CheckEachUnit(CellBook& result, qint16 kind, const SubUnitArray& units, ProgressMeter& progress,
                       const std::function<bool(size_t unit)>& check);
    // The declaration rows of the units for the kind: within a run those of the batch the pass is
    // given, read once for every pass and kind; a pass called by itself reads its own.
    std::shared_ptr<DeclarationRows> Declaration(const SubUnitArray& units, qint16 kind) const;
    // What make reads of the units for the kinds it is given: within a run made once per batch for
    // every chosen kind and shared under its name by the passes; a pass called by itself makes its
    // own for its kind.
    template <typename Read>
    std::shared_ptr<Read> BatchRead(const char* name, qint16 kind,
                                    const std::function<std::shared_ptr<Read>(const std::vector<qint16>& kinds)>& make) const
    {
        if (!batch_) return make({kind});
        std::shared_ptr<void>& read = batch_->reads[name];
        if (!read) read = make(batch_->kinds);
        return std::static_pointer_cast<Read>(read);
    }

private:
    friend class PassLedgerScope;
    AuditFlagLedger* ledger_ = nullptr;  // set while a run calls the pass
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
SubUnitArray AuditUnits(const QString& unitId, const QString& unitName);

// The progress bar's maximum: three steps per unit and chosen kind.
constexpr int AuditProgressMaximum(int unitCount, int kindCount) { return 3 * unitCount * kindCount; }

struct AuditRequest {
    QString unitId, unitName;  // the chosen unit
    bool administrative = true, institution = true;  // the kinds 0 and 1
};

struct AuditOutcome {
    bool audited = false;  // false: no unit to audit; no pass ran and no flag was written
    bool administrative = true, institution = true;  // a kind that was not chosen stays true
    // Not empty: the database did not keep the run's flags (a write or the commit refused), why in
    // words for the user. The run has failed and every flag is as it was before it.
    QString notKept;
    bool Passed() const { return administrative && institution && notKept.isEmpty(); }
};

// Runs the audit: the unit list, the result sheet emptied and laid out with all six columns,
// the passes of kind 0 and then of kind 1 as chosen, taken a batch of units (UnitBatches::
// kBatchSize) at a time with the findings listed by kind and pass, the chosen unit's flag of each
// chosen kind as the AND of its passes' results, and the progress at its maximum at the end. The
// run's flags are written in one transaction: a flag the database refuses ends the run after its
// pass, and a refused flag, commit or begin leaves every flag as it was (AuditOutcome::notKept). A
// run-time error of a pass that escapes its own trap ends the run and travels on to the caller,
// the findings gathered until then listed and no flag of the run kept.
AuditOutcome RunAudit(CellBook& result, const AuditRequest& request, ProgressMeter& progress, const ProgressText& status,
                      const AuditPasses& passes = RegisteredAuditPasses());

