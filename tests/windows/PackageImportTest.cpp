#include "ExchangeFixture.h"
#include "appui/WindowRegistry.h"
#include "platform/AnsiText.h"
#include "platform/UserSettings.h"
#include "units/UnitGlobals.h"
#include "windows/PackageImportWindow.h"
#include "windows/WindowsRegistry.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

// Collection and restore as the windows run them: packages of a folder taken in one by one, each
// checked whole, refused with its reason or loaded in one transaction, and the messages after.
class PackageImportTest : public ExchangeTest {
protected:
    void SetUp() override
    {
        ExchangeTest::SetUp();
        SaveUserSetting(QStringLiteral("UPLOAD"), QVariant());
        QDir().mkpath(Inbox());
    }
    void TearDown() override
    {
        SaveUserSetting(QStringLiteral("UPLOAD"), QVariant());
        ExchangeTest::TearDown();
    }

    QString Inbox() const { return PathIn(QStringLiteral("inbox")); }

    // Writes a package of the unit into the inbox under the name.
    QString Write(PackageKind kind, const QString& code, const QString& name, const QString& rptType = QString())
    {
        PackageSpec spec = Spec(kind, code);
        spec.rptType = rptType;
        const QString path = Inbox() + QLatin1Char('/') + name;
        EXPECT_EQ(WritePackage(spec, path, {}), QString());
        return path;
    }

    // Makes a second database the program's, as at the supervising unit: the same units, flags
    // set, other figures for 110100, and 1101 current.
    void UseSupervisorDatabase()
    {
        CreateDatabase(QStringLiteral("Supervisor"));
        LoadDemoDatabase();
        FillUnitsFromInventory();
        Exec(QStringLiteral("UPDATE TBLUNIT SET XCHECKFLAG=1, SCHECKFLAG=1, UNITFLAG=0"));
        Exec(QStringLiteral("INSERT INTO TBLASDE VALUES ('110100',0,'9',1,1,1,1,1,1,1,1,1)"));
        Detail(7, QStringLiteral("110100"), 1, QStringLiteral("旧的"), QStringLiteral("0"));
        MakeCurrent(QStringLiteral("1101"));
        messages.Clear();
    }

    std::unique_ptr<PackageImport> Import(PackageKind kind)
    {
        ExchangeProgress progress;
        progress.step = [this](const QString& text) {
            if (!text.isEmpty()) steps << text;
        };
        auto import = std::make_unique<PackageImport>(kind, progress);
        import->SetFolder(Inbox());
        return import;
    }

    static QStringList Flags() { return Rows(QStringLiteral("SELECT UNITID,UNITFLAG,XCHECKFLAG,SCHECKFLAG FROM TBLUNIT ORDER BY UNITID")); }
    static QStringList State() { return Declarations() + Details() + Flags(); }
    bool HeaderLeft() const { return QFile::exists(PackageImport::Scratch() + QStringLiteral("/TAVO.inf")); }

    QStringList steps;
};

TEST_F(PackageImportTest, CollectedPackageBringsTheFiguresRowForRow)
{
    Write(PackageKind::Upload, QStringLiteral("110100"), QStringLiteral("a.KX"));
    const QStringList declarations = Declarations().filter(QStringLiteral("110100|"));
    const QStringList details = Details().filter(QStringLiteral("|110100|"));
    UseSupervisorDatabase();

    EXPECT_EQ(Import(PackageKind::Upload)->Run({QStringLiteral("a.KX")}, QStringLiteral("1101")), 1);
    EXPECT_EQ(Declarations(), declarations);
    EXPECT_EQ(Details(), details);
    const QStringList flags = Flags();
    EXPECT_TRUE(flags.contains(QStringLiteral("110100|1|1|1")));
    EXPECT_TRUE(flags.contains(QStringLiteral("1101|0|0|0")));
    EXPECT_TRUE(flags.contains(QStringLiteral("110110|0|1|1")));
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.Last().text, QStringLiteral("收集完成"));
    EXPECT_EQ(messages.Last().title, QStringLiteral("操作提示"));
    EXPECT_EQ(steps, (QStringList{"解压上报文件", "导入固定表", "导入浮动表", "完成"}));
    EXPECT_EQ(GetUserSetting(QStringLiteral("UPLOAD")).toString(), Inbox());
    EXPECT_FALSE(HeaderLeft());
}

