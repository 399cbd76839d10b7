#pragma once
#include <QString>
#include <memory>

class QMessageBox;
struct MessageRecord;

// From here on, message boxes are shown on the screen with QMessageBox, and Qt's standard texts read in
// Chinese; before, boxes go to the console.
void InstallScreenMessages();

// The box the screen shows for a record: icon and buttons from its style, and at least as wide as
// its title needs beside a window manager's icon and buttons.
std::unique_ptr<QMessageBox> MakeScreenMessageBox(const MessageRecord& box);

// The width a box needs for its whole title in the title bar.
int TitleBarWidth(const QString& title);

// Loads Qt's own Chinese texts (qtbase_zh_CN from Qt's translations folder) and makes Chinese the
// locale, so that standard buttons and every dialog of Qt (file, print, page set-up) read in
// Chinese: 确定, 取消, 是, 否, 文件夹, 一月. False when the translations are not installed.
bool InstallQtTranslations();

// Before the application object is made: what Qt takes from the system's locale (the file dialog's
// dates, month names and file sizes) in Chinese too, whatever the machine's locale is.
void UseChineseSystemLocale();
