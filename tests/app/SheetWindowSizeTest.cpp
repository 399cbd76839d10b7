#include "ChildProcess.h"
#include "ClerkWindows.h"
#include "DemoProgramFixture.h"
#include "WaitFor.h"
#include "app/MainWindow.h"
#include "appui/SheetWindowSize.h"
#include "UserSettingsStore.h"
#include "appcore/Globals.h"
#include "appcore/Settings.h"
#include "audit/AuditPasses.h"
#include "db/DBTable.h"
#include "db/RefCaches.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"
#include "platform/UserSettings.h"
#include "units/UnitData.h"
#include "units/UnitGlobals.h"
#include "windows/WindowsRegistry.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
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
        {"the user's size, wider than the area only", {1600, 500}, {1100, 600}, {1366, 500}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SheetWindowOpeningSize(c.remembered, design, c.wanted, area), c.size) << c.name;
    // A main window smaller than the design: the design, too, is fitted into it.
    EXPECT_EQ(SheetWindowOpeningSize({}, design, {1100, 600}, {800, 576}), QSize(800, 576));
    EXPECT_EQ(SheetWindowOpeningSize({1000, 700}, design, {1100, 600}, {600, 376}), QSize(600, 376));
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
        // The sheet's size again, within the main window less a frame like its own and a title bar.
        main.resize(1000, 560);
        const QRect outer = main.frameGeometry(), inner = main.geometry();
        const int sides = inner.left() - outer.left() + outer.right() - inner.right();
        EXPECT_EQ(SheetWindow(&main).size(), QSize(1000 - sides, 560 - titleBar - (outer.bottom() - inner.bottom())));
        main.resize(1366, 768);
    }
    {
        SheetWindow w(&main);
        w.show();
        w.windowHandle()->resize(900, 520);  // as the window system resizes it for the user
        WaitFor("the window to take its new size", [&] { return w.size() == QSize(900, 520); });
        w.reject();
    }
    EXPECT_EQ(GetUserSetting(QStringLiteral("QDialogSize")).toSize(), QSize(900, 520));
    EXPECT_EQ(SheetWindow(&main).size(), QSize(900, 520));
    RemoveUserSetting(QStringLiteral("QDialogSize"));
}

// A sheet window opened over no main window fits into the screen's area with the frame the window
// system gives the program's windows (here that of a window already shown), title bar included.
TEST(SheetWindowSize, OverNoMainWindowItStaysWithinTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget shown;
    shown.resize(300, 200);
    shown.show();
    QCoreApplication::processEvents();
    SheetWindow w(nullptr);
    FitInOpeningArea(w);
    w.show();
    QCoreApplication::processEvents();
    const QRect f = w.frameGeometry();
    EXPECT_TRUE(screen.contains(f)) << f.x() << "," << f.y() << " " << f.width() << "x" << f.height();
    // The sheet asked for more than the screen holds: the window takes the whole of it.
    EXPECT_EQ(f.width(), screen.width());
}

// The demo program folder with the shipped templates, as the program has it once started.
class WindowsFitTest : public DemoProgramTest {
protected:
    void SetUp() override
    {
        DemoProgramTest::SetUp();
        const QString shipped = QStringLiteral(QUORVEL_SOURCE_DIR "/programdir/ReportCell");
        QDir().mkpath(PathIn(QStringLiteral("ReportCell")));
        for (QDirIterator it(shipped, QDir::Files); it.hasNext();) {
            const QString from = it.next();
            ASSERT_TRUE(QFile::copy(from, PathIn(QStringLiteral("ReportCell/") + it.fileName())));
        }
        StartWindows();
    }
    void TearDown() override
    {
        RemoveUserSetting(QStringLiteral("QueryWindowSize"));
        DemoProgramTest::TearDown();
    }
};

// Whether the window was opened over the main window, directly or over a window opened from it.
bool OpensOver(const QWidget& window, const QWidget& main)
{
    for (const QWidget* w = window.parentWidget(); w; w = w->parentWidget())
        if (w->window() == &main) return true;
    return false;
}

// Every window a clerk opens from the main window, sheet windows whose sheets are wider than a
// small screen included, opens inside the main window, on a small screen and a large one.
TEST_F(WindowsFitTest, EveryWindowOpensInsideTheMainWindow)
{
    // The sizes a clerk gave the sheet windows on a large screen.
    SaveUserSetting(QStringLiteral("QueryWindowSize"), QSize(1600, 1000));
    for (const QRect main : {QRect(0, 0, 800, 600), QRect(40, 30, 1280, 860)}) {
        const std::string at = QStringLiteral("%1x%2").arg(main.width()).arg(main.height()).toStdString();
        MainWindow w;
        w.setGeometry(main);
        w.show();
        QStringList seen;
        ASSERT_TRUE(VisitClerkWindows(w, QStringLiteral("1101"), [&](QWidget& window) {
            if (!OpensOver(window, w)) return;
            seen << window.objectName();
            window.show();
            QCoreApplication::processEvents();
            const auto shown = [](const QRect& r) {
                return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
            };
            EXPECT_TRUE(w.geometry().contains(window.frameGeometry()))
                << window.objectName().toStdString() << " at " << shown(window.frameGeometry()) << " in "
                << shown(w.geometry());
            window.hide();
        }));
        for (const char* name : {"Rpt_数据录入", "Rpt_初始", "Rpt_报表查询", "Chk_审核结果", "Rpt_单位统计查询"})
            EXPECT_TRUE(seen.contains(QString::fromUtf8(name))) << name << " in " << at;
    }
}

