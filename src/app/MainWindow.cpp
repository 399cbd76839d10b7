/*
 * Builds the main window with its menus, tool bar, status bar and background, and routes the
 * user's commands. Actions are filed by name in items_ and toolbar_, and later methods look them
 * up there to show, hide or caption them. Commands that open a program window pass through Open,
 * and the tool bar joins the same paths through ToolbarButton. The shared state is gCurUnit: it
 * decides the status text, the entry commands and what a deletion hits, so SwitchCurrentUnit
 * refreshes both displays. Leaving by menu, tool bar or window frame ends in Exit.
 */
#include "app/MainWindow.h"

#include "app/AboutBox.h"
#include "app/WindowOpener.h"
#include "appcore/ErrorTrap.h"
#include "appcore/Globals.h"
#include "appcore/Messages.h"
#include "appcore/Settings.h"
#include "appui/FormHelpers.h"
#include "appui/HelpFiles.h"
#include "appui/HelpWindow.h"
#include "db/DBTable.h"
#include "db/Dialect.h"
#include "db/ServerAdministration.h"
#include "platform/MessageBox.h"
#include "platformui/Modal.h"
#include "platformui/StopWaitControl.h"
#include "platform/ProgramFolder.h"
#include "platform/ProgressText.h"
#include "platform/UserSettings.h"
#include "units/UnitData.h"
#include "units/UnitGlobals.h"
#include "unitpickers/UnitNodeTree.h"
#include "unitpickers/UnitPicker.h"
#include "units/UnitTree.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <algorithm>

namespace {
// Read afresh at each call, so it follows a switch of unit. gCurUnit must point to a unit before
// the window is made, since the constructor already shows its code.
QString CurrentCode() { return gCurUnit->UnitID().toString(); }

// The background pictures carry the product's title and subtitle across their middle, down to
// above this share of their height: "载入窗体..." stands in the band below, clear of them.
constexpr double kPictureLetteringEnd = 0.56;
}  // namespace

