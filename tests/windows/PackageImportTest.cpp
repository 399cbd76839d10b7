#include "NamedControl.h"
#include "ChildProcess.h"
#include "DeadShare.h"
#include "Liveness.h"
#include "ExchangeFixture.h"
#include "RecordingMeter.h"
#include "WaitFor.h"
#include "WithoutFileOverride.h"
#include "LocalCauses.h"
#include "appui/WindowRegistry.h"
#include "platform/AnsiText.h"
#include "platform/TempFiles.h"
#include "platform/UserSettings.h"
#include "units/UnitGlobals.h"
#include "windows/WindowsRegistry.h"
#include "windows/exchange/PackageExport.h"
#include "windows/exchange/PackageImportWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QScopeGuard>
#include <QScrollBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <tuple>

namespace {

const QString kReading = QStringLiteral("正在读取…");
const QString kUnreachable = QStringLiteral("文件夹不能访问");

QStringList Texts(const QListWidget& list)
{
    QStringList texts;
    for (int i = 0; i < list.count(); ++i) texts << list.item(i)->text();
    return texts;
}

// Lets the window's folder listing answer: its file list no longer says it is reading.
void WaitForListing(const PackageImportWindow& window)
{
    WaitFor("the package list to be read", [&] { return !Texts(*window.File1()).contains(kReading); });
}

// Lets a listing that answers after its limit passed (the lists said the folder cannot be
// accessed meanwhile) bring the entry into the list.
void WaitForEntry(const QListWidget& list, const QString& entry)
{
    WaitFor("the entry " + entry.toStdString() + " in the list",
            [&] { return !list.findItems(entry, Qt::MatchExactly).isEmpty(); });
}

// A double-click on the item, as the window system delivers it: press, release, double-click, release.
void DoubleClick(QListWidget& list, QListWidgetItem& item)
{
    const QPointF at = list.visualItemRect(&item).center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                    QEvent::MouseButtonRelease}) {
        const bool down = type != QEvent::MouseButtonRelease;
        QMouseEvent event(type, at, list.viewport()->mapToGlobal(at), Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &event);
    }
}

