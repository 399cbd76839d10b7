#include "audit/AuditRun.h"

#include "audit/BatchQueries.h"
#include "audit/DeclarationRows.h"
#include "db/DBTable.h"
#include "db/ReadAhead.h"
#include "cell/CellBook.h"
#include "platform/ProgressText.h"
#include "sheets/CheckCell.h"

#include <algorithm>

// Lends a run's ledger and a batch's reads to a pass for one call; taken back also when the pass throws.
class PassLedgerScope {
public:
    PassLedgerScope(AuditPass& pass, AuditFlagLedger& ledger, AuditBatch& batch) : pass_(pass)
    {
        pass_.ledger_ = &ledger;
        pass_.batch_ = &batch;
    }
    ~PassLedgerScope()
    {
        pass_.ledger_ = nullptr;
        pass_.batch_ = nullptr;
    }
    PassLedgerScope(const PassLedgerScope&) = delete;
    PassLedgerScope& operator=(const PassLedgerScope&) = delete;
    bool Run(CellBook& result, qint16 kind, const SubUnitArray& units, ProgressMeter& progress)
    {
        return pass_.Run(result, kind, units, progress);
    }

private:
    AuditPass& pass_;
};

namespace {

const QString kGatheringUnits = QStringLiteral("正在提取审核单位信息...");
const QString kAuditing = QStringLiteral("正在审核...");
const QString kFinished = QStringLiteral("审核完成");

constexpr qint16 kSearchDepth = 99;
const QString kReportingUnit = QStringLiteral("0");

AuditPasses& Registry()
{
    static AuditPasses passes;
    return passes;
}

// Adds the findings a pass wrote on a sheet of its own; rows left empty are none.
void GatherFindings(const CellBook& sheet, std::vector<CheckFinding>& findings)
{
    for (int row = CheckCell::kFirstFindingRow; row < sheet.GetRows(0); ++row) {
        CheckFinding f = CheckCell::Read(sheet, row);
        if (!(f.unit + f.report + f.row + f.col + f.message + f.type).isEmpty()) findings.push_back(std::move(f));
    }
}

// The bar as the passes see it: their steps stop one short of full, which the run's end fills, as
// a pass that does not step (the required fields) and the flags' commit still come after the last
// step of the others.
class PassesMeter : public ProgressMeter {
public:
    explicit PassesMeter(ProgressMeter& bar) : bar_(bar) {}
    int Value() const override { return bar_.Value(); }
    int Minimum() const override { return bar_.Minimum(); }
    int Maximum() const override { return bar_.Maximum(); }
    void SetRange(int minimum, int maximum) override { bar_.SetRange(minimum, maximum); }
    void SetValue(int value) override { bar_.SetValue(std::min(value, ShortOfFull())); }
    void Step() override
    {
        if (bar_.Value() < ShortOfFull()) bar_.Step();
    }

private:
    int ShortOfFull() const { return std::max(bar_.Minimum(), bar_.Maximum() - 1); }
    ProgressMeter& bar_;
};

}  // namespace

bool AuditPass::SetUnitFlag(const QString& unitId, bool passed, qint16 kind)
{
    return ledger_->Write(unitId, passed, kind);
}

void AuditPass::HandBack(const QString& words) { ledger_->Trapped(words); }

bool AuditPass::CheckEachUnit(CellBook& result, qint16 kind, const SubUnitArray& units, ProgressMeter& progress,
                              const std::function<bool(size_t unit)>& check)
{
    bool clean = true;
    for (size_t unit = 0; unit < units.size(); ++unit) {
        const bool passed = check(unit);
        if (!passed) clean = false;
        SetUnitFlag(units[unit][0], passed, kind);
        progress.Step();
        RepaintWhenDue();  // each repaint costs more than a unit's checks
    }
    CheckCell::CloseWithEmptyRow(result);
    return clean;
}

void RegisterAuditPass(AuditSlot slot, std::shared_ptr<AuditPass> pass) { Registry()[size_t(slot)] = std::move(pass); }

const AuditPasses& RegisteredAuditPasses() { return Registry(); }

SubUnitArray AuditUnits(const QString& unitId, const QString& unitName, bool* unreadable)
{
    SubUnitArray units{{QString(), QString()}};
    // A read that failed for a cause beyond the statement (the connection, the server) is no unit
    // without units below it: the run stops, the read having told why.
    const bool read = GetSubUnit(units, unitId, kSearchDepth, kReportingUnit) || !ReadFailureTold();
    if (unreadable) *unreadable = !read;
    if (!read) return {};
    if (!units.front()[0].isEmpty()) return units;
    // A unit whose code ends in "0" reports for itself even when the tree does not say so.
    if (unitId.endsWith(QLatin1Char('0'))) return {{unitId, unitName}};
    return {};
}

AuditOutcome RunAudit(CellBook& result, const AuditRequest& request, ProgressMeter& progress, const ProgressText& status,
                      const AuditPasses& passes)
{
    ShowProgress(status, kGatheringUnits);
    bool unreadable = false;
    const SubUnitArray units = AuditUnits(request.unitId, request.unitName, &unreadable);
    if (units.empty()) {
        ShowProgress(status, kFinished);
        progress.SetValue(progress.Maximum());
        AuditOutcome none;
        none.unreadable = unreadable;
        return none;
    }
    ShowProgress(status, kAuditing);
    std::vector<qint16> kinds;
    if (request.administrative) kinds.push_back(0);
    if (request.institution) kinds.push_back(1);
    progress.SetRange(1, AuditProgressMaximum(int(units.size()), int(kinds.size())));
    progress.SetValue(1);

    // Nothing of an earlier run survives: the sheet is cut to one cell before it is laid out.
    result.SetRows(1, 0);
    result.SetCols(1, 0);
    QString laidOut;
    InitCheckCell(result, false, false, false, false, false, &laidOut);
    PassesMeter passesMeter(progress);
    AuditOutcome outcome = AuditUnitList(result, units, request.unitId, kinds, passesMeter, passes);
    if (!laidOut.isEmpty()) outcome.trapped.prepend(laidOut);
    ShowProgress(status, kFinished);
    progress.SetValue(progress.Maximum());
    return outcome;
}

