#include "audit/AuditRun.h"

#include "audit/DeclarationRows.h"
#include "db/DBTable.h"
#include "platform/CellBook.h"
#include "platform/ProgressText.h"
#include "sheets/CheckCell.h"

#include <QElapsedTimer>

// Lends a run's ledger and declaration rows to a pass for one call; taken back also when the pass throws.
class PassLedgerScope {
public:
    PassLedgerScope(AuditPass& pass, AuditFlagLedger& ledger, std::shared_ptr<DeclarationRows> declaration)
        : pass_(pass)
    {
        pass_.ledger_ = &ledger;
        pass_.declaration_ = std::move(declaration);
    }
    ~PassLedgerScope()
    {
        pass_.ledger_ = nullptr;
        pass_.declaration_.reset();
    }
    PassLedgerScope(const PassLedgerScope&) = delete;
    PassLedgerScope& operator=(const PassLedgerScope&) = delete;

private:
    AuditPass& pass_;
};

namespace {

const QString kGatheringUnits = QStringLiteral("正在提取审核单位信息...");
const QString kAuditing = QStringLiteral("正在审核...");
const QString kFinished = QStringLiteral("审核完成");

constexpr qint16 kSearchDepth = 99;
constexpr qint64 kRepaintMs = 200;
const QString kReportingUnit = QStringLiteral("0");

AuditPasses& Registry()
{
    static AuditPasses passes;
    return passes;
}

// Runs the passes of one kind; true when every one of them found nothing.
bool RunKind(CellBook& result, qint16 kind, const SubUnitArray& units, ProgressMeter& progress,
             const AuditPasses& passes, AuditFlagLedger& ledger, const std::shared_ptr<DeclarationRows>& declaration)
{
    bool passed = true;
    for (const std::shared_ptr<AuditPass>& pass : passes) {
        if (!pass) continue;
        const PassLedgerScope lend(*pass, ledger, declaration);
        if (!pass->Run(result, kind, units, progress)) passed = false;
    }
    return passed;
}

}  // namespace

bool AuditPass::SetUnitFlag(const QString& unitId, bool passed, qint16 kind)
{
    if (ledger_) return ledger_->Write(unitId, passed, kind);
    return SetUnitCheckState(unitId, passed ? 1 : 0, kind);
}

std::shared_ptr<DeclarationRows> AuditPass::Declaration(const SubUnitArray& units, qint16 kind) const
{
    if (declaration_) return declaration_;
    return std::make_shared<DeclarationRows>(units, std::vector<qint16>{kind});
}

bool AuditPass::CheckEachUnit(CellBook& result, qint16 kind, const SubUnitArray& units, ProgressMeter& progress,
                              const std::function<bool(size_t unit)>& check)
{
    bool clean = true;
    QElapsedTimer sinceRepaint;
    for (size_t unit = 0; unit < units.size(); ++unit) {
        const bool passed = check(unit);
        if (!passed) clean = false;
        SetUnitFlag(units[unit][0], passed, kind);
        StepProgress(progress);
        // A few times a second is enough for the bar; each repaint costs more than a unit's checks.
        if (!sinceRepaint.isValid() || sinceRepaint.elapsed() >= kRepaintMs) {
            RepaintDuringWork();
            sinceRepaint.start();
        }
    }
    CheckCell::CloseWithEmptyRow(result);
    return clean;
}

void RegisterAuditPass(AuditSlot slot, std::shared_ptr<AuditPass> pass) { Registry()[size_t(slot)] = std::move(pass); }

const AuditPasses& RegisteredAuditPasses() { return Registry(); }

SubUnitArray AuditUnits(const QString& unitId, const QString& unitName)
{
    SubUnitArray units{{QString(), QString()}};
    GetSubUnit(units, unitId, kSearchDepth, kReportingUnit);
    if (!units.front()[0].isEmpty()) return units;
    // A unit whose code ends in "0" reports for itself even when the tree does not say so.
    if (unitId.endsWith(QLatin1Char('0'))) return {{unitId, unitName}};
    return {};
}

AuditOutcome RunAudit(CellBook& result, const AuditRequest& request, ProgressMeter& progress, const ProgressText& status,
                      const AuditPasses& passes)
{
    AuditOutcome outcome;
    ShowProgress(status, kGatheringUnits);
    const SubUnitArray units = AuditUnits(request.unitId, request.unitName);
    if (units.empty()) {
        ShowProgress(status, kFinished);
        progress.SetValue(progress.Maximum());
        return outcome;
    }
    outcome.audited = true;
    ShowProgress(status, kAuditing);
    const int kinds = int(request.administrative) + int(request.institution);
    progress.SetRange(1, AuditProgressMaximum(int(units.size()), kinds));
    progress.SetValue(1);

    // Nothing of an earlier run survives: the sheet is cut to one cell before it is laid out.
    result.SetRows(1, 0);
    result.SetCols(1, 0);
    InitCheckCell(result, false, false, false, false, false);

    const struct {
        bool chosen;
        qint16 kind;
        bool& passed;
    } kindRuns[] = {{request.administrative, 0, outcome.administrative}, {request.institution, 1, outcome.institution}};
    std::vector<qint16> chosen;
    for (const auto& k : kindRuns)
        if (k.chosen) chosen.push_back(k.kind);
    auto runKinds = [&] {
        AuditFlagLedger ledger;
        // Read once for every pass and kind of the run.
        const auto declaration = std::make_shared<DeclarationRows>(units, chosen);
        for (const auto& k : kindRuns) {
            if (!k.chosen) continue;
            k.passed = RunKind(result, k.kind, units, progress, passes, ledger, declaration);
            ledger.Write(request.unitId, k.passed, k.kind);
        }
        return true;
    };
    // One transaction for the run: its reads cost no lock and file check each, its flag writes no
    // commit each, and a run that an error ends leaves none of its flags behind. The flags it writes
    // are seen by its own later reads. Where no transaction can be begun the run goes on without.
    bool ran = false;
    RunInTransaction([&] {
        ran = true;
        return runKinds();
    });
    if (!ran) runKinds();
    ShowProgress(status, kFinished);
    progress.SetValue(progress.Maximum());
    return outcome;
}