// Creates every action and panel first and only then calls the methods that adjust them. Names
// given here are also lookup keys: renaming an item means changing the strings in Open's callers,
// ShowEntryCommands and ShowAdministration too.
MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Sys_主界面"));
    setMinimumSize(Px(9000), Px(6000));

    QMenu* file = menuBar()->addMenu(QStringLiteral("设置(&S)"));
    file->setObjectName(QStringLiteral("RptFile"));
    // The items added hidden in this menu have no slot; to offer one of them takes a connection as
    // well as making it visible.
    AddItem(file, "mnuSetCurrRS", QStringLiteral("设置当前套表"), false);
    connect(AddItem(file, "mnuSetCurrUnit", QStringLiteral("设置当前单位"), true), &QAction::triggered, this,
            &MainWindow::SwitchCurrentUnit);
    AddItem(file, "mnuCLFS", QStringLiteral("设置处理方式"), false);
    connect(AddItem(file, "mnuCSH", QStringLiteral("初始化"), true), &QAction::triggered, this,
            [this] { Open("mnuCSH", QStringLiteral("Rpt_初始"), false); });
    AddItem(file, "mnuspace12", QString(), false)->setSeparator(true);
    AddItem(file, "mnuArray", QStringLiteral("套表1"), false);
    AddItem(file, "mnuspace2", QString(), true)->setSeparator(true);
    connect(AddItem(file, "mnuExit", QStringLiteral("退出"), true, QKeySequence(Qt::CTRL | Qt::Key_X)),
            &QAction::triggered, this, &MainWindow::Exit);

    QMenu* data = menuBar()->addMenu(QStringLiteral("数据录入(&D)"));
    data->setObjectName(QStringLiteral("mnuData"));
    AddItem(data, "mnuAddPageData", QStringLiteral("录入封面"), false);
    connect(AddItem(data, "mnuAddData", QStringLiteral("录入"), true, QKeySequence(Qt::CTRL | Qt::Key_I)),
            &QAction::triggered, this, [this] { Open("mnuAddData", QStringLiteral("Rpt_数据录入"), true); });
    connect(AddItem(data, "mnuPrintData", QStringLiteral("打印"), true, QKeySequence(Qt::CTRL | Qt::Key_P)),
            &QAction::triggered, this, [this] { Open("mnuPrintData", QStringLiteral("Rpt_报表打印"), false); });
    connect(AddItem(data, "mnuExportData", QStringLiteral("输出Excel"), true, QKeySequence(Qt::CTRL | Qt::Key_E)),
            &QAction::triggered, this, [this] { Open("mnuExportData", QStringLiteral("Excel_导出"), false); });

    QMenu* transact = menuBar()->addMenu(QStringLiteral("数据处理(&T)"));
    transact->setObjectName(QStringLiteral("mnutransactData"));
    AddItem(transact, "mnuFilesImp", QStringLiteral("接收卡片数据文件"), false);
    AddItem(transact, "MnuColBaseTable", QStringLiteral("表间计算"), false);
    AddItem(transact, "mnuFormBaseTable", QStringLiteral("生成报表"), false);
    AddItem(transact, "mnuCompute", QStringLiteral("表间计算＋生成报表"), false);
    AddItem(transact, "mnudeleteall", QStringLiteral("删除所有数据"), false);
    connect(AddItem(transact, "mnuFirst", QStringLiteral("上报"), true, QKeySequence(Qt::CTRL | Qt::Key_U)),
            &QAction::triggered, this, [this] { Open("mnuFirst", QStringLiteral("Report_上报"), true); });
    // Goes to Collect instead of straight to Open, because the current unit's code is checked
    // first; the tool bar button does the same.
    connect(AddItem(transact, "mnuGather", QStringLiteral("收集"), true, QKeySequence(Qt::CTRL | Qt::Key_G)),
            &QAction::triggered, this, &MainWindow::Collect);
    AddItem(transact, "mnuspace41", QString(), true)->setSeparator(true);
    connect(AddItem(transact, "mnuBackup", QStringLiteral("备份"), true, QKeySequence(Qt::CTRL | Qt::Key_B)),
            &QAction::triggered, this, [this] { Open("mnuBackup", QStringLiteral("Rpt_备份"), true); });
    connect(AddItem(transact, "mnuRestore", QStringLiteral("恢复"), true, QKeySequence(Qt::CTRL | Qt::Key_R)),
            &QAction::triggered, this, [this] { Open("mnuRestore", QStringLiteral("Rpt_恢复"), true); });
    AddItem(transact, "mnuspace51", QString(), true)->setSeparator(true);
    connect(AddItem(transact, "mnuDelUnit", QStringLiteral("删除当前单位数据"), true), &QAction::triggered, this,
            &MainWindow::DeleteCurrentUnitData);
    AddItem(transact, "mnuCollect", QStringLiteral("单位汇总"), false, QKeySequence(Qt::CTRL | Qt::Key_S));
    AddItem(transact, "mnuRetFormula", QStringLiteral("重新计算填报单位公式"), false);

    QMenu* check = menuBar()->addMenu(QStringLiteral("审核(&C)"));
    check->setObjectName(QStringLiteral("mnuCheck"));
    connect(AddItem(check, "mnucheckdata", QStringLiteral("数据审核"), true, QKeySequence(Qt::CTRL | Qt::Key_C)),
            &QAction::triggered, this, [this] { Open("mnucheckdata", QStringLiteral("Check_审核"), true); });

    QMenu* find = menuBar()->addMenu(QStringLiteral("查询(&Q)"));
    find->setObjectName(QStringLiteral("mnuFind"));
    connect(AddItem(find, "mnuSimpleQuery", QStringLiteral("数据查询"), true), &QAction::triggered, this,
            [this] { Open("mnuSimpleQuery", QStringLiteral("Rpt_报表查询"), true); });
    AddItem(find, "mnuUnitTreeQuery", QStringLiteral("单位树查询"), false);
    connect(AddItem(find, "mnuunitcount", QStringLiteral("单位上报情况查询"), true), &QAction::triggered, this,
            [this] { Open("mnuunitcount", QStringLiteral("Rpt_单位统计查询"), false); });
    connect(AddItem(find, "mnuProgress", QStringLiteral("上报与审核进度"), true), &QAction::triggered, this,
            [this] { Open("mnuProgress", QStringLiteral("Rpt_上报与审核进度"), true); });
    connect(AddItem(find, "mnuAssetChart", QStringLiteral("资产汇总图"), true), &QAction::triggered, this,
            [this] { Open("mnuAssetChart", QStringLiteral("Rpt_资产汇总图"), true); });

    // The administration menu is hidden on a local file; on a shared server it holds what the
    // connected role may do there (ShowAdministration).
    manage_ = menuBar()->addMenu(QStringLiteral("管理(&A)"));
    manage_->setObjectName(QStringLiteral("mnumanage"));
    // The title in the menu bar belongs to the menu's action, so that is what is hidden; the QMenu
    // itself is only the popup.
    manage_->menuAction()->setVisible(false);
    const struct {
        const char* name;
        const char* caption;
        const char* window;  // the window it opens on a server, when any
    } manageItems[] = {{"mnuSetOption", "系统选项", nullptr},
                       {"mnu_AddUnit", "新增单位", nullptr},
                       {"mnuEditCodeandName", "修改单位编码和名称", nullptr},
                       {"mnuExpUnit", "导出下级单位信息", nullptr},
                       {"mnuUintMan", "单位管理", nullptr},
                       {"mnuspace61", "", nullptr},
                       {"mnuUserMan", "用户管理", "Adm_用户管理"},
                       {"mnuEditpass", "修改密码", "Adm_修改密码"},
                       {"mnuRoleMan", "权限管理", "Adm_权限管理"},
                       {"mnuOnlineUsers", "在线用户", "Adm_在线用户"},
                       {"mnuChangeRecord", "修改记录", "Adm_修改记录"},
                       {"mnuspace42", "", nullptr},
                       {"mnuBackupRestoreSql", "MSDE版、SqlServer版数据备份与恢复", nullptr},
                       {"mnuBackupRestoreOra", "Oracle版数据备份与恢复", nullptr}};
    for (const auto& m : manageItems) {
        // Each item starts hidden, whatever the connected role. ShowAdministration later shows the
        // five that have a window; those with nullptr get no slot and stay hidden.
        QAction* a = AddItem(manage_, m.name, QString::fromUtf8(m.caption), false);
        if (!m.window) continue;
        // The lambda outlives the local table, so it copies what it needs: the pointer leads to a
        // string literal, which lasts as long as the program, and the window name is a QString of
        // its own.
        const char* name = m.name;
        const QString window = QString::fromUtf8(m.window);
        connect(a, &QAction::triggered, this, [this, name, window] { Open(name, window, false); });
    }

    QMenu* help = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
    help->setObjectName(QStringLiteral("mnuhelp"));
    connect(AddItem(help, "mnuAbout", QStringLiteral("关于"), true), &QAction::triggered, this, [this] {
        AboutBox box(this);
        ShowModal(box);
    });
    connect(AddItem(help, "mnuUnitWeb", QStringLiteral("公司主页"), true), &QAction::triggered, this, &OpenMakerSite);
    AddItem(help, "mnuspace43", QString(), true)->setSeparator(true);
    const struct {
        const char* name;
        const char* caption;
        Qt::Key key;
        const char* file;
    } helpItems[] = {{"mnuHelpSub1", "用户手册", Qt::Key_F1, "资产核实用户手册.html"},
                     {"mnuHelpSub2", "编表说明", Qt::Key_F2, "资产核实编表说明.html"},
                     {"mnuHelpSub3", "国标分类代码（GB）", Qt::Key_F3, "国标分类代码（GB）.html"},
                     {"mnuHelpSub4", "操作流程", Qt::Key_F4, "资产核实操作流程.html"}};
    // The file name is captured by value, because the table is gone once the constructor returns.
    for (const auto& h : helpItems) {
        const QString f = QString::fromUtf8(h.file);
        connect(AddItem(help, h.name, QString::fromUtf8(h.caption), true, QKeySequence(h.key)), &QAction::triggered, this,
                [this, f] { OpenHelp(f); });
    }
    QAction* testData = menuBar()->addAction(QStringLiteral("增加测试单位数据"));
    testData->setObjectName(QStringLiteral("mnudddd"));
    testData->setVisible(false);
    // This action stands directly in the menu bar and so bypasses AddItem; it is filed by hand
    // because Open finds the caption under this name.
    items_.insert(QStringLiteral("mnudddd"), testData);
    connect(testData, &QAction::triggered, this, [this] { Open("mnudddd", QStringLiteral("Frm_生成测试数据"), false); });

    toolbar1_ = addToolBar(QStringLiteral("Toolbar1"));
    toolbar1_->setObjectName(QStringLiteral("Toolbar1"));
    toolbar1_->setMovable(false);
    toolbar1_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    const struct {
        const char* caption;
        const char* key;
        QStyle::StandardPixmap icon;
        bool shown;  // the three buttons that do nothing are not shown
    } buttons[] = {{"初始化", "InitData", QStyle::SP_FileDialogNewFolder, true},
                   {"录入", "AddData", QStyle::SP_FileDialogDetailedView, true},
                   {"表间计算", "ColBaseTable", QStyle::SP_BrowserReload, false},
                   {"生成报表", "FormBaseTable", QStyle::SP_FileIcon, false},
                   {"上报", "First", QStyle::SP_ArrowUp, true},
                   {"收集", "Gather", QStyle::SP_ArrowDown, true},
                   {"汇总", "Collect", QStyle::SP_FileDialogListView, false},
                   {"审核", "checkdata", QStyle::SP_DialogApplyButton, true},
                   {"退出", "Exit", QStyle::SP_DialogCloseButton, true}};
    // The key serves as object name, as action data and as the key in toolbar_, and the slot
    // passes it to ToolbarButton. A new button therefore needs a branch there as well as a row in
    // the table.
    for (const auto& b : buttons) {
        const QString key = QString::fromLatin1(b.key);
        QAction* a = toolbar1_->addAction(style()->standardIcon(b.icon), QString::fromUtf8(b.caption));
        a->setObjectName(key);
        a->setData(key);
        a->setVisible(b.shown);
        toolbar_.insert(key, a);
        connect(a, &QAction::triggered, this, [this, key] { ToolbarButton(key); });
    }

    // Minimum widths, converted by Px. Only the first panel has a stretch factor, so the current
    // unit's name gets the spare width. Object names count from one: panels_[0] is "Panel1".
    const int widths[] = {5000, 500, 1050, 200, 3000};
    for (int i = 0; i < 5; ++i) {
        auto* panel = new QLabel(this);
        panel->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        panel->setMinimumWidth(Px(widths[i]));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        statusBar()->addWidget(panel, i == 0 ? 1 : 0);
        panels_ << panel;
    }
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    // Shown while a wait on the server lasts: the clerk stops it here or with Esc.
    auto* stop = new QPushButton(QStringLiteral("取消"), this);
    // A permanent widget stands at the right end and is not covered by temporary status messages,
    // so the button stays within reach.
    statusBar()->addPermanentWidget(stop);
    InstallStopWaitControl(this, stop);
    panels_[0]->setToolTip(QStringLiteral("双击可切换当前单位"));
    // A QLabel has no double-click signal, so the event is caught in eventFilter.
    panels_[0]->installEventFilter(this);

    background_ = new QLabel(this);
    background_->setObjectName(QStringLiteral("Ima_main"));
    background_->setScaledContents(true);
    setCentralWidget(background_);
    // A child of the background label but in no layout: resizeEvent places it by hand, in the
    // background's coordinates.
    loading_ = new QLineEdit(QStringLiteral("    载入窗体..."), background_);
    loading_->setObjectName(QStringLiteral("Text1"));
    loading_->setFrame(false);
    loading_->setReadOnly(true);
    QFont f(QStringLiteral("LiSu"));
    f.setPointSize(24);
    f.setBold(true);
    loading_->setFont(f);
    loading_->setStyleSheet(QStringLiteral("color: red; background: transparent;"));
    // Measured with the label's own font, so this must come after setFont; the additions leave
    // some room around the text.
    loading_->setFixedSize(loading_->fontMetrics().horizontalAdvance(loading_->text()) + 20, loading_->fontMetrics().height() + 8);
    loading_->hide();  // shown while a window is being made

    SetFormIcon(this);
    SetMainTitle(this);
    // These calls need the finished window: Initstabar writes to the panels, and the two Show
    // methods look up actions that must already be filed.
    Initstabar();
    ShowEntryCommands();
    ShowAdministration();
    LoadBackground();
}

