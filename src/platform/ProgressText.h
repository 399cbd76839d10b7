#pragma once
#include <QString>
#include <functional>

// Where a long operation tells the user what it is doing: the window passes what shows the text
// (a status-bar panel, a label); an empty function shows nothing. Tests pass a recorder.
using ProgressText = std::function<void(const QString& text)>;

// Shows the text, then lets the window process pending events so that the text is on screen
// before the next step.
void ShowProgress(const ProgressText& progress, const QString& text);
