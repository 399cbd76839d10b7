#include "appui/SheetWindowSize.h"

#include "appcore/Messages.h"
#include "platform/UserSettings.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMargins>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <cmath>

QSize SheetWindowOpeningSize(const QSize& remembered, const QSize& design, const QSize& wanted, const QSize& area)
{
    const QSize size = remembered.isValid() && !remembered.isEmpty() ? remembered : wanted.expandedTo(design);
    return size.boundedTo(area);
}

namespace {

QString SizeKey(const QWidget& window)
{
    return QLatin1String(window.metaObject()->className()) + QStringLiteral("Size");
}

// Keeps the size the user gives a window: only the window system's resizes count, so the program's
// own layout never overwrites what the user chose.
class SizeKeeper : public QObject {
public:
    explicit SizeKeeper(QWidget& window) : QObject(&window), window_(window) { window.installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &window_) {
            if (event->type() == QEvent::Resize && event->spontaneous() && window_.isVisible()) userSized_ = true;
            if (event->type() == QEvent::Hide && userSized_)
                TellUnsavedSetting(QStringLiteral("窗口大小"), SaveUserSetting(SizeKey(window_), window_.size()));
        }
        return false;
    }

private:
    QWidget& window_;
    bool userSized_ = false;
};

// The main window when the window opens over it, directly or over a window opened from it.
const QWidget* MainWindowOf(const QWidget& window)
{
    const QWidget* top = window.parentWidget();
    while (top && top->window()->parentWidget()) top = top->window()->parentWidget();
    return top ? top->window() : nullptr;
}

// A window of the program that the window system frames as it frames the window: the main
// window it opens over, else any window shown; none before the first shows.
const QWidget* FramedLikeIt(const QWidget& window)
{
    if (const QWidget* main = MainWindowOf(window)) return main;
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w != &window && w->isVisible() && (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog)) return w;
    return nullptr;
}

// What the window system draws around the window: the frame of a window it has framed, as far as
// it is known before the window shows, and at least a title bar above.
QMargins Decoration(const QWidget& window)
{
    QMargins frame;
    if (const QWidget* framed = FramedLikeIt(window)) {
        const QRect outer = framed->frameGeometry(), inner = framed->geometry();
        frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    }
    frame.setTop(std::max(frame.top(), window.style()->pixelMetric(QStyle::PM_TitleBarHeight)));
    return frame;
}

// Where the window's client area may go: inside the main window, less the window's own frame, or
// inside the screen's area less that frame.
QRect OpeningRect(const QWidget& window)
{
    const QMargins frame = Decoration(window);
    if (const QWidget* main = MainWindowOf(window)) return main->geometry().marginsRemoved(frame);
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen) return QRect(window.pos(), window.size());
    return screen->availableGeometry().marginsRemoved(frame);
}

QSize OpeningArea(const QWidget& window) { return OpeningRect(window).size().expandedTo(QSize(1, 1)); }

}  // namespace

void OpenSheetWindowSized(QWidget& window, const QWidget& sheet, const QSize& whole)
{
    const QSize design = window.size();
    QSize wanted = design - sheet.size() + whole;
    const QSize area = OpeningArea(window);
    // A sheet wider than the window scrolls sideways: its scroll bar stands below the last row.
    const auto* view = qobject_cast<const QAbstractScrollArea*>(&sheet);
    if (view && wanted.width() > area.expandedTo(design).width())
        wanted.rheight() += view->horizontalScrollBar()->sizeHint().height();
    const bool fixed = window.minimumSize() == window.maximumSize();
    const QSize remembered = fixed ? QSize() : GetUserSetting(SizeKey(window)).toSize();
    const QSize size = SheetWindowOpeningSize(remembered, design, wanted, area);
    if (fixed) {
        window.setFixedSize(size);
        return;
    }
    window.resize(size);
    new SizeKeeper(window);
}

void FitInOpeningArea(QWidget& window)
{
    const QSize area = OpeningArea(window);
    window.setMinimumSize(window.minimumSize().boundedTo(area));
    const QSize size = window.size().boundedTo(area);
    const QRect inside = OpeningRect(window);
    QRect placed(QPoint(), size);
    placed.moveCenter(inside.center());
    placed.moveLeft(std::clamp(placed.left(), inside.left(), inside.left() + inside.width() - size.width()));
    placed.moveTop(std::clamp(placed.top(), inside.top(), inside.top() + inside.height() - size.height()));
    window.setGeometry(placed);
}

namespace {

// The width a field has for its text: inside a line edit's frame and margins; in a list, beside
// its frame and a vertical scroll bar.
int TextRoom(const QWidget& field)
{
    if (const auto* edit = qobject_cast<const QLineEdit*>(&field)) {
        const QMargins text = edit->textMargins();
        // The frame, and the two pixels a line edit keeps on either side of its text.
        const int frame = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
        return edit->contentsRect().width() - text.left() - text.right() - 2 * frame - 2 * 2;
    }
    if (const auto* list = qobject_cast<const QAbstractScrollArea*>(&field))
        return list->width() - 2 * list->frameWidth() - list->verticalScrollBar()->sizeHint().width();
    return field.width();
}

}  // namespace

void WidenToShowWhole(QWidget& window, const QWidget& field, int textWidth)
{
    // Lays the window out now, also while it is hidden: each layout, the window's first, places
    // the widgets inside it.
    const auto layOut = [&window] {
        QList<QWidget*> widgets{&window};
        widgets += window.findChildren<QWidget*>();
        for (QWidget* w : widgets)
            if (QLayout* layout = w->layout()) {
                layout->invalidate();
                layout->activate();
            }
    };
    const int widest = std::max(OpeningArea(window).width(), window.width());
    layOut();
    int room = TextRoom(field);
    // The layout hands the field a share of a widening: the window widens by what the field
    // lacks, scaled by the share the last widening gave it.
    double perPixel = 1;
    for (int step = 0; step < 4; ++step) {
        const int lacking = textWidth - room;
        const int before = window.width();
        if (lacking <= 0 || before >= widest) return;
        window.resize(std::min(before + int(std::ceil(lacking * perPixel)), widest), window.height());
        layOut();
        const int gained = TextRoom(field) - room;
        if (gained <= 0) return;
        perPixel = double(window.width() - before) / gained;
        room += gained;
    }
}
