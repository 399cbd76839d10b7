/*
 * Shows help pages in a browser with a contents tree and a search box. ShowHelp checks the file,
 * finds or makes the one window and calls Open; the browser's sourceChanged signal then runs
 * FillContents, so links, back and forward refresh the tree and title as well. Tree items carry
 * the document position of their heading, which a click turns into a cursor move. An
 * application-wide event filter turns F1 into a ShowHelp call for gHelpFile.
 */
#include "appui/HelpWindow.h"

#include "appcore/Globals.h"
#include "appcore/Messages.h"
#include "appui/HelpFiles.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTextBrowser>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

HelpWindow::HelpWindow(QWidget* parent) : QDialog(parent, Qt::Window)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("帮助"));
    resize(960, 680);

    bar_ = new QToolBar(this);
    bar_->setObjectName(QStringLiteral("HelpBar"));
    bar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QAction* back = bar_->addAction(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("后退"));
    back->setObjectName(QStringLiteral("HelpBack"));
    back->setShortcut(QKeySequence::Back);
    QAction* forward = bar_->addAction(style()->standardIcon(QStyle::SP_ArrowForward), QStringLiteral("前进"));
    forward->setObjectName(QStringLiteral("HelpForward"));
    forward->setShortcut(QKeySequence::Forward);
    QAction* home = bar_->addAction(style()->standardIcon(QStyle::SP_DirHomeIcon), QStringLiteral("首页"));
    home->setObjectName(QStringLiteral("HelpHome"));
    bar_->addSeparator();
    bar_->addWidget(new QLabel(QStringLiteral(" 查找："), bar_));
    findBox_ = new QLineEdit(bar_);
    findBox_->setObjectName(QStringLiteral("HelpFind"));
    findBox_->setClearButtonEnabled(true);
    findBox_->setMaximumWidth(220);
    bar_->addWidget(findBox_);
    QAction* next = bar_->addAction(QStringLiteral("下一个"));
    next->setObjectName(QStringLiteral("HelpFindNext"));
    QAction* previous = bar_->addAction(QStringLiteral("上一个"));
    previous->setObjectName(QStringLiteral("HelpFindPrevious"));
    findState_ = new QLabel(bar_);
    findState_->setObjectName(QStringLiteral("HelpFindState"));
    bar_->addWidget(findState_);

    contents_ = new QTreeWidget(this);
    contents_->setObjectName(QStringLiteral("HelpContents"));
    contents_->setHeaderLabel(QStringLiteral("目录"));
    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("HelpPage"));
    browser_->setOpenExternalLinks(true);
    auto* split = new QSplitter(this);
    split->addWidget(contents_);
    split->addWidget(browser_);
    split->setStretchFactor(1, 1);
    split->setSizes({220, 740});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar_);
    layout->addWidget(split, 1);

    // No page has been visited yet; from here on the browser's availability signals switch both
    // buttons.
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(back, &QAction::triggered, browser_, &QTextBrowser::backward);
    connect(forward, &QAction::triggered, browser_, &QTextBrowser::forward);
    connect(home, &QAction::triggered, browser_, &QTextBrowser::home);
    connect(browser_, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
    // Connected before any page is loaded, so the first page fills the contents too.
    connect(browser_, &QTextBrowser::sourceChanged, this, &HelpWindow::FillContents);
    connect(findBox_, &QLineEdit::returnPressed, this, [this] { Find(findBox_->text()); });
    // A "not found" note belongs to the text searched for, so it goes as soon as that text
    // changes.
    connect(findBox_, &QLineEdit::textChanged, findState_, &QLabel::clear);
    connect(next, &QAction::triggered, this, [this] { Find(findBox_->text()); });
    connect(previous, &QAction::triggered, this, [this] { Find(findBox_->text(), true); });
    connect(contents_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        QTextCursor c(browser_->document());
        c.setPosition(item->data(0, Qt::UserRole).toInt());
        browser_->setTextCursor(c);
        // The heading at the top of the view, not wherever ensureCursorVisible would leave it.
        browser_->verticalScrollBar()->setValue(browser_->verticalScrollBar()->maximum());
        // Coming from the bottom, the view scrolls up just far enough to show the cursor, which
        // puts the heading at the top edge. A heading close to the end of the page stays lower,
        // because the page cannot scroll further.
        browser_->ensureCursorVisible();
    });
}

