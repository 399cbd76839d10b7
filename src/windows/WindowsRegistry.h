#pragma once

// Registers the windows of this folder with the window opener, under the names the main window
// opens them by, once at start-up; a second call changes nothing.
void RegisterSheetWindows();
