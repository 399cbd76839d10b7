/*
 * Looks a window up by name, makes it through its registered factory and runs it modally; the
 * window is destroyed when OpenWindow returns.
 */
#include "app/WindowOpener.h"

#include "appui/SheetWindowSize.h"
#include "platform/MessageBox.h"
#include "platformui/Modal.h"

#include <QDialog>
#include <QWidget>

QString WindowNotAvailableText(const QString& item) { return QStringLiteral("“%1”在此版本中尚未提供。").arg(item); }

bool OpenWindow(const QString& name, const QString& item, QWidget* parent, bool waitCursor,
                const std::function<void()>& made)
{
    const WindowFactory factory = RegisteredWindow(name);
    if (!factory) {
        ShowMessageBox(WindowNotAvailableText(item), kMsgInformation, QStringLiteral("提示"));
        return false;
    }
    // The opener's pointer is the hourglass from before the window shows until it has closed.
    if (waitCursor && parent) parent->setCursor(Qt::WaitCursor);
    std::unique_ptr<QDialog> window = factory(parent);
    // Runs even when the factory gave no window, so made must not count on one.
    if (made) made();
    if (window) {
        FitInOpeningArea(*window);
        ShowModal(*window);
    }
    if (waitCursor && parent) parent->unsetCursor();
    // False here means the factory gave null; no notice has been shown then.
    return window != nullptr;
}