// The threads of this process.
int Threads() { return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }

}  // namespace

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

    std::unique_ptr<PackageImport> Import(PackageKind kind, ProgressMeter* meter = nullptr,
                                          qint64 byteLimit = kMaxPackageBytes)
    {
        const auto step = [this](const QString& text) {
            if (!text.isEmpty()) steps << text;
        };
        auto import = std::make_unique<PackageImport>(kind, step, meter, byteLimit);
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

// A peer that pads the header's unit code with blanks is the same sender: its unit is found among
// the listed ones and below the collecting unit, its ancestors' flags are reset, and a second
// collection knows it was collected.
TEST_F(PackageImportTest, AHeaderCodeWithTrailingBlanksIsTheUnitsCode)
{
    const QString good = Write(PackageKind::Upload, QStringLiteral("110100"), QStringLiteral("a.KX"));
    const QStringList details = Details().filter(QStringLiteral("|110100|"));
    Tampered(good, {{kHeadMember, ToAnsi(QStringLiteral("单位编码:110100  \r\n单位名称:江北省教育厅机关\r\n上报套表类型:行政,事业\r\n"))}},
             QStringLiteral("inbox/padded.KX"));
    UseSupervisorDatabase();

    EXPECT_EQ(Import(PackageKind::Upload)->Run({QStringLiteral("padded.KX")}, QStringLiteral("1101")), 1);
    EXPECT_EQ(messages.Texts(), QStringList{"收集完成"});
    EXPECT_EQ(Details(), details);
    const QStringList flags = Flags();
    EXPECT_TRUE(flags.contains(QStringLiteral("110100|1|1|1")));
    EXPECT_TRUE(flags.contains(QStringLiteral("1101|0|0|0")));

    messages.Clear();
    messages.Answer(kAnswerNo);
    EXPECT_EQ(Import(PackageKind::Upload)->Run({QStringLiteral("padded.KX")}, QStringLiteral("1101")), 0);
    EXPECT_EQ(messages.Texts().first(), QStringLiteral("江北省教育厅机关数据已存在，是否重新收集？"));
}

// Every refusal names the package and why, changes nothing, and the run goes on with the next
// package; a run of several that was not collected whole ends with the counts, not "收集完成".
TEST_F(PackageImportTest, RefusedPackagesChangeNothing)
{
    const QString good = Write(PackageKind::Upload, QStringLiteral("110100"), QStringLiteral("z.KX"));
    const QByteArray header = ToAnsi(QStringLiteral("单位编码:110100\r\n单位名称:江北省教育厅机关\r\n"));
    const QByteArray own = ToAnsi(QStringLiteral("110100|江北省教育厅机关|\r\n"));
    const QByteArray row110110 = "110110|0|1|1|1|1|1|1|1|1|1|1|\r\n";
    struct Case {
        const char* what;
        std::vector<std::pair<QString, QByteArray>> members;
        QString message;
        QString current = QStringLiteral("1101");
    };
    const std::vector<Case> cases = {
        {"sibling's rows",
         {{kUnitMember, own + ToAnsi(QStringLiteral("110110|督导室|\r\n"))}, {kFixMember, row110110}},
         QStringLiteral("上报文件bad.KX不能收集：单位110110（督导室）不是上报单位110100或其下级单位")},
        {"collecting unit's own rows",
         {{kUnitMember, own + ToAnsi(QStringLiteral("1101|汇总|\r\n"))},
          {kFixMember, "1101|0|1|1|1|1|1|1|1|1|1|1|\r\n"}},
         QStringLiteral("上报文件bad.KX不能收集：单位1101（汇总）不是上报单位110100或其下级单位")},
        {"sender outside the collecting unit",
         {},
         QStringLiteral("上报文件bad.KX不能收集：上报单位110100（江北省教育厅机关）不是当前单位110141的下级单位"),
         QStringLiteral("110141")},
        {"rows of a unit outside the collecting unit",
         {{kHeadMember, ToAnsi(QStringLiteral("单位编码:11014110\r\n单位名称:中学\r\n上报套表类型:行政,事业\r\n"))},
          {kUnitMember, ToAnsi(QStringLiteral("11014110|中学|\r\n")) + own}},
         QStringLiteral("上报文件bad.KX不能收集：单位110100（江北省教育厅机关）不是上报单位11014110或其下级单位"),
         QStringLiteral("110141")},
        {"header unit not listed",
         {{kUnitMember, ToAnsi(QStringLiteral("110110|督导室|\r\n"))}, {kFixMember, row110110}, {kFloatMember, ""}},
         QStringLiteral("上报文件bad.KX不能收集：上报单位110100（江北省教育厅机关）不在文件所列的单位中")},
        {"unit line without a name",
         {{kUnitMember, own + "110110\r\n"}},
         QStringLiteral("上报文件bad.KX不合法！TBLUNIT.txt第2行少于两个字段，没有单位名称")},
        {"bytes that are not GBK",
         {{kFloatMember, "9|110100|0|\xff\xfe|1|0|01|x|null|1||0|\r\n"}},
         QStringLiteral("上报文件bad.KX不合法！TBLDETAIL.txt第1行含有GBK编码以外的字节")},
        {"bad member",
         {{kFixMember, "110100|0|1|\r\n"}},
         QStringLiteral("上报文件bad.KX不合法！TBLASDE.txt第1行的字段数不对")},
        {"foreign unit's rows",
         {{kFloatMember, "9|110110|0|x|1|0|01|x|null|1||0|\r\n"}},
         QStringLiteral("上报文件bad.KX不合法！TBLDETAIL.txt第1行的单位编码“110110”不是文件所列的单位")},
        {"wrong kinds line",
         {{kHeadMember, header + ToAnsi(QStringLiteral("上报套表类型:行政事业\r\n"))}},
         QStringLiteral("上报文件bad.KX不合法！套表类型不合法：行政事业")},
        {"hostile unit code",
         {{kUnitMember, "1' or unitid<>'x|x|\r\n"},
          {kFixMember, "1' or unitid<>'x|0|1|1|1|1|1|1|1|1|1|1|\r\n"},
          {kFloatMember, ""}},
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
        EXPECT_EQ(Import(PackageKind::Upload)->Run({QStringLiteral("bad.KX")}, c.current), 0);
        EXPECT_EQ(messages.Texts(), QStringList{c.message});
        EXPECT_EQ(State(), before);
        EXPECT_TRUE(QDir(PackageImport::Scratch()).isEmpty());
    }
    EXPECT_EQ(messages.Last().title, QStringLiteral("prj_Halvenor"));

    // Not a package at all, one without its header, then a sound one: the first two are named
    // with what is wrong, the third collected.
    WriteFile(QStringLiteral("inbox/note.KX"), "not a zip");
    const QString members = PathIn(QStringLiteral("tamper"));
    ASSERT_EQ(ArchiveFiles({members + QStringLiteral("/TBLUNIT.txt"), members + QStringLiteral("/TBLASDE.txt"),
                            members + QStringLiteral("/TBLDETAIL.txt")},
                           PathIn(QStringLiteral("inbox/headless.KX")), true),
              QString());
    messages.Clear();
    EXPECT_EQ(Import(PackageKind::Upload)
                  ->Run({QStringLiteral("note.KX"), QStringLiteral("headless.KX"), QStringLiteral("z.KX")},
                        QStringLiteral("1101")),
              1);
    EXPECT_EQ(messages.Texts(), (QStringList{"上报文件note.KX不合法！不是zip压缩文件",
                                             "上报文件headless.KX不合法！文件缺失,请重新上报!",
                                             "收集结束：已收集1个文件，2个文件未收集"}));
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

// A collection whose folder goes away partway (a stick pulled, a share dropped), or whose folder
// stays without its files (a mount point left empty), stops at the first package it cannot read,
// with one message naming the cause and the counts; what was collected stays. One file missing
// among present ones is its own fault, and a run of several refused as a whole says so with the
// counts too.
TEST_F(PackageImportTest, CollectionWhoseFolderGoesAwayStopsWithOneMessage)
{
    struct Case {
        const char* name;
        std::function<void(const QString&)> goAway;
        QString cause;
    } cases[] = {
        {"folder removed", [](const QString& inbox) { QDir(inbox).removeRecursively(); }, "已不存在"},
        {"files removed",
         [](const QString& inbox) {
             for (const QString& name : QDir(inbox).entryList(QDir::Files)) QFile::remove(inbox + '/' + name);
         },
         "中的文件已不存在（磁盘或网络共享可能已断开）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exec(QStringLiteral("UPDATE TBLUNIT SET UNITFLAG=0"));
        QDir().mkpath(Inbox());
        QStringList chosen;
        for (int i = 0; i < 6; ++i)
            chosen << QFileInfo(Write(PackageKind::Upload, QStringLiteral("110100"), QStringLiteral("%1.KX").arg(i))).fileName();
        int imports = 0;
        PackageImport collect(PackageKind::Upload, [&](const QString& text) {
            if (text == QStringLiteral("导入浮动表") && ++imports == 2) c.goAway(Inbox());
        });
        collect.SetFolder(Inbox());
        messages.Clear();
        messages.Answer(kAnswerYes);  // collected again, from the second package on
        EXPECT_EQ(collect.Run(chosen, QStringLiteral("1101")), 2);
        EXPECT_EQ(messages.Texts().last(), "文件夹“" + Inbox() + "”" + c.cause + "，收集已停止：已收集2个文件，4个文件未收集");
        EXPECT_EQ(messages.Texts().size(), 2) << messages.Texts().join(QLatin1Char('|')).toStdString();  // and one question
        EXPECT_TRUE(QDir(PackageImport::Scratch()).isEmpty());
    }

    WriteFile(QStringLiteral("inbox/a.KX"), "not a zip");
    WriteFile(QStringLiteral("inbox/b.KX"), "not a zip");
    messages.Clear();
    PackageImport collect(PackageKind::Upload);
    collect.SetFolder(Inbox());
    EXPECT_EQ(collect.Run({QStringLiteral("a.KX"), QStringLiteral("gone.KX"), QStringLiteral("b.KX")}, QStringLiteral("1101")), 0);
    ASSERT_EQ(messages.Texts().size(), 4) << messages.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(messages.Texts()[0], "上报文件a.KX不合法！不是zip压缩文件");
    EXPECT_TRUE(messages.Texts()[1].startsWith("上报文件gone.KX未能读取：")) << messages.Texts()[1].toStdString();
    EXPECT_EQ(messages.Texts().mid(2), (QStringList{"上报文件b.KX不合法！不是zip压缩文件", "收集结束：已收集0个文件，3个文件未收集"}));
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
    EXPECT_EQ(messages.Last().defaultButton, kAnswerNo);  // Enter keeps the unit's data
    EXPECT_EQ(State(), before);

    messages.Answer(kAnswerYes);
    EXPECT_EQ(Import(PackageKind::Upload)->Run({QStringLiteral("a.KX")}, QStringLiteral("1101")), 1);
    EXPECT_EQ(Rows(QStringLiteral("SELECT BOOKVALUE FROM TBLASDE WHERE UNITID='110100' AND RPTTYPE=0")), QStringList{"100.25"});
}

namespace {

// Opens the test's local database in a child process: args database name, then the part's own.
bool OpenChildDatabase(const QStringList& args)
{
    gDBType = 0;
    gDBName = args.value(0);
    return gDBTable.OpenDB();
}

// A collection by the child: database, inbox, current unit, the step at which it is killed ("" none),
// the report file, then the packages. The report: the number loaded, the peak resident kB, whether
// the scratch folder was left empty, and the messages.
const ChildPartRegistration kCollect("collect", [](const QStringList& args) {
    if (args.size() < 6 || !OpenChildDatabase(args)) return 2;
    RecordingPresenter messages;
    const QString killAt = args[3];
    const auto step = [&](const QString& text) {
        if (!killAt.isEmpty() && text == killAt) raise(SIGKILL);
    };
    QFile clear(QStringLiteral("/proc/self/clear_refs"));  // the peak starts from here
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
    clear.close();
    // A bound below the member the memory test packs.
    PackageImport import(PackageKind::Upload, step, nullptr, 256LL * 1024 * 1024);
    import.SetFolder(args[1]);
    const int loaded = import.Run(args.mid(5), args[2]);
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    const QString text = QString::fromLatin1(status.readAll());
    const QByteArray peak =
        QStringList(text.split(QLatin1Char('\n'))).filter(QStringLiteral("VmHWM")).value(0).toLatin1();
    QFile out(args[4]);
    out.open(QIODevice::WriteOnly);
    out.write(QByteArray::number(loaded) + '\n' + peak.simplified().split(' ').value(1) + '\n' +
              QByteArray::number(QDir(PackageImport::Scratch()).isEmpty()) + '\n' +
              messages.Texts().join(QLatin1Char('\n')).toUtf8());
    return 0;
});

}  // namespace

// A collection killed inside its transaction leaves the database file as it was: the child
// process dies while the declarations are deleted and imported and the flags written.
TEST_F(PackageImportTest, KilledCollectionLeavesTheDatabaseAsItWas)
{
    Write(PackageKind::Upload, QStringLiteral("110141"), QStringLiteral("a.KX"));
    UseSupervisorDatabase();
    const QStringList before = State();

    const ChildEnd child =
        RunChildPart(QStringLiteral("collect"), {gDBName, Inbox(), QStringLiteral("1101"), QStringLiteral("导入浮动表"),
                                                 PathIn(QStringLiteral("child.txt")), QStringLiteral("a.KX")});
    ASSERT_EQ(child.signal, SIGKILL) << child.output.toStdString();
    EXPECT_EQ(State(), before);
    // The database is sound: the same package is collected afterwards.
    EXPECT_EQ(Import(PackageKind::Upload)->Run({QStringLiteral("a.KX")}, QStringLiteral("1101")), 1);
    EXPECT_NE(State(), before);
}

// A collection that meets a cause on this machine changes nothing, says so once, short, naming
// the cause, and the same window collects the package as soon as the cause is gone.
TEST_F(PackageImportTest, CollectionThatMeetsACauseOnThisMachineChangesNothingAndTheNextOneCollects)
{
    RunInTransaction([] {
        for (int i = 10; i < 2010; ++i)
            Detail(i, QStringLiteral("110100"), 0, QStringLiteral("台式计算机%1").arg(i), QStringLiteral("1"));
        return true;
    });
    Write(PackageKind::Upload, QStringLiteral("110100"), QStringLiteral("a.KX"));
    const QStringList details = Details().filter(QStringLiteral("|110100|"));
    UseSupervisorDatabase();
    Exec(QStringLiteral("VACUUM"));
    OtherProgram other;
    std::optional<ReadOnly> readOnly;
    const auto import = Import(PackageKind::Upload);
    for (const LocalCause& c : LocalCauses(other, readOnly)) {
        SCOPED_TRACE(c.what);
        Exec(QStringLiteral("update TBLUNIT set UNITFLAG=0"));
        const QStringList before = State();
        messages.Clear();
        c.bring();
        EXPECT_EQ(import->Run({QStringLiteral("a.KX")}, QStringLiteral("1101")), 0);
        c.remove();
        ASSERT_EQ(messages.boxes.size(), 1u);
        const QString text = messages.Last().text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("a.KX收集失败，数据未改变：")) && text.endsWith(c.words))
            << text.toStdString();
        EXPECT_LT(text.size(), 200);
        EXPECT_EQ(State(), before);

        messages.Clear();
        EXPECT_EQ(import->Run({QStringLiteral("a.KX")}, QStringLiteral("1101")), 1);
        EXPECT_EQ(messages.Texts(), QStringList{"收集完成"});
        EXPECT_EQ(Details().filter(QStringLiteral("|110100|")), details);
    }
}

// A member above the size limit is refused unread, and a big member within it is read as a
// stream: a child process takes in one package declaring a member above the limit and one with
// 120 MB of blank lines, each as long as a line may be (read whole, that took 500 MB), its peak
// memory stays below 300 MB, and the scratch folder is left empty.
TEST_F(PackageImportTest, BigMembersKeepMemoryBounded)
{
    const QString good = Write(PackageKind::Upload, QStringLiteral("110100"), QStringLiteral("good.KX"));
    const QString detail = PathIn(QStringLiteral("big/TBLDETAIL.txt"));
    QDir().mkpath(PathIn(QStringLiteral("big")));
    auto packWith = [&](const QString& name) {
        const QString dir = Unpack(good, QStringLiteral("tamper"));
        QStringList files;
        for (const QString& m : PackageMembers()) files << (m == kFloatMember ? detail : dir + QLatin1Char('/') + m);
        ASSERT_EQ(ArchiveFiles(files, Inbox() + QLatin1Char('/') + name, true), QString());
        QFile::remove(detail);
    };
    {
        QFile f(detail);  // sparse: nothing of that size is written
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(256LL * 1024 * 1024 + 1));
    }
    packWith(QStringLiteral("over.KX"));
    {
        QFile f(detail);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray line = QByteArray(kMaxMemberLine, ' ') + "\r\n";
        for (qint64 i = 0; i < 120 * 1024 * 1024 / kMaxMemberLine; ++i) ASSERT_EQ(f.write(line), line.size());
    }
    packWith(QStringLiteral("blank.KX"));
    UseSupervisorDatabase();

    const ChildEnd child =
        RunChildPart(QStringLiteral("collect"),
                     {gDBName, Inbox(), QStringLiteral("1101"), QString(), PathIn(QStringLiteral("child.txt")),
                      QStringLiteral("over.KX"), QStringLiteral("blank.KX")});
    ASSERT_EQ(child.signal, 0) << child.output.toStdString();
    ASSERT_EQ(child.exitCode, 0) << child.output.toStdString();
    const QStringList lines = QString::fromUtf8(ReadFile(QStringLiteral("child.txt"))).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], QStringLiteral("1"));
    EXPECT_LT(lines[1].toLong(), 300 * 1024) << "peak kB";
    EXPECT_EQ(lines[2], QStringLiteral("1")) << "scratch folder left empty";
    EXPECT_EQ(lines[3], QStringLiteral("上报文件over.KX不合法！TBLDETAIL.txt解压后超过256MB，不能接收"));
    EXPECT_EQ(lines[4], QStringLiteral("收集结束：已收集1个文件，1个文件未收集"));
    EXPECT_EQ(Details().filter(QStringLiteral("|110100|")), QStringList());  // the blank member brought no rows
}