// Makes an item, files it under its name in items_ and returns it, so that the caller can connect
// it or turn it into a separator. Names must be unique, since a second insert under the same name
// replaces the first. An empty key sequence means no shortcut, and Qt keeps the shortcut of a
// hidden action switched off.
QAction* MainWindow::AddItem(QMenu* menu, const char* name, const QString& caption, bool shown, const QKeySequence& shortcut)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    a->setShortcut(shortcut);
    a->setVisible(shown);
    items_.insert(a->objectName(), a);
    return a;
}

// Overwrites the panels from the current state, so it can be repeated after each switch of unit.
// The text has the form 当前单位:[code]name, and the last panel names the database in use. The work
// runs inside LoggedTrapVoid, with log and message chosen as the report.
void MainWindow::Initstabar()
{
    LoggedTrapVoid(QStringLiteral("[Initstabar]:"), [this] {
        panels_[0]->setText(QStringLiteral("当前单位:[") + CurrentCode() + QLatin1Char(']') + gCurUnit->UnitName().toString());
        panels_[1]->clear();
        panels_[2]->clear();
        panels_[4]->setText(CurrentDialect().displayName);
    }, TrapWhen::UnlessDebug, TrapReport::LogAndShow);
}

// A summary unit gets no initialisation and no data entry, neither in the menu nor on the tool
// bar; hiding 录入 also switches off its Ctrl+I. Must run again whenever the current unit may have
// changed. The lookups give null for an unknown name, so the strings must match those used in the
// constructor.
void MainWindow::ShowEntryCommands()
{
    const bool shown = !CodeMarksSummary(CurrentCode());
    items_.value(QStringLiteral("mnuCSH"))->setVisible(shown);
    items_.value(QStringLiteral("mnuAddData"))->setVisible(shown);
    toolbar_.value(QStringLiteral("InitData"))->setVisible(shown);
    toolbar_.value(QStringLiteral("AddData"))->setVisible(shown);
}

