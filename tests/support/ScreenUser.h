#pragma once
#include "platform/MessageBox.h"
#include "platformui/ScreenMessages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>
#include <deque>
#include <vector>

// A user at the program's message boxes on the screen (the boxes the program shows, not a
// recorder): at each box Esc first, then the title bar's close, then, when the box is still open,
// a click on the next button of the script; QMessageBox::NoButton in the script presses Enter.
class ScreenUser {
public:
    struct Seen {
        QString text;
        bool openAfterEsc = false, openAfterClose = false;
    };

    explicit ScreenUser(std::deque<QMessageBox::StandardButton> clicks) : clicks_(std::move(clicks))
    {
        InstallScreenMessages();
        previous_ = SetMessagePresenter(nullptr);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Act(); });
        timer_.start(5);
    }
    ~ScreenUser()
    {
        SetMessagePresenter(previous_);
        SetScreenPresenter(nullptr);
    }
    ScreenUser(const ScreenUser&) = delete;
    ScreenUser& operator=(const ScreenUser&) = delete;

    std::vector<Seen> seen;

private:
    void Act()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box->property("seen").toBool()) return;
        box->setProperty("seen", true);
        Seen s{box->text()};
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(box, &esc);
        s.openAfterEsc = box->isVisible();
        if (s.openAfterEsc) {
            box->close();
            s.openAfterClose = box->isVisible();
        }
        seen.push_back(s);
        if (!s.openAfterClose) return;
        const bool enter = !clicks_.empty() && clicks_.front() == QMessageBox::NoButton;
        QAbstractButton* button = clicks_.empty() || enter ? nullptr : box->button(clicks_.front());
        if (!clicks_.empty()) clicks_.pop_front();
        if (enter) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(box, &key);
        } else if (button) button->click();
        else box->done(0);  // off the script: leave rather than hang
    }

    std::deque<QMessageBox::StandardButton> clicks_;
    MessagePresenter* previous_ = nullptr;
    QTimer timer_;
};
