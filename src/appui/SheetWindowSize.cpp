#include "appui/SheetWindowSize.h"

#include "platform/UserSettings.h"

#include <QApplication>
#include <QEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QWidget>

QSize SheetWindowOpeningSize(const QSize& remembered, const QSize& design, const QSize& wanted, const QSize& area)
{
    const QSize size = remembered.isValid() && !remembered.isEmpty() ? remembered : wanted.expandedTo(design);
    return size.boundedTo(area.expandedTo(design));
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
            if (event->type() == QEvent::Hide && userSized_) SaveUserSetting(SizeKey(window_), window_.size());
        }
        return false;
    }

private:
    QWidget& window_;
    bool userSized_ = false;
};

// The main window's area when the window opens over it, directly or over a window opened from it.
QSize OpeningArea(const QWidget& window)
{
    const QWidget* top = window.parentWidget();
    while (top && top->window()->parentWidget()) top = top->window()->parentWidget();
    if (top)
        // The dialog's own title bar stands above its client area.
        return top->window()->size() - QSize(0, window.style()->pixelMetric(QStyle::PM_TitleBarHeight));
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableSize() : window.size();
}

}  // namespace

void OpenSheetWindowSized(QWidget& window, const QWidget& sheet, const QSize& whole)
{
    const QSize design = window.size();
    const QSize wanted = design - sheet.size() + whole;
    const bool fixed = window.minimumSize() == window.maximumSize();
    const QSize remembered = fixed ? QSize() : GetUserSetting(SizeKey(window)).toSize();
    const QSize size = SheetWindowOpeningSize(remembered, design, wanted, OpeningArea(window));
    if (fixed) {
        window.setFixedSize(size);
        return;
    }
    window.resize(size);
    new SizeKeeper(window);
}
