#pragma once
#include "audit/AuditRun.h"
#include "cell/CellBook.h"
#include "platform/ProgressMeter.h"
#include "platform/ProgressText.h"

#include <QString>
#include <functional>
#include <memory>

class CNewUnit;

// The logic of the audit dialog (AuditDialog), without a screen: the chosen unit and kinds, the
// audit run over the registered passes and what the user is told afterwards. Messages go through
// the message seam; what only the screen can do comes in as hooks.
class AuditSession {
public:
    struct Hooks {
        ProgressText status;                      // first panel of the status bar
        std::function<void(bool running)> running;  // the unit, kind and command controls off while a run lasts
        std::function<void()> focusKinds;         // the focus to the administrative box
        // The unit picker; true with the confirmed code and name, false when it was cancelled.
        std::function<bool(QString& unitId, QString& unitName)> pickUnit;
        // Shows the findings of a failed run with their number, modally.
        std::function<void(CellBook& result, int count)> showFindings;
    };

    // current: the current unit when the dialog opened, also the chosen unit at first.
    AuditSession(std::shared_ptr<const CNewUnit> current, ProgressMeter& progress, Hooks hooks);

    const QString& UnitId() const { return unitId_; }
    const QString& UnitName() const { return unitName_; }
    bool Administrative() const { return administrative_; }
    bool Institution() const { return institution_; }
    void SetAdministrative(bool on) { administrative_ = on; }
    void SetInstitution(bool on) { institution_ = on; }
    // The audit-result sheet of the last run.
    CellBook& Result() { return result_; }

    // Picks another unit; a cancelled picker keeps the chosen one.
    void PickUnit();
    // The audit run of the chosen unit and kinds. An empty chosen name falls back on the current
    // unit. The controls come back and the pointer goes back on every way out of the run.
    void Run();

private:
    void TakeCurrentUnit();

    std::shared_ptr<const CNewUnit> current_;
    ProgressMeter& progress_;
    Hooks hooks_;
    CellBook result_;
    QString unitId_, unitName_;
    bool administrative_ = true, institution_ = true;
};
