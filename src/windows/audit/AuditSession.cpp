/*
 * Audits one unit for the ticked kinds and turns the outcome into messages and, on failure, a
 * sheet of findings. The pick and the setters only record the choice; Run reads it when it starts.
 * The outcome is then judged in a fixed order: trapped errors, nothing audited, flags not kept,
 * passed, failed.
 */
#include "windows/audit/AuditSession.h"

#include "appcore/ErrorTrap.h"
#include "appcore/Messages.h"
#include "appui/FormHelpers.h"
#include "sheets/CheckCell.h"
#include "units/NewUnit.h"

namespace {

const QString kChooseKind = QStringLiteral("至少选择一项行政或事业单位性质");
const QString kNoUnits = QStringLiteral("没有符合审核条件的单位");
const QString kPassed = QStringLiteral("审核成功");
const QString kFailed = QStringLiteral("审核不成功");
const QString kFailedBecause = QStringLiteral("审核不成功：");

// The controls are off while it lives.
class RunningScope {
public:
    explicit RunningScope(const std::function<void(bool)>& running) : running_(running)
    {
        if (running_) running_(true);
    }
    ~RunningScope()
    {
        if (running_) running_(false);
    }
    RunningScope(const RunningScope&) = delete;
    RunningScope& operator=(const RunningScope&) = delete;

private:
    // Only a reference, so the hook must outlive the scope; Run passes a member of the session.
    const std::function<void(bool)>& running_;
};

}  // namespace

AuditSession::AuditSession(std::shared_ptr<const CNewUnit> current, ProgressMeter& progress, Hooks hooks)
    : current_(std::move(current)), progress_(progress), hooks_(std::move(hooks))
{
    TakeCurrentUnit();
    ShowProgress(hooks_.status, QString());
}

void AuditSession::TakeCurrentUnit()
{
    unitId_ = current_ ? current_->UnitID().toString() : QString();
    unitName_ = current_ ? current_->UnitName().toString() : QString();
}

void AuditSession::PickUnit()
{
    // Picked into locals, so the chosen unit changes only when the picker confirms, and code and
    // name change together.
    QString id, name;
    if (!hooks_.pickUnit || !hooks_.pickUnit(id, name)) return;
    unitId_ = id;
    unitName_ = name;
}

void AuditSession::Run()
{
    if (unitName_.trimmed().isEmpty()) TakeCurrentUnit();
    if (!administrative_ && !institution_) {
        ShowMsg(kChooseKind, kMsgKindError);
        if (hooks_.focusKinds) hooks_.focusKinds();
        return;
    }
    AuditOutcome outcome;
    {
        // The block around these two ends before the first message, so the controls are back on
        // before a message box waits for the user. The pointer, declared second, is released
        // first.
        const RunningScope running(hooks_.running);
        const BusyPointer busy;
        try {
            outcome = RunAudit(result_, {unitId_, unitName_, administrative_, institution_}, progress_, hooks_.status);
        } catch (const std::exception&) {
            // An error that escaped a pass's own trap ends the run as it stands.
            return;
        }
    }
    for (const QString& words : outcome.trapped) TellFailure(words);
    if (!outcome.audited) {
        // When the data could not be read, saying that no unit qualifies would be wrong, so that
        // message is left out.
        if (!outcome.unreadable) ShowMsg(kNoUnits, kMsgKindError);
        return;
    }
    // Flags the database did not keep are no verdict, whatever the passes found.
    if (!outcome.notKept.isEmpty()) {
        ShowMsg(kFailedBecause + outcome.notKept, kMsgKindError);
        return;
    }
    if (outcome.Passed()) {
        ShowMsg(kPassed, kMsgKindInfo);
        return;
    }
    ShowMsg(kFailed, kMsgKindError);
    // Done before the findings are counted, so that an empty last row is gone by then.
    CheckCell::DropEmptyLastRow(result_);
    result_.SetCurSheet(0);
    result_.SetRowHidden(0, 0);
    result_.SetColHidden(0, 0);
    if (hooks_.showFindings) hooks_.showFindings(result_, CheckCell::FindingCount(result_));
}
