/*
 * Drives the main window and the current-unit dialog as a clerk would, on the demo database.
 * Buttons, menu items and keys are triggered from code, while a recorder collects the message
 * boxes and gives their answers and a scoped runner stands in for modal dialogs. The tests then
 * compare what the windows show with the places that hold the current unit: the globals, main.ini
 * and TBLUNIT. TBLUNIT starts empty, so most tests fill it from the inventory system before they
 * make a unit current. Globals and the single-instance lock are shared by the process and are
 * reset around each test.
 */
#include "NamedControl.h"
#include "DemoDatabase.h"
#include "WithoutFileOverride.h"
#include "app/AboutBox.h"
#include "app/CurrentUnitDialog.h"
#include "app/MainWindow.h"
#include "app/StartupWindow.h"
#include "app/WindowOpener.h"
#include "appcore/Globals.h"
#include "appcore/Messages.h"
#include "appcore/Settings.h"
#include "db/DBTable.h"
#include "db/RefCaches.h"
#include "platformui/Modal.h"
#include "platform/SingleInstance.h"
#include "platform/UserSettings.h"
#include "units/UnitData.h"
#include "units/UnitGlobals.h"
#include "units/UnitTree.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QPushButton>
#include <optional>

namespace {

class MainWindowTest : public DemoDatabaseTest {
protected:
    void SetUp() override
    {
        DemoDatabaseTest::SetUp();
        // main.ini and gCurrUnitID are given the same unit by hand, since no start-up runs here to
        // carry it from one to the other.
        WriteIni(StandardIni(QStringLiteral("DBName=Quorvel")) + QStringLiteral("[SysState]\r\nCurrUnit=1101\r\n"));
        gCurrUnitID = QStringLiteral("1101");
        ResetUnitGlobals();
        // What the start-up has loaded when these windows open.
        ReadWindowColours();
        ASSERT_TRUE(InitGlobalSysConfig());
        ASSERT_TRUE(InitReportSet());
    }
    void TearDown() override
    {
        ReleaseSingleInstance();  // taken by a start-up
        // Unit records a test left in the globals must not reach the next one.
        ResetUnitGlobals();
        DemoDatabaseTest::TearDown();
    }
    // The name must be that of a QPushButton somewhere below root, as the result of the search is
    // used directly.
    static void Click(QWidget* root, const char* name) { root->findChild<QPushButton*>(QLatin1String(name))->click(); }
    // The unit as main.ini holds it, which can differ from the one in memory when writing the file
    // fails.
    QString IniUnit() { return MainIniValue(kIniCurrUnit); }
};

// Follows a first use: confirming is refused while TBLUNIT is empty, the synchronisation fills it,
// and the same confirmation then succeeds and leads to the main window.
TEST_F(MainWindowTest, FromAnEmptyUnitTableToTheMainWindow)
{
    bool mainShown = false;
    CurrentUnitDialog dialog;
    dialog.SetOnConfirmed([&] { mainShown = true; });
    // The remembered unit is not in TBLUNIT yet: its name comes from the inventory system.
    EXPECT_EQ(dialog.UnitText(), "[1101]江北省教育厅汇总");
    EXPECT_EQ(dialog.windowTitle(), "登录");
    dialog.grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/../currentunit.png"));

    Click(&dialog, "cmdOk");
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.Last().text, "该单位不存在，请点击［与清查单位同步］按钮后再进入!");
    EXPECT_FALSE(mainShown);

    // The answer has to be queued before the click, because the box is answered while the click is
    // still being handled.
    messages.Answer(kAnswerYes);
    Click(&dialog, "Command1");
    // The recorder keeps counting: one box from the refused confirmation, then the question and
    // the success notice.
    ASSERT_EQ(messages.boxes.size(), 3u);
    EXPECT_EQ(messages.boxes[1].text, "此功能将重新整理Quorvel系统单位，保持与Lumbrix系统单位一致，是否现在开始同步？");
    EXPECT_EQ(messages.boxes[2].text, "与Lumbrix系统单位同步成功!");

    Click(&dialog, "cmdOk");
    EXPECT_TRUE(mainShown);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(IniUnit(), "1101");
    EXPECT_EQ(gCurUnit->UnitName().toString(), "江北省教育厅汇总");

