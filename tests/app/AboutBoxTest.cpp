/*
 * Checks the about box from two sides: the text assembled from the [About] settings, and the
 * dialog itself, which a click on its hot spot must close.
 */
#include "NamedControl.h"
#include "ProgramFolderFixture.h"
#include "app/AboutBox.h"

#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTest>

namespace {

class AboutBoxTest : public ProgramFolderTest {};

TEST_F(AboutBoxTest, TextLinesAndSettings)
{
    WriteIni(QStringLiteral("[About]\r\nBody=某省财政厅\r\nSupportPhone=010-12345678\r\n"));
    const QStringList lines = AboutBox::AboutText().split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 10);  // nine lines, each ended by CR LF
    EXPECT_EQ(lines[0], "某省财政厅");
    // The ini sets just Body and SupportPhone, so the remaining filled lines are matched by their
    // fixed label or ending.
    EXPECT_TRUE(lines[1].endsWith(" 开发"));
    EXPECT_EQ(lines[2], "");
    EXPECT_TRUE(lines[3].startsWith("业务咨询电话："));
    EXPECT_EQ(lines[4], "技术支持电话：010-12345678");
    EXPECT_TRUE(lines[5].startsWith("技术支持邮箱："));
    EXPECT_TRUE(lines[6].startsWith("技术支持传真："));
    EXPECT_EQ(lines[7], "");
    EXPECT_TRUE(lines[8].startsWith("version:"));
    EXPECT_EQ(lines[9], "");
}

TEST_F(AboutBoxTest, BuiltInPictureAndHotSpotCloses)
{
    AboutBox box;
    EXPECT_FALSE(box.HasOwnPicture());
    EXPECT_EQ(box.size(), QSize(404, 296));
    EXPECT_EQ(Named<QLabel>(box, "Image2")->cursor().shape(), Qt::PointingHandCursor);
    // A text edit shows the cursor of its viewport, so that is the one to ask.
    EXPECT_EQ(box.findChild<QPlainTextEdit*>(QStringLiteral("Text1"))->viewport()->cursor().shape(), Qt::ArrowCursor);
    box.show();
    // Without this, the not-visible check after the click would pass on a box that had never
    // opened.
    ASSERT_TRUE(box.isVisible());
    QTest::mouseClick(Named<QLabel>(box, "Image2"), Qt::LeftButton);
    EXPECT_FALSE(box.isVisible());
    box.grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/../about.png"));
}

}  // namespace
