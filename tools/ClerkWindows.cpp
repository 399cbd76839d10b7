/*
 * Triggers the main window's menu items one after another while a scoped runner passes each modal
 * dialog to the callback; the current unit changes before the last three items, which are visited
 * on the summary unit.
 */
#include "ClerkWindows.h"

#include "app/MainWindow.h"
#include "appcore/Settings.h"
#include "platformui/Modal.h"
#include "units/UnitGlobals.h"
#include "windows/audit/AuditDialog.h"
#include "windows/codes/AssetClassPicking.h"
#include "windows/entry/HandlingLimitsWindow.h"

#include <QAction>
#include <QDialog>
#include <QPushButton>

bool VisitClerkWindows(MainWindow& main, const QString& summaryUnit, const std::function<void(QWidget&)>& seen)
{
    // Clicking the audit button re-enters this runner for the findings dialog, so seen gets the
    // findings before the audit dialog itself, which by then shows a finished audit.
    ScopedModalRunner runner([&](QDialog& d) {
        // The audit runs first: its list of findings opens (and is handed over) from within.
        if (auto* audit = qobject_cast<AuditDialog*>(&d)) audit->CmdChk()->click();
        seen(d);
        return 0;
    });

    seen(main);
    const char* reporting[] = {"mnuSetCurrUnit", "mnuCSH",    "mnuAddData", "mnuPrintData",   "mnuExportData",
                               "mnuFirst",       "mnuBackup", "mnuRestore", "mnuSimpleQuery", "mnuAbout"};
    for (const char* item : reporting) main.Item(QLatin1String(item))->trigger();
    HandlingLimitsWindow::Instance().Open();
    PickAssetClassInCodeTables(QStringLiteral("0"), true);  // the "…" of a detail line's asset class

    RememberCurrentUnit(summaryUnit);
    if (!SetCurrentUnit(summaryUnit)) return false;
    main.Initstabar();
    for (const char* item : {"mnuGather", "mnucheckdata", "mnuunitcount"}) main.Item(QLatin1String(item))->trigger();
    return true;
}
