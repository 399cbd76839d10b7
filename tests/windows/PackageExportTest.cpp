#include "NamedControl.h"
#include "DeadShare.h"
#include "Liveness.h"
#include "ExchangeFixture.h"
#include "RecordingMeter.h"
#include "WaitFor.h"
#include "WithoutFileOverride.h"
#include "appui/WindowRegistry.h"
#include "exchange/BulkImport.h"
#include "exchange/PackageReceive.h"
#include "platform/TempFiles.h"
#include "platform/UserSettings.h"
#include "platformui/Modal.h"
#include "units/UnitGlobals.h"
#include "windows/WindowsRegistry.h"
#include "windows/exchange/PackageExportWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTimer>

class PackageExportTest : public ExchangeTest {
protected:
    void SetUp() override
    {
        ExchangeTest::SetUp();
        SaveUserSetting(QStringLiteral("UPLOAD"), QVariant());
    }
    void TearDown() override
    {
        SaveUserSetting(QStringLiteral("UPLOAD"), QVariant());
        ExchangeTest::TearDown();
    }
    std::unique_ptr<PackageExport> Logic(PackageKind kind, const QString& path)
    {
        auto logic = std::make_unique<PackageExport>(kind, gCurUnit.Ref(), PackageExport::Hooks{});
        logic->SetFilePath(path);
        return logic;
    }
};

// Only the chosen unit's flags of the chosen kinds count: 0 or none refuses the upload.
TEST_F(PackageExportTest, UploadRefusedUnlessAuditedForEveryChosenKind)
{
    struct Case {
        const char* xFlag;
        const char* sFlag;
        bool xz, sy;
        bool written;
    };
    const Case cases[] = {
        {"1", "NULL", true, true, false}, {"1", "NULL", true, false, true}, {"0", "1", true, true, false},
        {"0", "1", false, true, true},    {"2", "1", true, true, true},     {"NULL", "1", true, false, false},
    };
    for (const Case& c : cases) {
        Exec(QStringLiteral("UPDATE TBLUNIT SET XCHECKFLAG=%1, SCHECKFLAG=%2 WHERE UNITID='1101'").arg(c.xFlag, c.sFlag));
        Exec(QStringLiteral("UPDATE TBLUNIT SET XCHECKFLAG=1, SCHECKFLAG=1 WHERE UNITID<>'1101'"));
        messages.Clear();
        QFile::remove(PathIn(QStringLiteral("p.KX")));
        auto logic = Logic(PackageKind::Upload, PathIn(QStringLiteral("p.KX")));
        logic->SetXZ(c.xz);
        logic->SetSY(c.sy);
        logic->SetFilePath(PathIn(QStringLiteral("p.KX")));
        const std::string name = std::string(c.xFlag) + "/" + c.sFlag + (c.xz ? " XZ" : "") + (c.sy ? " SY" : "");
        EXPECT_EQ(logic->Run(), c.written) << name;
        EXPECT_EQ(QFile::exists(PathIn(QStringLiteral("p.KX"))), c.written) << name;
        ASSERT_EQ(messages.boxes.size(), 1u) << name;
        EXPECT_EQ(messages.Last().text, c.written ? QStringLiteral("上报完成!") : QStringLiteral("审核不通过,请填报正确后重新上报!")) << name;
        EXPECT_EQ(messages.Last().title, QStringLiteral("操作提示"));
    }
}

TEST_F(PackageExportTest, ChecksBeforeTheRun)
{
    struct Case {
        PackageKind kind;
        const char* path;
        bool kinds;
        const char* refusal;
    };
    const Case cases[] = {
        {PackageKind::Upload, "", true, "请输入文件名"},
        {PackageKind::Upload, "/x/a.VJ", true, "文件名后缀应为.KX"},
        {PackageKind::Upload, "/x/a", true, "文件名后缀应为.KX"},
        {PackageKind::Upload, "/x/a.kx", false, "请选择上报文件内容:行政;事业"},
        {PackageKind::Upload, "/x/a.kx", true, ""},
        {PackageKind::Backup, "/x/a.KX", true, "文件名后缀应为.VJ"},
        {PackageKind::Backup, "/x/a.vj", true, ""},
    };
    for (const Case& c : cases) {
        messages.Clear();
        auto logic = Logic(c.kind, QString::fromUtf8(c.path));
        if (!c.kinds) {
            logic->SetXZ(false);
            logic->SetSY(false);
            logic->SetFilePath(QString::fromUtf8(c.path));
        }
        const QString refusal = QString::fromUtf8(c.refusal);
        EXPECT_EQ(logic->CheckValid(), refusal.isEmpty()) << c.path;
        if (refusal.isEmpty()) continue;
        ASSERT_EQ(messages.boxes.size(), 1u) << c.path;
        EXPECT_EQ(messages.Last().text, refusal);
        EXPECT_EQ(messages.Last().title, QStringLiteral("错误提示"));
    }
}