// Every refusal names the package and why, changes nothing, and the run goes on with the next
// package; "收集完成" follows only when one was collected.
TEST_F(PackageImportTest, RefusedPackagesChangeNothing)
{
    const QString good = Write(PackageKind::Upload, QStringLiteral("110100"), QStringLiteral("z.KX"));
    const QByteArray header = ToAnsi(QStringLiteral("单位编码:110100\r\n单位名称:江北省教育厅机关\r\n"));
    struct Case {
        const char* what;
        std::vector<std::pair<QString, QByteArray>> members;
        QString message;
    };
    const std::vector<Case> cases = {
        {"bad member", {{kFixMember, "110100|0|1|\r\n"}}, QStringLiteral("上报文件bad.KX不合法！TBLASDE.txt第1行的字段数不对")},
        {"foreign unit's rows",
         {{kFloatMember, "9|110110|0|x|1|0|01|x|null|1||0|\r\n"}},
         QStringLiteral("上报文件bad.KX不合法！TBLDETAIL.txt第1行不属于上报文件所列的单位")},
        {"wrong kinds line",
         {{kHeadMember, header + ToAnsi(QStringLiteral("上报套表类型:行政事业\r\n"))}},
         QStringLiteral("上报文件bad.KX不合法！套表类型不合法：行政事业")},
        {"hostile unit code",
         {{kUnitMember, "1' or unitid<>'x|x|\r\n"}, {kFixMember, "1' or unitid<>'x|0|1|1|1|1|1|1|1|1|1|1|\r\n"}, {kFloatMember, ""}},
         QStringLiteral("x  \r\n在Quorvel系统中不存在,不能收集!")},
        {"units missing from TBLUNIT",
         {{kUnitMember, ToAnsi(QStringLiteral("110100|a|\r\n998|外单位|\r\n999|他单位|\r\n"))}},
         QStringLiteral("外单位  \r\n他单位  \r\n在Quorvel系统中不存在,不能收集!")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tampered(good, c.members, QStringLiteral("inbox/bad.KX"));
        const QStringList before = State();
        messages.Clear();
        EXPECT_EQ(Import(PackageKind::Upload)->Run({QStringLiteral("bad.KX")}, QStringLiteral("1101")), 0);
        EXPECT_EQ(messages.Texts(), QStringList{c.message});
        EXPECT_EQ(State(), before);
    }
    EXPECT_EQ(messages.Last().title, QStringLiteral("prj_Halvenor"));

    // Not a package at all, then a sound one: the first is named, the second collected.
    WriteFile(QStringLiteral("inbox/note.KX"), "not a zip");
    messages.Clear();
    EXPECT_EQ(Import(PackageKind::Upload)->Run({QStringLiteral("note.KX"), QStringLiteral("z.KX")}, QStringLiteral("1101")), 1);
    EXPECT_EQ(messages.Texts(), (QStringList{"上报文件note.KX不合法！文件缺失,请重新上报!", "收集完成"}));
    EXPECT_EQ(messages.boxes.front().title, QStringLiteral("错误提示"));
}

TEST_F(PackageImportTest, RunRefusedBeforeAnyPackage)
{
    Write(PackageKind::Upload, QStringLiteral("110100"), QStringLiteral("a.KX"));
    const QStringList before = State();
    // A reporting unit collects nothing.
    EXPECT_EQ(Import(PackageKind::Upload)->Run({QStringLiteral("a.KX")}, QStringLiteral("110100")), 0);
    // Nothing chosen: the folder is not remembered.
    EXPECT_EQ(Import(PackageKind::Upload)->Run({}, QStringLiteral("1101")), 0);
    EXPECT_EQ(messages.Texts(), (QStringList{"当前单位是填报单位,不能收集!", "请选择要收集的文件"}));
    EXPECT_EQ(messages.Last().title, QStringLiteral("错误提示"));
    EXPECT_FALSE(GetUserSetting(QStringLiteral("UPLOAD")).isValid());
    EXPECT_EQ(State(), before);
}

// A unit collected before is collected again only when the user says yes.
TEST_F(PackageImportTest, CollectedBeforeAsksFirst)
{
    Write(PackageKind::Upload, QStringLiteral("110100"), QStringLiteral("a.KX"));
    Exec(QStringLiteral("UPDATE TBLUNIT SET UNITFLAG=1 WHERE UNITID='110100'"));
    Exec(QStringLiteral("UPDATE TBLASDE SET BOOKVALUE=0"));
    const QStringList before = State();
    messages.Answer(kAnswerNo);
    EXPECT_EQ(Import(PackageKind::Upload)->Run({QStringLiteral("a.KX")}, QStringLiteral("1101")), 0);
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.Last().text, QStringLiteral("江北省教育厅机关数据已存在，是否重新收集？"));
    EXPECT_EQ(messages.Last().title, QStringLiteral("提示"));
    EXPECT_EQ(State(), before);

    messages.Answer(kAnswerYes);
    EXPECT_EQ(Import(PackageKind::Upload)->Run({QStringLiteral("a.KX")}, QStringLiteral("1101")), 1);
    EXPECT_EQ(Rows(QStringLiteral("SELECT BOOKVALUE FROM TBLASDE WHERE UNITID='110100' AND RPTTYPE=0")), QStringList{"100.25"});
}

