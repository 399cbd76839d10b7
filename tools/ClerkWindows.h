#pragma once
#include <QString>
#include <functional>

class MainWindow;
class QWidget;

// Hands the main window, made on a reporting unit, to seen, then every window a clerk opens from
// it: first on that unit, then on the summary unit above it. Modal windows are handed over instead
// of being waited for; the audit dialog runs its audit first, so that its list of findings opens
// too. False when the summary unit is missing.
bool VisitClerkWindows(MainWindow& main, const QString& summaryUnit, const std::function<void(QWidget&)>& seen);
