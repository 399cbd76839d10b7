/*
 * Checks that nested BusyPointer objects share one wait cursor on the application, which goes only
 * with the last of them.
 */
#include "appui/FormHelpers.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <optional>

namespace {

TEST(ScreenWaitPointer, TheOverrideCursorStaysUntilTheLastHolderGoes)
{
    const WaitPointerDisplay previous = SetWaitPointerDisplay(nullptr);
    InstallScreenWaitPointer();
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    {
        std::optional<BusyPointer> outer(std::in_place);
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        BusyPointer inner;
        // The optional lets the outer holder go before the inner one, against the usual order of
        // scopes; the cursor must survive that.
        outer.reset();
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    SetWaitPointerDisplay(previous);
}

}  // namespace