// A collection killed inside its transaction leaves the database file as it was: the child
// process dies while the declarations are deleted and imported and the flags written.
TEST_F(PackageImportTest, KilledCollectionLeavesTheDatabaseAsItWas)
{
    Write(PackageKind::Upload, QStringLiteral("1101"), QStringLiteral("a.KX"));
    UseSupervisorDatabase();
    const QStringList before = State();

    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        ExchangeProgress progress;
        progress.step = [](const QString& text) {
            if (text == QStringLiteral("导入浮动表")) raise(SIGKILL);
        };
        PackageImport import(PackageKind::Upload, progress);
        import.SetFolder(Inbox());
        import.Run({QStringLiteral("a.KX")}, QStringLiteral("1101"));
        _exit(0);  // the kill never came
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(State(), before);
    // The database is sound: the same package is collected afterwards.
    EXPECT_EQ(Import(PackageKind::Upload)->Run({QStringLiteral("a.KX")}, QStringLiteral("1101")), 1);
    EXPECT_NE(State(), before);
}

// A restore puts every row of the backup's units back, whatever its kind; the flags stay.
TEST_F(PackageImportTest, BackupIsRestored)
{
    Write(PackageKind::Backup, QStringLiteral("1101"), QStringLiteral("b.VJ"));
    const QStringList declarations = Declarations(), details = Details();
    Exec(QStringLiteral("UPDATE TBLASDE SET BOOKVALUE=0"));
    Exec(QStringLiteral("DELETE FROM TBLDETAIL WHERE PJID=3"));
    Exec(QStringLiteral("INSERT INTO TBLDETAIL VALUES (9,'110110',1,'x',1,'0','01','x',NULL,'1','',0)"));
    Exec(QStringLiteral("UPDATE TBLUNIT SET UNITFLAG=1, XCHECKFLAG=0 WHERE UNITID='110100'"));
    const QStringList flags = Flags();
    MakeCurrent(QStringLiteral("110100"));  // a reporting unit may restore

    auto restore = Import(PackageKind::Backup);
    EXPECT_EQ(restore->Entries(), QStringList{"b.VJ"});
    EXPECT_EQ(restore->Run({QStringLiteral("b.VJ")}, QStringLiteral("110100")), 1);
    EXPECT_EQ(Declarations(), declarations);
    EXPECT_EQ(Details(), details);
    EXPECT_EQ(Flags(), flags);
    EXPECT_EQ(messages.Texts(), QStringList{"恢复成功!"});
    EXPECT_EQ(GetUserSetting(QStringLiteral("UPLOAD")).toString(), Inbox());
}

