#include "PackageImportFixture.h"

// The window of collection and restore: its lists of a folder's packages, a folder that hangs or
// goes away, the bar and the names shown.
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
