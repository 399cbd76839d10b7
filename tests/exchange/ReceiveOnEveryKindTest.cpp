#include "ReceiveFixture.h"

// The server path through the stand-ins: the SQLite ODBC driver in place of SQL Server and
// Oracle, and for Oracle the loader script that fills the work tables of its file with the sqlite3
// shell, a session of its own that waits on no lock and keeps the blanks around a field.
class ServerReceiveTest : public ReceiveTest {
protected:
    virtual int Kind() const { return 2; }
    void SetUp() override
    {
        ReceiveTest::SetUp();
        package_ = Upload(QStringLiteral("110100"));
        declarations_ = Declarations().filter(QStringLiteral("110100|"));
        details_ = Details().filter(QStringLiteral("|110100|"));
        CreateDatabase(QStringLiteral("Supervisor"), {}, Kind());
        LoadDemoDatabase();
        FillUnitsFromInventory();
        Exec(QStringLiteral("UPDATE TBLUNIT SET XCHECKFLAG=1, SCHECKFLAG=1, UNITFLAG=0"));
        Exec(QStringLiteral("INSERT INTO TBLASDE VALUES ('110100',0,'9',1,1,1,1,1,1,1,1,1)"));
        WriteFile(QStringLiteral("fake/sqlldr"), kFakeLoader);
        QFile::setPermissions(PathIn(QStringLiteral("fake/sqlldr")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QDir().mkpath(PathIn(QStringLiteral("seen")));
        qputenv("FAKE_LOADER_OUT", PathIn(QStringLiteral("seen")).toLocal8Bit());
        qputenv("FAKE_LOADER_DB", DatabaseFile().toLocal8Bit());
        fake_.emplace(PathIn(QStringLiteral("fake/sqlldr")));
        loader_ = &*fake_;
    }
    void TearDown() override
    {
        for (const char* name : {"FAKE_LOADER_OUT", "FAKE_LOADER_DB", "FAKE_LOADER_EXIT", "FAKE_LOADER_KILL"})
            qunsetenv(name);
        ReceiveTest::TearDown();
    }
    // The SQLite file behind the connection.
    QString DatabaseFile() const
    {
        return Kind() == 0   ? DBTable::LocalDatabaseFile()
               : Kind() == 1 ? gDBName
                             : PathIn(DBTable::OdbcConnectionString());
    }
    // Rows of a collection's loads still in the work tables: their kinds are marked.
    static QStringList MarkedRows()
    {
        return Rows(QStringLiteral("SELECT UNITID, RPTTYPE FROM TMPTBLASDE WHERE RPTTYPE > 1 UNION ALL "
                                   "SELECT UNITID, RPTTYPE FROM TMPTBLDETAIL WHERE RPTTYPE > 1"));
    }
    QString package_;
    QStringList declarations_, details_;
    std::optional<LoaderProcess> fake_;  // the stand-in for SQL*Loader
};

// The bulk loader cannot check lines: on Oracle a bad line refuses the package before it runs.
TEST_F(ServerReceiveTest, OracleChecksTheLinesBeforeTheLoader)
{
    struct CountingLoader : BulkLoader {
        mutable int runs = 0;
        bool Run(const QString&, QString&) const override { return ++runs > 0; }
    };
    const QString bad = Tampered(package_, {{kFloatMember, "9|110100|0|x|\r\n"}});
    ReceivedPackage p;
    ASSERT_EQ(ReadReceivedPackage(bad, Scratch(), PackageKind::Upload, p), QString());
    const CountingLoader counting;
    ReadFault fault = ReadFault::None;
    const QString error = LoadReceivedPackage(p, Scratch(), QStringLiteral("1101"), {}, &fault, counting);
    EXPECT_EQ(error, QStringLiteral("TBLDETAIL.txt第1行的字段数不对"));
    EXPECT_EQ(fault, ReadFault::Package);
    EXPECT_EQ(counting.runs, 0);
}

// The loader fills the work tables, then the program's transaction replaces the unit's rows from
// them; collecting the unit again does not wait on the program's own locks. What the saves keep in
// the work tables stays, and nothing of the loads.
TEST_F(ServerReceiveTest, LoaderFillsTheWorkTablesAndTheTransactionMovesTheRows)
{
    Exec(QStringLiteral("INSERT INTO TMPTBLASDE VALUES ('110110',0,'1',5,5,5,5,5,5,5,5,5)"));
    Exec(QStringLiteral("INSERT INTO TMPTBLDETAIL VALUES (1,'110110',0,'上次保存',1,'0','01','x',NULL,'1','',0)"));
    const QStringList saved =
        Rows(QStringLiteral("SELECT * FROM TMPTBLASDE UNION ALL SELECT UNITID FROM TMPTBLDETAIL"));
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(Receive(package_, PackageKind::Upload), QString());
        EXPECT_EQ(Declarations(), declarations_);
        EXPECT_EQ(Details(), details_);
        EXPECT_TRUE(Flags().contains(QStringLiteral("1101|0|0|0")));
        EXPECT_EQ(Rows(QStringLiteral("SELECT * FROM TMPTBLASDE UNION ALL SELECT UNITID FROM TMPTBLDETAIL")), saved);
    }
}

// A loader that fails at its login or is killed leaves every row and flag as it was, and says so.
TEST_F(ServerReceiveTest, FailedOrKilledLoaderLeavesTheRows)
{
    const QStringList before = State();
    for (const char* variable : {"FAKE_LOADER_EXIT", "FAKE_LOADER_KILL"}) {
        SCOPED_TRACE(variable);
        qputenv(variable, "1");
        const QString error = Receive(package_, PackageKind::Upload);
        qunsetenv(variable);
        EXPECT_TRUE(error.contains(QStringLiteral("未能装入表tblasde"))) << error.toStdString();
        EXPECT_EQ(State(), before);
        EXPECT_EQ(MarkedRows(), QStringList());
    }
}

namespace {

// Runs the loader, then, once both members are loaded and before the program moves their rows,
// the work of another client.
struct LoaderThenOtherWork : BulkLoader {
    std::function<void()> between;
    mutable int runs = 0;
    bool Run(const QString& parameterFile, QString& error) const override
    {
        LoaderProcess loader(ProgramPath(QStringLiteral("fake/sqlldr")));
        if (!loader.Run(parameterFile, error)) return false;
        if (++runs == 2 && between) between();
        return true;
    }
};

}  // namespace

// Another client saves a detail sheet, or empties the work table as only the detail saves of old
// did, while the loaded rows wait for their move: the collection brings exactly the package's rows
// and the other client's save stays whole, or it is refused with every row as it was, says why,
// leaves nothing in the work tables and succeeds when run again.
TEST_F(ServerReceiveTest, OtherClientsBetweenTheLoadAndTheMoveCannotChangeWhatIsCollected)
{
    const QString file = DatabaseFile();
    LoaderThenOtherWork otherWork;
    LoaderThenOtherWork* other = &otherWork;
    loader_ = other;
    // As many lines for the package's unit as the package has: counting alone cannot tell them.
    QStringList sameCount;
    for (int i = 1; i <= details_.size(); ++i) sameCount << QStringLiteral("另一台计算机%1").arg(i);
    struct Case {
        const char* what;
        std::function<void()> work;
        QStringList otherDetails;  // the other client's lines that stay in TBLDETAIL
        bool refused;
    } cases[] = {
        {"a detail save of another unit",
         [] { SaveDetail(QStringLiteral("110110"), 0, {QStringLiteral("督导室的")}); },
         {QStringLiteral("110110|督导室的")},
         false},
        {"a detail save of the package's unit with as many lines",
         [&] { SaveDetail(QStringLiteral("110100"), 0, sameCount); },
         {},
         false},
        {"a client that empties the whole work table",
         [&] {
             QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other client"));
             db.setDatabaseName(file);
             ASSERT_TRUE(db.open());
             QSqlQuery q(db);
             EXPECT_TRUE(q.exec(QStringLiteral("DELETE FROM TMPTBLDETAIL")));
             EXPECT_TRUE(q.exec(QStringLiteral("INSERT INTO TMPTBLDETAIL (PJID, UNITID, RPTTYPE, PJNAME) "
                                               "VALUES (1, '110100', 0, '另一台计算机')")));
             q = QSqlQuery();
             db.close();
         },
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Exec(QStringLiteral("DELETE FROM TBLDETAIL WHERE UNITID <> '110100'"));
        const QStringList before = State();
        other->runs = 0;
        other->between = c.work;
        const QString error = Receive(package_, PackageKind::Upload);
        QSqlDatabase::removeDatabase(QStringLiteral("other client"));
        other->between = {};
        EXPECT_EQ(MarkedRows(), QStringList());
        if (c.refused) {
            EXPECT_TRUE(error.startsWith(QStringLiteral("装入表tbldetail时数据库上有其他操作同时进行：")))
                << error.toStdString();
            EXPECT_TRUE(error.endsWith(QStringLiteral("数据没有改动，可以重新收集或恢复。"))) << error.toStdString();
            EXPECT_EQ(State(), before);
            ASSERT_EQ(Receive(package_, PackageKind::Upload), QString());
        } else {
            EXPECT_EQ(error, QString());
        }
        EXPECT_EQ(Declarations(), declarations_);
        EXPECT_EQ(Details().filter(QStringLiteral("|110100|")), details_);
        EXPECT_EQ(Rows(QStringLiteral("SELECT UNITID, PJNAME FROM TBLDETAIL WHERE UNITID <> '110100'")),
                  c.otherDetails);
    }
}

// The same package on every kind: the SQLite file itself and both server kinds through ODBC.
class ReceiveOnEveryKind : public ServerReceiveTest, public ::testing::WithParamInterface<int> {
protected:
    int Kind() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Kinds, ReceiveOnEveryKind, ::testing::Values(0, 1, 2, kDBTypePostgreSql), DatabaseKindName);

// Each kind stores a line exactly as it was checked, or refuses it naming member, line and column,
// or a value its column cannot hold by its sender's unit, sheet, item or line and column: a blank
// or TAB before a line goes with the line's outer blanks, one before a unit code inside the line
// makes it no listed code; a name's width counts the bytes of its GBK form.
TEST_P(ReceiveOnEveryKind, LinesAreStoredAsCheckedOrRefused)
{
    Unpack(package_, QStringLiteral("good"));
    const QByteArray fix = ReadFile(QStringLiteral("good/") + kFixMember);
    const QByteArray floating = ReadFile(QStringLiteral("good/") + kFloatMember);
    const auto detail = [](const QByteArray& head, const QByteArray& unit, const QString& name) {
        return head + "9|" + unit + "|0|" + ToAnsi(name) + "|1|0|01|x|null|1||0|\r\n";
    };
    const QString name100(100, QChar(u'名')), name101(101, QChar(u'名'));
    const QString declared = QStringLiteral("SELECT UNITID FROM TBLASDE WHERE PJPOS='8'");
    const QString detailed = QStringLiteral("SELECT UNITID, PJNAME FROM TBLDETAIL WHERE PJID=9");
    struct Case {
        const char* what;
        QString member;
        QByteArray line;
        QString error;  // after the member's name and the line, or place; empty when taken in
        QString query;
        QStringList stored;
        QString place = {};  // of a value the sender must correct
    } cases[] = {
        {"blank before a declaration line", kFixMember, " 110100|0|8|1|1|1|1|1|1|1|1|1|\r\n", {}, declared, {"110100"}},
        {"TAB before a declaration line", kFixMember, "\t110100|0|8|1|1|1|1|1|1|1|1|1|\r\n", {}, declared, {"110100"}},
        {"blank before a detail line", kFloatMember, detail(" ", "110100", "x"), {}, detailed, {"110100|x"}},
        {"blank before a detail's unit",
         kFloatMember,
         detail("", " 110100", "x"),
         "的单位编码“ 110100”不是文件所列的单位",
         {},
         {}},
        {"TAB before a detail's unit",
         kFloatMember,
         detail("", "\t110100", "x"),
         "的单位编码“\t110100”不是文件所列的单位",
         {},
         {}},
        {"a name of 100 Chinese characters",
         kFloatMember,
         detail("", "110100", name100),
         {},
         detailed,
         {"110100|" + name100}},
        {"a name of 101 Chinese characters",
         kFloatMember,
         detail("", "110100", name101),
         "的“项目名称”列超过200个字节（一个汉字占两个字节）",
         {},
         {},
         "单位110100（江北省教育厅机关）“行政单位申报处理明细表”第3行"},
        {"empty fields of a detail line",
         kFloatMember,
         "9|110100|0||||01|||||0|\r\n",
         {},
         "SELECT PJNAME, DPMONEY, PALTYPE, ASSETSTYPENAME, EVIDENCEID, EVIDENCECNT, PMEMO FROM TBLDETAIL WHERE PJID=9",
         {"<null>|<null>|<null>|<null>|<null>|<null>|<null>"}},
        {"empty amounts of a declaration line",
         kFixMember,
         "110100|0|8||1|1|1|1|1|1|1||\r\n",
         {},
         "SELECT BOOKVALUE, VERDPL FROM TBLASDE WHERE PJPOS='8'",
         {"<null>|<null>"}},
        {"an amount of 14 digits",
         kFixMember,
         "110100|0|8|12345678901234.00|0|0|0|0|0|0|0|0|\r\n",
         "的“账面数”列“12345678901234.00”超出金额的范围（最多13位整数，即±9,999,999,999,999.99）",
         {},
         {},
         "单位110100（江北省教育厅机关）“行政单位资产核实申报表”第8项（库存材料）"},
    };
    const QByteArray* sound[] = {&fix, &floating};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray member = *sound[c.member == kFloatMember] + c.line;
        const QStringList before = State();
        const QString error = Receive(Tampered(package_, {{c.member, member}}), PackageKind::Upload);
        if (c.error.isEmpty()) {
            ASSERT_EQ(error, QString());
            EXPECT_EQ(Rows(c.query), c.stored);
            EXPECT_EQ(
                Rows(QStringLiteral("SELECT DISTINCT UNITID FROM TBLASDE UNION SELECT DISTINCT UNITID FROM TBLDETAIL")),
                QStringList{"110100"});
            EXPECT_EQ(Declarations().filter(QStringLiteral("110100|")).size(),
                      declarations_.size() + (c.member == kFixMember));
            EXPECT_EQ(Details().size(), details_.size() + (c.member == kFloatMember));
        } else {
            const QString where =
                c.place.isEmpty()
                    ? c.member + QStringLiteral("第") + QString::number(member.count("\r\n")) + QStringLiteral("行")
                    : c.place;
            EXPECT_EQ(error, where + c.error);
            EXPECT_EQ(State(), before);
        }
        EXPECT_EQ(MarkedRows(), QStringList());
    }
}

// The widest amounts travel with every cent on every kind: collected, backed up and restored,
// uploaded and collected again.
TEST_P(ReceiveOnEveryKind, WidestAmountsTravelWithEveryCent)
{
    Unpack(package_, QStringLiteral("good"));
    const QByteArray fix = ReadFile(QStringLiteral("good/") + kFixMember) +
                           "110100|0|8|9999999999999.99|-9999999999999.99|0.01|1234567890123.45|0|0|0|0|0|\r\n";
    const QByteArray floating =
        ReadFile(QStringLiteral("good/") + kFloatMember) + "9|110100|0|x|-999999999999.99|0|01|x|null|1||0|\r\n";
    const auto amounts = [] {
        return Rows(QStringLiteral("SELECT BOOKVALUE, CHKINCREASE, CHKREDUCE, UNITARDDPL FROM TBLASDE "
                                   "WHERE UNITID='110100' AND PJPOS='8'")) +
               Rows(QStringLiteral("SELECT DPMONEY FROM TBLDETAIL WHERE PJID=9"));
    };
    const QStringList sent{"9999999999999.99|-9999999999999.99|0.01|1234567890123.45", "-999999999999.99"};
    const auto spoil = [] {
        Exec(QStringLiteral("UPDATE TBLASDE SET BOOKVALUE=0, CHKINCREASE=0, CHKREDUCE=0, UNITARDDPL=0"));
        Exec(QStringLiteral("UPDATE TBLDETAIL SET DPMONEY=0"));
    };
    ASSERT_EQ(Receive(Tampered(package_, {{kFixMember, fix}, {kFloatMember, floating}}), PackageKind::Upload), QString());
    EXPECT_EQ(amounts(), sent);

    const QString backup = PathIn(QStringLiteral("b.VJ"));
    ASSERT_EQ(WritePackage(Spec(PackageKind::Backup, QStringLiteral("110100")), backup, {}), QString());
    spoil();
    ASSERT_EQ(Receive(backup, PackageKind::Backup), QString());
    EXPECT_EQ(amounts(), sent);

    const QString upload = Upload(QStringLiteral("110100"));
    spoil();
    ASSERT_EQ(Receive(upload, PackageKind::Upload), QString());
    EXPECT_EQ(amounts(), sent);
}

// A collection over the rows it brought before replaces the unit's lines however many old ones
// it holds, of either kind, more than one statement deletes among them; other units' lines stay.
TEST_P(ReceiveOnEveryKind, OldLinesOfThePackagesUnitsGoHoweverManyAndOthersStay)
{
    ASSERT_EQ(Receive(package_, PackageKind::Upload), QString());
    Exec(QStringLiteral("INSERT INTO TBLDETAIL (PJID,UNITID,RPTTYPE,PJNAME) VALUES (7,'110110',0,'别的单位')"));
    const QStringList collected = Details();
    struct Case {
        const char* what;
        int kind, lines;
    } cases[] = {
        {"one old line of the other kind", 1, 1},
        {"more old lines than one statement deletes", 0, 20001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                            "INSERT INTO TBLDETAIL (PJID,UNITID,RPTTYPE,PJNAME) SELECT 100000 + i, '110100', %2, '旧的' "
                            "FROM n")
                 .arg(c.lines)
                 .arg(c.kind));
        ASSERT_EQ(Receive(package_, PackageKind::Upload), QString());
        EXPECT_EQ(Details(), collected);
    }
}

