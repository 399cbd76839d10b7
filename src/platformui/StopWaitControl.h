#pragma once

class QPushButton;
class QWidget;

// The control that stops a wait on the server ("取消"), where the clerk works: the main window's
// own button (its status bar's) while the main window is in front, else a button laid over the
// lower right corner of the window in front, which a modal dialog keeps above the main window. A
// click on either reaches it through the window system during the wait; every other input still
// waits until the operation is over.
void InstallStopWaitControl(QWidget* mainWindow, QPushButton* ownButton);
// The control's object name, the same in every window.
inline constexpr char kStopWaitControlName[] = "CmdStopWait";