TEST_F(PackageExportTest, DefaultPathsFollowTheRememberedFolderKindsAndDate)
{
    auto upload = std::make_unique<PackageExport>(PackageKind::Upload, gCurUnit.Ref(), PackageExport::Hooks{});
    EXPECT_EQ(upload->FilePath(), QDir::homePath() + QStringLiteral("/江北省教育厅汇总上报数据行政事业.KX"));
    SaveUserSetting(QStringLiteral("UPLOAD"), PathIn(QStringLiteral("pk")));
    upload = std::make_unique<PackageExport>(PackageKind::Upload, gCurUnit.Ref(), PackageExport::Hooks{});
    upload->SetXZ(false);
    EXPECT_EQ(upload->FilePath(), PathIn(QStringLiteral("pk/江北省教育厅汇总上报数据事业.KX")));
    upload->ChooseUnit(QStringLiteral("110100"), QStringLiteral("江北省教育厅机关"));
    EXPECT_EQ(upload->FilePath(), PathIn(QStringLiteral("pk/江北省教育厅机关上报数据事业.KX")));
    EXPECT_EQ(upload->UnitName(), QStringLiteral("江北省教育厅机关"));
    PackageExport backup(PackageKind::Backup, gCurUnit.Ref(), {});
    EXPECT_EQ(backup.FilePath(), PathIn(QStringLiteral("pk/2026-05-20江北省教育厅汇总.VJ")));
}

