#pragma once
#include <QHash>
#include <QMainWindow>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QToolBar;

// The frame of the running program: menus, toolbar and status bar over a background picture.
// Every other window is opened from here, modally, and works on the current unit.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    // Writes the current unit and the database kind into the status bar.
    void Initstabar();
    // What the menu items and toolbar buttons do.
    void SwitchCurrentUnit();
    void DeleteCurrentUnitData();
    void Collect();
    void OpenHelp(const QString& file);
    void Exit();
    // A toolbar button pressed, dispatched by its key.
    void ToolbarButton(const QString& key);

    QAction* Item(const QString& name) const { return items_.value(name); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* AddItem(QMenu* menu, const char* name, const QString& caption, bool shown,
                     const QKeySequence& shortcut = QKeySequence());
    void Open(const char* item, const QString& window, bool waitCursor);
    // Hides the data-entry commands for a summary unit, shows them otherwise.
    void ShowEntryCommands();
    // Shows the administration menu with the items of what the connected role may do on a
    // shared server; hidden on a local file.
    void ShowAdministration();
    void LoadBackground();

    QHash<QString, QAction*> items_;
    QHash<QString, QAction*> toolbar_;
    QList<QLabel*> panels_;
    QToolBar* toolbar1_ = nullptr;
    QMenu* manage_ = nullptr;
    QLabel* background_ = nullptr;
    QLineEdit* loading_ = nullptr;
    bool exiting_ = false;
};

using Sys_主界面 = MainWindow;
