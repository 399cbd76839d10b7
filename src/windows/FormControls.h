#pragma once
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <initializer_list>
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
    DisabledControls(QWidget& window, std::initializer_list<const QWidget*> keep)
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