    MainWindow main;
    EXPECT_EQ(main.windowTitle(), "Lumbrix-Quorvel");
    EXPECT_EQ(Named<QLabel>(main, "Panel1")->text(), "当前单位:[1101]江北省教育厅汇总");
    EXPECT_EQ(Named<QLabel>(main, "Panel5")->text(), "Access");
    EXPECT_EQ(Named<QLabel>(main, "Panel1")->toolTip(), "双击可切换当前单位");
    // A summary unit enters no declaration of its own.
    for (const char* item : {"mnuCSH", "mnuAddData"}) EXPECT_FALSE(main.Item(QLatin1String(item))->isVisible()) << item;
    // The toolbar must hide its entry buttons together with the menu items, or the action would
    // still be within reach.
    EXPECT_FALSE(Named<QAction>(main, QStringLiteral("InitData"))->isVisible());
    EXPECT_FALSE(Named<QAction>(main, QStringLiteral("AddData"))->isVisible());
    EXPECT_TRUE(main.Item(QStringLiteral("mnuPrintData"))->isVisible());
    EXPECT_FALSE(main.Item(QStringLiteral("mnuSetCurrRS"))->isVisible());
    main.grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/../mainwindow.png"));
}

// Runs its tests once for each database kind; Kind() hands the parameter to the base fixture.
class MainWindowOnEveryKind : public MainWindowTest, public ::testing::WithParamInterface<int> {
protected:
    int Kind() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Kinds, MainWindowOnEveryKind, ::testing::Values(0, kDBTypePostgreSql), DatabaseKindName);

TEST_P(MainWindowOnEveryKind, TheStatusBarNamesTheDatabaseKind)
{
    // The units must be in TBLUNIT before one of them can be made current.
    FillUnitsFromInventory();
    MakeCurrent(QStringLiteral("110100"));
    MainWindow main;
    EXPECT_EQ(Named<QLabel>(main, "Panel1")->text(), "当前单位:[110100]江北省教育厅机关");
    EXPECT_EQ(Named<QLabel>(main, "Panel5")->text(), GetParam() == kDBTypePostgreSql ? "PostgreSQL" : "Access");
    EXPECT_TRUE(messages.boxes.empty()) << messages.Texts().join('\n').toStdString();
}

TEST_F(MainWindowTest, EmptyOrUnknownRememberedUnitAsksForAChoice)
{
    // A remembered unit that is empty and one that no table knows must end the same way, with an
    // empty box and a request to choose.
    for (const char* remembered : {"", "999999"}) {
        gCurrUnitID = QString::fromLatin1(remembered);
        // The recorder adds up over the rounds, so the count of one below needs a fresh start.
        messages.Clear();
        CurrentUnitDialog dialog;
        EXPECT_EQ(dialog.UnitText(), "");
        Click(&dialog, "cmdOk");
        ASSERT_EQ(messages.boxes.size(), 1u);
        EXPECT_EQ(messages.Last().text, "请选择单位!");
    }
    // Cancel writes nothing.
    CurrentUnitDialog dialog;
    // The global still holds "999999" from the loop, so finding 1101 in main.ini shows that
    // cancelling did not write it there.
    Click(&dialog, "CmdCancle");
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(IniUnit(), "1101");
}

TEST_F(MainWindowTest, CollectionRefusedForAReportingUnit)
{
    FillUnitsFromInventory();
    MakeCurrent(QStringLiteral("110100"));
    MainWindow main;
    // A reporting unit does enter data, so the item that is hidden for a summary unit is visible
    // here.
    EXPECT_TRUE(main.Item(QStringLiteral("mnuAddData"))->isVisible());
    main.Item(QStringLiteral("mnuGather"))->trigger();
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.Last().text, "当前单位是填报单位,不能收集!");
    EXPECT_EQ(messages.Last().title, "错误提示");
    EXPECT_EQ(messages.Last().style, kMsgCritical);

}

