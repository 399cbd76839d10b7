/*
 * Fills a small fixed dialog with support text from the main settings and closes it on a click at
 * a hot spot. The constructor composes the text through AboutText and loads the picture once;
 * paintEvent draws from that stored picture. The hot spot is a plain label, so its mouse events
 * are caught in eventFilter, and its geometry is also handed to the painting: moving the label
 * changes both.
 */
#include "app/AboutBox.h"

#include "appcore/Settings.h"
#include "appui/FormHelpers.h"
#include "platform/ProgramFolder.h"
#include "platformui/Modal.h"

#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>

#ifndef QUORVEL_VERSION
// Applies when the build sets no version; the value must be a plain string literal, because
// QStringLiteral takes nothing else.
#define QUORVEL_VERSION "1.0.0"
#endif

QString AboutBox::AboutText()
{
    const QString crlf = QStringLiteral("\r\n");
    return MainIniValue(kIniAboutBody) + crlf + MainIniValue(kIniAboutDeveloper) + QStringLiteral(" 开发") + crlf + crlf +
           QStringLiteral("业务咨询电话：") + MainIniValue(kIniAboutBusinessPhone) + crlf +
           QStringLiteral("技术支持电话：") + MainIniValue(kIniAboutSupportPhone) + crlf +
           QStringLiteral("技术支持邮箱：") + MainIniValue(kIniAboutSupportMail) + crlf +
           QStringLiteral("技术支持传真：") + MainIniValue(kIniAboutSupportFax) + crlf + crlf +
           QStringLiteral("version:") + QStringLiteral(QUORVEL_VERSION) + crlf;
}

AboutBox::AboutBox(QWidget* parent) : QDialog(parent, kFixedDialogFlags)
{
    setObjectName(QStringLiteral("Sys_关于"));
    setWindowTitle(QString());
    setFixedSize(Px(6060), Px(4440));
    SetFormIcon(this);
    const QString pic = ProgramPath(QStringLiteral("pic/QVabout.jpg"));
    // Without the file, or when it cannot be read, picture_ stays null and HasOwnPicture answers
    // false.
    if (QFileInfo(pic).isFile()) picture_.load(pic);

    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("Text1"));
    text_->setReadOnly(true);
    text_->setFrameShape(QFrame::NoFrame);
    text_->setStyleSheet(QStringLiteral("background: white;"));
    text_->setGeometry(Px(1560), Px(960), Px(4095), Px(1935));
    QString text = AboutText();
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text_->setPlainText(text);
    // Set on the viewport, since that inner widget, not the edit itself, lies under the mouse.
    text_->viewport()->setCursor(Qt::ArrowCursor);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_->document()->setDocumentMargin(2);
    QFont small = text_->font();
    small.setPixelSize(11);
    text_->setFont(small);

    hotSpot_ = new QLabel(this);
    hotSpot_->setObjectName(QStringLiteral("Image2"));
    hotSpot_->setGeometry(Px(5400), Px(3960), Px(615), Px(495));
    hotSpot_->setCursor(Qt::PointingHandCursor);  // the hand only over the hot spot
    hotSpot_->setToolTip(QStringLiteral("关闭"));
    hotSpot_->installEventFilter(this);
}

// Acts on the release of whichever mouse button; returning true ends the event here, before the
// label handles it.
bool AboutBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == hotSpot_ && event->type() == QEvent::MouseButtonRelease) {
        close();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void AboutBox::paintEvent(QPaintEvent*)
{
    PaintWindowPicture(*this, picture_, QRect(0, 10, width(), Px(900)), 16, hotSpot_->geometry(), 9,
                       QStringLiteral("确定"));
}