// Two separate conditions apply: being on a server shows the menu and 修改密码, being owner shows the
// other four items. A server user who is not owner thus sees 修改密码 alone, and without a server the
// whole menu is gone, whatever its items say.
void MainWindow::ShowAdministration()
{
    const ServerAdministration may = CurrentAdministration();
    manage_->menuAction()->setVisible(may.onServer);
    for (const char* item : {"mnuUserMan", "mnuRoleMan", "mnuOnlineUsers", "mnuChangeRecord"})
        items_.value(QLatin1String(item))->setVisible(may.owner);
    items_.value(QStringLiteral("mnuEditpass"))->setVisible(may.onServer);
}

// Opens a program window by its registered name. The item must be a name filed in items_, because
// its caption is read from there without a test; tool bar commands pass the name of the matching
// menu item for this reason.
void MainWindow::Open(const char* item, const QString& window, bool waitCursor)
{
    // The notice for a window not in this build names the menu item the user chose.
    QString caption = items_.value(QLatin1String(item))->text();
    caption.remove(QLatin1Char('&'));
    // "载入窗体..." only while a window is being made, not under the notice.
    if (RegisteredWindow(window)) {
        loading_->show();
        // show() alone would paint only when control is back in the event loop; repaint() draws
        // the words at once, before the window is made.
        loading_->repaint();
    }
    // The callback takes the words away again; for an unregistered window they were not shown, and
    // hiding them changes nothing.
    OpenWindow(window, caption, this, waitCursor, [this] { loading_->hide(); });
}

