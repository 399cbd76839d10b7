#pragma once
#include <QString>
#include <functional>

// A problem the model part met that did not stop what it was doing, so that the clerk is not told
// of it, yet belongs in the program's error log. The program sends these notes to its error log;
// until it does so, and in the upgrade program, which keeps none, they go to the console.
void NoteForErrorLog(const QString& text);
// Where the notes go from now on; an empty function sends them to the console again.
void SetErrorLogNoteSink(std::function<void(const QString& text)> sink);
