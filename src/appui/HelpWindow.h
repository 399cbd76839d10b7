#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QTextBrowser;
class QToolBar;
class QTreeWidget;

// The help window: a page of the program's help with its contents beside it, back and forward
// through the pages and links followed, and a search in the page.
class HelpWindow : public QDialog {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // Shows the file from its beginning; false when it is not there.
    bool Open(const QString& path);
    // The file shown.
    QString File() const;
    // Finds the next (or previous) place of the text in the page, going round at the end; false
    // when the page does not hold it, which the window then says.
    bool Find(const QString& text, bool backward = false);

    QTextBrowser* Browser() const { return browser_; }
    QTreeWidget* Contents() const { return contents_; }
    QLineEdit* FindBox() const { return findBox_; }
    QLabel* FindState() const { return findState_; }
    QToolBar* Bar() const { return bar_; }

private:
    void FillContents();

    QToolBar* bar_ = nullptr;
    QTreeWidget* contents_ = nullptr;
    QTextBrowser* browser_ = nullptr;
    QLineEdit* findBox_ = nullptr;
    QLabel* findState_ = nullptr;
};

// Opens the help window on a help file, above the window given (over the modal window open, if
// any, so that help works from every window). One help window at a time: a second call shows
// the new file in it. A missing file is named in a message; nullptr then.
HelpWindow* ShowHelp(const QString& path, QWidget* parent);

// F1 in any window that does not use F1 itself opens the program's help file (gHelpFile).
void InstallContextHelp();