// Packages made to hold their reader, a few megabytes that expand to gigabytes of blank lines
// in the header or in the details, are refused by what a real package can hold: the preview reads
// no more than the header it shows, the collection refuses each by name, and the database stays
// as it was.
TEST_F(PackageImportTest, PackagesMadeToHoldTheReaderAreRefused)
{
    const QString good = Write(PackageKind::Upload, QStringLiteral("110100"), QStringLiteral("good.KX"));
    const QByteArray blankLines = QByteArray("\r\n").repeated(512 * 1024);  // 1 MB
    WithRepeatedMember(good, {kHeadMember, blankLines, 1024}, Inbox() + QStringLiteral("/head.KX"));
    WithRepeatedMember(good, {kFloatMember, blankLines, 2048}, Inbox() + QStringLiteral("/detail.KX"));
    UseSupervisorDatabase();
    const QStringList before = State();

    auto collect = Import(PackageKind::Upload);
    EXPECT_EQ(collect->Preview(QStringLiteral("head.KX")), QString());
    EXPECT_EQ(collect->Preview(QStringLiteral("detail.KX")),
              QStringLiteral("单位名称:江北省教育厅机关\r\n\r\n上报套表类型:行政,事业\r\n\r\n"));
    EXPECT_FALSE(HeaderLeft());
    EXPECT_EQ(collect->Run({QStringLiteral("head.KX"), QStringLiteral("detail.KX")}, QStringLiteral("1101")), 0);
    EXPECT_EQ(
        messages.Texts(),
        (QStringList{"上报文件不合法！",
                     QStringLiteral("上报文件head.KX不合法！TAVO.inf解压后超过%1字节，大于数据包能容纳的大小，不能接收")
                         .arg(kMaxHeaderBytes),
                     QStringLiteral("上报文件detail.KX不合法！TBLDETAIL.txt超过%1行，多于数据包能容纳的行数，不能接收")
                         .arg(kMaxDetailLines),
                     "收集结束：已收集0个文件，2个文件未收集"}));
    EXPECT_EQ(State(), before);
}