// Leads each key to the same call as its menu item, so both ways behave alike. A key without a
// branch does nothing, which is the case for the three hidden buttons.
void MainWindow::ToolbarButton(const QString& key)
{
    if (key == QLatin1String("InitData")) Open("mnuCSH", QStringLiteral("Rpt_初始"), false);
    else if (key == QLatin1String("AddData")) Open("mnuAddData", QStringLiteral("Rpt_数据录入"), true);
    else if (key == QLatin1String("First")) Open("mnuFirst", QStringLiteral("Report_上报"), true);
    else if (key == QLatin1String("Gather")) Collect();
    else if (key == QLatin1String("checkdata")) Open("mnucheckdata", QStringLiteral("Check_审核"), true);
    else if (key == QLatin1String("Exit")) Exit();
}

// Starts the shared picker on the present unit and reads the choice after it has closed. The
// picker keeps its state between uses, so mode, code, name and title are set anew each time.
void MainWindow::SwitchCurrentUnit()
{
    UnitPicker& picker = UnitPicker::Instance();
    picker.SetInitValue(UnitPickerMode{.topFromInventory = true});
    picker.SetUnitID(CurrentCode());
    picker.SetUnitName(gCurUnit->UnitName().toString());
    picker.setWindowTitle(QStringLiteral("设置当前单位"));
    ShowModal(picker);
    raise();
    activateWindow();
    const QString code = picker.GetUnitId();
    // An empty code or the unit already in use changes nothing, and neither is stored again.
    if (!code.isEmpty() && code != CurrentCode()) {
        // Failures are told one by one without leaving the method. Initstabar then reads gCurUnit
        // again, so the panel shows the unit that is really current, not the one that was picked.
        for (const QString& words : RememberCurrentUnit(code)) TellFailure(words);
        QString why;
        if (!SetCurrentUnit(code, picker.GetUnitName(), &why)) TellFailure(why);
        Initstabar();
    }
    ShowEntryCommands();
}

