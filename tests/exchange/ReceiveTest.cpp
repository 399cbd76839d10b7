#include "ReceiveFixture.h"

// An upload collected into a second database brings the figures row for row, flags the units as
// collected and clears the audit flags of the uploading unit's ancestors only.
TEST_F(ReceiveTest, UploadIsCollectedIntoAnotherDatabaseRowForRow)
{
    const QString package = Upload(QStringLiteral("110100"));
    const QStringList declarations = Declarations().filter(QStringLiteral("110100|"));
    const QStringList details = Details().filter(QStringLiteral("|110100|"));

    CreateDatabase(QStringLiteral("Supervisor"));
    LoadDemoDatabase();
    FillUnitsFromInventory();
    Exec(QStringLiteral("UPDATE TBLUNIT SET XCHECKFLAG=1, SCHECKFLAG=1, UNITFLAG=0"));
    Exec(QStringLiteral("INSERT INTO TBLASDE VALUES ('110100',0,'9',1,1,1,1,1,1,1,1,1)"));
    ASSERT_EQ(Receive(package, PackageKind::Upload), QString());

    EXPECT_EQ(Declarations(), declarations);
    EXPECT_EQ(Details(), details);
    const QStringList flags = Flags();
    EXPECT_TRUE(flags.contains(QStringLiteral("110100|1|1|1")));
    EXPECT_TRUE(flags.contains(QStringLiteral("1101|0|0|0")));
    EXPECT_TRUE(flags.contains(QStringLiteral("110110|0|1|1")));
    bool collected = false;
    QString error;
    ASSERT_TRUE(CollectedBefore(QStringLiteral("110100"), collected, error));
    EXPECT_TRUE(collected);
}

// A package of one kind replaces only that kind's rows and clears only that kind's flag.
TEST_F(ReceiveTest, KindOfTheHeaderLimitsWhatIsReplaced)
{
    const QString package = Upload(QStringLiteral("110100"), QStringLiteral("0"));
    Exec(QStringLiteral("UPDATE TBLASDE SET BOOKVALUE=0"));
    ASSERT_EQ(Receive(package, PackageKind::Upload), QString());
    EXPECT_EQ(Rows(QStringLiteral("SELECT UNITID,RPTTYPE,BOOKVALUE FROM TBLASDE ORDER BY UNITID,RPTTYPE")),
              (QStringList{QStringLiteral("110100|0|100.25"), QStringLiteral("110100|1|0"), QStringLiteral("110110|0|0")}));
    EXPECT_TRUE(Flags().contains(QStringLiteral("1101|0|0|1")));
}

