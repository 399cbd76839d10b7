/*
 * Exercises the form helpers one at a time: the key filter for text boxes, the functions that join
 * and split "[code]name" texts, and the moving of focus between boxes by key. Filter and texts are
 * called directly with literal input and need no window. The focus test needs real widgets in an
 * active window, because the helper is given only a key and a flag and works on whatever widget
 * has the focus.
 */
#include "ProgramFolderFixture.h"
#include "appui/FormHelpers.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

TEST(FormHelpers, FilterKeyChar)
{
    // Each character of accepted must come through unchanged, and each one of refused must become
    // 0.
    const struct {
        const char* pattern;
        const char* accepted;
        const char* refused;
    } cases[] = {
        {"i", "07()\b\r", "x -.,'"},
        {"a", "aZ5-.' ", ","},
        {"b", "aZ5-. ", ",'"},
    };
    for (const auto& c : cases) {
        for (const char* p = c.accepted; *p; ++p) {
            short ch = *p;
            // The pattern is made afresh for each character because the call may rewrite it, as
            // the end of this test shows for "a".
            QString pattern = QString::fromLatin1(c.pattern);
            FilterKeyChar(ch, pattern);
            EXPECT_EQ(ch, *p) << c.pattern << " should accept " << int(*p);
        }
        for (const char* p = c.refused; *p; ++p) {
            short ch = *p;
            QString pattern = QString::fromLatin1(c.pattern);
            FilterKeyChar(ch, pattern);
            EXPECT_EQ(ch, 0) << c.pattern << " should refuse " << int(*p);
        }
    }
    // The character is U+4E2D, 20013, which fits a short without turning negative.
    short chinese = static_cast<short>(QStringLiteral("中").at(0).unicode());
    QString pattern = QStringLiteral("a");
    FilterKeyChar(chinese, pattern);
    EXPECT_NE(chinese, 0);
    EXPECT_EQ(pattern, "ci-.o'");
}

TEST(FormHelpers, CodeAndNameTexts)
{
    EXPECT_EQ(GetBracketPart(QStringLiteral("[0101]房屋")), "0101");
    EXPECT_EQ(GetBracketPart(QStringLiteral("房屋")), "房屋");
    EXPECT_EQ(GetBracketPart(QStringLiteral("[]x")), "");
    EXPECT_EQ(GetBracketPart(QString()), "");
    // An unclosed bracket is read differently by the two functions: the code part is "open", while
    // stripping leaves the whole "[open".
    EXPECT_EQ(GetBracketPart(QStringLiteral("[open")), "open");
    EXPECT_EQ(StripBracketPart(QStringLiteral("[0101]房屋")), "房屋");
    EXPECT_EQ(StripBracketPart(QStringLiteral("[0101]")), "");
    EXPECT_EQ(StripBracketPart(QStringLiteral("[open")), "[open");
    EXPECT_EQ(GetBracketPart(BracketedText(QStringLiteral("0101"), QStringLiteral("房屋"))), "0101");
}

TEST(FormHelpers, FocusMovesWithEnterDownAndUp)
{
    QWidget w;
    auto* layout = new QVBoxLayout(&w);
    QLineEdit* edits[3];
    for (auto*& e : edits) layout->addWidget(e = new QLineEdit);
    w.show();
    // QApplication::focusWidget() reports a widget only in the active window, so the window is
    // shown and activated before the first box takes the focus.
    QApplication::setActiveWindow(&w);
    edits[0]->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), edits[0]);
    MoveFocusByKey(kKeyEnter, QStringLiteral("Y"));
    EXPECT_EQ(QApplication::focusWidget(), edits[1]);
    MoveFocusByKey(kKeyDown, QStringLiteral("Y"));
    EXPECT_EQ(QApplication::focusWidget(), edits[2]);
    MoveFocusByKey(kKeyUp, QStringLiteral("Y"));
    EXPECT_EQ(QApplication::focusWidget(), edits[1]);
    MoveFocusByKey(kKeyUp, QStringLiteral("N"));
    MoveFocusByKey(37, QStringLiteral("Y"));
    EXPECT_EQ(QApplication::focusWidget(), edits[1]);
}

}  // namespace
