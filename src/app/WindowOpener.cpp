#include "app/WindowOpener.h"

#include "platform/MessageBox.h"
#include "platformui/Modal.h"

#include <QWidget>
#include <QHash>

namespace {
QHash<QString, WindowFactory>& Registry()
{
    static QHash<QString, WindowFactory> r;
    return r;
}
}  // namespace

void RegisterWindow(const QString& name, WindowFactory factory) { Registry().insert(name, std::move(factory)); }

QString WindowNotAvailableText(const QString& name) { return QStringLiteral("“%1”窗口在此版本中尚未提供。").arg(name); }

bool OpenWindow(const QString& name, QWidget* parent, bool waitCursor)
{
    const auto it = Registry().constFind(name);
    if (it == Registry().constEnd() || !*it) {
        ShowMessageBox(WindowNotAvailableText(name), 64, QStringLiteral("提示"));
        return false;
    }
    // The opener's pointer is the hourglass from before the window shows until it has closed.
    if (waitCursor && parent) parent->setCursor(Qt::WaitCursor);
    std::unique_ptr<QDialog> window = (*it)(parent);
    if (window) ShowModal(*window);
    if (waitCursor && parent) parent->unsetCursor();
    return window != nullptr;
}
