#include "WaitFor.h"
#include "platform/ProgressText.h"
#include "platformui/StopWaitControl.h"

#include <QDeadlineTimer>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

// A click as the mouse gives it: to the window through the window system, never to the button.
void ClickThroughTheWindow(QWidget* button)
{
    QWidget* top = button->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, button->mapTo(top, button->rect().center()));
}

// The clerk stops a wait on the server with a click on 取消 where he works: the main window's own
// control while the main window is in front, the one laid over a modal dialog in front of it. Any
// other click waits until the operation is over.
TEST(StopWaitControlTest, AClickOnTheControlOfTheWindowInFrontStopsTheWait)
{
    QWidget main;
    main.resize(600, 400);
    auto* own = new QPushButton(QStringLiteral("取消"), &main);
    own->move(500, 360);
    InstallStopWaitControl(&main, own);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    for (const bool modal : {false, true}) {
        SCOPED_TRACE(modal ? "a modal dialog in front" : "the main window in front");
        QDialog dialog(&main);
        dialog.resize(400, 300);
        QWidget* front = &main;
        if (modal) {
            dialog.setWindowModality(Qt::ApplicationModal);
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            front = &dialog;
        }
        auto* other = new QPushButton(QStringLiteral("其他"), front);
        other->move(10, 10);
        other->show();
        int otherClicks = 0;
        QObject::connect(other, &QPushButton::clicked, [&] { ++otherClicks; });
        bool clicked = false, stopped = false;
        {
            StoppableWait wait;
            // Only the wait's own turns of the events run here, as in an operation.
            const QDeadlineTimer end(kWaitDeadline);
            while (!(stopped = wait.StopRequested()) && !end.hasExpired()) {
                auto* control = front->findChild<QPushButton*>(QLatin1String(kStopWaitControlName));
                if (control && control->isVisible() && !clicked) {
                    clicked = true;
                    QTimer::singleShot(0, control, [control, other] {
                        ClickThroughTheWindow(other);
                        ClickThroughTheWindow(control);
                    });
                }
                RepaintDuringWork();
                QThread::msleep(1);
            }
            EXPECT_EQ(otherClicks, 0);
        }
        EXPECT_TRUE(stopped);
        QPointer<QPushButton> control = front->findChild<QPushButton*>(QLatin1String(kStopWaitControlName));
        EXPECT_TRUE(!control || !control->isVisible());
        delete other;
    }
    SetStopControlShown({});
    SetStopControlTakes({});
}

}  // namespace
