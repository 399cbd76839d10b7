#include "platform/ProgressText.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <memory>
#include <vector>

namespace {

std::function<void()> gRepaintHook;

bool IsUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease: return true;
    default: return false;
    }
}

// Input that reaches the application while the windows repaint (events posted to it; the window
// system's own input is left queued by the event loop) is held back and posted again afterwards,
// in its order, for the event loop after the operation.
class HeldInput : public QObject {
public:
    HeldInput() { QCoreApplication::instance()->installEventFilter(this); }
    ~HeldInput() override
    {
        QCoreApplication::instance()->removeEventFilter(this);
        for (auto& [target, event] : held_)
            if (target) QCoreApplication::postEvent(target, event.release());
    }
    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (!IsUserInput(event->type())) return false;
        held_.emplace_back(QPointer<QObject>(target), std::unique_ptr<QEvent>(event->clone()));
        return true;
    }

private:
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> held_;
};

}  // namespace

void ShowProgress(const ProgressText& progress, const QString& text)
{
    if (!progress) return;
    progress(text);
    RepaintDuringWork();
}

void RepaintDuringWork()
{
    if (gRepaintHook) gRepaintHook();
    if (!QCoreApplication::instance()) return;
    HeldInput hold;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void SetRepaintHook(std::function<void()> hook) { gRepaintHook = std::move(hook); }
