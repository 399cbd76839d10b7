/*
 * Checks how message boxes and Qt's own file dialog read in Chinese, what Esc, the close and Enter
 * answer, and whether a title fits its box. MakeScreenMessageBox turns a MessageRecord into a box
 * that is inspected without being answered, while ShowMessageBox runs to an answer, with a
 * ScreenUser or RecordingPresenter created before the call. Most cases sit in tables of styles
 * with the result expected. Framed paints a title bar over a box so that the last test can measure
 * the room left for its title.
 */
#include "platform/MessageBox.h"
#include "platformui/ScreenMessages.h"
#include "ScreenUser.h"
#include "WaitFor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QStyleOptionTitleBar>
#include <gtest/gtest.h>

namespace {

TEST(ScreenMessages, StandardButtonsReadInChinese)
{
    ASSERT_TRUE(InstallQtTranslations()) << "Qt's translations are missing: scripts/install-deps.sh installs them";
    // The raw styles fix which buttons must exist: 64 and 16 give Ok, 36 gives both Yes and No, 35
    // has a Cancel. The mnemonic in brackets is part of the expected text.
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

// Esc and the title bar's close answer nothing on a yes/no question: the user must choose. A box with
// Cancel takes both for Cancel.
TEST(ScreenMessages, YesNoBoxMustBeAnsweredAndCancelAnswersEsc)
{
    // The click comes last. A yes/no box outlives Esc and the close, so the scripted Yes or No
    // decides; a box with Cancel is gone by then, so its rows expect kAnswerCancel although they
    // name Yes or Ok.
    const struct {
        int style;
        QMessageBox::StandardButton clicked;
        bool open;  // after Esc and after the close
        int answer;
    } cases[] = {
        {kMsgQuestion | kMsgYesNo, QMessageBox::Yes, true, kAnswerYes},
        {kMsgQuestion | kMsgYesNo, QMessageBox::No, true, kAnswerNo},
        {kMsgQuestion | kMsgYesNoCancel, QMessageBox::Yes, false, kAnswerCancel},
        {kMsgQuestion | kMsgOkCancel, QMessageBox::Ok, false, kAnswerCancel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        ScreenUser user({c.clicked});
        EXPECT_EQ(ShowMessageBox(QStringLiteral("此表尚未保存，是否保存？"), c.style, QStringLiteral("提示")),
                  c.answer);
        ASSERT_EQ(user.seen.size(), 1u);
        EXPECT_EQ(user.seen[0].openAfterEsc, c.open);
        EXPECT_EQ(user.seen[0].openAfterClose, c.open);
    }
    // Nothing on the title bar offers a way out of a yes/no question.
    const auto box = MakeScreenMessageBox(
        MessageRecord{QString(), kMsgQuestion | kMsgYesNo, QStringLiteral("提示"), QStringLiteral("x")});
    EXPECT_FALSE(box->windowFlags() & Qt::WindowCloseButtonHint);
}

// A question whose Yes destroys data takes its second button as the default: Enter answers No.
TEST(ScreenMessages, SecondDefaultButtonIsWhatEnterAnswers)
{
    // kMsgDefaultButton2 counts by position, so among Yes, No and Cancel it picks No. The last row
    // has a single button and no second one to pick, so Ok stays the default.
    const struct {
        int style;
        QMessageBox::StandardButton button;
        int answer;
    } cases[] = {
        {kMsgQuestion | kMsgYesNo, QMessageBox::Yes, kAnswerYes},
        {kMsgQuestion | kMsgYesNo | kMsgDefaultButton2, QMessageBox::No, kAnswerNo},
        {kMsgQuestion | kMsgYesNoCancel | kMsgDefaultButton2, QMessageBox::No, kAnswerNo},
        {kMsgOkCancel | kMsgDefaultButton2, QMessageBox::Cancel, kAnswerCancel},
        {kMsgInformation | kMsgDefaultButton2, QMessageBox::Ok, kAnswerOk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        // Three sources of the default must agree: DefaultAnswer from the style alone, the real
        // box's default button, and the record that reaches a presenter.
        EXPECT_EQ(DefaultAnswer(c.style), c.answer);
        const auto box =
            MakeScreenMessageBox(MessageRecord{QString(), c.style, QStringLiteral("提示"), QStringLiteral("x")});
        ASSERT_NE(box->button(c.button), nullptr);
        EXPECT_EQ(box->defaultButton(), box->button(c.button));
        RecordingPresenter recorder;
        ShowMessageBox(QStringLiteral("x"), c.style, QStringLiteral("提示"));
        EXPECT_EQ(recorder.Last().defaultButton, c.answer);
    }
    // Only the two yes/no rows meet a user here. NoButton names nothing to click, so the default
    // must answer: Yes for the first row, No for the second.
    for (const auto& c : {cases[0], cases[1]}) {
        SCOPED_TRACE(c.style);
        ScreenUser user({QMessageBox::NoButton});
        EXPECT_EQ(ShowMessageBox(QStringLiteral("是否删除该单位数据？"), c.style, QStringLiteral("提示")), c.answer);
        ASSERT_EQ(user.seen.size(), 1u);
        EXPECT_TRUE(user.seen[0].openAfterClose);  // Esc and the close were still ignored
    }
}

// Qt's own file dialog as the program shows it: buttons, file types, sizes and dates in Chinese.
TEST(ScreenMessages, FileDialogReadsInChinese)
{
    ASSERT_TRUE(InstallQtTranslations());
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("单位")));
    QFile zip(dir.filePath(QStringLiteral("1101.zip")));
    ASSERT_TRUE(zip.open(QIODevice::WriteOnly));
    // None of these four bytes is zero, so the C string overload writes all four, and the size
    // column below reads 4 字节.
    zip.write("PK\x03\x04");
    zip.close();

    QFileDialog dialog(nullptr, QStringLiteral("保存"), dir.path());
    // Has to come before the findChild calls: the model and the button box belong to Qt's own
    // dialog, not to a native one.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    auto* model = dialog.findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    // The model reads folders on another thread and reports through the event loop, so a spy
    // attached before events run cannot miss the first listing.
    QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
    dialog.show();
    WaitFor("the dialog's folder to be listed", [&] { return loaded.count() > 0; });
    const auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->button(QDialogButtonBox::Save)->text(), QStringLiteral("保存(&S)"));
    EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    // The model's columns are 0 name, 1 size, 2 type and 3 date; its path lookup gets full paths.
    const QModelIndex folder = model->index(dir.filePath(QStringLiteral("单位")));
    const QModelIndex file = model->index(zip.fileName());
    EXPECT_EQ(model->data(folder.siblingAtColumn(2)).toString(), QStringLiteral("文件夹"));
    EXPECT_EQ(model->data(file.siblingAtColumn(2)).toString(), QStringLiteral("Zip 归档文件"));
    const QString date = model->data(file.siblingAtColumn(3)).toString();
    EXPECT_FALSE(date.isEmpty());
    // The exact format is left open; Latin letters, as in an English month name or AM/PM, are what
    // must not appear.
    EXPECT_FALSE(date.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << date.toStdString();
    EXPECT_EQ(model->data(file.siblingAtColumn(1)).toString(), QStringLiteral("4 字节"));
    EXPECT_EQ(QLocale().monthName(1), QStringLiteral("一月"));
    // Whatever the machine's locale (the tests run under C.UTF-8), as the program's start sets it.
    EXPECT_EQ(QLocale::system().formattedDataSize(857), QStringLiteral("857 字节"));
    EXPECT_EQ(QLocale().formattedDataSize(857), QStringLiteral("857 字节"));
    EXPECT_EQ(QLocale().toString(7.5), QStringLiteral("7.5"));
    dialog.close();
}

// The box as a window manager frames it: Qt's own title bar above the box, at the box's width.
QImage Framed(QMessageBox& box, QRect* label)
{
    // initFrom overwrites the state and rect with the box's own, so it runs first and the lines
    // below adjust what it set.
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
    // The bar and the box are stacked: a box 200 by 100 under a bar 30 high gives an image 200 by
    // 130, with the box drawn at y = 30.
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
        // Lets the pending show and layout events run, so that the width read next is the one on
        // screen.
        QApplication::processEvents();
        EXPECT_GE(box->width(), TitleBarWidth(box->windowTitle())) << title;
        QRect label;
        const QImage framed = Framed(*box, &label);
        // The title is measured in bold, so it also fits where the title bar draws it that way.
        QFont bold = box->font();
        bold.setBold(true);
        EXPECT_GE(label.width(), QFontMetrics(bold).horizontalAdvance(box->windowTitle())) << title;
        // One title is enough for a picture to look at. It lands in the folder above the test
        // program's, which must be writable or the assert fails.
        if (QString::fromUtf8(title) == QStringLiteral("错误提示")) {
            ASSERT_TRUE(framed.save(QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../messagebox.png"))));
        }
        box->close();
    }
}

}  // namespace