// Asks once for any unit and a second time for type "1", a summary unit, whose subordinate units
// are named in the warning. Both questions have the second button as default, and anything but a
// yes ends the method with nothing deleted.
void MainWindow::DeleteCurrentUnitData()
{
    const int question = kMsgQuestion | kMsgYesNo | kMsgDefaultButton2;
    if (ShowMessageBox(QStringLiteral("是否删除该单位数据？"), question, QStringLiteral("提示")) != kAnswerYes) return;
    if (gCurUnit->UnitType().toString() == QLatin1String("1") &&
        ShowMessageBox(QStringLiteral("该单位是汇总单位,该操作将删除其下级所有单位数据,是否继续？"), question,
                       QStringLiteral("提示")) != kAnswerYes)
        return;
    // Only a finished deletion is reported as done; a failed one says what failed.
    QString why;
    if (DelUnit(CurrentCode(), why)) ShowMsg(QStringLiteral("删除成功!"), kMsgKindInfo);
    else TellFailure(why);
}

// A code ending in 0 is a reporting unit and is refused: "1200" gets the message, while "1207"
// goes on to the window. Menu and tool bar both come here, so the check stands in one place.
void MainWindow::Collect()
{
    if (CurrentCode().endsWith(QLatin1Char('0'))) {
        ShowMsg(QStringLiteral("当前单位是填报单位,不能收集!"), kMsgKindError);
        return;
    }
    Open("mnuGather", QStringLiteral("Collect_收集"), true);
}

void MainWindow::OpenHelp(const QString& file) { ShowHelp(HelpPath(file), this); }

// Ends the program. The database is closed first, then the unit's code is saved as a user setting,
// and TellUnsavedSetting is given the outcome. RunQuorvel closes the database again after the
// event loop, so CloseDB is called twice in a normal run.
void MainWindow::Exit()
{
    // close() below sends a close event, and closeEvent calls Exit again; the flag makes that
    // second call return at once, so the setting is saved a single time.
    if (exiting_) return;
    exiting_ = true;
    gDBTable.CloseDB();
    TellUnsavedSetting(QStringLiteral("当前单位"), SaveUserSetting(QStringLiteral("UnitID"), CurrentCode()));
    close();
    // Ends the event loop even if other windows are still open, and makes its return value 0.
    QCoreApplication::exit(0);
}

// Closing by the window frame takes the same way out as the menu. The event is accepted in every
// case, so nothing here can keep the window open.
void MainWindow::closeEvent(QCloseEvent* event)
{
    Exit();
    event->accept();
}

// Makes the first status panel a shortcut to the unit switch. value(0) gives null for an empty
// list where an index would fail, and returning true ends the double click here.
bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == panels_.value(0) && event->type() == QEvent::MouseButtonDblClick) {
        SwitchCurrentUnit();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Chooses the picture by the window's present width, so it is called again after a resize.
// QVMain1024.jpg decides for both sizes: if it is missing, QVMain800.jpg is not tried either.
void MainWindow::LoadBackground()
{
    // The larger picture for a wide window; nothing changes without it.
    if (!QFileInfo(ProgramPath(QStringLiteral("pic/QVMain1024.jpg"))).isFile()) return;
    const QString pic = width() > Px(12120) ? QStringLiteral("pic/QVMain1024.jpg") : QStringLiteral("pic/QVMain800.jpg");
    const QPixmap p(ProgramPath(pic));
    // A picture that cannot be read leaves the former one in place. The property below holds the
    // name that was chosen, not a sign that it was loaded.
    if (!p.isNull()) background_->setPixmap(p);
    background_->setProperty("picture", pic);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // A minimized window has no useful size to place the words or choose a picture by.
    if (isMinimized()) return;
    const int band = int(background_->height() * kPictureLetteringEnd);
    // Centres the words across, and down within the band below the lettering. With a background
    // 600 high and words 40 high, the band starts at 336 and the words at 336 + (600 - 336 - 40) /
    // 2 = 448. If the band is lower than the words, max keeps them at its top edge instead of
    // moving them up into the lettering: at height 60 the band starts at 33, and so do they.
    loading_->move((background_->width() - loading_->width()) / 2,
                   band + std::max(0, (background_->height() - band - loading_->height()) / 2));
    LoadBackground();
}
