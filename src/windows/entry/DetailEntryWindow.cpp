/*
 * Joins the detail-entry logic to the shared form: the fetch button starts the handling-type run,
 * which calls back through a hook for the modal limits window.
 */
#include "windows/entry/DetailEntryWindow.h"

#include "cellui/CellView.h"
#include "units/UnitGlobals.h"
#include "windows/entry/HandlingLimitsWindow.h"

DetailEntryWindow::DetailEntryWindow(QWidget* parent, AssetClassPicker pickAssetClass)
    : DataEntryWindow(Form{QStringLiteral("Rpt_初始"), QStringLiteral("初始化"), QStringLiteral("处理权限")}, parent,
                      std::move(pickAssetClass))
{
    DataEntry::Hooks hooks = Hooks();
    hooks.showLimits = [](qint16 kind) {
        HandlingLimitsWindow& limits = HandlingLimitsWindow::Instance();
        limits.SetRptType(kind);
        limits.Open();
        return limits.Limits();
    };
    // Detail() casts without a check, so the controller handed over here must be a DetailEntry.
    Start(std::make_unique<DetailEntry>(*CellMain()->Book(), *CellTmp()->Book(), gCurUnit.Ref(), std::move(hooks)));
}

void DetailEntryWindow::OnFetch() { Detail().HandlingAuthority(); }
