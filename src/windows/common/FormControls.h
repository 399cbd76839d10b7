#pragma once
#include "platform/WaitPointer.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

// Controls of the windows' forms, named as the forms name them. Buttons are never the default
// button: Enter in a list or box does not start a run.

inline QPushButton* NewButton(const char* name, const QString& caption, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    return button;
}

inline QCheckBox* NewCheck(const char* name, const QString& caption, QWidget* parent)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

inline QLabel* NewLabel(const char* name, const QString& caption, QWidget* parent)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

// Every enabled control of a window is disabled while this lives (but the ones that show
// progress) and enabled again afterwards, also when the run in between ends early.
class DisabledControls {
public:
    DisabledControls(QWidget& window, const std::vector<const QWidget*>& keep)
    {
        for (QWidget* w : window.findChildren<QWidget*>()) {
            if (!w->isEnabled() || std::find(keep.begin(), keep.end(), w) != keep.end()) continue;
            w->setEnabled(false);
            disabled_.push_back(w);
        }
    }
    ~DisabledControls()
    {
        for (QWidget* w : disabled_) w->setEnabled(true);
    }
    DisabledControls(const DisabledControls&) = delete;
    DisabledControls& operator=(const DisabledControls&) = delete;

private:
    std::vector<QWidget*> disabled_;
};

// A window's long run (collection, restore, upload, backup, audit, Excel export), one way for
// every window: while it lasts every control but the ones that show progress is disabled and the
// pointer is busy, and a close asked meanwhile (the close box, Esc) waits for the run's end, when
// the window closes. The run keeps the windows repainting but no step of it can be left half done,
// so the close is not done inside it. The window's reject() asks CloseWaits() first. A run that
// tells its outcome after its end (a box, a list of findings) holds the close until it has told
// it, so that nothing is shown over a window gone.
class WindowRun {
public:
    WindowRun(QDialog& window, std::initializer_list<const QWidget*> keep) : window_(window), keep_(keep) {}

    bool Running() const { return disabled_.has_value(); }
    // While a run lasts: true, and the window closes at its end.
    bool CloseWaits()
    {
        closeAsked_ = Running();  // otherwise the window closes now
        return closeAsked_;
    }
    // The start and the end of a run, for a run whose end lies elsewhere (a hook).
    void Begin()
    {
        if (Running()) return;
        disabled_.emplace(window_, keep_);
        busy_.emplace();
    }
    // holdClose: the outcome is still to be told; a close asked during the run waits for
    // CloseIfAsked().
    void End(bool holdClose = false)
    {
        if (!Running()) return;
        busy_.reset();
        disabled_.reset();
        if (!holdClose) CloseIfAsked();
    }
    void CloseIfAsked()
    {
        if (!Running() && std::exchange(closeAsked_, false)) window_.reject();
    }
    // Runs work between Begin and End; nothing when a run lasts already.
    void Run(const std::function<void()>& work)
    {
        if (Running()) return;
        Begin();
        struct Ending {
            WindowRun& run;
            ~Ending() { run.End(); }
        } ending{*this};
        work();
    }

private:
    QDialog& window_;
    std::vector<const QWidget*> keep_;
    std::optional<DisabledControls> disabled_;
    std::optional<WaitPointer> busy_;
    bool closeAsked_ = false;
};