// 浏览 starts from the folder of the path shown with its name proposed, and what the dialog gives back
// becomes a path 确定 takes: the filter's extension added, the name kept when only a folder came back.
TEST_F(PackageExportTest, BrowseKeepsTheNameAndAddsTheExtension)
{
    QDir().mkpath(PathIn(QStringLiteral("pk/sub")));
    const QString shown = PathIn(QStringLiteral("pk/甲.KX"));
    const struct Case {
        const char* name;
        PackageKind kind;
        QString shown, folder, proposed, chosen, path;
    } cases[] = {
        {"a name with the extension", PackageKind::Upload, shown, PathIn("pk"), "甲.KX", PathIn("pk/sub/乙.KX"),
         PathIn("pk/sub/乙.KX")},
        {"the extension in other letters", PackageKind::Upload, shown, PathIn("pk"), "甲.KX", PathIn("pk/乙.kx"),
         PathIn("pk/乙.kx")},
        {"a name without it", PackageKind::Upload, shown, PathIn("pk"), "甲.KX", PathIn("pk/sub/乙"),
         PathIn("pk/sub/乙.KX")},
        {"a name with another", PackageKind::Backup, PathIn("pk/甲.VJ"), PathIn("pk"), "甲.VJ", PathIn("pk/乙.txt"),
         PathIn("pk/乙.txt.VJ")},
        {"a folder alone", PackageKind::Upload, shown, PathIn("pk"), "甲.KX", PathIn("pk/sub"), PathIn("pk/sub/甲.KX")},
        {"cancelled", PackageKind::Upload, shown, PathIn("pk"), "甲.KX", QString(), shown},
        {"a folder still to be made", PackageKind::Upload, PathIn("pk/new/deeper/甲.KX"), PathIn("pk/new/deeper"),
         "甲.KX", QString(), PathIn("pk/new/deeper/甲.KX")},
        {"backslashes", PackageKind::Backup, QDir::toNativeSeparators(PathIn("pk/sub")) + "\\甲.VJ", PathIn("pk/sub"),
         "甲.VJ", QString(), QDir::toNativeSeparators(PathIn("pk/sub")) + "\\甲.VJ"},
        {"a bare name", PackageKind::Upload, "甲.KX", QDir::homePath(), "甲.KX", QString(), "甲.KX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackageExport logic(c.kind, gCurUnit.Ref(), {});
        logic.SetFilePath(c.shown);
        EXPECT_EQ(logic.BrowseFolder(), c.folder);
        EXPECT_EQ(logic.BrowseName(), c.proposed);
        logic.TakeBrowsed(c.chosen);
        EXPECT_EQ(logic.FilePath(), c.path);
    }
}

// The window's 浏览: its dialog opens where the path shown points, or in the nearest folder above
// that is there, with the name proposed; a name typed without the extension comes back with it,
// and one folder opened keeps the name.
TEST_F(PackageExportTest, BackupWindowsBrowseKeepsTheName)
{
    QDir().mkpath(PathIn(QStringLiteral("pk/sub")));
    RegisterSheetWindows();
    std::unique_ptr<QDialog> dialog = RegisteredWindow(QStringLiteral("Rpt_备份"))(nullptr);
    auto* window = dynamic_cast<PackageExportWindow*>(dialog.get());
    ASSERT_TRUE(window);
    const QString shown = PathIn(QStringLiteral("pk/new/甲.VJ"));
    Named<QLineEdit>(*window, "txtFilePath")->setText(shown);
    Named<QLineEdit>(*window, "txtFilePath")->textEdited(shown);
    QString typed;
    QStringList opened, filters;
    ScopedModalRunner runner([&](QDialog& d) {
        auto* files = qobject_cast<QFileDialog*>(&d);
        if (!files) return int(QDialog::Rejected);
        opened << files->directory().absolutePath() + QLatin1Char('|') + files->selectedFiles().value(0);
        filters = files->nameFilters();
        files->setDirectory(PathIn(QStringLiteral("pk/sub")));
        files->selectFile(typed);
        emit files->directoryEntered(PathIn(QStringLiteral("pk/sub")));
        return int(QDialog::Accepted);
    });
    const auto browse = [&] {
        Named<QPushButton>(*window, "cmdBrows")->click();
        WaitFor("the browse to end", [&] { return !window->Browsing(); });
        return Named<QLineEdit>(*window, "txtFilePath")->text();
    };
    typed = QStringLiteral("乙");
    EXPECT_EQ(browse(), PathIn(QStringLiteral("pk/sub/乙.VJ")));
    typed.clear();  // the clerk only opened the folder
    EXPECT_EQ(browse(), PathIn(QStringLiteral("pk/sub/乙.VJ")));
    EXPECT_EQ(opened, (QStringList{PathIn(QStringLiteral("pk")) + QLatin1Char('|') + PathIn(QStringLiteral("pk/甲.VJ")),
                                   PathIn(QStringLiteral("pk/sub")) + QLatin1Char('|') +
                                       PathIn(QStringLiteral("pk/sub/乙.VJ"))}));
    // The filter names the data in the program's own words.
    EXPECT_EQ(filters, QStringList{QStringLiteral("报表备份数据 *.VJ (*.VJ)")});
}

// The remembered folder lies on a share that has stopped answering. 浏览 looks at it off the
// window's thread, the window's events running meanwhile; its limit passed (here at once), the
// dialog opens in the home folder with the name proposed, and nothing waits on the share.
TEST_F(PackageExportTest, BrowseWhileTheRememberedFolderHangsLeavesTheWindowFree)
{
    const QString share = PathIn(QStringLiteral("share"));
    QDir().mkpath(share);
    SaveUserSetting(QStringLiteral("UPLOAD"), share);
    DeadShare hung(share, DeadShare::Mode::Hangs);
    if (!hung.Mounted()) GTEST_SKIP() << "no FUSE here: " << hung.Problem().toStdString();
    for (const PackageKind kind : {PackageKind::Upload, PackageKind::Backup}) {
        PackageExportWindow window(kind, nullptr, 0);
        const QString shown = Named<QLineEdit>(window, "txtFilePath")->text();
        const QString name = QFileInfo(shown).fileName();
        ASSERT_EQ(shown, share + QLatin1Char('/') + name);
        QStringList opened;
        ScopedModalRunner runner([&](QDialog& d) {
            if (auto* files = qobject_cast<QFileDialog*>(&d))
                opened << files->directory().absolutePath() + QLatin1Char('|') + files->selectedFiles().value(0);
            return int(QDialog::Rejected);
        });
        bool fired = false;
        QTimer::singleShot(0, &window, [&] { fired = true; });
        Named<QPushButton>(window, "cmdBrows")->click();
        WaitFor("the event queued before the click", [&] { return fired; });
        WaitFor("the file dialog to open", [&] { return !opened.isEmpty(); });
        EXPECT_EQ(opened,
                  QStringList{QDir::homePath() + QLatin1Char('|') + QDir::homePath() + QLatin1Char('/') + name});
        EXPECT_EQ(Named<QLineEdit>(window, "txtFilePath")->text(), shown);
        WaitFor("the look still waiting on the share", [&] { return hung.Waiting(); });

        // Closed while 浏览 waits, the window opens no dialog after.
        Named<QPushButton>(window, "cmdBrows")->click();
        window.reject();
        bool later = false;
        QTimer::singleShot(0, &window, [&] { later = true; });
        WaitFor("the event queued after the close", [&] { return later; });
        EXPECT_EQ(opened.size(), 1);
    }
}

// 浏览 shows the busy pointer from the click until its dialog opens, in which the clerk works with
// the ordinary pointer again; on a share that does not answer, the window's own limit, under a
// second, opens the dialog in the home folder.
TEST_F(PackageExportTest, BrowseShowsTheBusyPointerUntilItsDialogOpens)
{
    static_assert(BrowseStart::kNoAnswerMs <= 1000, "the window's limit on a share that does not answer is a second at most");
    const auto busy = [] {
        return QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    };
    const auto browse = [&](const QString& remembered, const QString& expected) {
        SaveUserSetting(QStringLiteral("UPLOAD"), remembered);
        UploadWindow window;
        QStringList opened;
        std::vector<bool> busyAtDialog;
        ScopedModalRunner runner([&](QDialog& d) {
            if (auto* files = qobject_cast<QFileDialog*>(&d)) {
                opened << files->directory().absolutePath();
                busyAtDialog.push_back(busy());
            }
            return int(QDialog::Rejected);
        });
        Named<QPushButton>(window, "cmdBrows")->click();
        EXPECT_TRUE(busy());
        WaitFor("the file dialog to open", [&] { return !opened.isEmpty(); });
        EXPECT_EQ(opened, QStringList{expected});
        EXPECT_EQ(busyAtDialog, std::vector<bool>{false});
        EXPECT_FALSE(busy());
    };
    const QString share = PathIn(QStringLiteral("share")), answers = PathIn(QStringLiteral("answers"));
    QDir().mkpath(share);
    QDir().mkpath(answers);
    {
        // First: a file dialog that has been in a folder looks at it again as the next one opens.
        DeadShare hung(share, DeadShare::Mode::Hangs);
        SCOPED_TRACE("a share that does not answer");
        if (hung.Mounted()) browse(share, QDir::homePath());
    }
    SCOPED_TRACE("a folder that answers");
    browse(answers, answers);
}

// 浏览's dialog takes the name typed in its name box, however soon after the typing 保存 is
// pressed and whether or not the box had the focus yet: the proposed package, which exists and so
// is selected in the dialog's list, does not win over it; a folder's name typed opens the folder.
TEST_F(PackageExportTest, BrowseTakesTheTypedNameHoweverSoonItIsSaved)
{
    RegisterSheetWindows();
    for (const auto& [name, extension] : {std::pair{"Report_上报", ".KX"}, std::pair{"Rpt_备份", ".VJ"}}) {
        SCOPED_TRACE(name);
        std::unique_ptr<QDialog> dialog = RegisteredWindow(QString::fromUtf8(name))(nullptr);
        auto* window = dynamic_cast<PackageExportWindow*>(dialog.get());
        ASSERT_TRUE(window);
        const QString proposed = QStringLiteral("pk/甲") + QString::fromUtf8(extension);
        WriteFile(proposed, "earlier");
        QStringList typed;
        bool focused = false;
        int stayedOpen = 0;
        ScopedModalRunner runner([&](QDialog& d) {
            auto* files = qobject_cast<QFileDialog*>(&d);
            if (!files) return int(QDialog::Rejected);
            QTimer::singleShot(0, files, [&, files] {
                auto* box = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                auto* buttons = files->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
                if (!box || !buttons) return files->reject();
                if (focused) WaitForWhileEventsCome("the focus in the name box", [box] { return box->hasFocus(); });
                for (const QString& name : typed) {
                    box->selectAll();
                    for (const QChar c : name) {  // as keys: QTest::keyClicks types ASCII only
                        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
                        QApplication::sendEvent(box, &press);
                        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
                        QApplication::sendEvent(box, &release);
                    }
                    buttons->button(QDialogButtonBox::Save)->click();
                }
                if (files->isVisible()) {
                    ++stayedOpen;
                    files->reject();
                }
            });
            return files->exec();
        });
        const auto browse = [&](const QStringList& names) {
            Named<QLineEdit>(*window, "txtFilePath")->setText(PathIn(proposed));
            Named<QLineEdit>(*window, "txtFilePath")->textEdited(PathIn(proposed));
            typed = names;
            Named<QPushButton>(*window, "cmdBrows")->click();
            WaitFor("the browse to end", [&] { return !window->Browsing(); });
            return Named<QLineEdit>(*window, "txtFilePath")->text();
        };
        for (int run = 0; run < 20; ++run) {
            focused = run % 2 == 1;
            const QString name = QStringLiteral("乙%1").arg(run);
            EXPECT_EQ(browse({name}), PathIn(QStringLiteral("pk/") + name + QString::fromUtf8(extension))) << "run " << run;
        }
        EXPECT_EQ(stayedOpen, 0);
        // A folder's name typed opens the folder, where the name typed next is taken.
        ASSERT_TRUE(QDir().mkpath(PathIn(QStringLiteral("pk/sub"))));
        EXPECT_EQ(browse({QStringLiteral("sub"), QStringLiteral("乙")}),
                  PathIn(QStringLiteral("pk/sub/乙") + QString::fromUtf8(extension)));
    }
}

// A package chosen in 浏览 that exists already is asked about once, by the run, in the program's
// own words; the dialog does not ask before.
TEST_F(PackageExportTest, AnExistingPackageChosenInBrowseIsAskedAboutOnce)
{
    WriteFile(QStringLiteral("p.VJ"), "earlier");
    RegisterSheetWindows();
    std::unique_ptr<QDialog> dialog = RegisteredWindow(QStringLiteral("Rpt_备份"))(nullptr);
    auto* window = dynamic_cast<PackageExportWindow*>(dialog.get());
    ASSERT_TRUE(window);
    int dialogAsked = 0;
    ScopedModalRunner runner([&](QDialog& d) {
        auto* files = qobject_cast<QFileDialog*>(&d);
        if (!files) return int(QDialog::Rejected);
        files->selectFile(PathIn(QStringLiteral("p.VJ")));
        // A question of the dialog's own would come up inside accept(): it is noted and closed.
        bool accepting = true;
        QTimer::singleShot(0, files, [&] {
            if (QWidget* box = QApplication::activeModalWidget(); accepting && box && box != files) {
                ++dialogAsked;
                box->close();
            }
        });
        static_cast<QDialog*>(files)->accept();  // the dialog's own accept, as its button
        accepting = false;
        return files->result();
    });
    Named<QPushButton>(*window, "cmdBrows")->click();
    WaitFor("the browse to end", [&] { return !window->Browsing(); });
    EXPECT_EQ(dialogAsked, 0);
    EXPECT_EQ(Named<QLineEdit>(*window, "txtFilePath")->text(), PathIn(QStringLiteral("p.VJ")));
    messages.Answer(kAnswerNo);
    Named<QPushButton>(*window, "Cmd_OK")->click();
    EXPECT_EQ(messages.Texts(), QStringList{"文件" + PathIn(QStringLiteral("p.VJ")) + "已经存在，是否覆盖？"});
    EXPECT_EQ(ReadFile(QStringLiteral("p.VJ")), "earlier");
}

namespace {

// Notes, when a box comes up, whether the window's buttons could be pressed.
class ControlsWatcher : public RecordingPresenter {
public:
    int Present(const MessageRecord& box) override
    {
        if (window) {
            okEnabled.push_back(Named<QPushButton>(*window, "Cmd_OK")->isEnabled() ||
                                Named<QPushButton>(*window, "Cmd_select")->isEnabled());
            bar.push_back(Named<QProgressBar>(*window, "ProgressBar1")->value() ==
                          Named<QProgressBar>(*window, "ProgressBar1")->maximum());
        }
        return RecordingPresenter::Present(box);
    }
    PackageExportWindow* window = nullptr;
    std::vector<bool> okEnabled;
    std::vector<bool> bar;  // full as the box showed
};

}  // namespace

// The menu's window: a package written with every control disabled, then the folder remembered.
TEST_F(PackageExportTest, UploadWindowWritesThePackageAndRemembersItsFolder)
{
    RegisterSheetWindows();
    std::unique_ptr<QDialog> dialog = RegisteredWindow(QStringLiteral("Report_上报"))(nullptr);
    auto* window = dynamic_cast<Report_上报*>(dialog.get());
    ASSERT_TRUE(window);
    EXPECT_EQ(window->objectName(), QStringLiteral("Report_上报"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("上报"));
    EXPECT_EQ(Named<QLineEdit>(*window, "TxtUnitName")->text(), QStringLiteral("江北省教育厅汇总"));
    EXPECT_EQ(Named<QCheckBox>(*window, "Check3")->checkState(), Qt::PartiallyChecked);
    Named<QCheckBox>(*window, "ChkXZ")->setChecked(false);
    EXPECT_TRUE(Named<QLineEdit>(*window, "txtFilePath")->text().endsWith(QStringLiteral("上报数据事业.KX")));
    const QString path = PathIn(QStringLiteral("new/deeper/p.KX"));
    Named<QLineEdit>(*window, "txtFilePath")->setText(path);
    Named<QLineEdit>(*window, "txtFilePath")->textEdited(path);

    ControlsWatcher watcher;
    watcher.window = window;
    Named<QPushButton>(*window, "Cmd_OK")->click();
    EXPECT_EQ(watcher.boxes.size(), 1u);
    EXPECT_EQ(watcher.Last().text, QStringLiteral("上报完成!"));
    EXPECT_EQ(watcher.okEnabled, std::vector<bool>{false});
    EXPECT_TRUE(Named<QPushButton>(*window, "Cmd_OK")->isEnabled());
    EXPECT_EQ(Named<QLabel>(*window, "Panel1")->text(), QStringLiteral("完成"));
    EXPECT_EQ(watcher.bar, std::vector<bool>{true});  // full while the success box is up
    EXPECT_EQ(Named<QProgressBar>(*window, "ProgressBar1")->value(), 0);  // and empty once it has closed
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(GetUserSetting(QStringLiteral("UPLOAD")).toString(), PathIn(QStringLiteral("new/deeper")));
    const QString dir = Unpack(path);
    PackageHeader header;
    ASSERT_EQ(ReadPackageHeader(dir + QStringLiteral("/TAVO.inf"), header), QString());
    EXPECT_EQ(header.kinds, QStringLiteral("事业"));

    // 否 to replacing the package: no "完成" and no full bar of the package written before.
    watcher.Clear();
    watcher.Answer(kAnswerNo);
    Named<QPushButton>(*window, "Cmd_OK")->click();
    EXPECT_EQ(watcher.Texts(), QStringList{"文件" + path + "已经存在，是否覆盖？"});
    EXPECT_EQ(Named<QLabel>(*window, "Panel1")->text(), QString());
    EXPECT_EQ(Named<QProgressBar>(*window, "ProgressBar1")->value(), 0);
    EXPECT_EQ(Named<QProgressBar>(*window, "ProgressBar1")->text(), QStringLiteral("0%"));
}

// The bar of 上报 and 备份 moves with the units written, member after member, never back, and is
// full only once the package is in place, empty again after the run.
TEST_F(PackageExportTest, TheBarMovesWithTheUnitsWritten)
{
    Exec(QStringLiteral("UPDATE TBLUNIT SET XCHECKFLAG=1, SCHECKFLAG=1"));
    for (const auto& [kind, name] :
         {std::pair{PackageKind::Upload, "bar.KX"}, std::pair{PackageKind::Backup, "bar.VJ"}}) {
        SCOPED_TRACE(name);
        RecordingMeter meter;
        PackageExport::Hooks hooks;
        hooks.meter = &meter;
        PackageExport run(kind, gCurUnit.Ref(), std::move(hooks));
        run.SetFilePath(PathIn(QString::fromUtf8(name)));
        ASSERT_TRUE(run.Run()) << messages.Texts().join(QLatin1Char('|')).toStdString();
        ASSERT_GE(run.SubUnits().size(), 4u);
        EXPECT_TRUE(meter.OneRunToFull(run.SubUnits().size()));
    }
}

// A folder that cannot be remembered is told to the clerk after the package, naming the settings
// file and the cause as the start names them: a read-only file, a chain of links that loops.
TEST_F(PackageExportTest, AFolderThatCannotBeRememberedIsToldWithTheSettingsFileAndItsCause)
{
    const QString file = QSettings(QStringLiteral("TAVO"), QStringLiteral("TAVO")).fileName();
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    const QByteArray settings = kept.readAll();
    kept.close();
    // The settings go back as they were, whatever this test leaves.
    const auto back = qScopeGuard([&] {
        QFile::remove(file);
        QFile::remove(file + QStringLiteral(".b"));
        QFile f(file);
        if (f.open(QIODevice::WriteOnly)) f.write(settings);
    });
    const QString path = PathIn(QStringLiteral("out/p.KX"));
    ASSERT_TRUE(QDir().mkpath(PathIn(QStringLiteral("out"))));
    const auto upload = [&] {
        messages.Clear();
        messages.answers = {kAnswerYes};  // over the package of the run before
        EXPECT_TRUE(Logic(PackageKind::Upload, path)->Run());
    };
    const QString told = "文件夹“" + PathIn(QStringLiteral("out")) + "”没有记入个人设置：不能写入" + file + "：";
    {
        ReadOnly readOnly(file);
        upload();
    }
    EXPECT_EQ(messages.Texts(), (QStringList{"上报完成!", told + "只读，没有写入权限。"}));
    EXPECT_EQ(messages.Last().kind, QStringLiteral("error"));

    ASSERT_TRUE(QFile::remove(file) && QFile::link(file + QStringLiteral(".b"), file) &&
                QFile::link(file, file + QStringLiteral(".b")));
    upload();
    EXPECT_EQ(messages.Texts(), (QStringList{"文件" + path + "已经存在，是否覆盖？", "上报完成!",
                                             told + "路径上的链接形成循环。"}));
}

// A run that fails half-way says so and nothing else: the earlier package and the user's files
// stay, the remembered folder too.
TEST_F(PackageExportTest, FailedRunKeepsTheEarlierPackage)
{
    SaveUserSetting(QStringLiteral("UPLOAD"), QStringLiteral("/elsewhere"));
    WriteFile(QStringLiteral("out/p.KX"), "earlier package");
    WriteFile(QStringLiteral("out/TBLASDE.txt"), "the user's own file");
    Exec(QStringLiteral("UPDATE TBLDETAIL SET PMEMO='😀' WHERE PJID=4"));
    auto logic = Logic(PackageKind::Upload, PathIn(QStringLiteral("out/p.KX")));
    logic->SetUnitHandles(true);
    EXPECT_FALSE(logic->Run());
    EXPECT_EQ(messages.Texts().size(), 2);
    EXPECT_EQ(messages.Texts()[0],
              QStringLiteral("文件") + PathIn(QStringLiteral("out/p.KX")) + QStringLiteral("已经存在，是否覆盖？"));
    EXPECT_EQ(messages.boxes[0].defaultButton, kAnswerNo);
    EXPECT_TRUE(messages.Texts()[1].startsWith(QStringLiteral("上报失败："))) << messages.Texts()[1].toStdString();
    EXPECT_EQ(ReadFile(QStringLiteral("out/p.KX")), "earlier package");
    EXPECT_EQ(ReadFile(QStringLiteral("out/TBLASDE.txt")), "the user's own file");
    EXPECT_EQ(QDir(PathIn(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden).size(), 2);
    EXPECT_EQ(GetUserSetting(QStringLiteral("UPLOAD")).toString(), QStringLiteral("/elsewhere"));
}

// A package name up to the system's limit of 255 bytes is written, with no temporary file left
// beside it; a longer one is refused naming the name and the limit.
TEST_F(PackageExportTest, LongPackageNamesAreWrittenUpToTheLimitAndNamedBeyondIt)
{
    const QString fits = QString(83, QChar(u'数')) + QStringLiteral(".KX");   // 252 bytes
    const QString over = QString(84, QChar(u'数')) + QStringLiteral("a.KX");  // 256 bytes
    ASSERT_EQ(QFile::encodeName(fits).size(), 252);
    QDir().mkpath(PathIn(QStringLiteral("out")));
    EXPECT_TRUE(Logic(PackageKind::Upload, PathIn(QStringLiteral("out/")) + fits)->Run());
    EXPECT_EQ(messages.Texts(), QStringList{"上报完成!"});
    EXPECT_EQ(QDir(PathIn(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden), QStringList{fits});

    messages.Clear();
    EXPECT_FALSE(Logic(PackageKind::Upload, PathIn(QStringLiteral("out/")) + over)->Run());
    EXPECT_EQ(messages.Texts(), QStringList{"上报失败：文件名“" + over + "”太长：256字节，最多255字节"});
    EXPECT_EQ(QDir(PathIn(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden), QStringList{fits});
}

// A unit whose name has the full 200 GBK bytes: the proposed names fit the file system and the
// packages are written under them.
TEST_F(PackageExportTest, TheProposedNamesOfTheLongestUnitNameAreWritten)
{
    const QString longest(100, QChar(u'数'));
    Exec(QStringLiteral("UPDATE TBLUNIT SET UNITNAME='%1' WHERE UNITID='1101'").arg(longest));
    MakeCurrent(QStringLiteral("1101"));
    ASSERT_EQ(gCurUnit->UnitName().toString(), longest);
    SaveUserSetting(QStringLiteral("UPLOAD"), PathIn(QStringLiteral("out")));
    for (const PackageKind kind : {PackageKind::Upload, PackageKind::Backup}) {
        messages.Clear();
        PackageExport logic(kind, gCurUnit.Ref(), {});
        const QString name = QFileInfo(logic.FilePath()).fileName();
        SCOPED_TRACE(name.toStdString());
        EXPECT_LE(QFile::encodeName(name).size(), 255);
        EXPECT_TRUE(name.contains(longest.left(70)));
        EXPECT_TRUE(logic.Run());
        EXPECT_EQ(messages.Texts(), QStringList{kind == PackageKind::Upload ? "上报完成!" : "备份完成!"});
        EXPECT_TRUE(QFileInfo(logic.FilePath()).isFile());
    }
}

// Units whose long names share their first 80 characters, beyond what a file name takes, are
// each proposed a name of their own that fits, and each package written under it is its unit's.
TEST_F(PackageExportTest, LongUnitNamesThatBeginAlikeAreProposedNamesOfTheirOwn)
{
    // 73 characters of two GBK bytes and seven of one in common; the longest name has 200 GBK bytes.
    const QString common = QString(73, QChar(u'数')) + QStringLiteral("abcdefg");
    const QStringList codes = {QStringLiteral("110100"), QStringLiteral("110110"), QStringLiteral("110120"),
                               QStringLiteral("110130"), QStringLiteral("11014110")};
    const int tails[] = {20, 27, 34, 41, 47};
    for (qsizetype i = 0; i < codes.size(); ++i)
        Exec(QStringLiteral("UPDATE TBLUNIT SET UNITNAME='%1' WHERE UNITID='%2'")
                 .arg(common + QString(tails[i], QLatin1Char('h' + char(i))), codes[i]));
    SaveUserSetting(QStringLiteral("UPLOAD"), PathIn(QStringLiteral("out")));
    ASSERT_TRUE(QDir().mkpath(PathIn(QStringLiteral("out"))));
    for (const PackageKind kind : {PackageKind::Upload, PackageKind::Backup}) {
        QStringList names;
        for (const QString& code : codes) {
            SCOPED_TRACE(code.toStdString());
            MakeCurrent(code);
            PackageExport logic(kind, gCurUnit.Ref(), {});
            const QString name = QFileInfo(logic.FilePath()).fileName();
            EXPECT_LE(QFile::encodeName(name).size(), 255) << name.toStdString();
            EXPECT_FALSE(names.contains(name)) << name.toStdString();
            names << name;
            messages.Clear();
            EXPECT_TRUE(logic.Run());
            EXPECT_EQ(messages.Texts(), QStringList{kind == PackageKind::Upload ? "上报完成!" : "备份完成!"});
            ReceivedPackage read;
            ASSERT_EQ(ReadReceivedPackage(logic.FilePath(), ScratchFolder(), kind, read), QString());
            EXPECT_EQ(read.header.unitId, code);
        }
        EXPECT_EQ(QDir(PathIn(QStringLiteral("out"))).entryList({kind == PackageKind::Upload ? "*.KX" : "*.VJ"}).size(),
                  codes.size());
    }
}

TEST_F(PackageExportTest, ExistingPackageIsReplacedOnlyWhenAllowed)
{
    WriteFile(QStringLiteral("p.VJ"), "earlier");
    auto logic = Logic(PackageKind::Backup, PathIn(QStringLiteral("p.VJ")));
    messages.Answer(kAnswerNo);
    EXPECT_FALSE(logic->Run());
    EXPECT_EQ(ReadFile(QStringLiteral("p.VJ")), "earlier");

    QFile::setPermissions(PathIn(QStringLiteral("p.VJ")), QFileDevice::ReadOwner);
    messages.Clear();
    EXPECT_FALSE(logic->Run());
    EXPECT_EQ(messages.Last().text, QStringLiteral("只读文件不能覆盖"));
    EXPECT_EQ(ReadFile(QStringLiteral("p.VJ")), "earlier");

    QFile::setPermissions(PathIn(QStringLiteral("p.VJ")), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    messages.Clear();
    EXPECT_TRUE(logic->Run());
    EXPECT_EQ(messages.Last().text, QStringLiteral("备份完成!"));
    QStringList members;
    EXPECT_EQ(ArchiveMembers(PathIn(QStringLiteral("p.VJ")), members), QString());
    EXPECT_EQ(members, PackageMembers());
}

// A backup of the summary unit, whatever its audit flags, brings back every row of its
// reporting units.
TEST_F(PackageExportTest, BackupRoundTrip)
{
    Exec(QStringLiteral("UPDATE TBLUNIT SET XCHECKFLAG=0, SCHECKFLAG=NULL"));
    const QStringList declarations = Declarations(), details = Details();
    RegisterSheetWindows();
    std::unique_ptr<QDialog> dialog = RegisteredWindow(QStringLiteral("Rpt_备份"))(nullptr);
    auto* window = dynamic_cast<Rpt_备份*>(dialog.get());
    ASSERT_TRUE(window);
    EXPECT_EQ(window->findChild<QCheckBox*>(QStringLiteral("ChkXZ")), nullptr);  // upload only
    window->Export().SetFilePath(PathIn(QStringLiteral("b.VJ")));
    window->OnOk();
    ASSERT_EQ(messages.Last().text, QStringLiteral("备份完成!"));

    const QString dir = Unpack(PathIn(QStringLiteral("b.VJ")));
    Exec(QStringLiteral("DELETE FROM TBLASDE"));
    Exec(QStringLiteral("DELETE FROM TBLDETAIL"));
    EXPECT_TRUE(ImportDataFromTxt(dir + QStringLiteral("/TBLASDE.txt"), QStringLiteral("tblasde")).Complete());
    EXPECT_TRUE(ImportDataFromTxt(dir + QStringLiteral("/TBLDETAIL.txt"), QStringLiteral("tbldetail")).Complete());
    EXPECT_EQ(Declarations(), declarations);
    EXPECT_EQ(Details(), details);
}

// The path field shows the whole path it proposes: the window opens wide enough (within the main
// window) for the folder, the unit's name and the kinds.
TEST_F(PackageExportTest, ThePathFieldShowsTheWholePath)
{
    const QString folder = PathIn(QStringLiteral("资产核实/上报文件/二〇二六年六月三十日/江北省教育厅"));
    QDir().mkpath(folder);
    SaveUserSetting(QStringLiteral("UPLOAD"), folder);
    RegisterSheetWindows();
    QWidget main;
    main.resize(1600, 900);
    std::unique_ptr<QDialog> dialog = RegisteredWindow(QStringLiteral("Report_上报"))(&main);
    auto* window = dynamic_cast<Report_上报*>(dialog.get());
    ASSERT_TRUE(window);
    window->show();
    QCoreApplication::processEvents();
    QLineEdit& path = *Named<QLineEdit>(*window, "txtFilePath");
    ASSERT_TRUE(path.text().startsWith(folder));
    // With the cursor at the end, the path's first character is still in view.
    path.end(false);
    EXPECT_EQ(path.cursorPositionAt(QPoint(path.contentsRect().left() + 1, path.height() / 2)), 0);
    EXPECT_LE(window->width(), main.width());
}

// An upload of 300,000 lines keeps its window alive: the window's event loop turns all through the
// rows it reads, every control but the bar and the status line is off, and a close asked meanwhile
// waits for the run's end, when the window closes.
TEST_F(PackageExportTest, LongUploadKeepsTheWindowAlive)
{
    constexpr int kLines = 300000;
    ManyDetails(QStringLiteral("110100"), kLines);
    UploadWindow window;
    Named<QCheckBox>(window, "Check1")->setChecked(true);  // every handling type: all the lines travel
    const QString path = PathIn(QStringLiteral("big.KX"));
    Named<QLineEdit>(window, "txtFilePath")->setText(path);
    Named<QLineEdit>(window, "txtFilePath")->textEdited(path);
    window.show();

    const std::vector<QWidget*> controls{
        Named<QPushButton>(window, "Cmd_OK"),     Named<QPushButton>(window, "CmdCancle"),
        Named<QPushButton>(window, "Cmd_select"), Named<QPushButton>(window, "cmdBrows"),
        Named<QCheckBox>(window, "ChkXZ"),        Named<QCheckBox>(window, "ChkSY"),
        Named<QCheckBox>(window, "Check1"),       Named<QCheckBox>(window, "Check2"),
        Named<QLineEdit>(window, "txtFilePath")};
    ExpectAliveThroughout(WatchRun(window, controls, [&] { Named<QPushButton>(window, "Cmd_OK")->click(); }), window);
    EXPECT_EQ(messages.Texts(), QStringList{"上报完成!"});
    EXPECT_EQ(MemberRows(Unpack(path) + QStringLiteral("/TBLDETAIL.txt")).size(), size_t(kLines + 4));
}