// The row of an ancestor whose flags are reset already is not written: on a server its lock would
// make the collections of every unit below it wait for each other.
TEST_F(ReceiveTest, ACollectionWritesAnAncestorsRowOnlyWhileAFlagIsSet)
{
    const QString package = Upload(QStringLiteral("110100"));
    Exec(QStringLiteral("CREATE TABLE written(UNITID)"));
    Exec(QStringLiteral("CREATE TRIGGER written AFTER UPDATE ON TBLUNIT BEGIN INSERT INTO written VALUES(NEW.UNITID); END"));
    const struct {
        const char* flags;
        bool written;
    } cases[] = {{"0, SCHECKFLAG=0", false}, {"0, SCHECKFLAG=1", true}, {"NULL, SCHECKFLAG=0", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        Exec(QStringLiteral("UPDATE TBLUNIT SET XCHECKFLAG=%1 WHERE UNITID='1101'").arg(QLatin1String(c.flags)));
        Exec(QStringLiteral("DELETE FROM written"));
        ASSERT_EQ(Receive(package, PackageKind::Upload), QString());
        EXPECT_EQ(Rows(QStringLiteral("SELECT UNITID FROM written WHERE UNITID='1101'")).size(), c.written ? 1 : 0);
        EXPECT_EQ(Rows(QStringLiteral("SELECT XCHECKFLAG, SCHECKFLAG FROM TBLUNIT WHERE UNITID='1101'")),
                  QStringList{QStringLiteral("0|0")});
    }
}

// The lines of the package's units end as the package has them, whatever the database held: a line
// both hold takes the package's values where it stands (its row is not deleted and written anew),
// a line only the database holds goes, whatever its line number, one only the package holds comes.
TEST_F(ReceiveTest, LinesEndAsThePackageHasThemOverWhatTheDatabaseHeld)
{
    ManyDetails(QStringLiteral("110100"), 40);  // the package holds most of the lines the database will
    const QString package = Upload(QStringLiteral("110100"));
    const QStringList details = Details();
    ASSERT_GE(details.filter(QStringLiteral("|110100|")).size(), 2);
    const QString first = QStringLiteral("SELECT ROWID FROM TBLDETAIL WHERE UNITID='110100' ORDER BY RPTTYPE,PJID LIMIT 1");
    const QStringList kept = Rows(first);
    Exec(QStringLiteral("UPDATE TBLDETAIL SET PJNAME='改过', DPMONEY=1, PMEMO=NULL WHERE UNITID='110100'"));
    Exec(QStringLiteral("DELETE FROM TBLDETAIL WHERE ROWID=(SELECT MAX(ROWID) FROM TBLDETAIL WHERE UNITID='110100')"));
    Exec(QStringLiteral("INSERT INTO TBLDETAIL (PJID,UNITID,RPTTYPE,PJNAME) VALUES (99,'110100',0,'多出的'), "
                        "(98,'110100',1,'多出的'), ('x','110100',0,'文字行号'), (4294967297,'110100',0,'超出行号')"));
    ASSERT_EQ(Receive(package, PackageKind::Upload), QString());
    EXPECT_EQ(Details(), details);
    EXPECT_EQ(Rows(first), kept);
}

// Over many more lines than the package brings (an upload of some handling types), the lines of
// its units and kinds end as the package has them all the same, and the others stay.
TEST_F(ReceiveTest, LinesEndAsThePackageHasThemOverManyMoreLines)
{
    for (const QString kind : {"", "0"}) {
        const QString carried =
            kind.isEmpty() ? QStringLiteral("UNITID='110100'") : QStringLiteral("UNITID='110100' AND RPTTYPE=") + kind;
        const auto lines = [&](bool inPackage) {
            return Rows(QStringLiteral("SELECT * FROM TBLDETAIL WHERE ") +
                        (inPackage ? QString() : QStringLiteral("NOT ")) + QLatin1Char('(') + carried +
                        QStringLiteral(") ORDER BY UNITID,RPTTYPE,PJID"));
        };
        Exec(QStringLiteral("DELETE FROM TBLDETAIL WHERE PJID >= 1000"));
        const QString package = Upload(QStringLiteral("110100"), kind);
        const QStringList packaged = lines(true);
        ManyDetails(QStringLiteral("110100"), 40);
        Exec(QStringLiteral("INSERT INTO TBLDETAIL (PJID,UNITID,RPTTYPE,PJNAME) VALUES ('x','110100',0,'文字行号')"));
        const QStringList others = lines(false);
        ASSERT_EQ(Receive(package, PackageKind::Upload), QString()) << kind.toStdString();
        EXPECT_EQ(lines(true), packaged) << kind.toStdString();
        EXPECT_EQ(lines(false), others) << kind.toStdString();
    }
}

// Packages that must change nothing: each is refused with its reason and the database stays.
TEST_F(ReceiveTest, BadPackagesChangeNothing)
{
    const QString package = Upload(QStringLiteral("110100"));
    const QByteArray header = ToAnsi(QStringLiteral("单位编码:110100\r\n单位名称:江北省教育厅机关\r\n"));
    Unpack(package, QStringLiteral("good"));
    // Every declaration and all but the last detail are already inserted when the bad line comes.
    const QByteArray lastLineBad = ReadFile(QStringLiteral("good/") + kFloatMember) + "9|110100|0|x|\r\n";
    struct Case {
        const char* what;
        std::vector<std::pair<QString, QByteArray>> members;
    };
    const std::vector<Case> cases = {
        {"short line in the declarations", {{kFixMember, "110100|0|1|\r\n"}}},
        {"foreign unit's rows", {{kFixMember, "110110|0|1|1|1|1|1|1|1|1|1|1|\r\n"}}},
        {"wrong kinds line", {{kHeadMember, header + ToAnsi(QStringLiteral("上报套表类型:行政事业\r\n"))}}},
        {"header of two lines", {{kHeadMember, header}}},
        {"quote in a unit code",
         {{kUnitMember, "1' or unitid<>'x|x|\r\n"}, {kFixMember, "1' or unitid<>'x|0|1|1|1|1|1|1|1|1|1|1|\r\n"}, {kFloatMember, ""}}},
        {"bad last detail line", {{kFloatMember, lastLineBad}}},
        {"unknown unit", {{kUnitMember, ToAnsi(QStringLiteral("110100|a|\r\n999|外单位|\r\n"))}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList before = State();
        const QString bad = Tampered(package, c.members);
        ReceivedPackage p;
        QString error = ReadReceivedPackage(bad, Scratch(), PackageKind::Upload, p);
        const QStringList missing = error.isEmpty() ? MissingUnits(p) : QStringList();
        if (error.isEmpty() && missing.isEmpty()) {
            // Bad data lines are found while loading: the whole load rolls back.
            ReadFault fault = ReadFault::None;
            EXPECT_NE(LoadReceivedPackage(p, Scratch(), QStringLiteral("1101"), {}, &fault), QString());
            EXPECT_EQ(fault, ReadFault::Package);
        }
        EXPECT_EQ(State(), before);
    }
}

// A package without one of its members is refused before anything is read.
TEST_F(ReceiveTest, MissingMemberIsRefused)
{
    WriteFile(QStringLiteral("h/TAVO.inf"), ToAnsi(QStringLiteral("单位编码:110100\r\n单位名称:a\r\n上报套表类型:行政\r\n")));
    ASSERT_EQ(ArchiveFiles({PathIn(QStringLiteral("h/TAVO.inf"))}, PathIn(QStringLiteral("h.KX")), true), QString());
    ReceivedPackage p;
    EXPECT_TRUE(ReadReceivedPackage(PathIn(QStringLiteral("h.KX")), Scratch(), PackageKind::Upload, p).contains(kUnitMember));
}

// A refused import rolls the deletions and the flags back: the database is as it was.
TEST_F(ReceiveTest, FailedImportRollsBack)
{
    const QString package = Upload(QStringLiteral("110100"));
    const QStringList before = Declarations() + Flags();
    ReceivedPackage p;
    ASSERT_EQ(ReadReceivedPackage(package, Scratch(), PackageKind::Upload, p), QString());
    Exec(QStringLiteral("DROP TABLE TBLDETAIL"));
    Exec(QStringLiteral("CREATE TABLE TBLDETAIL (PJID INTEGER)"));
    EXPECT_NE(LoadReceivedPackage(p, Scratch(), QStringLiteral("1101")), QString());
    EXPECT_EQ(Declarations() + Flags(), before);
}

// A backup is restored: every row of its units is replaced whatever its kind, flags untouched.
TEST_F(ReceiveTest, BackupIsRestored)
{
    PackageSpec spec = Spec(PackageKind::Backup, QStringLiteral("1101"));
    const QString path = PathIn(QStringLiteral("b.VJ"));
    ASSERT_EQ(WritePackage(spec, path, {}), QString());
    const QStringList before = State();
    Exec(QStringLiteral("UPDATE TBLASDE SET BOOKVALUE=0"));
    Exec(QStringLiteral("DELETE FROM TBLDETAIL WHERE PJID=3"));
    Exec(QStringLiteral("INSERT INTO TBLDETAIL VALUES (9,'110110',1,'x',1,'0','01','x',NULL,'1','',0)"));
    ASSERT_EQ(Receive(path, PackageKind::Backup), QString());
    EXPECT_EQ(State(), before);
    EXPECT_EQ(Rows(QStringLiteral("SELECT count(*) FROM TBLCOLLECT")), QStringList{"0"});  // no collection
    // Where the tables hold the rows of no other unit they are cleared at once; rows of a unit
    // outside the backup stay all the same.
    Exec(QStringLiteral("INSERT INTO TBLUNIT VALUES ('9901','别的单位','0',0,NULL,0,1,1)"));
    Exec(QStringLiteral("INSERT INTO TBLASDE VALUES ('9901',0,'1',5,5,5,5,5,5,5,5,5)"));
    Exec(QStringLiteral("INSERT INTO TBLDETAIL VALUES (1,'9901',0,'x',1,'0','01','x',NULL,'1','',0)"));
    const QStringList withOther = State();
    Exec(QStringLiteral("UPDATE TBLASDE SET BOOKVALUE=0 WHERE UNITID<>'9901'"));
    Exec(QStringLiteral("INSERT INTO TBLDETAIL VALUES (9,'110110',1,'x',1,'0','01','x',NULL,'1','',0)"));
    ASSERT_EQ(Receive(path, PackageKind::Backup), QString());
    EXPECT_EQ(State(), withOther);
    // An upload package is no backup: its header has three lines.
    EXPECT_EQ(Receive(Upload(QStringLiteral("110100")), PackageKind::Backup), QStringLiteral("文件头不完整"));
}

// A backup of more units than one statement lists, in an order of its own that their codes'
// order breaks and a code spelled in other letters than stored: each member holds the units'
// lines in the backup's order of units; restored over rows changed, dropped and added on both
// sides of the statements' bound, the rows are as backed up; an upload of them flags every unit.
TEST_F(ReceiveTest, ManyUnitsTravelInTheirOrderAndComeBackOverChangedRows)
{
    constexpr int kUnits = 1005;
    Exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                        "INSERT INTO TBLUNIT (UNITID, UNITNAME, UNITTYPE, GRADE, FATHERID, UNITFLAG, XCHECKFLAG, "
                        "SCHECKFLAG) SELECT printf('T%04d', i), '单位' || i, '0', 4, '1101', 0, 1, 1 FROM n")
             .arg(kUnits - 1));
    Exec(QStringLiteral("INSERT INTO TBLDETAIL SELECT k.k * 10 + l.l, u.UNITID, k.k, '项目' || l.l, 1.5, '0', '01', "
                        "NULL, NULL, '1', NULL, 1 FROM TBLUNIT u, (SELECT 0 AS k UNION SELECT 1) k, (SELECT 2 AS l "
                        "UNION SELECT 1) l WHERE u.UNITID LIKE 'T%'"));
    Exec(QStringLiteral("INSERT INTO TBLASDE SELECT UNITID, 1, '1', 1, 1, 1, 1, 1, 1, 1, 1, 1 FROM TBLUNIT "
                        "WHERE UNITID LIKE 'T%'"));
    PackageSpec spec = Spec(PackageKind::Backup, QStringLiteral("1101"));
    spec.units.erase(std::remove_if(spec.units.begin(), spec.units.end(),
                                    [](const auto& u) { return u[0].startsWith(QLatin1Char('T')); }),
                     spec.units.end());
    // Three units against the codes' order, then the rest in it, one of them in small letters.
    QStringList order;
    for (int i : {7, 5, 6}) order << QStringLiteral("T%1").arg(i, 4, 10, QLatin1Char('0'));
    for (int i = 0; i < kUnits; ++i)
        if (i < 5 || i > 7) order << QStringLiteral("T%1").arg(i, 4, 10, QLatin1Char('0'));
    order[500] = order[500].toLower();
    for (const QString& code : order) spec.units.push_back({code, QString()});
    const QString path = PathIn(QStringLiteral("many.VJ"));
    ASSERT_EQ(WritePackage(spec, path, {}), QString());

    const QString dir = Unpack(path);
    QStringList expected, written;
    for (const QString& code : order)
        for (const char* line : {"0|1", "0|2", "1|11", "1|12"})
            expected << code.toUpper() + QLatin1Char('|') + QLatin1String(line);
    for (const QVariantList& row : MemberRows(dir + QLatin1Char('/') + kFloatMember))
        if (row[1].toString().startsWith(QLatin1Char('T')))
            written << row[1].toString() + QLatin1Char('|') + row[2].toString() + QLatin1Char('|') + row[0].toString();
    EXPECT_EQ(written, expected);
    QStringList units;
    for (const QVariantList& row : MemberRows(dir + QLatin1Char('/') + kUnitMember))
        if (row[0].toString().startsWith(QLatin1Char('T'))) units << row[0].toString().toLower();
    EXPECT_EQ(units, QStringList(order).replaceInStrings(QStringLiteral("T"), QStringLiteral("t")));

    const QStringList before = State();
    Exec(QStringLiteral("UPDATE TBLDETAIL SET PJNAME='改过' WHERE UNITID IN ('T0003','T1003')"));
    Exec(QStringLiteral("DELETE FROM TBLDETAIL WHERE UNITID IN ('T0010','T1004') AND PJID=11"));
    Exec(QStringLiteral("INSERT INTO TBLDETAIL (PJID,UNITID,RPTTYPE,PJNAME) VALUES (99,'T0002',0,'多出的'), "
                        "(98,'T1002',1,'多出的'), ('x','T1001',1,'文字行号')"));
    Exec(QStringLiteral("DELETE FROM TBLASDE WHERE UNITID='T1000'"));
    Exec(QStringLiteral("INSERT INTO TBLASDE VALUES ('T1001',0,'1',1,1,1,1,1,1,1,1,1)"));
    ASSERT_EQ(Receive(path, PackageKind::Backup), QString());
    EXPECT_EQ(State(), before);

    const QString above = QStringLiteral("11");
    Exec(QStringLiteral("INSERT INTO TBLUNIT (UNITID, UNITNAME, UNITTYPE, GRADE, XCHECKFLAG, SCHECKFLAG) "
                        "VALUES ('11', '上级', '1', 0, 1, 1)"));
    Exec(QStringLiteral("UPDATE TBLUNIT SET FATHERID='11' WHERE UNITID='1101'"));
    MakeCurrent(above);
    spec.kind = PackageKind::Upload;
    const QString upload = PathIn(QStringLiteral("many.KX"));
    ASSERT_EQ(WritePackage(spec, upload, {}), QString());
    ASSERT_EQ(Receive(upload, PackageKind::Upload, above), QString());
    EXPECT_EQ(Rows(QStringLiteral("SELECT COUNT(*) FROM TBLUNIT WHERE UNITID LIKE 'T%' AND UNITFLAG=1")),
              QStringList{QString::number(kUnits)});
    EXPECT_EQ(Rows(QStringLiteral("SELECT XCHECKFLAG, SCHECKFLAG FROM TBLUNIT WHERE UNITID='11'")),
              QStringList{QStringLiteral("0|0")});
}

// A text the member format cannot carry (the word "null", which stands for NULL, and the bytes
// 0x01 to 0x03, which stand for "|", LF and CR) or that has no GBK form stops the backup, named
// by unit, sheet, line and column, whichever way the row is written: on its bytes, or on its
// values when another field leaves it to that road (a handling type held as a blob). A text the
// format carries comes back from the restore as it was.
TEST_F(ReceiveTest, TextsTravelUnchangedOrStopTheWriteNamingTheirPlace)
{
    const QString place = QStringLiteral("单位110100（江北省教育厅机关）“行政单位申报处理明细表”第2行的");
    const struct Case {
        const char* what;
        QString column, value;  // an SQL expression
        QStringList refusal;    // what the refusal holds after the row's place; none: carried
    } cases[] = {
        {"the name null", "PJNAME", "'null'", {"“项目名称”列", "“null”"}},
        {"the evidence number null", "EVIDENCEID", "'null'", {"“证据编号”列", "“null”"}},
        {"U+0001", "PJNAME", "'甲' || char(1) || '乙'", {"“项目名称”列", "U+0001"}},
        {"U+0002", "PMEMO", "char(2)", {"“备注”列", "U+0002"}},
        {"U+0003", "ASSETSTYPENAME", "'类' || char(3)", {"“资产分类或会计科目”列", "U+0003"}},
        {"no GBK form", "PMEMO", "'笑😀'", {"“备注”列“笑😀”含有GBK编码以外的字符"}},
        {"a tab inside", "PJNAME", "'甲' || char(9) || '乙'", {}},
        {"tabs at both ends", "EVIDENCEID", "char(9) || 'E-1' || char(9)", {}},
        {"bars and line breaks", "PMEMO", "'a|b' || char(13) || char(10) || 'c'", {}},
        {"NULL in capitals", "PJNAME", "'NULL'", {}},
    };
    const QString sound = PathIn(QStringLiteral("sound.VJ")), backup = PathIn(QStringLiteral("b.VJ"));
    ASSERT_EQ(WritePackage(Spec(PackageKind::Backup, QStringLiteral("110100")), sound, {}), QString());
    for (const auto& [road, blob] : {std::pair{"on the row's bytes", ""}, std::pair{"on its values", "x'30'"}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(road) + ", " + c.what);
            Exec("UPDATE TBLDETAIL SET " + c.column + "=" + c.value + " WHERE PJID=2");
            if (*blob) Exec(QStringLiteral("UPDATE TBLDETAIL SET DPLTYPE=%1 WHERE PJID=2").arg(QLatin1String(blob)));
            const QString stored = "SELECT " + c.column + " FROM TBLDETAIL WHERE PJID=2";
            const QStringList before = Rows(stored);
            const QString error = WritePackage(Spec(PackageKind::Backup, QStringLiteral("110100")), backup, {});
            if (c.refusal.isEmpty()) {
                ASSERT_EQ(error, QString());
                Exec("UPDATE TBLDETAIL SET " + c.column + "='x'");
                ASSERT_EQ(Receive(backup, PackageKind::Backup), QString());
                EXPECT_EQ(Rows(stored), before);
                QFile::remove(backup);
            } else {
                EXPECT_TRUE(error.startsWith(place + c.refusal[0])) << error.toStdString();
                for (const QString& part : c.refusal) EXPECT_TRUE(error.contains(part)) << error.toStdString();
                EXPECT_TRUE(error.endsWith(QStringLiteral("，请在数据录入中改正后再备份"))) << error.toStdString();
                EXPECT_FALSE(QFile::exists(backup));
            }
            ASSERT_EQ(Receive(sound, PackageKind::Backup), QString());  // as it was for the next case
        }
    }
    // A unit's name without a GBK form is named with its unit.
    Exec(QStringLiteral("UPDATE TBLUNIT SET UNITNAME='机关😀' WHERE UNITID='110100'"));
    const QString error = WritePackage(Spec(PackageKind::Backup, QStringLiteral("110100")), backup, {});
    EXPECT_TRUE(error.startsWith(QStringLiteral("单位110100的“单位名称”“机关😀”含有GBK编码以外的字符")))
        << error.toStdString();
}

