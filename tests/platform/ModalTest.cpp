#include "WaitFor.h"
#include "platformui/Modal.h"

#include <QApplication>
#include <QDialog>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A window opened from another gives the keyboard back to it when it closes, so that the
// opener's shortcuts work without a click; with or without a parent of its own.
TEST(Modal, TheOpenerIsActiveAgainAfterTheDialogCloses)
{
    QWidget main;
    main.resize(400, 300);
    main.show();
    main.activateWindow();
    WaitFor("the main window to become active", [&] { return QApplication::activeWindow() == &main; });
    for (const bool parented : {true, false}) {
        SCOPED_TRACE(parented ? "child of the opener" : "without a parent");
        QDialog dialog(parented ? &main : nullptr);
        ScopedModalRunner runner([](QDialog& d) {
            d.show();
            d.activateWindow();
            WaitFor("the dialog to become active", [&] { return QApplication::activeWindow() == &d; });
            d.reject();
            return int(QDialog::Rejected);
        });
        EXPECT_EQ(ShowModal(dialog), QDialog::Rejected);
        WaitFor("the opener to become active again", [&] { return QApplication::activeWindow() == &main; });
    }
}

}  // namespace