// A scratch folder that cannot be had is named as the cause, before any package is opened: the
// package and its sender are not blamed.
TEST_F(PackageImportTest, ScratchFolderThatCannotBeMadeIsNamed)
{
    Write(PackageKind::Upload, QStringLiteral("110100"), QStringLiteral("a.KX"));
    UseSupervisorDatabase();
    const QStringList before = State();
    ReleaseScratchFolder();
    const QString tmp = PathIn(QStringLiteral("log/Tmp"));
    ASSERT_TRUE(QDir().mkpath(tmp));  // writing the package made none
    QFile::setPermissions(tmp, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    {
        WithoutFileOverride asUser;
        EXPECT_EQ(Import(PackageKind::Upload)->Run({QStringLiteral("a.KX")}, QStringLiteral("1101")), 0);
        EXPECT_EQ(Import(PackageKind::Upload)->Preview(QStringLiteral("a.KX")), QString());
    }
    QFile::setPermissions(tmp, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString cause = "不能在文件夹“" + tmp + "”中建立临时文件：所在文件夹只读，没有写入权限";
    EXPECT_EQ(messages.Texts(), (QStringList{cause, cause}));
    EXPECT_EQ(State(), before);
}

// While a package is taken in, the windows repaint but take no input: a key pressed inside the
// transaction reaches its window only after the run, so it cannot start other database work there.
TEST_F(PackageImportTest, InputDuringACollectionWaitsForItsEnd)
{
    Write(PackageKind::Upload, QStringLiteral("110100"), QStringLiteral("a.KX"));
    UseSupervisorDatabase();
    struct Window : QObject {
        bool running = false;
        std::vector<std::pair<QEvent::Type, bool>> seen;  // the event, and whether the run was on
        bool event(QEvent* e) override
        {
            if (e->type() == QEvent::KeyPress || e->type() == QEvent::User) seen.emplace_back(e->type(), running);
            return QObject::event(e);
        }
    } window;
    PackageImport import(PackageKind::Upload, [&](const QString& text) {
        if (text != QStringLiteral("导入固定表")) return;
        window.running = true;
        QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
        QCoreApplication::postEvent(&window, new QEvent(QEvent::User));
    });
    import.SetFolder(Inbox());
    EXPECT_EQ(import.Run({QStringLiteral("a.KX")}, QStringLiteral("1101")), 1);
    window.running = false;
    QCoreApplication::processEvents();
    using Seen = std::vector<std::pair<QEvent::Type, bool>>;
    EXPECT_EQ(window.seen, (Seen{{QEvent::User, true}, {QEvent::KeyPress, false}}));
}

// A restore puts every row of the backup's units back, whatever its kind; the flags stay.
TEST_F(PackageImportTest, BackupIsRestored)
{
    Write(PackageKind::Backup, QStringLiteral("110100"), QStringLiteral("b.VJ"));
    const QStringList declarations = Declarations(), details = Details();
    Exec(QStringLiteral("UPDATE TBLASDE SET BOOKVALUE=0 WHERE UNITID='110100'"));
    Exec(QStringLiteral("DELETE FROM TBLDETAIL WHERE PJID=3"));
    Exec(QStringLiteral("INSERT INTO TBLDETAIL VALUES (9,'110100',1,'x',1,'0','01','x',NULL,'1','',0)"));
    Exec(QStringLiteral("UPDATE TBLUNIT SET UNITFLAG=1, XCHECKFLAG=0 WHERE UNITID='110100'"));
    const QStringList flags = Flags();
    MakeCurrent(QStringLiteral("110100"));  // a reporting unit may restore

    auto restore = Import(PackageKind::Backup);
    EXPECT_EQ(ListFolder(Inbox(), restore->Pattern()).files, QStringList{"b.VJ"});
    EXPECT_EQ(restore->Run({QStringLiteral("b.VJ")}, QStringLiteral("110100")), 1);
    EXPECT_EQ(Declarations(), declarations);
    EXPECT_EQ(Details(), details);
    EXPECT_EQ(Flags(), flags);
    EXPECT_EQ(messages.Texts(), QStringList{"恢复成功!"});
    EXPECT_EQ(GetUserSetting(QStringLiteral("UPLOAD")).toString(), Inbox());
}

// A row an earlier version stored (or another tool wrote) that the collection or the restore would
// refuse keeps the upload and the backup from being written, named where the clerk finds it in
// 数据录入; nothing is left in the folder. Once mended, both are written and taken back.
TEST_F(PackageImportTest, RowsThatTheReadersRefuseAreNamedAndNoPackageIsWritten)
{
    // The third line of 110100's administrative detail sheet (PJIDs 1, 2, 9), and item 1 of its
    // administrative declaration.
    const struct Case {
        const char* what;
        QString breakIt, mendIt, place;
        const char* fault;  // the start of what follows the place
    } cases[] = {
        {"a name of 300 bytes",
         "INSERT INTO TBLDETAIL VALUES (9,'110100',0,'" + QString(150, QChar(u'资')) + "',1,'0','01','x',NULL,'1',NULL,1)",
         "UPDATE TBLDETAIL SET PJNAME='" + QString(100, QChar(u'资')) + "' WHERE PJID=9",
         "单位110100（江北省教育厅机关）“行政单位申报处理明细表”第3行",
         "的“项目名称”列超过200个字节（一个汉字占两个字节）"},
        {"an amount beyond every bound", "UPDATE TBLASDE SET BOOKVALUE=1e17 WHERE UNITID='110100' AND RPTTYPE=0",
         "UPDATE TBLASDE SET BOOKVALUE=100.25 WHERE UNITID='110100' AND RPTTYPE=0",
         "单位110100（江北省教育厅机关）“行政单位资产核实申报表”第1项（资产合计）", "的“账面数”列"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Exec(c.breakIt);
        const auto run = [&](PackageKind kind, const QString& name) {
            PackageExport logic(kind, gCurUnit.Ref(), {});
            if (kind == PackageKind::Upload) {
                logic.ChooseUnit(QStringLiteral("110100"), QStringLiteral("江北省教育厅机关"));
                logic.SetUnitHandles(true);  // every line travels
            }
            logic.SetFilePath(Inbox() + QLatin1Char('/') + name);
            messages.Clear();
            logic.Run();
            return messages.Texts().join(QLatin1Char('|'));
        };
        for (const auto& [kind, word] : {std::pair{PackageKind::Upload, QStringLiteral("上报")},
                                         std::pair{PackageKind::Backup, QStringLiteral("备份")}}) {
            const QString said = run(kind, QStringLiteral("p.") + PackageExtension(kind));
            EXPECT_TRUE(said.startsWith(word + QStringLiteral("失败：") + c.place + QString::fromUtf8(c.fault)))
                << said.toStdString();
            EXPECT_TRUE(said.endsWith(QStringLiteral("，请在数据录入中改正后再") + word)) << said.toStdString();
        }
        EXPECT_EQ(QDir(Inbox()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

        Exec(c.mendIt);
        const QStringList declarations = Declarations(), details = Details();
        EXPECT_EQ(run(PackageKind::Upload, QStringLiteral("p.KX")), QStringLiteral("上报完成!"));
        EXPECT_EQ(run(PackageKind::Backup, QStringLiteral("p.VJ")), QStringLiteral("备份完成!"));
        Exec(QStringLiteral("DELETE FROM TBLASDE"));
        Exec(QStringLiteral("DELETE FROM TBLDETAIL"));
        EXPECT_EQ(Import(PackageKind::Backup)->Run({QStringLiteral("p.VJ")}, QStringLiteral("1101")), 1);
        EXPECT_EQ(Declarations(), declarations);
        EXPECT_EQ(Details(), details);
        Exec(QStringLiteral("DELETE FROM TBLDETAIL WHERE UNITID='110100'"));
        Exec(QStringLiteral("UPDATE TBLUNIT SET UNITFLAG=0"));
        EXPECT_EQ(Import(PackageKind::Upload)->Run({QStringLiteral("p.KX")}, QStringLiteral("1101")), 1);
        EXPECT_EQ(Details(), details);
        QFile::remove(Inbox() + QStringLiteral("/p.KX"));
        QFile::remove(Inbox() + QStringLiteral("/p.VJ"));
    }
}

// An amount stored as the empty text is an empty amount: the upload and the backup write it as
// they write a NULL one, and the restore takes it back as NULL.
TEST_F(PackageImportTest, AnAmountStoredAsTheEmptyTextTravelsAsANullOne)
{
    std::vector<QByteArray> written;  // the data members of both packages, per stored value
    for (const char* stored : {"NULL", "''"}) {
        SCOPED_TRACE(stored);
        Exec(QStringLiteral("UPDATE TBLASDE SET BOOKVALUE=%1 WHERE UNITID='110100'").arg(QLatin1String(stored)));
        Exec(QStringLiteral("UPDATE TBLDETAIL SET DPMONEY=%1 WHERE UNITID='110100'").arg(QLatin1String(stored)));
        QByteArray members;
        for (const auto& [kind, name] : {std::pair{PackageKind::Upload, QStringLiteral("p.KX")},
                                         std::pair{PackageKind::Backup, QStringLiteral("p.VJ")}}) {
            Unpack(Write(kind, QStringLiteral("110100"), name,
                         kind == PackageKind::Upload ? QStringLiteral("0") : QString()),
                   QStringLiteral("out"));
            members += ReadFile(QStringLiteral("out/") + kFixMember) + ReadFile(QStringLiteral("out/") + kFloatMember);
        }
        written.push_back(members);
        EXPECT_EQ(Import(PackageKind::Backup)->Run({QStringLiteral("p.VJ")}, QStringLiteral("1101")), 1);
        EXPECT_EQ(Rows(QStringLiteral("SELECT DISTINCT typeof(BOOKVALUE) FROM TBLASDE WHERE UNITID='110100' UNION "
                                      "SELECT DISTINCT typeof(DPMONEY) FROM TBLDETAIL WHERE UNITID='110100'")),
                  QStringList{"null"});
        QFile::remove(Inbox() + QStringLiteral("/p.KX"));
        QFile::remove(Inbox() + QStringLiteral("/p.VJ"));
    }
    ASSERT_EQ(written.size(), 2u);
    EXPECT_TRUE(written[0].contains("|null|"));
    EXPECT_EQ(written[1], written[0]);
}

// A package from a sender whose release wrote what this one refuses (an amount of 14 digits, a
// name too wide for its column) is whole: it is refused naming the value where the sender's
// clerk finds it, with its bound, and asking the sender to correct it and send again, not as a
// damaged file. The database stays as it was; collection and restore alike.
TEST_F(PackageImportTest, ValueItsColumnCannotHoldIsTheSendersToCorrect)
{
    const QString upload = Write(PackageKind::Upload, QStringLiteral("110100"), QStringLiteral("up.KX"));
    const QString backup = Write(PackageKind::Backup, QStringLiteral("110100"), QStringLiteral("b.VJ"));
    Unpack(upload, QStringLiteral("good"));
    UseSupervisorDatabase();
    const struct Fault {
        const char* what;
        QString member;
        QByteArray line;
        QString said;  // after "上报文件bad.KX中"
    } faults[] = {
        {"an amount of 14 digits", kFixMember, "110100|0|8|12345678901234.00|0|0|0|0|0|0|0|0|\r\n",
         "单位110100（江北省教育厅机关）“行政单位资产核实申报表”第8项（库存材料）的“账面数”列“12345678901234.00”"
         "超出金额的范围（最多13位整数，即±9,999,999,999,999.99）"},
        // After the unit's administrative lines 1 and 2: the third on its sheet.
        {"a name of 202 bytes", kFloatMember,
         "9|110100|0|" + ToAnsi(QString(101, QChar(u'名'))) + "|1|0|01|x|null|1||0|\r\n",
         "单位110100（江北省教育厅机关）“行政单位申报处理明细表”第3行的“项目名称”列超过200个字节（一个汉字占两个字节）"},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.what);
        const QByteArray member = ReadFile(QStringLiteral("good/") + f.member) + f.line;
        for (const auto& [kind, path, name, advice] :
             {std::tuple{PackageKind::Upload, upload, QStringLiteral("bad.KX"), QStringLiteral("，请上报单位改正后重新上报")},
              std::tuple{PackageKind::Backup, backup, QStringLiteral("bad.VJ"),
                         QStringLiteral("，请在备份的单位改正后重新备份")}}) {
            Tampered(path, {{f.member, member}}, QStringLiteral("inbox/") + name);
            const QStringList before = State();
            messages.Clear();
            EXPECT_EQ(Import(kind)->Run({name}, QStringLiteral("1101")), 0);
            const QString word = kind == PackageKind::Upload ? QStringLiteral("上报文件") : QStringLiteral("备份文件");
            EXPECT_EQ(messages.Texts(), QStringList{word + name + QStringLiteral("中") + f.said + advice});
            EXPECT_EQ(State(), before);
        }
    }
}

// "恢复成功!" follows only a restore that happened.
TEST_F(PackageImportTest, RefusedRestoreIsNoSuccess)
{
    const QString backup = Write(PackageKind::Backup, QStringLiteral("1101"), QStringLiteral("b.VJ"));
    Tampered(backup, {{kFloatMember, "1|110100|0|x|\r\n"}}, QStringLiteral("inbox/bad.VJ"));
    WriteFile(QStringLiteral("inbox/note.VJ"), "not a zip");
    Write(PackageKind::Upload, QStringLiteral("110100"), QStringLiteral("up.VJ"));
    Tampered(backup, {{kUnitMember, ToAnsi(QStringLiteral("110100|机关|\r\n999|外单位|\r\n"))}, {kFixMember, ""}, {kFloatMember, ""}},
             QStringLiteral("inbox/unknown.VJ"));
    Exec(QStringLiteral("UPDATE TBLASDE SET BOOKVALUE=0"));
    const QStringList before = State();
    auto restore = Import(PackageKind::Backup);
    const std::pair<const char*, const char*> runs[] = {
        {"bad.VJ", "1101"}, {"note.VJ", "1101"}, {"up.VJ", "1101"}, {"unknown.VJ", "1101"}, {"b.VJ", "110141"}};
    for (const auto& [name, current] : runs) restore->Run({QString::fromLatin1(name)}, QString::fromLatin1(current));
    restore->Run({}, QStringLiteral("1101"));
    EXPECT_EQ(messages.Texts(),
              (QStringList{"备份文件bad.VJ不合法！TBLDETAIL.txt第1行的字段数不对",
                           "备份文件note.VJ不合法！不是zip压缩文件", "备份文件up.VJ不合法！文件头不完整",
                           "备份文件unknown.VJ不能恢复：单位999（外单位）在Quorvel系统中不存在",
                           "备份文件b.VJ不能恢复：单位110100（江北省教育厅机关）不是当前单位110141或其下级单位",
                           "请选择要恢复的文件"}));
    EXPECT_EQ(State(), before);
    EXPECT_TRUE(QDir(PackageImport::Scratch()).isEmpty());
}

TEST_F(PackageImportTest, PreviewShowsTheHeaderAndLeavesNoneBehind)
{
    Write(PackageKind::Upload, QStringLiteral("110100"), QStringLiteral("a.KX"), QStringLiteral("0"));
    Write(PackageKind::Backup, QStringLiteral("110100"), QStringLiteral("b.VJ"));
    WriteFile(QStringLiteral("inbox/note.KX"), "not a zip");
    ArchiveFiles({PathIn(QStringLiteral("inbox/b.VJ"))}, PathIn(QStringLiteral("inbox/empty.KX")), true);

    auto collect = Import(PackageKind::Upload);
    EXPECT_EQ(ListFolder(Inbox(), collect->Pattern()).files, (QStringList{"a.KX", "empty.KX", "note.KX"}));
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
    WaitForListing(*window);
    ASSERT_EQ(window->File1()->count(), 2);

    window->SelectAll(true);
    window->File1()->item(0)->setSelected(false);
    window->InvertSelection();  // a.KX only
    window->OnOk();
    EXPECT_EQ(messages.Texts(), QStringList{"收集完成"});
    EXPECT_EQ(Rows(QStringLiteral("SELECT UNITID FROM TBLUNIT WHERE UNITFLAG=1")), QStringList{"110100"});
    EXPECT_TRUE(Named<QPushButton>(*window, "cmdOk")->isEnabled());
    EXPECT_EQ(Named<QLabel>(*window, "Panel1")->text(), QStringLiteral("完成"));
    EXPECT_EQ(Named<QProgressBar>(*window, "ProgressBar1")->value(), 0);  // the success box has closed

    window->OnFileClicked(QStringLiteral("b.KX"));
    EXPECT_TRUE(Named<QTextEdit>(*window, "Comment")->toPlainText().startsWith(QStringLiteral("单位名称:")));
    // Another folder: the preview of a package of the one left goes with its list.
    window->SetFolder(PathIn(QString()));
    WaitForListing(*window);
    EXPECT_EQ(window->File1()->count(), 0);
    EXPECT_EQ(Named<QTextEdit>(*window, "Comment")->toPlainText(), QString());
    RegisterWindow(QStringLiteral("Collect_收集"), {});
}

// A window opened on a remembered folder that is gone starts with empty lists and no folder.
TEST_F(PackageImportTest, RememberedFolderThatIsGoneLeavesTheListsEmpty)
{
    SaveUserSetting(QStringLiteral("UPLOAD"), PathIn(QStringLiteral("gone")));
    CollectWindow window;
    WaitForListing(window);
    EXPECT_EQ(Named<QListWidget>(window, "Dir1")->count(), 0);
    EXPECT_EQ(window.File1()->count(), 0);
    EXPECT_EQ(window.Import().Folder(), QString());
}

// The remembered folder lies on a share that has stopped answering. The window opens at once on
// it and says it is reading it, then, its limit passed (here at once), that the folder cannot be
// accessed; it offers nothing of it to preview or take in, and takes packages in from a folder
// reached through the folder list: nothing waits on the share. A window closed meanwhile does not
// wait for its listing either, and the share's late answer changes nothing. (WindowCollectsThe-
// SelectedPackages opens on a folder that answers.)
TEST_F(PackageImportTest, WindowsOpenAndWorkWhileTheRememberedFolderHangs)
{
    Exec(QStringLiteral("UPDATE TBLUNIT SET UNITFLAG=0"));
    const QString share = PathIn(QStringLiteral("share"));
    QDir().mkpath(share);
    SaveUserSetting(QStringLiteral("UPLOAD"), share);
    const struct Case {
        PackageKind kind;
        QString window, package, none, done;
    } cases[] = {
        {PackageKind::Upload, "收集", "a.KX", "请选择要收集的文件", "收集完成"},
        {PackageKind::Backup, "恢复", "b.VJ", "请选择要恢复的文件", "恢复成功!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window.toStdString());
        Write(c.kind, QStringLiteral("110100"), c.package);
        DeadShare hung(share, DeadShare::Mode::Hangs);
        if (!hung.Mounted()) GTEST_SKIP() << "no FUSE here: " << hung.Problem().toStdString();
        const auto open = [&] { return std::make_unique<PackageImportWindow>(c.kind, nullptr, 0); };

        std::unique_ptr<PackageImportWindow> closed = open();
        WaitFor("a look waiting on the hung share", [&] { return hung.Waiting(); });
        closed.reset();

        std::unique_ptr<PackageImportWindow> window = open();
        window->show();
        EXPECT_EQ(Named<QListWidget>(*window, "Dir1")->item(0)->text(), share);
        EXPECT_EQ(Texts(*window->File1()), QStringList{kReading});
        WaitFor("the list to say the folder cannot be reached",
                [&] { return Texts(*window->File1()).contains(kUnreachable); });
        // One state at a time: the share that has not answered is not also said to be read.
        EXPECT_EQ(Texts(*window->File1()), QStringList{kUnreachable});
        EXPECT_EQ(Texts(*Named<QListWidget>(*window, "Dir1")).mid(2), QStringList{kUnreachable});
        // Neither a click nor a selection makes a word a package.
        QListWidgetItem* word = window->File1()->item(0);
        QTest::mouseClick(window->File1()->viewport(), Qt::LeftButton, {}, window->File1()->visualItemRect(word).center());
        word->setSelected(true);
        window->SelectAll(true);
        messages.Clear();
        window->OnOk();
        EXPECT_EQ(messages.Texts(), QStringList{c.none});
        EXPECT_EQ(Named<QTextEdit>(*window, "Comment")->toPlainText(), QString());

        // Up to the share's parent, which holds it, and into the inbox beside it.
        Named<QListWidget>(*window, "Dir1")->itemActivated(Named<QListWidget>(*window, "Dir1")->item(1));
        WaitForEntry(*Named<QListWidget>(*window, "Dir1"), QStringLiteral("inbox"));
        const QList<QListWidgetItem*> inbox =
            Named<QListWidget>(*window, "Dir1")->findItems(QStringLiteral("inbox"), Qt::MatchExactly);
        ASSERT_EQ(inbox.size(), 1);
        EXPECT_EQ(Named<QListWidget>(*window, "Dir1")->findItems(QStringLiteral("share"), Qt::MatchExactly).size(), 1);
        Named<QListWidget>(*window, "Dir1")->itemActivated(inbox.front());
        WaitForEntry(*window->File1(), c.package);
        ASSERT_EQ(Texts(*window->File1()), QStringList{c.package});
        window->File1()->item(0)->setSelected(true);
        messages.Clear();
        window->OnOk();
        EXPECT_EQ(messages.Texts(), QStringList{c.done});

        // The share answers at last, with an error, to the listing both windows left. A window
        // opened on it now is answered by that listing, or by its own when that one has ended.
        hung.LetGo();
        SaveUserSetting(QStringLiteral("UPLOAD"), share);  // the run remembered the inbox
        PackageImportWindow after(c.kind);
        WaitForListing(after);
        EXPECT_EQ(Texts(*after.File1()), QStringList{kUnreachable});
        QCoreApplication::processEvents();
        EXPECT_EQ(Texts(*window->File1()), QStringList{c.package});
        EXPECT_EQ(window->Import().Folder(), Inbox());
        Exec(QStringLiteral("UPDATE TBLUNIT SET UNITFLAG=0"));
    }
}

// The remembered folder answers; beside it lies a share that has stopped answering. A double-click
// on the share moves the lists to it at once and leaves the window's events running: the lists say
// the share is being read and, its limit passed, that it cannot be accessed; 取消 closes the window
// while the share still hangs.
TEST_F(PackageImportTest, PickingAFolderThatHangsLeavesTheWindowFree)
{
    const QString share = PathIn(QStringLiteral("share"));
    QDir().mkpath(share);
    SaveUserSetting(QStringLiteral("UPLOAD"), Home());
    for (const PackageKind kind : {PackageKind::Upload, PackageKind::Backup}) {
        DeadShare hung(share, DeadShare::Mode::Hangs);
        if (!hung.Mounted()) GTEST_SKIP() << "no FUSE here: " << hung.Problem().toStdString();
        PackageImportWindow window(kind, nullptr, 0);
        window.show();
        WaitForEntry(*Named<QListWidget>(window, "Dir1"), QStringLiteral("share"));
        const QList<QListWidgetItem*> found =
            Named<QListWidget>(window, "Dir1")->findItems(QStringLiteral("share"), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);

        bool fired = false;
        QTimer::singleShot(0, &window, [&] { fired = true; });
        DoubleClick(*Named<QListWidget>(window, "Dir1"), *found.front());
        WaitFor("the event queued before the click", [&] { return fired; });
        EXPECT_EQ(Named<QListWidget>(window, "Dir1")->item(0)->text(), share);
        EXPECT_EQ(window.Import().Folder(), share);
        WaitFor("the list to say the folder cannot be reached",
                [&] { return Texts(*window.File1()).contains(kUnreachable); });
        EXPECT_EQ(Texts(*window.File1()), QStringList{kUnreachable});
        WaitFor("a look waiting on the hung share", [&] { return hung.Waiting(); });

        Named<QPushButton>(window, "CmdCancle")->click();
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(window.result(), QDialog::Rejected);
        EXPECT_TRUE(hung.Waiting());

        // Answered at last, with an error, the share's listing is over before the next one mounts.
        hung.LetGo();
        window.SetFolder(share);
        WaitForListing(window);
        EXPECT_EQ(Texts(*window.File1()), QStringList{kUnreachable});
    }
}

// A window opened again and again on a folder that hangs waits on the listing already under way:
// twenty openings hold hardly more threads than one.
TEST_F(PackageImportTest, FolderThatHangsOpenedAgainAndAgainHoldsOneListing)
{
    const QString share = PathIn(QStringLiteral("share"));
    QDir().mkpath(share);
    DeadShare hung(share, DeadShare::Mode::Hangs);
    if (!hung.Mounted()) GTEST_SKIP() << "no FUSE here: " << hung.Problem().toStdString();
    SaveUserSetting(QStringLiteral("UPLOAD"), Inbox());
    {
        CollectWindow first;  // what a window starts of its own, before the count
        WaitForListing(first);
    }
    SaveUserSetting(QStringLiteral("UPLOAD"), share);
    const int before = Threads();
    for (int i = 0; i < 20; ++i) {
        CollectWindow window;
        WaitFor("a look waiting on the hung share", [&] { return hung.Waiting(); });
    }
    EXPECT_LE(Threads(), before + 2);
}

namespace {

// A collection window whose address space is then capped below a new thread's stack moves to the
// folder args[0]; prints its file list and the messages.
// From here on this process can make no thread: clone3 is missing, so the C library falls back to
// clone, and a clone of a thread fails for want of resources.
bool RefuseThreads()
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone3, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),  // the flags' low half
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAGAIN),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// A collection window that can make no more threads moves to the folder args[0]; prints its file
// list and the messages.
const ChildPartRegistration kListWithoutThreads("list-without-threads", [](const QStringList& args) {
    RecordingPresenter messages;
    CollectWindow window;
    WaitForListing(window);
    if (args.isEmpty() || !RefuseThreads()) return 2;
    window.SetFolder(args[0]);
    WaitForListing(window);
    for (const QString& text : Texts(*window.File1())) std::printf("File1: %s\n", qPrintable(text));
    for (const QString& text : messages.Texts()) std::printf("message: %s\n", qPrintable(text));
    return 0;
});

}  // namespace

// A folder whose listing cannot get a thread is one that cannot be accessed, and a message says
// why: the program goes on.
TEST_F(PackageImportTest, ListingThatGetsNoThreadIsAMessage)
{
    const ChildEnd child = RunChildPart(QStringLiteral("list-without-threads"), {Inbox()});
    const QString output = QString::fromUtf8(child.output);
    ASSERT_TRUE(child.started);
    ASSERT_EQ(child.signal, 0) << output.toStdString();
    ASSERT_EQ(child.exitCode, 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("File1: 文件夹不能访问\n"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("message: 文件夹") + Inbox() + QStringLiteral("不能读取："))) << output.toStdString();
}

// The bar moves with the lines taken in, never back, and is full only once the last package has
// been dealt with, empty again after the run: one package of some thousands of lines fills it in
// many steps, and of several packages each, a refused one too, moves it on.
TEST_F(PackageImportTest, TheBarMovesWithTheLinesTakenIn)
{
    ManyDetails(QStringLiteral("110100"), 3000);
    QStringList several;
    for (int i = 0; i < 3; ++i)
        several << QFileInfo(Write(PackageKind::Upload, QStringLiteral("110100"), QStringLiteral("%1.KX").arg(i)))
                       .fileName();
    WriteFile(QStringLiteral("inbox/note.KX"), "not a zip");
    several.insert(1, QStringLiteral("note.KX"));
    Write(PackageKind::Backup, QStringLiteral("110100"), QStringLiteral("b.VJ"));
    UseSupervisorDatabase();
    for (int i = 0; i < 3; ++i) messages.Answer(kAnswerYes);  // collected again, in the last case
    const struct Case {
        const char* what;
        PackageKind kind;
        QStringList chosen;
        int loaded;
        size_t steps;  // the intermediate values at the least
    } cases[] = {
        {"one package", PackageKind::Upload, {"0.KX"}, 1, 20},
        {"one backup", PackageKind::Backup, {"b.VJ"}, 1, 20},
        {"several, one refused", PackageKind::Upload, several, 3, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingMeter meter;
        EXPECT_EQ(Import(c.kind, &meter)->Run(c.chosen, QStringLiteral("1101")), c.loaded);
        EXPECT_TRUE(meter.OneRunToFull(c.steps));
    }
}

// The file list shows whole names: the restore window opens wide enough (within the main window)
// for the names of the backups in its folder.
TEST_F(PackageImportTest, TheFileListShowsWholeNames)
{
    const QString name = QStringLiteral("江北省人民政府教育督导室备份数据行政事业2026-06-30.VJ");
    WriteFile(QStringLiteral("inbox/") + name, "x");
    SaveUserSetting(QStringLiteral("UPLOAD"), Inbox());
    RegisterSheetWindows();
    QWidget main;
    main.resize(1600, 900);
    std::unique_ptr<QDialog> dialog = RegisteredWindow(QStringLiteral("Rpt_恢复"))(&main);
    auto* window = dynamic_cast<RestoreWindow*>(dialog.get());
    ASSERT_NE(window, nullptr);
    window->show();
    WaitForListing(*window);
    QCoreApplication::processEvents();
    QListWidget& files = *window->File1();
    ASSERT_EQ(files.count(), 1);
    EXPECT_LE(files.visualItemRect(files.item(0)).right(), files.viewport()->width());
    EXPECT_EQ(files.horizontalScrollBar()->maximum(), 0);
    // No wider than the names need.
    EXPECT_LT(window->width(), main.width() - 300);
    RegisterWindow(QStringLiteral("Rpt_恢复"), {});
}

// A package copied from a Windows stick has its name in GBK bytes: it is listed readably and
// collected by its bytes.
TEST_F(PackageImportTest, PackageNamedInGbkBytesIsListedAndCollected)
{
    const QString written = Write(PackageKind::Upload, QStringLiteral("110100"), QStringLiteral("a.KX"));
    const QByteArray gbkName = ToAnsi(QStringLiteral("上报一.KX"));
    ASSERT_FALSE(IsValidUtf8(gbkName));
    const QByteArray gbkPath = QFile::encodeName(Inbox()) + '/' + gbkName;
    ASSERT_EQ(::rename(QFile::encodeName(written).constData(), gbkPath.constData()), 0);
    // The temporary folder's removal goes by names as shown, which miss the bytes of this one.
    const auto remove = qScopeGuard([&] { ::unlink(gbkPath.constData()); });
    const QStringList details = Details().filter(QStringLiteral("|110100|"));
    UseSupervisorDatabase();

    auto import = Import(PackageKind::Upload);
    EXPECT_EQ(ListFolder(Inbox(), import->Pattern()).files, QStringList{QStringLiteral("上报一.KX")});
    EXPECT_EQ(import->Preview(QStringLiteral("上报一.KX")),
              QStringLiteral("单位名称:江北省教育厅机关\r\n\r\n上报套表类型:行政,事业\r\n\r\n"));
    EXPECT_EQ(import->Run({QStringLiteral("上报一.KX")}, QStringLiteral("1101")), 1);
    EXPECT_EQ(messages.Texts(), QStringList{"收集完成"});
    EXPECT_EQ(Details(), details);
}

// The writers and the readers keep one bound: what is written within it is restored and
// collected, and a package beyond it is refused before anything is written, naming the bound.
// The bound is made small here; the real one is that of a summary unit's package.
TEST_F(PackageImportTest, WritersAndReadersKeepOneBound)
{
    std::map<PackageKind, qint64> fits;  // each kind's package whole
    for (const PackageKind kind : {PackageKind::Upload, PackageKind::Backup}) {
        const QString path =
            Inbox() + (kind == PackageKind::Upload ? QStringLiteral("/p.KX") : QStringLiteral("/p.VJ"));
        const QString dir =
            Unpack(Write(kind, QStringLiteral("110100"), QStringLiteral("probe")), QStringLiteral("probe"));
        QFile::remove(Inbox() + QStringLiteral("/probe"));
        qint64 total = 0;
        for (const QString& m : PackageMembers()) total += QFileInfo(dir + QLatin1Char('/') + m).size();
        const qint64 detail = QFileInfo(dir + QLatin1Char('/') + kFloatMember).size();
        for (const QString& m : {kUnitMember, kFixMember})
            ASSERT_LT(QFileInfo(dir + QLatin1Char('/') + m).size(), detail - 1);
        const std::pair<qint64, QString> cases[] = {
            {detail - 1, QStringLiteral("TBLDETAIL.txt超过%1字节，接收时不能解压，文件没有写入").arg(detail - 1)},
            {total - 1, QStringLiteral("数据合计超过%1字节，接收时不能解压，文件没有写入").arg(total - 1)},
            {total, QString()},
        };
        for (const auto& [bound, refusal] : cases) {
            PackageSpec spec = Spec(kind, QStringLiteral("110100"));
            spec.byteLimit = bound;
            EXPECT_EQ(WritePackage(spec, path, {}), refusal) << bound;
            EXPECT_EQ(QFile::exists(path), refusal.isEmpty()) << bound;
        }
        fits[kind] = total;
    }
    // Taken back under the same bound.
    const QStringList before = Declarations() + Details();
    messages.Clear();
    EXPECT_EQ(Import(PackageKind::Backup, nullptr, fits[PackageKind::Backup])
                  ->Run({QStringLiteral("p.VJ")}, QStringLiteral("110100")),
              1);
    EXPECT_EQ(messages.Texts(), QStringList{"恢复成功!"});
    EXPECT_EQ(Declarations() + Details(), before);
    UseSupervisorDatabase();
    EXPECT_EQ(Import(PackageKind::Upload, nullptr, fits[PackageKind::Upload])
                  ->Run({QStringLiteral("p.KX")}, QStringLiteral("1101")),
              1);
    EXPECT_EQ(messages.Texts(), QStringList{"收集完成"});
    EXPECT_EQ(Details().filter(QStringLiteral("|110100|")), before.filter(QStringLiteral("|110100|")));
}

// A collection of 300,000 lines keeps its window alive, the first time and again over the unit's
// lines: the window's event loop turns all through the rows it writes, every control but the bar
// and the status line is off, and a close asked meanwhile waits for the run's end, when the window
// closes.
TEST_F(PackageImportTest, LongCollectionKeepsTheWindowAlive)
{
    constexpr int kLines = 300000;
    ManyDetails(QStringLiteral("110100"), kLines);
    Write(PackageKind::Upload, QStringLiteral("110100"), QStringLiteral("big.KX"));
    UseSupervisorDatabase();
    for (const char* run : {"first", "again"}) {
        SCOPED_TRACE(run);
        CollectWindow window;
        window.SetFolder(Inbox());
        window.show();
        WaitForListing(window);
        ASSERT_EQ(Texts(*window.File1()), QStringList{"big.KX"});
        window.File1()->item(0)->setSelected(true);
        messages.Clear();
        messages.Answer(kAnswerYes);  // again: the unit's lines are replaced

        const std::vector<QWidget*> controls{
            Named<QPushButton>(window, "cmdOk"),        Named<QPushButton>(window, "CmdCancle"),
            Named<QPushButton>(window, "cmdSelectAll"), window.File1(),
            Named<QListWidget>(window, "Dir1"),         Named<QComboBox>(window, "Drive1"),
            Named<QTextEdit>(window, "Comment"),        Named<QPushButton>(window, "cmdRevSelect")};
        ExpectAliveThroughout(WatchRun(window, controls, [&] { Named<QPushButton>(window, "cmdOk")->click(); }),
                              window);
        EXPECT_EQ(messages.Texts().last(), QStringLiteral("收集完成"));
        EXPECT_EQ(Rows(QStringLiteral("SELECT COUNT(*) FROM TBLDETAIL WHERE UNITID='110100'")),
                  QStringList{QString::number(kLines + 3)});
    }
}

namespace {

// The bar of the window as each message showed, and the answers to give.
struct BarAtMessages : RecordingPresenter {
    explicit BarAtMessages(const QProgressBar& bar) : bar_(bar) {}
    int Present(const MessageRecord& box) override
    {
        shown.push_back(bar_.value());
        return RecordingPresenter::Present(box);
    }
    std::vector<int> shown;

private:
    const QProgressBar& bar_;
};

}  // namespace

// The bar shows only what happened: full while the success box is up, empty after it closes, and
// empty after a refusal or 否, which took nothing in.
TEST_F(PackageImportTest, TheBarShowsOnlyWhatHappened)
{
    constexpr int kFull = -1;  // the bar's maximum
    Write(PackageKind::Upload, QStringLiteral("110100"), QStringLiteral("a.KX"));
    Write(PackageKind::Backup, QStringLiteral("110100"), QStringLiteral("b.VJ"));
    WriteFile(QStringLiteral("inbox/c.KX"), "not a zip");
    UseSupervisorDatabase();
    const struct Case {
        const char* what;
        PackageKind kind;
        QString package;
        int answer;
        QString message;
        std::vector<int> shown;  // the bar as the messages showed
    } cases[] = {
        {"collected", PackageKind::Upload, "a.KX", kAnswerYes, "收集完成", {kFull}},
        {"collected before, 否", PackageKind::Upload, "a.KX", kAnswerNo, "江北省教育厅机关数据已存在，是否重新收集？", {0}},
        {"refused", PackageKind::Upload, "c.KX", kAnswerYes, "上报文件c.KX不合法！不是zip压缩文件", {0}},
        {"restored", PackageKind::Backup, "b.VJ", kAnswerYes, "恢复成功!", {kFull}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PackageImportWindow window(c.kind);
        window.SetFolder(Inbox());
        WaitForListing(window);
        const QList<QListWidgetItem*> items = window.File1()->findItems(c.package, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        items.front()->setSelected(true);
        BarAtMessages boxes(*Named<QProgressBar>(window, "ProgressBar1"));
        boxes.Answer(c.answer);
        Named<QPushButton>(window, "cmdOk")->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(boxes.Texts().last(), c.message);
        std::vector<int> expected = c.shown;
        for (int& value : expected)
            if (value == kFull) value = Named<QProgressBar>(window, "ProgressBar1")->maximum();
        EXPECT_EQ(boxes.shown, expected);
        EXPECT_EQ(Named<QProgressBar>(window, "ProgressBar1")->value(), 0);
    }
}