// Only the four members reach the scratch folder, whatever else the archive holds, and clearing
// it leaves nothing behind, links removed but not followed.
TEST_F(ReceiveTest, OnlyTheKnownMembersAreExtracted)
{
    const QString dir = Unpack(Upload(QStringLiteral("110100")), QStringLiteral("extra"));
    QStringList files;
    for (const QString& m : PackageMembers()) files << dir + QLatin1Char('/') + m;
    WriteFile(QStringLiteral("extra/Quorvel.db"), "not the database");
    WriteFile(QStringLiteral("extra/UpgradeSql.sql"), "drop table TBLUNIT;");
    ASSERT_EQ(ArchiveFiles(files + QStringList{dir + QStringLiteral("/Quorvel.db"), dir + QStringLiteral("/UpgradeSql.sql")},
                           PathIn(QStringLiteral("x.KX")), true),
              QString());
    WriteFile(QDir(Home()).relativeFilePath(Scratch()) + QStringLiteral("/left/over.txt"), "from before");
    ReceivedPackage p;
    ASSERT_EQ(ReadReceivedPackage(PathIn(QStringLiteral("x.KX")), Scratch(), PackageKind::Upload, p), QString());
    for (const QString& m : {kFixMember, kFloatMember}) ASSERT_EQ(p.dataMembers->Wait(m), QString());
    QStringList expected = PackageMembers();
    expected.sort();
    EXPECT_EQ(QDir(Scratch()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name), expected);

    WriteFile(QStringLiteral("keep/mine.txt"), "kept");
    ASSERT_TRUE(QFile::link(PathIn(QStringLiteral("keep")), Scratch() + QStringLiteral("/link")));
    ClearScratch(Scratch());
    EXPECT_TRUE(QDir(Scratch()).isEmpty());
    EXPECT_EQ(ReadFile(QStringLiteral("keep/mine.txt")), "kept");
}

