#pragma once
#include <QString>

// Takes the program's single-instance lock for the rest of the run. False when another running
// copy holds it; a lock left behind by a copy that crashed is taken over.
bool AcquireSingleInstance(const QString& name);
// Where the lock of that name lies.
QString SingleInstanceLockPath(const QString& name);
// Gives the lock back (tests, and a start-up that ends early).
void ReleaseSingleInstance();
