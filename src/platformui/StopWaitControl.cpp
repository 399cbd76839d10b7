/*
 * Ties the stop action to a button in the window in front. InstallStopWaitControl registers two
 * callbacks: one decides whether a mouse event given to a native window lands on a stop control,
 * the other moves the control to the right window or hides it. What links them is the
 * kStopsWaitProperty mark, which MakeStopControl puts on the main window's button and on a laid
 * one alike.
 */
#include "platformui/StopWaitControl.h"

#include "platform/ProgressText.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <QWindow>

namespace {

// Makes the button a control that stops waits, wherever it lies.
QPushButton* MakeStopControl(QPushButton* stop)
{
    stop->setObjectName(QLatin1String(kStopWaitControlName));
    stop->setProperty(kStopsWaitProperty, true);
    QObject::connect(stop, &QPushButton::clicked, [] { StopTheWait(); });
    return stop;
}

// The window the clerk works in: a modal dialog, else the active window.
QWidget* WindowInFront(QWidget* mainWindow)
{
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* active = QApplication::activeWindow()) return active;
    return mainWindow;
}

// Whether a mouse event the window system gives a window lands on a control that stops waits.
bool OnStopControl(QObject* target, const QEvent* event)
{
    const auto* window = qobject_cast<QWindow*>(target);
    if (!window) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: break;
    default: return false;
    }
    const QPoint at = static_cast<const QMouseEvent*>(event)->position().toPoint();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->windowHandle() != window) continue;
        // childAt gives the innermost widget, so its parents are searched too for the mark.
        for (QWidget* w = top->childAt(at); w; w = w->parentWidget())
            if (w->property(kStopsWaitProperty).toBool()) return true;
        return false;
    }
    return false;
}

}  // namespace

void InstallStopWaitControl(QWidget* mainWindow, QPushButton* ownButton)
{
    MakeStopControl(ownButton)->hide();
    SetStopControlTakes(OnStopControl);
    // The callback outlives this call, so it holds QPointers, which turn null when a window or
    // button is destroyed: a laid button goes with the dialog that is its parent.
    SetStopControlShown([main = QPointer<QWidget>(mainWindow), own = QPointer<QPushButton>(ownButton),
                         laid = QPointer<QPushButton>()](bool shown) mutable {
        // The button of the previous call goes even when one is to be shown again, as another
        // window may be in front by now. deleteLater spares a button whose click is still being
        // handled.
        if (laid) {
            laid->hide();
            laid->deleteLater();
        }
        laid = nullptr;
        if (own) own->hide();
        if (!shown) return;
        QWidget* front = WindowInFront(main);
        if (!front || front == main) {
            if (own) own->show();
            return;
        }
        laid = MakeStopControl(new QPushButton(QStringLiteral("取消"), front));
        laid->adjustSize();
        const int margin = 8;
        // In a window of 400 by 300 a button of 80 by 24 lands at (312, 268).
        laid->move(front->width() - laid->width() - margin, front->height() - laid->height() - margin);
        laid->raise();
        laid->show();
    });
}