// When the file is missing, the page shown before stays.
bool HelpWindow::Open(const QString& path)
{
    if (!QFileInfo(path).isFile()) return false;
    browser_->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    return true;
}

QString HelpWindow::File() const { return browser_->source().toLocalFile(); }

bool HelpWindow::Find(const QString& text, bool backward)
{
    findState_->clear();
    if (text.isEmpty()) return false;
    const QTextDocument::FindFlags flags = backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    // The search starts at the cursor and selects what it finds, so calling again with the same
    // text goes on to the next place. Case is ignored, as no flag asks for it.
    if (browser_->find(text, flags)) return true;
    // Round the end of the page once.
    const QTextCursor kept = browser_->textCursor();
    browser_->moveCursor(backward ? QTextCursor::End : QTextCursor::Start);
    if (browser_->find(text, flags)) return true;
    // The second try moved the cursor to an end of the page; this puts the reader's place and
    // selection back.
    browser_->setTextCursor(kept);
    findState_->setText(QStringLiteral(" 本页找不到“%1”").arg(text));
    return false;
}

void HelpWindow::FillContents()
{
    const QString title = browser_->documentTitle();
    setWindowTitle(title.isEmpty() ? QStringLiteral("帮助") : QStringLiteral("帮助 - ") + title);
    contents_->clear();
    // The latest item of each level 1 to 3; slot 0 is unused.
    QTreeWidgetItem* parents[4] = {};
    for (const HelpHeading& h : HelpContents(*browser_->document())) {
        QTreeWidgetItem* above = nullptr;
        // Takes the nearest level above that has an item, so an h3 straight after an h1 hangs
        // below the h1. With none above, the item becomes a root.
        for (int l = h.level - 1; l >= 1 && !above; --l) above = parents[l];
        auto* item = above ? new QTreeWidgetItem(above) : new QTreeWidgetItem(contents_);
        item->setText(0, h.text);
        item->setData(0, Qt::UserRole, h.position);
        parents[h.level] = item;
        // Deeper items belong to the former branch. For h1 A, h2 B, h1 C, h3 D this clears B at C,
        // so D goes below C and not below B.
        for (int l = h.level + 1; l <= 3; ++l) parents[l] = nullptr;
    }
    // Opens the roots only: their direct children show, deeper ones stay folded.
    contents_->expandToDepth(0);
}

// When the file is missing, a help window already open is left as it is.
HelpWindow* ShowHelp(const QString& path, QWidget* parent)
{
    if (!QFileInfo(path).isFile()) {
        ShowMsg(HelpMissingText(path), kMsgKindError);
        return nullptr;
    }
    // Above the modal window open, if any: a window below it would take no input.
    QWidget* over = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : parent;
    // The pointer turns null by itself once the window is deleted, whether by closing or along
    // with its parent.
    static QPointer<HelpWindow> window;
    // The window is made anew when it would have to stand over another parent; otherwise it is
    // used again and keeps its back and forward history.
    if (window && window->parentWidget() != over) {
        window->close();  // deleted later, so forgotten now
        window = nullptr;
    }
    if (!window) {
        window = new HelpWindow(over);
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    window->Open(path);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

namespace {
// Watches the events of the whole application for a plain F1; with Shift, Ctrl or another modifier
// the key passes on untouched. While gHelpFile is empty, F1 is left to the widgets.
class ContextHelp : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && !gHelpFile.isEmpty()) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // An application filter also sees objects that are not widgets, such as the native
            // window's object, and the cast below holds for widgets only.
            if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier && watched->isWidgetType()) {
                // F1 in the help window itself shows the manual there.
                QWidget* over = static_cast<QWidget*>(watched)->window();
                // Passing the help window's own owner lets ShowHelp find the same parent and keep
                // the window, where the help window itself as parent would make it close and build
                // another.
                if (qobject_cast<HelpWindow*>(over) && over->parentWidget()) over = over->parentWidget()->window();
                ShowHelp(gHelpFile, over);
                // The key ends here, so it neither reaches the widget nor travels on to its
                // parents, which would open the help again.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};
}  // namespace

// Needs the application object to exist; that object owns the filter and deletes it at the end.
void InstallContextHelp() { qApp->installEventFilter(new ContextHelp(qApp)); }
