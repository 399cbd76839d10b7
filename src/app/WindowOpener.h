#pragma once
#include "appui/WindowRegistry.h"

#include <QString>

class QWidget;

// The windows of the audit, sheet and exchange subsystems, opened by name from the main window.
// Each is made when it is opened and shown modally; a window that is not in this build yet is
// answered with a notice instead.
// Shows the named window modally; with waitCursor the parent's pointer is the hourglass meanwhile.
// False when no such window is available.
bool OpenWindow(const QString& name, QWidget* parent, bool waitCursor);
// The notice for a window that is not available.
QString WindowNotAvailableText(const QString& name);
