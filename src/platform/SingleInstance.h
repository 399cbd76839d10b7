#pragma once
#include <QString>

// One copy of the program per program folder, however its path is spelt (a link, a relative
// path) and whatever the temporary folder: the lock lies in the program folder itself.

// Takes the single-instance lock of the program folder for the rest of the run. False when
// another running copy holds it, or, with the reason in problem, when the folder does not take the
// lock file or its file system takes no file locks; the lock of a copy that crashed is free.
bool AcquireSingleInstance(const QString& folder, QString* problem = nullptr);
// Where the lock of that folder lies.
QString SingleInstanceLockPath(const QString& folder);
// Gives the lock back, at the end of the run.
void ReleaseSingleInstance();