// Records whether "载入窗体..." showed on the main window when each message came.
struct LoadingStateRecorder : RecordingPresenter {
    // Keeps only a reference, so the main window must outlive the recorder. In the test it is
    // declared first and therefore destroyed last.
    explicit LoadingStateRecorder(const MainWindow& main) : main_(main) {}
    int Present(const MessageRecord& box) override
    {
        // Asks isHidden() and not isVisible(): the main window is never shown in this test, and a
        // child of a window that is not shown is never visible, whatever its own state.
        loadingShown << !main_.findChild<QLineEdit*>(QStringLiteral("Text1"))->isHidden();
        // The base still records the box and supplies the answer.
        return RecordingPresenter::Present(box);
    }
    QList<bool> loadingShown;

private:
    const MainWindow& main_;
};

TEST_F(MainWindowTest, WindowNotInThisBuildIsNamedByItsMenuItem)
{
    FillUnitsFromInventory();
    MakeCurrent(QStringLiteral("110100"));
    MainWindow main;
    LoadingStateRecorder notices(main);
    // Whatever this run registered, the Excel export and the audit dialog stand for windows not
    // in the build.
    RegisterWindow(QStringLiteral("Excel_导出"), {});
    RegisterWindow(QStringLiteral("Check_审核"), {});
    main.Item(QStringLiteral("mnuExportData"))->trigger();
    main.ToolbarButton(QStringLiteral("checkdata"));
    ASSERT_EQ(notices.boxes.size(), 2u);
    EXPECT_EQ(notices.boxes[0].text, "“输出Excel”在此版本中尚未提供。");
    EXPECT_EQ(notices.boxes[1].text, "“数据审核”在此版本中尚未提供。");
    // The loading notice must already be gone when each message appears, whether the window was
    // asked for by menu or by toolbar.
    EXPECT_EQ(notices.loadingShown, (QList<bool>{false, false}));
}

