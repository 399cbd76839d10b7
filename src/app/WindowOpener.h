#pragma once
#include "appui/WindowRegistry.h"

#include <QString>
#include <functional>

class QWidget;

// The windows of the audit, sheet and exchange subsystems, opened by name from the main window.
// Each is made when it is opened and shown modally; a window that is not in this build yet is
// answered with a notice instead.
// Shows the named window modally; with waitCursor the parent's pointer is the hourglass meanwhile.
// A window not available is answered with the notice naming the menu item the user chose; false then.
// made, when given, is called once the window has been made, before it shows.
bool OpenWindow(const QString& name, const QString& item, QWidget* parent, bool waitCursor,
                const std::function<void()>& made = {});
// The notice for a window that is not available, naming the menu item that asked for it.
QString WindowNotAvailableText(const QString& item);
