#include "platform/MessageBox.h"
#include "platformui/ScreenMessages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QStyleOptionTitleBar>
#include <gtest/gtest.h>

namespace {

TEST(ScreenMessages, StandardButtonsReadInChinese)
{
    ASSERT_TRUE(InstallQtTranslations()) << "Qt's translations are missing: scripts/install-deps.sh installs them";
    const struct {
        int style;
        QMessageBox::StandardButton button;
        const char* text;
    } cases[] = {
        {64, QMessageBox::Ok, "确定"},   {16, QMessageBox::Ok, "确定"},   {36, QMessageBox::Yes, "是(&Y)"},
        {36, QMessageBox::No, "否(&N)"}, {35, QMessageBox::Cancel, "取消"},
    };
    for (const auto& c : cases) {
        const auto box = MakeScreenMessageBox(MessageRecord{QString(), c.style, QStringLiteral("操作提示"), QStringLiteral("x")});
        ASSERT_NE(box->button(c.button), nullptr) << c.style;
        EXPECT_EQ(box->button(c.button)->text().toStdString(), c.text) << c.style;
    }
}

// The box as a window manager frames it: Qt's own title bar above the box, at the box's width.
QImage Framed(QMessageBox& box, QRect* label)
{
    QStyleOptionTitleBar bar;
    bar.initFrom(&box);
    bar.text = box.windowTitle();
    bar.icon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation);
    bar.titleBarFlags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                        Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;
    bar.titleBarState = Qt::WindowActive;
    bar.state |= QStyle::State_Active;
    bar.subControls = QStyle::SC_All;
    bar.rect = QRect(0, 0, box.width(), QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar, &box) + 6);
    *label = QApplication::style()->subControlRect(QStyle::CC_TitleBar, &bar, QStyle::SC_TitleBarLabel, &box);
    QImage image(box.width(), bar.rect.height() + box.height(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    QApplication::style()->drawComplexControl(QStyle::CC_TitleBar, &bar, &p, &box);
    p.drawPixmap(0, bar.rect.height(), box.grab());
    return image;
}

TEST(ScreenMessages, NarrowBoxKeepsItsWholeTitle)
{
    InstallQtTranslations();
    for (const char* title : {"错误提示", "操作提示", "Lumbrix-Quorvel"}) {
        const auto box = MakeScreenMessageBox(MessageRecord{QString(), 16, QString::fromUtf8(title), QStringLiteral("请选择单位!")});
        box->show();
        QApplication::processEvents();
        EXPECT_GE(box->width(), TitleBarWidth(box->windowTitle())) << title;
        QRect label;
        const QImage framed = Framed(*box, &label);
        QFont bold = box->font();
        bold.setBold(true);
        EXPECT_GE(label.width(), QFontMetrics(bold).horizontalAdvance(box->windowTitle())) << title;
        if (QString::fromUtf8(title) == QStringLiteral("错误提示")) {
            ASSERT_TRUE(framed.save(QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../messagebox.png"))));
        }
        box->close();
    }
}

}  // namespace