AuditOutcome AuditUnitList(CellBook& result, const SubUnitArray& units, const QString& chosenUnit,
                           const std::vector<qint16>& kinds, ProgressMeter& progress, const AuditPasses& passes)
{
    AuditOutcome outcome;
    outcome.audited = true;
    const auto passedOf = [&](qint16 kind) -> bool& {
        return kind == 0 ? outcome.administrative : outcome.institution;
    };
    AuditFlagLedger ledger;
    // Over several batches the next batch's rows are read on connections of their own while one
    // batch is judged; not inside a caller's transaction, whose writes they would not see.
    BatchQueries queries(units.size() > kAuditBatchSize && !gDBTable.InTransaction() ? ReadAhead::Open(2) : nullptr);
    const auto batchEnd = [&](size_t first) {
        return std::min(units.size(),
                        first + (first == 0 && queries.ReadsAhead() ? kFirstAuditBatchReadAhead : kAuditBatchSize));
    };
    auto runKinds = [&] {
        // The units are taken a batch at a time, every pass of every kind over a batch before the
        // next: each table is read once per batch and let go with it. The findings of each kind's
        // pass are gathered and go to the sheet in the order of the kinds and passes.
        std::vector<std::vector<CheckFinding>> found(kinds.size() * passes.size());
        const auto writeFound = [&] {
            for (const std::vector<CheckFinding>& f : found)
                if (!f.empty()) CheckCell::AppendKeepingEmptyRow(result, f);
        };
        CellBook scratch;
        std::shared_ptr<DeclarationItems> items;
        std::vector<DeclarationRow> room;  // the declaration rows' memory, handed from batch to batch
        std::shared_ptr<DeclarationRows> ahead;  // the next batch's, read meanwhile
        for (size_t first = 0, end = batchEnd(0); first < units.size(); first = end, end = batchEnd(end)) {
            const SubUnitArray batch(units.begin() + qsizetype(first), units.begin() + qsizetype(end));
            const size_t after = batchEnd(end);
            const SubUnitArray next(units.begin() + qsizetype(end), units.begin() + qsizetype(after));
            queries.Begin(batch, next);
            AuditBatch read{kinds,
                            ahead ? std::move(ahead)
                                  : std::make_shared<DeclarationRows>(batch, kinds, items, &queries, std::move(room)),
                            nullptr, nullptr, &queries};
            items = read.declaration->Items();
            // The next batch's declaration rows, the most of what a batch reads, are read and
            // judged on a connection of their own while this batch is checked.
            if (queries.ReadsAhead() && !next.empty()) {
                ahead = std::make_shared<DeclarationRows>(next, kinds, items, &queries, std::move(room));
                ahead->AskAhead();
            }
            for (size_t k = 0; k < kinds.size(); ++k) {
                for (size_t slot = 0; slot < passes.size(); ++slot) {
                    if (!passes[slot]) continue;
                    scratch.SetRows(1, 0);
                    scratch.SetCols(1, 0);
                    QString laidOut;
                    InitCheckCell(scratch, false, false, false, false, false, &laidOut);
                    ledger.Trapped(laidOut);
                    const auto gather = [&] { GatherFindings(scratch, found[k * passes.size() + slot]); };
                    try {
                        ledger.BeginPass();
                        PassLedgerScope lend(*passes[slot], ledger, read);
                        if (!lend.Run(scratch, kinds[k], batch, progress)) passedOf(kinds[k]) = false;
                    } catch (...) {
                        // What was found before the error still reaches the sheet.
                        gather();
                        writeFound();
                        throw;
                    }
                    // A pass that met an error and trapped it has not audited the units it did not
                    // flag: none of them may keep a 1 of an earlier pass or run.
                    for (const auto& unit : batch) {
                        if (unit[0].isEmpty() || ledger.Written(unit[0], kinds[k])) continue;
                        ledger.WriteNotAudited(unit[0], kinds[k]);
                        passedOf(kinds[k]) = false;
                    }
                    // A refused flag (written when a thousand wait) fails the run: nothing the run
                    // did after it would be kept.
                    if (ledger.Refused()) return false;
                    gather();
                }
            }
            room = read.declaration->ReleaseRoom();
        }
        queries.End();
        writeFound();
        for (const qint16 kind : kinds) ledger.Write(chosenUnit, passedOf(kind), kind);
        return ledger.Flush();
    };
    // One transaction for the run: its reads cost no lock and file check each, its flag writes no
    // commit each, and a run that fails leaves none of its flags behind. No pass reads the flags:
    // they wait in the ledger and are written a thousand at a time.
    QString why;
    if (!RunInTransaction(runKinds, &why)) outcome.notKept = ledger.Refused() ? ledger.Refusal() : why;
    outcome.trapped = ledger.Trapped();
    return outcome;
}
