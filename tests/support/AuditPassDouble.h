#pragma once
#include "appcore/ErrorTrap.h"
#include "audit/AuditRun.h"
#include "cell/CellBook.h"
#include "platform/RuntimeError.h"
#include "sheets/CheckCell.h"

#include <QSet>
#include <QStringList>
#include <functional>

// A rule pass for tests: the units listed in failing fail it with one finding each, appended by
// the shared rule; every audited unit's flag is written and the progress steps once per unit.
class AuditPassDouble : public AuditPass {
public:
    AuditPassDouble(QString type, QSet<QString> failing = {}) : type_(std::move(type)), failing_(std::move(failing)) {}

    bool throws = false;
    // The unit at which the pass meets a run-time error that it traps itself, as the program's
    // passes trap theirs: it returns without flagging that unit or the ones after it, and hands
    // the error's words back for the window to tell.
    QString trapsAt;
    bool steps = true;
    QStringList* log = nullptr;    // "<type> <kind>" of every call
    std::function<void()> during;  // called at the start of every call

private:
    bool Run(CellBook& result, qint16 kind, const SubUnitArray& units, ProgressMeter& progress) override
    {
        if (log) *log << QStringLiteral("%1 %2").arg(type_).arg(kind);
        if (during) during();
        if (throws) throw RuntimeError(kErrNoObject, QStringLiteral("没有对象"));
        bool clean = true;
        QString why;
        const bool finished = ModelTrap(QStringLiteral("[AuditPassDouble]:"), false, &why, [&] {
            for (const auto& unit : units) {
                if (!trapsAt.isEmpty() && unit[0] == trapsAt)
                    throw RuntimeError(kErrNoObject, QStringLiteral("没有对象"));
                const bool passed = !failing_.contains(unit[0]);
                if (!passed) {
                    clean = false;
                    CheckCell::FillOrAdd(result, {unit[1],
                                                  kind == 0 ? QStringLiteral("行政单位资产核实申报表")
                                                            : QStringLiteral("事业单位资产核实申报表"),
                                                  QStringLiteral("1"), QStringLiteral("3"),
                                                  type_ + QStringLiteral("不符"), type_});
                }
                SetUnitFlag(unit[0], passed, kind);
                if (steps) progress.Step();
            }
            return true;
        });
        HandBack(why);
        CheckCell::CloseWithEmptyRow(result);
        return clean && finished;
    }

    QString type_;
    QSet<QString> failing_;
};

// Registers passes for the lifetime of a scope and empties every slot afterwards.
class ScopedAuditPasses {
public:
    ScopedAuditPasses() = default;  // for passes that the program's own functions register
    ScopedAuditPasses(std::initializer_list<std::pair<AuditSlot, std::shared_ptr<AuditPass>>> passes)
    {
        for (const auto& p : passes) RegisterAuditPass(p.first, p.second);
    }
    ~ScopedAuditPasses()
    {
        for (int s = 0; s < kAuditSlotCount; ++s) RegisterAuditPass(AuditSlot(s), nullptr);
    }
    ScopedAuditPasses(const ScopedAuditPasses&) = delete;
    ScopedAuditPasses& operator=(const ScopedAuditPasses&) = delete;
};