// A line that cannot be placed on a sheet (its unit code a listed code only once trimmed, its kind
// none, its key no line number) refuses the whole package as a damaged file, naming member, line
// and column. A value its column cannot hold refuses it too, but the file is whole: it is named
// as its sender finds it, by unit, sheet, item or line and column. As a collected upload and as a
// restored backup; the database stays as it was.
TEST_F(ReceiveTest, FieldsTheirColumnsCannotHoldRefuseThePackage)
{
    const QString upload = Upload(QStringLiteral("110100"));
    Unpack(upload, QStringLiteral("good"));
    PackageSpec spec = Spec(PackageKind::Backup, QStringLiteral("110100"));
    ASSERT_EQ(WritePackage(spec, PathIn(QStringLiteral("b.VJ")), {}), QString());
    const QString backup = PathIn(QStringLiteral("b.VJ"));
    const QByteArray fix = ReadFile(QStringLiteral("good/") + kFixMember);
    const QByteArray floating = ReadFile(QStringLiteral("good/") + kFloatMember);
    const auto detail = [](const QByteArray& pjid, const QByteArray& unit, const QByteArray& name) {
        return pjid + "|" + unit + "|0|" + name + "|1|0|01|x|null|1||0|\r\n";
    };
    // 202 bytes in GBK: the servers' columns count bytes.
    const QString name101(101, QChar(u'名'));
    const QString kBeyondRange = QStringLiteral("超出金额的范围（最多13位整数，即±9,999,999,999,999.99）");
    const QString kBeyondDetailRange = QStringLiteral("超出金额的范围（最多12位整数，即±999,999,999,999.99）");
    // Where the sender finds the bad lines: item 9 of the declaration, and PJID 9 follows the
    // unit's administrative lines 1 and 2 on the detail sheet.
    const QString kItemNine = QStringLiteral("单位110100（江北省教育厅机关）“行政单位资产核实申报表”第9项（固定资产）");
    const QString kLineThree = QStringLiteral("单位110100（江北省教育厅机关）“行政单位申报处理明细表”第3行");
    struct Case {
        const char* what;
        QString member;
        QByteArray line;
        QString error;  // after the member's name and the line, or the row's place
        ReadFault fault = ReadFault::Package;
    } cases[] = {
        {"leading blank", kFloatMember, detail("9", " 110100", "x"), "的单位编码“ 110100”不是文件所列的单位"},
        {"trailing blank", kFloatMember, detail("9", "110100 ", "x"), "的单位编码“110100 ”不是文件所列的单位"},
        {"trailing tab", kFloatMember, detail("9", "110100\t", "x"), "的单位编码“110100\t”不是文件所列的单位"},
        {"trailing full-width blank", kFloatMember, detail("9", ToAnsi(QStringLiteral("110100\u3000")), "x"),
         QStringLiteral("的单位编码“110100\u3000”不是文件所列的单位")},
        {"trailing blank, declarations", kFixMember, "110100 |0|9|1|1|1|1|1|1|1|1|1|\r\n",
         "的单位编码“110100 ”不是文件所列的单位"},
        {"report kind 7", kFixMember, "110100|7|9|1|1|1|1|1|1|1|1|1|\r\n", "的“套表类型”列“7”不在0到1之间"},
        {"report kind x", kFloatMember, "9|110100|x|n|1|0|01|x|null|1||0|\r\n", "的“套表类型”列“x”不是整数"},
        {"1e999", kFixMember, "110100|0|9|1e999|1|1|1|1|1|1|1|1|\r\n", "的“账面数”列“1e999”不是数值", ReadFault::Value},
        {"NaN", kFixMember, "110100|0|9|1|NaN|1|1|1|1|1|1|1|\r\n", "的“清查变动增加数”列“NaN”不是数值", ReadFault::Value},
        {"abc", kFloatMember, "9|110100|0|n|abc|0|01|x|null|1||0|\r\n", "的“申报损益金额”列“abc”不是数值", ReadFault::Value},
        {"a 40-digit key", kFloatMember, detail("1234567890123456789012345678901234567890", "110100", "x"),
         "的“序号”列“1234567890123456789012345678901234567890”不在-2147483648到2147483647之间"},
        {"a 40-digit amount", kFixMember, "110100|0|9|1234567890123456789012345678901234567890|1|1|1|1|1|1|1|1|\r\n",
         "的“账面数”列“1234567890123456789012345678901234567890”" + kBeyondRange, ReadFault::Value},
        {"16 digits before the point", kFixMember, "110100|0|9|9999999999999999.99|1|1|1|1|1|1|1|1|\r\n",
         "的“账面数”列“9999999999999999.99”" + kBeyondRange, ReadFault::Value},
        {"14 digits before the point", kFixMember, "110100|0|9|1|99999999999999.99|1|1|1|1|1|1|1|\r\n",
         "的“清查变动增加数”列“99999999999999.99”" + kBeyondRange, ReadFault::Value},
        {"rounding up to 14 digits before the point", kFixMember, "110100|0|9|9999999999999.995|1|1|1|1|1|1|1|1|\r\n",
         "的“账面数”列“9999999999999.995”" + kBeyondRange, ReadFault::Value},
        {"a detail amount of 13 digits", kFloatMember, "9|110100|0|n|-9999999999999.99|0|01|x|null|1||0|\r\n",
         "的“申报损益金额”列“-9999999999999.99”" + kBeyondDetailRange, ReadFault::Value},
        {"a detail amount rounding up to 13 digits", kFloatMember,
         "9|110100|0|n|999999999999.995|0|01|x|null|1||0|\r\n",
         "的“申报损益金额”列“999999999999.995”" + kBeyondDetailRange, ReadFault::Value},
        {"NUL in a name", kFloatMember, detail("9", "110100", QByteArray("a\0b", 3)),
         "的“项目名称”列含有数据库不能保存的字符（空字符或不成对的代理字符）", ReadFault::Value},
        {"a name longer than its column", kFloatMember, detail("9", "110100", ToAnsi(name101)),
         "的“项目名称”列超过200个字节（一个汉字占两个字节）", ReadFault::Value},
        {"handling type 3", kFloatMember, "9|110100|0|n|1|0|01|x|null|1||3|\r\n", "的“处理类型”列“3”不在0到2之间", ReadFault::Value},
        {"14 digits in a line of an unlisted unit", kFixMember, "110110|0|9|99999999999999.99|1|1|1|1|1|1|1|1|\r\n",
         "的单位编码“110110”不是文件所列的单位"},
        {"an item with a trailing blank", kFixMember, "110100|0|2 |1|1|1|1|1|1|1|1|1|\r\n",
         "的“项目”列“2 ”不是“行政单位资产核实申报表”的项目"},
        {"an item with a leading zero", kFixMember, "110100|0|02|1|1|1|1|1|1|1|1|1|\r\n",
         "的“项目”列“02”不是“行政单位资产核实申报表”的项目"},
        {"item 99", kFixMember, "110100|1|99|1|1|1|1|1|1|1|1|1|\r\n",
         "的“项目”列“99”不是“事业单位资产核实申报表”的项目"},
        {"item 31 of the administrative sheet", kFixMember, "110100|0|31|1|1|1|1|1|1|1|1|1|\r\n",
         "的“项目”列“31”不是“行政单位资产核实申报表”的项目"},
        {"item abc", kFixMember, "110100|0|abc|1|1|1|1|1|1|1|1|1|\r\n",
         "的“项目”列“abc”不是“行政单位资产核实申报表”的项目"},
        {"an item twice", kFixMember, "110100|0|1|5|5|5|5|5|5|5|5|5|\r\n",
         "与第1行的“单位代码”、“套表类型”、“项目”都相同，同是单位110100（江北省教育厅机关）“行政单位资产核实申报表”第1项（资产合计）"},
        {"a detail line twice", kFloatMember, floating.left(floating.indexOf("\r\n") + 2),
         "与第1行的“单位代码”、“套表类型”、“序号”都相同，同是单位110100（江北省教育厅机关）“行政单位申报处理明细表”第1行"},
        {"a detail line's key once more with a leading zero", kFloatMember, detail("01", "110100", "x"),
         "与第1行的“单位代码”、“套表类型”、“序号”都相同，同是单位110100（江北省教育厅机关）“行政单位申报处理明细表”第1行"},
    };
    const QByteArray* sound[] = {&fix, &floating};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The bad line follows the sound ones: they are in when it comes.
        const QByteArray member = *sound[c.member == kFloatMember] + c.line;
        const int line = int(member.count("\r\n"));
        const QString expected =
            c.fault == ReadFault::Value ? (c.member == kFixMember ? kItemNine : kLineThree) + c.error
                                        : c.member + QStringLiteral("第") + QString::number(line) + QStringLiteral("行") + c.error;
        for (const auto& [path, kind] :
             {std::pair{upload, PackageKind::Upload}, std::pair{backup, PackageKind::Backup}}) {
            const QStringList before = State();
            const QString bad = Tampered(path, {{c.member, member}}, kind == PackageKind::Upload ? "bad.KX" : "bad.VJ");
            ReceivedPackage p;
            ASSERT_EQ(ReadReceivedPackage(bad, Scratch(), kind, p), QString());
            ReadFault fault = ReadFault::None;
            EXPECT_EQ(LoadReceivedPackage(p, Scratch(), QStringLiteral("1101"), {}, &fault), expected);
            EXPECT_EQ(fault, c.fault);
            EXPECT_EQ(State(), before);
        }
    }
    // The sound lines alone are taken in.
    EXPECT_EQ(Receive(Tampered(upload, {{kFixMember, fix}}), PackageKind::Upload), QString());
}