TEST_F(MainWindowTest, RegisteredWindowsOpenModallyWithTheWaitCursor)
{
    FillUnitsFromInventory();
    MakeCurrent(QStringLiteral("1101"));
    MainWindow main;
    QStringList opened;
    // Starts as the opposite of what is expected, so the check on it fails if the dialog is never
    // run.
    Qt::CursorShape cursorWhileOpen = Qt::ArrowCursor;
    auto* notice = main.findChild<QLineEdit*>(QStringLiteral("Text1"));
    // "载入窗体..." while the window is made, gone once it shows.
    bool noticeWhileMade = false, noticeWhileOpen = true;
    // The factory captures local variables by reference, so its registration must be withdrawn
    // before the test ends, as the last line does.
    RegisterWindow(QStringLiteral("Collect_收集"), [&](QWidget* parent) {
        noticeWhileMade = !notice->isHidden();
        auto d = std::make_unique<QDialog>(parent);
        d->setObjectName(QStringLiteral("Collect_收集"));
        return d;
    });
    // Stands in for running the dialog: it samples the cursor and the notice at the moment the
    // window would be open, and returns at once.
    ScopedModalRunner runner([&](QDialog& d) {
        opened << d.objectName();
        cursorWhileOpen = main.cursor().shape();
        noticeWhileOpen = !notice->isHidden();
        return 0;
    });
    main.ToolbarButton(QStringLiteral("Gather"));
    main.ToolbarButton(QStringLiteral("Collect"));  // a button without an action
    EXPECT_EQ(opened, QStringList{QStringLiteral("Collect_收集")});
    EXPECT_EQ(cursorWhileOpen, Qt::WaitCursor);
    // The wait cursor and the notice belong to the opening only and must be gone once the window
    // has closed.
    EXPECT_EQ(main.cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(noticeWhileMade);
    EXPECT_FALSE(noticeWhileOpen);
    EXPECT_TRUE(notice->isHidden());
    EXPECT_TRUE(messages.boxes.empty());
    RegisterWindow(QStringLiteral("Collect_收集"), nullptr);
}

// "载入窗体..." stands clear of the title and subtitle that the background picture carries, from
// the smallest main window to a wide one.
TEST_F(MainWindowTest, TheLoadingNoticeStandsClearOfThePicturesTitles)
{
    // The real background pictures are needed, since the check reads the lettering drawn in them.
    // They are in place before the main window is made.
    const QString shipped = QStringLiteral(QUORVEL_SOURCE_DIR "/programdir/Pic");
    QDir().mkpath(PathIn(QStringLiteral("Pic")));
    for (const char* name : {"QVMain800.jpg", "QVMain1024.jpg"})
        ASSERT_TRUE(QFile::copy(shipped + QLatin1Char('/') + QLatin1String(name),
                                PathIn(QStringLiteral("Pic/") + QLatin1String(name))));
    FillUnitsFromInventory();
    MakeCurrent(QStringLiteral("110100"));
    MainWindow main;
    auto* background = main.findChild<QLabel*>(QStringLiteral("Ima_main"));
    auto* notice = main.findChild<QLineEdit*>(QStringLiteral("Text1"));
    ASSERT_TRUE(background && notice);
    main.show();
    for (const QSize size : {QSize(600, 400), QSize(800, 600), QSize(1366, 768)}) {
        main.resize(size);
        // The resize reaches the layout through events, so these are handled before any geometry
        // is read.
        QCoreApplication::processEvents();
        // The picture's lettering: its dark pixels.
        const QImage picture = background->grab().toImage();
        // Grows to the smallest rectangle round all dark pixels. Dark pixels at (10,20) and
        // (50,30) give one from (10,20) to (50,30), 41 wide and 11 high, and light pixels between
        // them count as lettering too.
        QRect lettering;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (qGray(picture.pixel(x, y)) < 128) lettering |= QRect(x, y, 1, 1);
        // An empty rectangle intersects nothing, so without this a picture that was not loaded
        // would pass.
        ASSERT_FALSE(lettering.isEmpty()) << size.width();
        EXPECT_FALSE(notice->geometry().intersects(lettering)) << size.width();
        EXPECT_TRUE(background->rect().contains(notice->geometry())) << size.width();
    }
}

TEST_F(MainWindowTest, DeletingTheCurrentUnitsData)
{
    FillUnitsFromInventory();
    // The data belongs to a unit below 1101, so its deletion shows that a summary unit's run
    // reaches its subordinate units.
    Exec(QStringLiteral("INSERT INTO TBLASDE (UNITID, RPTTYPE, PJPOS, BOOKVALUE) VALUES ('110100', 0, '1', 5)"));
    // Set to 1 so that the deletion can be seen to put it back to 0.
    Exec(QStringLiteral("UPDATE TBLUNIT SET XCHECKFLAG=1 WHERE UNITID='110100'"));
    MakeCurrent(QStringLiteral("1101"));
    MainWindow main;

    // The first run is stopped at its first question and asks one box. The second passes that and
    // is stopped at the summary unit's extra question, asking two. That makes three boxes in all,
    // with the row still there.
    messages.Answer(kAnswerNo);
    main.DeleteCurrentUnitData();
    messages.Answer(kAnswerYes);
    messages.Answer(kAnswerNo);
    main.DeleteCurrentUnitData();
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from TBLASDE")), QStringList{QStringLiteral("1")});
    ASSERT_EQ(messages.boxes.size(), 3u);
    EXPECT_EQ(messages.boxes[0].text, "是否删除该单位数据？");
    EXPECT_EQ(messages.boxes[0].title, "提示");
    EXPECT_EQ(messages.boxes[2].text, "该单位是汇总单位,该操作将删除其下级所有单位数据,是否继续？");

    messages.Clear();
    main.DeleteCurrentUnitData();  // both questions answered Yes
    ASSERT_EQ(messages.boxes.size(), 3u);
    EXPECT_EQ(messages.Last().text, "删除成功!");
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from TBLASDE")), QStringList{QStringLiteral("0")});
    EXPECT_EQ(Rows(QStringLiteral("select XCHECKFLAG from TBLUNIT where UNITID='110100'")), QStringList{QStringLiteral("0")});

    // A deletion that fails is not reported as done.
    Exec(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON TBLASDE BEGIN SELECT RAISE(ABORT, 'locked'); END"));
    // SQLite fires this trigger for each row to be deleted, so a row has to exist again before the
    // deletion can fail.
    Exec(QStringLiteral("INSERT INTO TBLASDE (UNITID, RPTTYPE, PJPOS, BOOKVALUE) VALUES ('110100', 0, '1', 5)"));
    messages.Clear();
    main.DeleteCurrentUnitData();
    EXPECT_NE(messages.Last().text, "删除成功!");
    // The last box must be the error, named by the procedure it came from.
    EXPECT_TRUE(messages.Last().text.startsWith("[DelUnit]:")) << messages.Last().text.toStdString();
}

TEST_F(MainWindowTest, DeletingOnAReadOnlyDatabaseSaysSoOnce)
{
    FillUnitsFromInventory();
    MakeCurrent(QStringLiteral("110100"));
    MainWindow main;
    const QString db = PathIn(QStringLiteral("db/Quorvel.db"));
    {
        // The file is read-only just within this block; the guard's end gives back the permission
        // before the checks.
        ReadOnly file(db);
        main.DeleteCurrentUnitData();
    }
    // One question and one error. A reporting unit has no subordinate units to ask about, so the
    // second question does not come.
    ASSERT_EQ(messages.boxes.size(), 2u);
    EXPECT_EQ(messages.Last().text, "数据库文件“" + db + "”不能写入：只读，没有写入权限。修改没有保存。");
    EXPECT_EQ(messages.Last().title, "错误提示");
    // The clerk is told the cause in plain words, while the log keeps the database's own error
    // number and text.
    EXPECT_TRUE(ErrorLogText().contains("[DelUnit]:8-attempt to write a readonly database"));

    // With the program folder read-only too, the log that cannot be written is a box of its own.
    messages.Clear();
    // With the folder gone, the log has to be created anew, and the read-only program folder
    // prevents just that.
    QDir(PathIn(QStringLiteral("Log"))).removeRecursively();
    {
        // The db folder is made read-only as well as the file, and the message then gives the
        // folder as the cause.
        ReadOnly folders({PathIn(QStringLiteral("db")), Home()}), file(db);
        main.DeleteCurrentUnitData();
    }
    // The question, then the log that could not be written, then the failed deletion: the trouble
    // with the log must not replace the real error.
    ASSERT_EQ(messages.boxes.size(), 3u);
    EXPECT_EQ(messages.boxes[1].text,
              "无法创建文件夹“" + PathIn(QStringLiteral("Log")) + "”：上级文件夹只读，没有写入权限。错误日志无法写入。");
    EXPECT_EQ(messages.boxes[2].text, "数据库文件“" + db + "”不能写入：所在文件夹只读，没有写入权限。修改没有保存。");
}

TEST_F(MainWindowTest, ExitClosesTheDatabaseAndRemembersTheUnit)
{
    FillUnitsFromInventory();
    MakeCurrent(QStringLiteral("110120"));
    // Cleared first, so that the value read at the end can only have been written on the way out.
    SaveUserSetting(QStringLiteral("UnitID"), QVariant());
    {
        MainWindow main;
        main.Item(QStringLiteral("mnuExit"))->trigger();
    }
    // Leaving stores the unit in the user's settings, which are separate from main.ini.
    EXPECT_EQ(GetUserSetting(QStringLiteral("UnitID")).toString(), "110120");
    EXPECT_FALSE(DBTable::Connection().isOpen());
}

}  // namespace

#include "unitpickers/QuickUnitPicker.h"
#include "unitpickers/UnitPicker.h"

namespace {

TEST_F(MainWindowTest, SwitchingTheCurrentUnitThroughThePicker)
{
    FillUnitsFromInventory();
    MakeCurrent(QStringLiteral("1101"));
    MainWindow main;
    QString caption;
    // Builds a runner that picks the given unit in the picker. The code is captured by value
    // because the parameter is gone by the time the dialog runs, whereas the caption outlives the
    // runner and is taken by reference.
    auto pick = [&](const QString& code) {
        return ScopedModalRunner([&caption, code](QDialog& d) {
            caption = d.windowTitle();
            // The cast is unchecked, so the runner may be active only while the unit picker is the
            // dialog being opened.
            auto& picker = static_cast<UnitPicker&>(d);
            d.show();
            picker.FastFind(code);
            picker.Confirm();
            return d.result();
        });
    };
    {
        // Held in a named variable so that it is still in force during the switch; the end of the
        // block removes it.
        auto runner = pick(QStringLiteral("110120"));
        main.SwitchCurrentUnit();
    }
    EXPECT_EQ(caption, "设置当前单位");
    EXPECT_EQ(Named<QLabel>(main, "Panel1")->text(), "当前单位:[110120]" + gCurUnit->UnitName().toString());
    EXPECT_EQ(IniUnit(), "110120");
    // The menu and the toolbar follow the new unit at once: 110120 is a reporting unit, so data
    // entry appears.
    EXPECT_TRUE(main.Item(QStringLiteral("mnuAddData"))->isVisible());
    EXPECT_TRUE(Named<QAction>(main, QStringLiteral("InitData"))->isVisible());

    // Cancelling leaves everything as it was.
    {
        ScopedModalRunner cancel([](QDialog& d) {
            d.reject();
            return d.result();
        });
        main.SwitchCurrentUnit();
    }
    // Both main.ini and the status bar must still name the unit chosen before the cancelled
    // switch.
    EXPECT_EQ(IniUnit(), "110120");
    EXPECT_TRUE(Named<QLabel>(main, "Panel1")->text().startsWith("当前单位:[110120]"));
    // Nothing so far should have raised a box; if one did, its text explains the failure better
    // than a count.
    for (const auto& b : messages.boxes) ADD_FAILURE() << b.text.toStdString();

    // A switch that cannot be written to main.ini is said, not lost in silence.
    QDir().mkpath(PathIn(QStringLiteral("Log/Err")));
    {
        // The log folder was made beforehand, so the error can still be logged while the program
        // folder is read-only, and a single box is left to check.
        ReadOnly folder(Home());
        auto runner = pick(QStringLiteral("110130"));
        main.SwitchCurrentUnit();
    }
    EXPECT_TRUE(Named<QLabel>(main, "Panel1")->text().startsWith("当前单位:[110130]"));
    // The switch holds for this session although main.ini still names the earlier unit, which is
    // just what the message tells the clerk.
    EXPECT_EQ(IniUnit(), "110120");
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.Last().text, "当前单位无法记入设置文件“" + PathIn(QStringLiteral("main.ini")) +
                                        "”：所在文件夹只读，没有写入权限。下次启动时不会提议这个单位。");
    EXPECT_TRUE(ErrorLogText().contains("[RememberCurrentUnit]:75-"));

    // A main.ini whose links loop is named with the cause the start gives it.
    const QString ini = PathIn(QStringLiteral("main.ini")), other = ini + QStringLiteral(".b");
    // The real main.ini is set aside, and two links that point at each other take its place, so
    // that following the path never reaches a file.
    ASSERT_TRUE(QFile::rename(ini, ini + QStringLiteral(".kept")) && QFile::link(other, ini) && QFile::link(ini, other));
    messages.Clear();
    {
        auto runner = pick(QStringLiteral("110100"));
        main.SwitchCurrentUnit();
    }
    // The real file is put back before the messages are checked, because a fatal check would leave
    // the test without restoring it.
    ASSERT_TRUE(QFile::remove(ini) && QFile::remove(other) && QFile::rename(ini + QStringLiteral(".kept"), ini));
    ASSERT_FALSE(messages.boxes.empty());
    EXPECT_EQ(messages.Last().text,
              "当前单位无法记入设置文件“" + ini + "”：路径上的链接形成循环。下次启动时不会提议这个单位。");
}

// However a unit was made current, every copy of the current unit names it: the program-wide id,
// main.ini, the unit record read from TBLUNIT and the first element of the loaded level.
TEST_F(MainWindowTest, CurrentUnitReadsTheSameInEveryCopyFromStartUpDialogAndMainWindow)
{
    FillUnitsFromInventory();
    // Shared by the three stages below. A failed ASSERT inside it leaves this function only, so
    // the later stages still run.
    auto expectEverywhere = [&](const QString& code) {
        EXPECT_EQ(gCurrUnitID, code);
        EXPECT_EQ(IniUnit(), code);
        EXPECT_EQ(gCurUnit->UnitID().toString(), code);
        // Compares the loaded name with a fresh query, so a record left over from the previous
        // unit is noticed.
        EXPECT_EQ(QStringList{gCurUnit->UnitName().toString()},
                  Rows(QStringLiteral("select UNITNAME from TBLUNIT where UNITID='") + code + QLatin1Char('\'')));
        ASSERT_TRUE(gUnits.Loaded());
        // The level counts from 1, and its first element must be the very object gCurUnit refers
        // to, not an equal copy.
        EXPECT_EQ(gUnits[1], gCurUnit.Ref());
    };

    // Start-up: the unit main.ini remembers.
    gDBTable.CloseDB();
    {
        // The window lives only within this block and is gone before the copies are compared.
        StartupWindow startup;
        ASSERT_TRUE(startup.InitSystem());
    }
    {
        // Failures inside the shared check all report the same lines, so the trace tells which
        // stage they belong to.
        SCOPED_TRACE("start-up");
        expectEverywhere(QStringLiteral("1101"));
    }

    // The current-unit dialog: a unit picked and confirmed.
    CurrentUnitDialog dialog;
    {
        // Sets the choice directly and reports acceptance, without showing the picker.
        ScopedModalRunner choose([](QDialog& d) {
            static_cast<QuickUnitPicker&>(d).SetUnitID(QStringLiteral("110141"), QStringLiteral("二级汇总"));
            return int(QDialog::Accepted);
        });
        Click(&dialog, "Command3");
    }
    QuickUnitPicker::Instance().SetUnitID(QString(), QString());  // the picker keeps its choice between showings
    // Picking only fills the box; the unit becomes current with this confirmation.
    Click(&dialog, "cmdOk");
    {
        SCOPED_TRACE("dialog");
        expectEverywhere(QStringLiteral("110141"));
    }

    // The main window's switch through the unit picker.
    MainWindow main;
    {
        ScopedModalRunner choose([](QDialog& d) {
            auto& picker = static_cast<UnitPicker&>(d);
            // The picker is shown before it searches and confirms, as when a clerk uses it.
            d.show();
            picker.FastFind(QStringLiteral("110120"));
            picker.Confirm();
            return d.result();
        });
        main.SwitchCurrentUnit();
    }
    {
        SCOPED_TRACE("main window");
        expectEverywhere(QStringLiteral("110120"));
    }
    EXPECT_TRUE(Named<QLabel>(main, "Panel1")->text().startsWith("当前单位:[110120]"));
    for (const auto& b : messages.boxes) ADD_FAILURE() << b.text.toStdString();
}

TEST_F(MainWindowTest, PickingInTheCurrentUnitDialog)
{
    FillUnitsFromInventory();
    // With nothing remembered, whatever the box shows later can only come from the picker.
    gCurrUnitID.clear();
    CurrentUnitDialog dialog;
    {
        ScopedModalRunner cancel([](QDialog& d) {
            d.reject();
            return d.result();
        });
        Click(&dialog, "Command3");
    }
    // A cancelled picker must leave the box as it was.
    EXPECT_EQ(dialog.UnitText(), "");
    {
        ScopedModalRunner choose([](QDialog& d) {
            static_cast<QuickUnitPicker&>(d).SetUnitID(QStringLiteral("110141"), QStringLiteral("二级汇总"));
            return int(QDialog::Accepted);
        });
        Click(&dialog, "Command3");
    }
    EXPECT_EQ(dialog.UnitText(), "[110141]二级汇总");

    // Enter and Down in the unit box move on to the confirm button.
    dialog.show();
    // Focus is reported only for the active window, so the key checks below depend on this.
    QApplication::setActiveWindow(&dialog);
    auto* box = dialog.findChild<QLineEdit*>(QStringLiteral("TxtUnit"));
    box->setFocus();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(box, &enter);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "cmdOk");

    // So does the keypad's separator key; the comma of the main keys does not.
    box->setFocus();
    // This event and the next differ only in the keypad modifier; key and text are the same. The
    // dialog must therefore look at the modifier to tell the two keys apart.
    QKeyEvent comma(QEvent::KeyPress, Qt::Key_Comma, Qt::NoModifier, QStringLiteral(","));
    QApplication::sendEvent(box, &comma);
    EXPECT_EQ(QApplication::focusWidget(), box);
    QKeyEvent separator(QEvent::KeyPress, Qt::Key_Comma, Qt::KeypadModifier, QStringLiteral(","));
    QApplication::sendEvent(box, &separator);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "cmdOk");

    // Enter on 确认 confirms.
    bool confirmed = false;
    dialog.SetOnConfirmed([&] { confirmed = true; });
    QKeyEvent enterOnOk(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Goes to whichever widget has the focus, which the check above has shown to be cmdOk.
    QApplication::sendEvent(QApplication::focusWidget(), &enterOnOk);
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(MainWindowTest, EnterOnCancelCancels)
{
    CurrentUnitDialog dialog;
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    // The focus is put on the cancel button because Enter must act on the focused button and not
    // confirm the dialog.
    dialog.findChild<QPushButton*>(QStringLiteral("CmdCancle"))->setFocus();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(QApplication::focusWidget(), &enter);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    // main.ini still holds the unit written in SetUp.
    EXPECT_EQ(IniUnit(), "1101");
}

TEST_F(MainWindowTest, FixedDialogsOfferNoMinimiseOrMaximise)
{
    CurrentUnitDialog unitDialog;
    AboutBox about;
    // The two pickers are shared instances, so they are taken by address and not made here.
    for (QDialog* d : std::initializer_list<QDialog*>{&unitDialog, &about, &QuickUnitPicker::Instance(), &UnitPicker::Instance()}) {
        const Qt::WindowFlags f = d->windowFlags();
        // This flag switches off the window's default hints, so only the buttons asked for
        // explicitly appear.
        EXPECT_TRUE(f.testFlag(Qt::CustomizeWindowHint)) << d->objectName().toStdString();
        EXPECT_TRUE(f.testFlag(Qt::WindowCloseButtonHint)) << d->objectName().toStdString();
        EXPECT_FALSE(f.testFlag(Qt::WindowMinimizeButtonHint)) << d->objectName().toStdString();
        EXPECT_FALSE(f.testFlag(Qt::WindowMaximizeButtonHint)) << d->objectName().toStdString();
    }
    unitDialog.show();
    // Equal minimum and maximum sizes mean that the dialog cannot be resized. They are compared
    // once the dialog is shown.
    EXPECT_EQ(unitDialog.minimumSize(), unitDialog.maximumSize());
}

TEST_F(MainWindowTest, DatabaseWithoutTheInventoryUnitTableIsNamedOnceWhereItIsNeeded)
{
    // Unit belongs to the inventory system. The dialog reads it for the remembered unit's name, as
    // TBLUNIT is still empty, so merely opening the dialog meets the problem.
    Exec(QStringLiteral("DROP TABLE Unit"));
    const QString missing = "数据库“" + PathIn(QStringLiteral("db/Quorvel.db")) + "”中没有Lumbrix系统的数据表Unit，请连接与Lumbrix系统共用的数据库。";
    CurrentUnitDialog dialog;
    EXPECT_EQ(dialog.UnitText(), "");
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.Last().text, missing);
    EXPECT_EQ(messages.Last().kind, "error");

    // The synchronisation asks nothing it could not do.
    Click(&dialog, "Command1");
    // Just one more box: the failure comes without the usual question whether to start.
    ASSERT_EQ(messages.boxes.size(), 2u);
    // The synchronisation's general words come first, then an empty line and the same cause as
    // before.
    EXPECT_EQ(messages.Last().text, "与Lumbrix系统单位同步失败，请检查数据表是否完整\r\n\r\n" + missing);
    EXPECT_TRUE(Rows(QStringLiteral("select count(*) from TBLUNIT")) == QStringList{QStringLiteral("0")});
}

