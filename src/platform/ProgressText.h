#pragma once
#include <QString>
#include <functional>

// Where a long operation tells the user what it is doing: the window passes what shows the text
// (a status-bar panel, a label); an empty function shows nothing. Tests pass a recorder.
using ProgressText = std::function<void(const QString& text)>;

// Shows the text, then lets the windows repaint (RepaintDuringWork) so that the text is on screen
// before the next step.
void ShowProgress(const ProgressText& progress, const QString& text);

// The one place where a long operation lets the windows repaint. User input is not taken here: it
// waits until the operation is over, so no menu or button starts other database work inside the
// operation's transaction.
void RepaintDuringWork();
// Runs hook at every RepaintDuringWork (tests: a kill or an input event at that moment); an empty
// function removes it.
void SetRepaintHook(std::function<void()> hook);
