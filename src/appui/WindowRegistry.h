#pragma once
#include <QString>
#include <functional>
#include <memory>

class QDialog;
class QWidget;

// The windows that the main window opens by name. A window's folder registers how to make it;
// the opener (app/WindowOpener.h) makes and shows it. Kept below the windows' folders so that
// they can register themselves.
using WindowFactory = std::function<std::unique_ptr<QDialog>(QWidget* parent)>;
// An empty factory takes the name out again.
void RegisterWindow(const QString& name, WindowFactory factory);
// The factory registered under the name; an empty one when there is none.
WindowFactory RegisteredWindow(const QString& name);