// What the synchronisation refuses for, the dialog that started it tells, before its own words.
TEST_F(MainWindowTest, TheSynchronisationsRefusalIsToldByTheDialog)
{
    FillUnitsFromInventory();
    // A copy of the whole table in a fixed order, to show afterwards that the refused run changed
    // no row.
    const QStringList before = Rows(QStringLiteral("select * from TBLUNIT order by UNITID"));
    // Leaves the inventory system without a single valid unit, which the synchronisation must
    // refuse to copy.
    Exec(QStringLiteral("UPDATE Unit SET IsValid=0"));
    CurrentUnitDialog dialog;
    messages.Clear();
    Click(&dialog, "Command1");  // the question answered Yes
    // The question, the refusal with its reason, and the dialog's own notice, in that order.
    ASSERT_EQ(messages.boxes.size(), 3u);
    EXPECT_EQ(messages.boxes[1].text, kNoValidInventoryUnit);
    EXPECT_EQ(messages.boxes[1].title, gErrTitle);
    EXPECT_EQ(messages.boxes[2].text, "与Lumbrix系统单位同步失败，请检查数据表是否完整");
    // A refusal must leave the existing units as they were, not emptied in preparation for a new
    // set.
    EXPECT_EQ(Rows(QStringLiteral("select * from TBLUNIT order by UNITID")), before);
}

}  // namespace