// Each collection adds a row per collected unit to the collection record, in its own transaction:
// when, by whom, from which file with which checksum; collecting again adds rows, a refused
// collection adds none.
TEST_P(ReceiveOnEveryKind, EachCollectionAddsItsUnitsToTheCollectionRecord)
{
    QFile file(package_);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString checksum = QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
    const auto collect = [&](const QString& path, const QString& by) {
        ReceivedPackage p;
        if (QString e = ReadReceivedPackage(path, Scratch(), PackageKind::Upload, p); !e.isEmpty()) return e;
        p.takenBy = by;
        return LoadReceivedPackage(p, Scratch(), QStringLiteral("1101"), {}, nullptr, *loader_);
    };
    const QString record = QStringLiteral("SELECT UNITID, COLLECTUNIT, OPERATOR, PACKAGEFILE, CHECKSUM FROM TBLCOLLECT "
                                          "ORDER BY OPERATOR");
    const QString row = QStringLiteral("110100|1101|%1|up.KX|") + checksum;

    ASSERT_EQ(collect(package_, QStringLiteral("甲")), QString());
    EXPECT_EQ(Rows(record), QStringList{row.arg(QStringLiteral("甲"))});
    const QStringList times = Rows(QStringLiteral("SELECT COLLECTTIME FROM TBLCOLLECT"));
    ASSERT_EQ(times.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")).match(times[0]).hasMatch())
        << times[0].toStdString();

    ASSERT_EQ(collect(package_, QStringLiteral("乙")), QString());
    const QStringList twice{row.arg(QStringLiteral("乙")), row.arg(QStringLiteral("甲"))};
    EXPECT_EQ(Rows(record), twice);

    EXPECT_NE(collect(Tampered(package_, {{kFloatMember, "9|110100|0|x|\r\n"}}), QStringLiteral("丙")), QString());
    EXPECT_EQ(Rows(record), twice);
}

// Where the package's units hold every row of the tables, as when a province restores its own
// backup, a refused package keeps them all and a sound one replaces them all; a table with a
// trigger of its own (the server's record of changes) still sees each of its rows go.
TEST_P(ReceiveOnEveryKind, TablesHoldingOnlyThePackagesUnitsAreReplacedOrKeptWhole)
{
    Exec(QStringLiteral("DELETE FROM TBLASDE WHERE UNITID <> '110100'"));
    Exec(QStringLiteral("DELETE FROM TBLDETAIL WHERE UNITID <> '110100'"));
    ManyDetails(QStringLiteral("110100"), 30);
    const QStringList before = State();
    const QString held = Rows(QStringLiteral("SELECT count(*) FROM TBLDETAIL")).value(0);
    Unpack(package_, QStringLiteral("good"));
    const QByteArray refusedLast =
        ReadFile(QStringLiteral("good/") + kFloatMember) + "9|110199|0|x|1|0|01|x|null|1||0|\r\n";
    EXPECT_TRUE(Receive(Tampered(package_, {{kFloatMember, refusedLast}}), PackageKind::Upload)
                    .endsWith(QStringLiteral("不是文件所列的单位")));
    EXPECT_EQ(State(), before);

    const bool server = Kind() == kDBTypePostgreSql;
    if (server) {
        Exec(QStringLiteral("CREATE TABLE gone (n bigint)"));
        Exec(QStringLiteral("CREATE FUNCTION count_gone() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN INSERT INTO "
                            "gone SELECT count(*) FROM old_rows; RETURN NULL; END'"));
        Exec(QStringLiteral("CREATE TRIGGER count_gone AFTER DELETE ON TBLDETAIL REFERENCING OLD TABLE AS old_rows "
                            "FOR EACH STATEMENT EXECUTE FUNCTION count_gone()"));
    }
    ASSERT_EQ(Receive(package_, PackageKind::Upload), QString());
    EXPECT_EQ(Declarations(), declarations_);
    EXPECT_EQ(Details(), details_);
    if (server) {
        EXPECT_EQ(Rows(QStringLiteral("SELECT sum(n) FROM gone")), QStringList{held});
    }
}

// A detail sheet saved with empty text cells, backed up and restored into a fresh database of the
// same kind, is there row for row: an empty text is NULL whichever road stored it.
TEST_P(ReceiveOnEveryKind, ARestoredBackupHoldsTheSavedDetailRowForRow)
{
    QString words;  // what a saver hands the window
    using S = SBFloatSheet;
    CellBook book;
    ASSERT_TRUE(DetailSheet(book, 0, {QStringLiteral("有凭证号"), QStringLiteral("  ")}));
    book.SetCellString(S::kEvidenceIdCol, S::RowOfLine(1), 0, QStringLiteral("P-1"));
    book.SetCellString(S::kMemoCol, S::RowOfLine(2), 0, QStringLiteral("名称是空格"));
    ASSERT_TRUE(SaveSBFloat2(QStringLiteral("110100"), book, 0, words));
    const QStringList declarations = Declarations(), details = Details();
    ASSERT_EQ(details.size(), 2);
    EXPECT_TRUE(details[1].startsWith(QStringLiteral("2|110100|0|<null>|"))) << details[1].toStdString();
    const QString backup = PathIn(QStringLiteral("b.VJ"));
    ASSERT_EQ(WritePackage(Spec(PackageKind::Backup, QStringLiteral("110100")), backup, {}), QString());

    CreateDatabase(QStringLiteral("Fresh"), {}, Kind());
    LoadDemoDatabase();
    FillUnitsFromInventory();
    qputenv("FAKE_LOADER_DB", DatabaseFile().toLocal8Bit());
    ASSERT_EQ(Receive(backup, PackageKind::Backup), QString());
    EXPECT_EQ(Declarations(), declarations);
    EXPECT_EQ(Details(), details);
}

// A backup of units whose codes a database may order otherwise than the program (letters of either
// case, signs) holds each unit's lines once, unit after unit in the order of the unit member,
// however many units each of the writer's queries reads.
TEST_P(ReceiveOnEveryKind, UnitsOfCodesInEitherCaseAreWrittenInTheListsOrder)
{
    const QStringList codes{QStringLiteral("110199Ab"), QStringLiteral("110199aA"), QStringLiteral("110199B-"),
                            QStringLiteral("110199b_"), QStringLiteral("110199Z")};
    for (int i = 0; i < codes.size(); ++i) {
        Exec(QStringLiteral("INSERT INTO TBLUNIT (UNITID, UNITNAME, UNITTYPE, GRADE, FATHERID, UNITFLAG) "
                            "VALUES ('%1', '单位%2', '0', 2, '1101', 0)")
                 .arg(codes[i])
                 .arg(i));
        Exec(QStringLiteral("INSERT INTO TBLDETAIL VALUES (1, '%1', 0, '项目', 1.5, '0', '01', NULL, NULL, NULL, NULL, 1)")
                 .arg(codes[i]));
    }
    const QString backup = PathIn(QStringLiteral("cases.VJ"));
    ASSERT_EQ(WritePackage(Spec(PackageKind::Backup, QStringLiteral("1101")), backup, {}), QString());
    const QString dir = Unpack(backup, QStringLiteral("cases"));
    QStringList listed, detailed;
    for (const QVariantList& row : MemberRows(dir + QLatin1Char('/') + kUnitMember)) listed << row.value(0).toString();
    for (const QVariantList& row : MemberRows(dir + QLatin1Char('/') + kFloatMember))
        if (detailed.isEmpty() || detailed.back() != row.value(1).toString()) detailed << row.value(1).toString();
    for (const QString& code : codes) {
        EXPECT_EQ(listed.count(code), 1) << code.toStdString();
        EXPECT_EQ(detailed.count(code), 1) << code.toStdString();
    }
    QStringList inListOrder = listed;
    inListOrder.removeIf([&](const QString& code) { return !detailed.contains(code); });
    EXPECT_EQ(detailed, inListOrder);
}

// A code in other letters is the current unit only where the database takes it for the same: a
// backup of "ab1" restores where "AB1" is the current unit on the local file and SQL Server; on
// Oracle it names no unit, and on PostgreSQL, which holds both, another unit's.
TEST_P(ReceiveOnEveryKind, ACodeInOtherLettersIsTheCurrentUnitOnlyWhereTheDatabaseComparesSo)
{
    const QString insert = QStringLiteral("INSERT INTO TBLUNIT (UNITID, UNITNAME, UNITTYPE, GRADE, FATHERID, UNITFLAG) "
                                          "VALUES ('%1', 'x', '0', 2, '1101', 0)");
    Exec(insert.arg(QStringLiteral("AB1")));
    // The stand-ins of SQL Server and Oracle are SQLite files, whose codes compare without case.
    if (Kind() == kDBTypePostgreSql) Exec(insert.arg(QStringLiteral("ab1")));
    const QString backup = Tampered(package_, {{kHeadMember, "AB1\r\nx\r\n"},
                                               {kUnitMember, "ab1|y|\r\n"},
                                               {kFixMember, ""},
                                               {kFloatMember, ""}});
    const char* const refusals[] = {"", "", "单位ab1（y）在Quorvel系统中不存在", "单位ab1（y）不是当前单位AB1或其下级单位"};
    ReceivedPackage p;
    ASSERT_EQ(ReadReceivedPackage(backup, Scratch(), PackageKind::Backup, p), QString());
    EXPECT_EQ(CheckPackageOwner(p, QStringLiteral("AB1")), QString::fromUtf8(refusals[Kind()]));
}
