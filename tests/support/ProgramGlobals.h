#pragma once

// The program-wide variables as they stand before start-up. A run of the program sets them once;
// tests that share a process put them back through the program's own variables and setters, so
// that each test starts from nothing it did not make.

// Settings, current ids, message styles and titles, colours (appcore/Globals.h).
void ResetGlobals();
// The report framework's table prefix, column count, sheets, cells and current report set.
void ResetFrameworkGlobals();
