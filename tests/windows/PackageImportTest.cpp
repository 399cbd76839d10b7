#include "PackageImportFixture.h"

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