// Line numbers far apart, below zero or near the 32-bit bound are told apart as the database
// tells them: distinct ones are all taken in, a repeated one is named with its first line.
TEST_F(ReceiveTest, RepeatedLineNumbersAreFoundWhereverTheyLie)
{
    const QString upload = Upload(QStringLiteral("110100"));
    Unpack(upload, QStringLiteral("sound"));
    const QByteArray floating = ReadFile(QStringLiteral("sound/") + kFloatMember);
    const int sound = int(floating.count("\r\n"));
    const auto lines = [](std::initializer_list<const char*> ids) {
        QByteArray bytes;
        for (const char* id : ids) bytes += QByteArray(id) + "|110100|0|x|1|0|01|x|null|1||0|\r\n";
        return bytes;
    };
    struct Case {
        const char* what;
        QByteArray added;
        int repeatedFrom;  // the added line repeated, from 1; 0: none
    } cases[] = {
        {"far apart and below zero", lines({"70000", "5000000", "-7", "64", "2147483647", "-2147483648", "3", "128"}), 0},
        {"a far one twice", lines({"5000000", "64", "5000000"}), 1},
        {"one below zero twice", lines({"-7", "4", "-7"}), 1},
        {"the largest twice", lines({"9", "2147483647", "2147483647"}), 2},
        {"a near one after far ones", lines({"900", "65", "66", "65"}), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString package = Tampered(upload, {{kFloatMember, floating + c.added}});
        const QString result = Receive(package, PackageKind::Upload);
        if (c.repeatedFrom == 0) {
            EXPECT_EQ(result, QString());
            EXPECT_EQ(Rows(QStringLiteral("SELECT COUNT(*) FROM TBLDETAIL WHERE UNITID='110100'")),
                      QStringList{QString::number(sound + int(c.added.count("\r\n")))});
        } else {
            EXPECT_TRUE(result.contains(QStringLiteral("与第%1行的“单位代码”、“套表类型”、“序号”都相同").arg(sound + c.repeatedFrom)))
                << result.toStdString();
        }
    }
}

// Packages that cannot be read say why, and whose the fault is: the sender's package, a member
// it lacks, or this machine. A member name held twice is refused before anything is extracted.
TEST_F(ReceiveTest, UnreadablePackagesNameTheirCause)
{
    const QString good = Upload(QStringLiteral("110100"));
    const QString dir = Unpack(good, QStringLiteral("members"));
    QByteArray zip = ReadFile(QStringLiteral("up.KX"));
    WriteFile(QStringLiteral("cut.KX"), zip.left(zip.size() / 2));
    WriteFile(QStringLiteral("note.KX"), "not a zip");
    WriteFile(QStringLiteral("empty.KX"), "");
    // Twice TBLDETAIL.txt: a fifth member renamed in the archive's bytes, once exactly and once
    // in other letters.
    QStringList files;
    for (const QString& m : PackageMembers()) files << dir + QLatin1Char('/') + m;
    WriteFile(QStringLiteral("members/TBLDETAIX.txt"), "1|110100|0|x|1|0|01|x|null|1||0|\r\n");
    ASSERT_EQ(ArchiveFiles(files + QStringList{dir + QStringLiteral("/TBLDETAIX.txt")},
                           PathIn(QStringLiteral("twice.KX")), true),
              QString());
    zip = ReadFile(QStringLiteral("twice.KX"));
    WriteFile(QStringLiteral("twice.KX"), QByteArray(zip).replace("TBLDETAIX.txt", "TBLDETAIL.txt"));
    WriteFile(QStringLiteral("case.KX"), QByteArray(zip).replace("TBLDETAIX.txt", "tbldetail.txt"));
    ASSERT_EQ(ArchiveFiles(files.mid(0, 3), PathIn(QStringLiteral("three.KX")), true), QString());
    WriteFile(QStringLiteral("scratch-file"), "a file where the folder belongs");

    struct Case {
        const char* package;
        QString scratch;
        ReadFault fault;
        QString error;
    } cases[] = {
        {"note.KX", Scratch(), ReadFault::Package, "不是zip压缩文件"},
        {"empty.KX", Scratch(), ReadFault::Package, "不是zip压缩文件"},
        {"cut.KX", Scratch(), ReadFault::Package, "压缩文件已损坏："},
        {"twice.KX", Scratch(), ReadFault::Package, "压缩包中的成员TBLDETAIL.txt出现了不止一次"},
        {"case.KX", Scratch(), ReadFault::Package, "压缩包中的成员tbldetail.txt出现了不止一次"},
        {"three.KX", Scratch(), ReadFault::MissingMember, "文件缺失TAVO.inf"},
        {"up.KX", PathIn(QStringLiteral("scratch-file")), ReadFault::Local,
         "临时文件夹" + PathIn(QStringLiteral("scratch-file")) + "不能建立或写入"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.package);
        ClearScratch(Scratch());
        ReceivedPackage p;
        ReadFault fault = ReadFault::None;
        const QString error =
            ReadReceivedPackage(PathIn(QString::fromLatin1(c.package)), c.scratch, PackageKind::Upload, p, &fault);
        EXPECT_TRUE(error.startsWith(c.error)) << error.toStdString();
        EXPECT_EQ(fault, c.fault);
        // Refused before a member is extracted (the members of the one that lacks a member are).
        if (c.fault != ReadFault::MissingMember) {
            EXPECT_TRUE(QDir(Scratch()).isEmpty());
        }
    }
}

// Members made to hold their reader: a few megabytes that expand to gigabytes of blank lines, of
// one endless line, or past the size their archive gives them. Each is refused at its first sign,
// by what a real package can hold, and names the member; nothing of the package is taken in.
TEST_F(ReceiveTest, MembersBeyondWhatAPackageHoldsAreRefused)
{
    const QString good = Upload(QStringLiteral("110100"));
    const QByteArray blankLines = QByteArray("\r\n").repeated(512 * 1024);  // 1 MB
    const QByteArray blanks(1024 * 1024, ' ');
    const struct Case {
        const char* what;
        RepeatedMember member;
        QString refusal;
    } cases[] = {
        {"2 GB of blank lines",
         {kFloatMember, blankLines, 2048},
         QStringLiteral("TBLDETAIL.txt超过%1行，多于数据包能容纳的行数，不能接收").arg(kMaxDetailLines)},
        {"a unit list of blank lines",
         {kUnitMember, blankLines, 1},
         QStringLiteral("TBLUNIT.txt超过%1行，多于数据包能容纳的行数，不能接收").arg(kMaxPackageUnits)},
        {"a header of 1 GB",
         {kHeadMember, blankLines, 1024},
         QStringLiteral("TAVO.inf解压后超过%1字节，大于数据包能容纳的大小，不能接收").arg(kMaxHeaderBytes)},
        {"one line of 2 GB", {kFixMember, blanks, 2048}, QStringLiteral("TBLASDE.txt第1行过长")},
        {"2 GB declared as 1 MB",
         {kFloatMember, blankLines, 2048, 1024 * 1024},
         QStringLiteral("TBLDETAIL.txt解压后大于压缩包记录的大小")},
    };
    const QStringList before = State();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReceivedPackage p;
        ReadFault fault = ReadFault::None;
        const QString bomb = WithRepeatedMember(good, c.member, PathIn(QStringLiteral("bomb.KX")));
        QString refusal = ReadReceivedPackage(bomb, Scratch(), PackageKind::Upload, p, &fault);
        // The data members inflate while the package is checked: the load meets their refusal.
        if (refusal.isEmpty()) refusal = LoadReceivedPackage(p, Scratch(), QStringLiteral("1101"), {}, &fault);
        EXPECT_EQ(refusal, c.refusal);
        EXPECT_EQ(fault, ReadFault::Package);
        EXPECT_EQ(State(), before);
    }
}