// "恢复成功!" follows only a restore that happened.
TEST_F(PackageImportTest, RefusedRestoreIsNoSuccess)
{
    const QString backup = Write(PackageKind::Backup, QStringLiteral("1101"), QStringLiteral("b.VJ"));
    Tampered(backup, {{kFloatMember, "1|110100|0|x|\r\n"}}, QStringLiteral("inbox/bad.VJ"));
    WriteFile(QStringLiteral("inbox/note.VJ"), "not a zip");
    Write(PackageKind::Upload, QStringLiteral("110100"), QStringLiteral("up.VJ"));
    Exec(QStringLiteral("UPDATE TBLASDE SET BOOKVALUE=0"));
    const QStringList before = State();
    auto restore = Import(PackageKind::Backup);
    for (const char* name : {"bad.VJ", "note.VJ", "up.VJ"}) restore->Run({QString::fromLatin1(name)}, QStringLiteral("1101"));
    restore->Run({}, QStringLiteral("1101"));
    EXPECT_EQ(messages.Texts(), (QStringList{"上报文件bad.VJ不合法！TBLDETAIL.txt第1行的字段数不对",
                                             "上报文件note.VJ不合法！文件缺失,请重新上报!",
                                             "上报文件up.VJ不合法！文件头不完整", "请选择要恢复的文件"}));
    EXPECT_EQ(State(), before);
}

TEST_F(PackageImportTest, PreviewShowsTheHeaderAndLeavesNoneBehind)
{
    Write(PackageKind::Upload, QStringLiteral("110100"), QStringLiteral("a.KX"), QStringLiteral("0"));
    Write(PackageKind::Backup, QStringLiteral("110100"), QStringLiteral("b.VJ"));
    WriteFile(QStringLiteral("inbox/note.KX"), "not a zip");
    ArchiveFiles({PathIn(QStringLiteral("inbox/b.VJ"))}, PathIn(QStringLiteral("inbox/empty.KX")), true);

    auto collect = Import(PackageKind::Upload);
    EXPECT_EQ(collect->Entries(), (QStringList{"a.KX", "empty.KX", "note.KX"}));
    EXPECT_EQ(collect->Preview(QStringLiteral("a.KX")), QStringLiteral("单位名称:江北省教育厅机关\r\n\r\n上报套表类型:行政\r\n\r\n"));
    EXPECT_FALSE(HeaderLeft());
    EXPECT_EQ(Import(PackageKind::Backup)->Preview(QStringLiteral("b.VJ")), QStringLiteral("单位名称:江北省教育厅机关\r\n\r\n"));
    EXPECT_FALSE(HeaderLeft());
    EXPECT_EQ(collect->Preview(QStringLiteral("empty.KX")), QString());
    EXPECT_EQ(collect->Preview(QStringLiteral("note.KX")), QString());
    EXPECT_EQ(messages.Texts(), (QStringList{"上报文件内容缺失,请重新上报!", "上报文件不合法！"}));
}

// The window lists the remembered folder's packages; its buttons choose which are collected.
TEST_F(PackageImportTest, WindowCollectsTheSelectedPackages)
{
    Write(PackageKind::Upload, QStringLiteral("110100"), QStringLiteral("a.KX"));
    Write(PackageKind::Upload, QStringLiteral("110110"), QStringLiteral("b.KX"));
    WriteFile(QStringLiteral("inbox/other.VJ"), "x");
    SaveUserSetting(QStringLiteral("UPLOAD"), Inbox());
    Exec(QStringLiteral("UPDATE TBLUNIT SET UNITFLAG=0"));
    RegisterSheetWindows();
    std::unique_ptr<QDialog> dialog = RegisteredWindow(QStringLiteral("Collect_收集"))(nullptr);
    auto* window = dynamic_cast<CollectWindow*>(dialog.get());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("收集"));
    ASSERT_EQ(window->File1()->count(), 2);

    window->SelectAll(true);
    window->File1()->item(0)->setSelected(false);
    window->InvertSelection();  // a.KX only
    window->OnOk();
    EXPECT_EQ(messages.Texts(), QStringList{"收集完成"});
    EXPECT_EQ(Rows(QStringLiteral("SELECT UNITID FROM TBLUNIT WHERE UNITFLAG=1")), QStringList{"110100"});
    EXPECT_TRUE(window->CmdOk()->isEnabled());
    EXPECT_EQ(window->StatusPanel()->text(), QStringLiteral("完成"));

    window->OnFileClicked(QStringLiteral("b.KX"));
    EXPECT_TRUE(window->Comment()->toPlainText().startsWith(QStringLiteral("单位名称:")));
    RegisterWindow(QStringLiteral("Collect_收集"), {});
}
