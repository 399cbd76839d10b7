#pragma once

// Registers the windows of this folder with the window opener, under the names the main window
// opens them by. Called once at start-up (and by tests that open windows by name).
void RegisterSheetWindows();
// Takes them out again, for tests that must leave the opener as they found it.
void UnregisterSheetWindows();
