#include "WaitFor.h"
#include "appui/SheetWindowSize.h"
#include "platform/UserSettings.h"

#include <QApplication>
#include <QDialog>
#include <QStyle>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

TEST(SheetWindowSize, OpensForItsSheetWithinTheAreaUnlessTheUserGaveItASize)
{
    const QSize design(834, 472), area(1366, 700);
    const struct {
        const char* name;
        QSize remembered, wanted, size;
    } cases[] = {
        {"the sheet's width", {}, {1100, 600}, {1100, 600}},
        {"never below the design", {}, {700, 300}, {834, 472}},
        {"never beyond the area", {}, {2100, 900}, {1366, 700}},
        {"the user's size, smaller than the sheet", {900, 500}, {1100, 600}, {900, 500}},
        {"the user's size on a smaller screen", {1600, 900}, {1100, 600}, {1366, 700}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SheetWindowOpeningSize(c.remembered, design, c.wanted, area), c.size) << c.name;
    // A main window smaller than the design leaves the design size.
    EXPECT_EQ(SheetWindowOpeningSize({}, design, {1100, 600}, {600, 400}), design);
}

class SheetWindow : public QDialog {
public:
    explicit SheetWindow(QWidget* main) : QDialog(main)
    {
        resize(834, 472);
        sheet.setParent(this);
        sheet.setGeometry(0, 30, 814, 380);
        OpenSheetWindowSized(*this, sheet, {1200, 500});
    }
    QWidget sheet;
};

// Only a size the user gives the window is kept, one per window, for the next opening.
TEST(SheetWindowSize, TheSizeTheUserGivesIsRemembered)
{
    RemoveUserSetting(QStringLiteral("QDialogSize"));
    QWidget main;
    main.resize(1366, 768);
    {
        SheetWindow w(&main);
        const int titleBar = w.style()->pixelMetric(QStyle::PM_TitleBarHeight);
        EXPECT_EQ(w.size(), QSize(1200 + 20, 500 + 92));
        w.show();
        w.resize(1000, 560);  // the program's own layout
        w.hide();
        EXPECT_FALSE(GetUserSetting(QStringLiteral("QDialogSize")).isValid());
        main.resize(1000, 560);
        EXPECT_EQ(SheetWindow(&main).size(), QSize(1000, 560 - titleBar));
        main.resize(1366, 768);
    }
    {
        SheetWindow w(&main);
        w.show();
        w.windowHandle()->resize(900, 520);  // as the window system resizes it for the user
        WaitFor([&] { return w.size() == QSize(900, 520); });
        w.reject();
    }
    EXPECT_EQ(GetUserSetting(QStringLiteral("QDialogSize")).toSize(), QSize(900, 520));
    EXPECT_EQ(SheetWindow(&main).size(), QSize(900, 520));
    RemoveUserSetting(QStringLiteral("QDialogSize"));
}

}  // namespace