// In the smallest main window the entry windows are narrower than their row of nine buttons:
// every button stays whole in sight, on a row of its own or a further one, none under another.
TEST_F(WindowsFitTest, AtTheSmallestMainWindowEveryEntryButtonCanBePressed)
{
    const QStringList buttons{"CMDQC",   "CMDEXCELIN", "CMDEXCELOUT", "CMDIN",  "CMDDELETE",
                              "cmdSave", "CMDVIEW",    "cmdPrint",    "CMDEXIT"};
    MainWindow w;
    w.setGeometry(0, 0, 600, 400);
    w.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(w.size(), QSize(600, 400));
    QStringList seen;
    ASSERT_TRUE(VisitClerkWindows(w, QStringLiteral("1101"), [&](QWidget& window) {
        if (window.objectName() != QStringLiteral("Rpt_数据录入") && window.objectName() != QStringLiteral("Rpt_初始"))
            return;
        seen << window.objectName();
        window.show();
        QCoreApplication::processEvents();
        QRegion taken;
        for (const QString& name : buttons) {
            const auto* button = window.findChild<QPushButton*>(name);
            ASSERT_TRUE(button) << name.toStdString();
            const QRect at(button->mapTo(&window, QPoint()), button->size());
            EXPECT_TRUE(button->isVisible() && window.rect().contains(at) &&
                        button->parentWidget()->rect().contains(button->geometry()))
                << window.objectName().toStdString() << " " << name.toStdString();
            EXPECT_FALSE(taken.intersects(at)) << window.objectName().toStdString() << " " << name.toStdString();
            taken += at;
        }
        window.hide();
    }));
    EXPECT_TRUE(seen.contains(QStringLiteral("Rpt_数据录入")) && seen.contains(QStringLiteral("Rpt_初始")))
        << seen.join(' ').toStdString();
}

// The program maximised on its screen, as the clerk has it, and every window he opens from it
// shown; each window whose frame reaches past the screen's area is named on the output.
const ChildPartRegistration kWindowsOnItsScreen("clerk-windows-on-its-screen", [](const QStringList&) {
    RecordingPresenter boxes;
    gDBType = 0;
    gDBName = QStringLiteral("Quorvel");
    gIniFile = ProgramPath(QStringLiteral("main.ini"));
    if (!gDBTable.OpenDB()) return 2;
    RememberCurrentUnit(QStringLiteral("110100"));
    if (!SetCurrentUnit(QStringLiteral("110100"))) return 2;
    ReadWindowColours();
    if (!InitGlobalSysConfig() || !InitReportSet()) return 2;
    RegisterSheetWindows();
    RegisterAuditPasses();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QStringList beyond;
    int seen = 0;
    {
        MainWindow main;
        main.showMaximized();
        QCoreApplication::processEvents();
        const auto check = [&](QWidget& window) {
            window.show();
            QCoreApplication::processEvents();
            ++seen;
            const QRect f = window.frameGeometry();
            if (!screen.contains(f))
                beyond << QStringLiteral("%1 %2,%3 %4x%5").arg(window.objectName()).arg(f.x()).arg(f.y()).arg(f.width()).arg(
                              f.height());
            if (&window != &main) window.hide();
        };
        if (!VisitClerkWindows(main, QStringLiteral("1101"), check)) return 2;
    }
    gDBTable.CloseDB();
    std::fputs(QStringLiteral("%1 windows; beyond the screen: %2").arg(seen).arg(beyond.join(QStringLiteral("; "))).toUtf8().constData(),
               stdout);
    return beyond.isEmpty() && seen > 10 ? 0 : 1;
});

// On a laptop's screen of 1366x768 every window the clerk opens, the query's among them, stays
// within the screen, its title bar and frame included.
TEST_F(WindowsFitTest, EveryWindowFitsALaptopsScreen)
{
    WriteFile(QStringLiteral("screen.json"),
              R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1366, "height": 768, "logicalDpi": 96}]})");
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(PathIn(QStringLiteral("screen.json"))));
    gDBTable.CloseDB();
    const ChildEnd end = RunChildPart(QStringLiteral("clerk-windows-on-its-screen"));
    qputenv("QT_QPA_PLATFORM", platform);
    ASSERT_TRUE(end.started);
    EXPECT_EQ(end.exitCode, 0) << end.output.toStdString();
}

}  // namespace
