#include "FileSystemCalls.h"
#include "ExchangeFixture.h"
#include "db/DBTable.h"
#include "exchange/BulkImport.h"
#include "exchange/ZipArchive.h"
#include "platform/AnsiText.h"
#include "cell/CellBook.h"
#include "cell/io/CellXlsx.h"
#include "platform/ErrorLogNote.h"
#include "platform/OwnedLock.h"
#include "platform/TempFiles.h"

#include <QDate>
#include <cerrno>
#include <functional>
#include <limits>

// An upload of the demo's reporting unit: four members in order, each read back field for
// field, and loaded back into empty tables as they were.
TEST_F(ExchangeTest, UploadOfAReportingUnitReadsBackFieldForField)
{
    PackageSpec spec = Spec(PackageKind::Upload, QStringLiteral("110100"));
    const QString package = PathIn(QStringLiteral("out/单位上报数据行政事业.KX"));
    QDir().mkpath(PathIn(QStringLiteral("out")));
    ASSERT_EQ(WritePackage(spec, package, {}), QString());

    QStringList members;
    ASSERT_EQ(ArchiveMembers(package, members), QString());
    EXPECT_EQ(members, PackageMembers());
    EXPECT_EQ(QDir(PathIn(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(package).fileName()});

    const QString dir = Unpack(package);
    PackageHeader header;
    ASSERT_EQ(ReadPackageHeader(dir + QStringLiteral("/TAVO.inf"), header), QString());
    EXPECT_EQ(header.lines, (QStringList{QStringLiteral("单位编码:110100"), QStringLiteral("单位名称:江北省教育厅机关"),
                                         QStringLiteral("上报套表类型:行政,事业")}));
    std::vector<std::pair<QString, QString>> units;
    ASSERT_EQ(ReadUnitMember(dir + QStringLiteral("/TBLUNIT.txt"), units), QString());
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0].first, QStringLiteral("110100"));

    // The bytes as the Windows peers read them: GBK, "|" escaped, every line ended by CR LF.
    const QByteArray detail = ReadFile(QStringLiteral("log/Tmp/TBLDETAIL.txt"));
    EXPECT_TRUE(detail.startsWith(QByteArray("1|110100|0|\x81\x7c" "a\x01" "b\x02" "c\x03" "d \x95\x7c\x01|1234.5|0|01|")));
    EXPECT_TRUE(detail.contains("|null|  2 |null|null|\r\n"));
    EXPECT_EQ(detail.count("\r\n"), 3);
    EXPECT_EQ(detail.count('\n'), 3);
    EXPECT_EQ(ReadFile(QStringLiteral("log/Tmp/TBLUNIT.txt")), ToAnsi(QStringLiteral("110100|江北省教育厅机关|0|1|1101|0|1|1|\r\n")));

    const std::vector<QVariantList> rows = MemberRows(dir + QStringLiteral("/TBLDETAIL.txt"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][3].toString(), kTricky);
    EXPECT_TRUE(rows[0][8].isNull());
    EXPECT_TRUE(rows[0][11].isNull());
    EXPECT_EQ(rows[0][9].toString(), QStringLiteral("  2 "));

    const QStringList declarations = Declarations(), details = Details();
    Exec(QStringLiteral("DELETE FROM TBLASDE"));
    Exec(QStringLiteral("DELETE FROM TBLDETAIL"));
    ImportResult fix = ImportDataFromTxt(dir + QStringLiteral("/TBLASDE.txt"), QStringLiteral("tblasde"));
    ImportResult flt = ImportDataFromTxt(dir + QStringLiteral("/TBLDETAIL.txt"), QStringLiteral("tbldetail"));
    EXPECT_TRUE(fix.Complete()) << fix.error.toStdString() << fix.refused.join(QLatin1Char(';')).toStdString();
    EXPECT_TRUE(flt.Complete()) << flt.error.toStdString() << flt.refused.join(QLatin1Char(';')).toStdString();
    EXPECT_EQ(fix.rows, 2);
    EXPECT_EQ(flt.rows, 3);
    EXPECT_EQ(Declarations(), declarations.filter(QStringLiteral("110100|")));
    EXPECT_EQ(Details(), details.filter(QStringLiteral("|110100|")));
}

// The rows an upload and a backup of the summary unit carry.
TEST_F(ExchangeTest, SummaryUnitUploadAndBackupSelectTheirRows)
{
    PackageSpec upload = Spec(PackageKind::Upload, QStringLiteral("1101"));
    upload.rptType = QStringLiteral("0");
    upload.handlingList = HandlingList(true, false);
    ASSERT_EQ(WritePackage(upload, PathIn(QStringLiteral("a.KX")), {}), QString());
    const QString up = Unpack(PathIn(QStringLiteral("a.KX")), QStringLiteral("up"));
    std::vector<std::pair<QString, QString>> units;
    ASSERT_EQ(ReadUnitMember(up + QStringLiteral("/TBLUNIT.txt"), units), QString());
    QStringList codes;
    for (const auto& u : units) codes << u.first;
    EXPECT_EQ(codes, (QStringList{QStringLiteral("1101"), QStringLiteral("110100"), QStringLiteral("110110"),
                                  QStringLiteral("110120"), QStringLiteral("110130"), QStringLiteral("11014110"),
                                  QStringLiteral("11014120")}));
    EXPECT_TRUE(ReadFile(QStringLiteral("up/TBLUNIT.txt")).startsWith(ToAnsi(QStringLiteral("1101|江北省教育厅汇总|1|0|null|0|1|1|\r\n"))));
    std::vector<QVariantList> rows = MemberRows(up + QStringLiteral("/TBLDETAIL.txt"));
    QStringList ids;
    for (const auto& r : rows) ids << r[0].toString();
    EXPECT_EQ(ids, (QStringList{QStringLiteral("2"), QStringLiteral("4")}));  // kind 0, handling 0 or 2
    PackageHeader header;
    ASSERT_EQ(ReadPackageHeader(up + QStringLiteral("/TAVO.inf"), header), QString());
    EXPECT_EQ(header.kinds, QStringLiteral("行政"));

    PackageSpec backup = Spec(PackageKind::Backup, QStringLiteral("1101"));
    ASSERT_EQ(WritePackage(backup, PathIn(QStringLiteral("b.VJ")), {}), QString());
    const QString bk = Unpack(PathIn(QStringLiteral("b.VJ")), QStringLiteral("bk"));
    EXPECT_TRUE(ReadFile(QStringLiteral("bk/TBLUNIT.txt")).startsWith(ToAnsi(QStringLiteral("110100|江北省教育厅机关|0|1|1101|0|\r\n"))));
    EXPECT_EQ(MemberRows(bk + QStringLiteral("/TBLDETAIL.txt")).size(), 4u);
    ASSERT_EQ(ReadPackageHeader(bk + QStringLiteral("/TAVO.inf"), header), QString());
    EXPECT_EQ(header.lineCount, 2);
}

// A value with no GBK form stops the run with the value named; an earlier package and the
// user's files of the member names stay as they were, and nothing is left beside them.
TEST_F(ExchangeTest, FailedRunLeavesTheEarlierPackageAndTheFolderAlone)
{
    WriteFile(QStringLiteral("out/p.KX"), "earlier package");
    WriteFile(QStringLiteral("out/TBLUNIT.txt"), "the user's own file");
    Exec(QStringLiteral("UPDATE TBLDETAIL SET PMEMO='笑😀' WHERE PJID=3"));
    const QString error = WritePackage(Spec(PackageKind::Upload, QStringLiteral("110100")), PathIn(QStringLiteral("out/p.KX")), {});
    EXPECT_TRUE(error.contains(QStringLiteral("笑😀"))) << error.toStdString();
    EXPECT_EQ(ReadFile(QStringLiteral("out/p.KX")), "earlier package");
    EXPECT_EQ(ReadFile(QStringLiteral("out/TBLUNIT.txt")), "the user's own file");
    EXPECT_EQ(QDir(PathIn(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// Where the folder's disk takes no file locks a claim has no lock to leave: three writes leave
// the packages alone, and the run's scratch folder holds nothing of theirs.
TEST_F(ExchangeTest, WritesIntoAFolderWithoutFileLockingLeaveNoClaimFiles)
{
    QDir().mkpath(PathIn(QStringLiteral("out")));
    QStringList written;
    QString scratch;
    {
        const NoFileLocks noLocks;
        for (const QString& name : {QStringLiteral("a.KX"), QStringLiteral("b.KX"), QStringLiteral("a.KX")}) {
            EXPECT_EQ(WritePackage(Spec(PackageKind::Upload, QStringLiteral("110100")),
                                   PathIn(QStringLiteral("out/") + name), {}),
                      QString());
            written =
                QDir(PathIn(QStringLiteral("out"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        }
        scratch = ScratchFolder();
    }
    EXPECT_EQ(written, (QStringList{"a.KX", "b.KX"}));
    EXPECT_EQ(QDir(scratch).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// The temporary name beside a package is short of its own: a name of 252 bytes is written.
TEST_F(ExchangeTest, PackageNameNearTheFileSystemsLimitIsWritten)
{
    const QString name = QString(83, QChar(0x5355)) + QStringLiteral(".KX");
    ASSERT_EQ(name.toUtf8().size(), 252);
    QDir().mkpath(PathIn(QStringLiteral("out")));
    EXPECT_EQ(
        WritePackage(Spec(PackageKind::Upload, QStringLiteral("110100")), PathIn(QStringLiteral("out/") + name), {}),
        QString());
    EXPECT_EQ(QDir(PathIn(QStringLiteral("out"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{name});
}

// Every written file reaches the disk before it takes its name, and the folder's entry after:
// a power cut leaves the old file or the new one whole. Once named, the write is done.
TEST_F(ExchangeTest, WrittenFilesAreFlushedBeforeTheyTakeTheirNames)
{
    QDir().mkpath(PathIn(QStringLiteral("out")));
    CellBook book;
    book.SetCellString(1, 1, 0, QStringLiteral("账面数"));
    const std::pair<QString, std::function<bool(const QString&)>> writers[] = {
        {QStringLiteral("out/p.KX"),
         [&](const QString& path) {
             return WritePackage(Spec(PackageKind::Upload, QStringLiteral("110100")), path, {}).isEmpty();
         }},
        {QStringLiteral("out/p.VJ"),
         [&](const QString& path) {
             return WritePackage(Spec(PackageKind::Backup, QStringLiteral("110100")), path, {}).isEmpty();
         }},
        {QStringLiteral("out/p.xlsx"), [&](const QString& path) { return ExportCellXlsx(book, path); }},
    };
    for (const auto& [name, write] : writers) {
        QStringList steps;
        const QString path = PathIn(name);
        bool written = false;
        {
            const FileSteps watched;
            written = write(path);
            steps = watched.Steps();
        }
        ASSERT_TRUE(written) << name.toStdString();
        ASSERT_EQ(steps.size(), 3) << steps.join(QLatin1Char(';')).toStdString();
        EXPECT_TRUE(steps[0].startsWith(QStringLiteral("sync ") + PathIn(QStringLiteral("out/."))))
            << steps[0].toStdString();
        EXPECT_EQ(steps[1], QStringLiteral("name ") + path);
        EXPECT_EQ(steps[2], QStringLiteral("sync ") + PathIn(QStringLiteral("out")));

        // Named, the file is written: a folder that cannot be flushed then is the error log's.
        ASSERT_TRUE(QFile::remove(path));
        QStringList notes;
        SetErrorLogNoteSink([&](const QString& text) { notes << text; });
        bool writtenUnflushed = false;
        {
            const FolderFlushFails unflushed(EIO);
            writtenUnflushed = write(path);
        }
        SetErrorLogNoteSink({});
        EXPECT_TRUE(writtenUnflushed) << name.toStdString();
        EXPECT_TRUE(QFileInfo(path).size() > 0) << name.toStdString();
        EXPECT_EQ(notes.size(), 1) << name.toStdString();
    }
    QStringList members;
    EXPECT_EQ(ArchiveMembers(PathIn(QStringLiteral("out/p.KX")), members), QString());
    EXPECT_EQ(members, PackageMembers());
    EXPECT_EQ(QDir(PathIn(QStringLiteral("out"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("p.KX"), QStringLiteral("p.VJ"), QStringLiteral("p.xlsx")}));
}

TEST(PackageNames, DefaultNamesAndFolders)
{
    EXPECT_EQ(UploadFileName(QStringLiteral("a/b\\c:d*e?f\"g<h>i|j"), QStringLiteral("1101"), QStringLiteral("行政"), QString()),
              QStringLiteral("a_b_c_d_e_f_g_h_i_j上报数据行政.KX"));
    EXPECT_EQ(BackupFileName(QStringLiteral("单位"), QStringLiteral("1101"), QDate(2024, 3, 5)), QStringLiteral("2024-03-05单位.VJ"));
    // A unit name of the full 200 GBK bytes is cut to what a file name takes with the unit's code,
    // the rest kept.
    const QString longest(100, QChar(u'数'));
    ASSERT_EQ(AnsiSize(longest), 200);
    EXPECT_EQ(UploadFileName(longest, QStringLiteral("1101"), QStringLiteral("行政"), QStringLiteral("事业")),
              longest.left(73) + QStringLiteral("…1101上报数据行政事业.KX"));
    EXPECT_EQ(BackupFileName(longest, QStringLiteral("1101"), QDate(2024, 3, 5)),
              QStringLiteral("2024-03-05") + longest.left(78) + "…1101.VJ");
    EXPECT_EQ(JoinPath(QStringLiteral("/data/"), QStringLiteral("a.KX")), QStringLiteral("/data/a.KX"));
    const std::pair<const char*, const char*> paths[] = {{"/data/a.KX", "/data"}, {"C:\\a.KX", "C:"}, {"a.KX", ""}};
    for (const auto& [path, folder] : paths) EXPECT_EQ(GetPath(QString::fromUtf8(path)), QString::fromUtf8(folder)) << path;
    EXPECT_EQ(HandlingList(true, true), QString());
    EXPECT_EQ(HandlingList(false, false), QStringLiteral("2"));
}

// A number of any type the database or a caller hands over is written as its own digits, a text
// as it stands: no type of number is cut to another or taken for a text.
TEST(MemberRow, EveryTypeOfNumberIsWrittenAsItsDigits)
{
    const std::pair<QVariant, const char*> fields[] = {
        {QVariant::fromValue(std::numeric_limits<quint64>::max()), "18446744073709551615"},
        {QVariant::fromValue(std::numeric_limits<qint64>::min()), "-9223372036854775808"},
        {QVariant::fromValue(quint16(65535)), "65535"},
        {QVariant::fromValue(1.5f), "1.5"},
        {QVariant(1e20), "100000000000000000000"},
        {QVariant(QStringLiteral("1e3|")), "1e3\x01"},
        {QVariant(), "null"},
    };
    for (const auto& [value, text] : fields) EXPECT_EQ(FieldText(value), QString::fromUtf8(text)) << text;
}

// The two roads of a member's lines write the same bytes for the same row: the local database's
// row made on its bytes, and the row of values a server hands over, whose decimal column gives a
// figure as text with the column's scale. A figure held as text is written without trailing zeros.
TEST_F(ExchangeTest, BothWritersWriteAFigureHeldAsTextAlike)
{
    const QSet<QString> units{QStringLiteral("110100")};
    const TypedMemberLine typed(DetailTableRules(), units, QString());
    const MemberRowCheck fields(DetailTableRules(), units, QString());
    const struct {
        const char* stored;
        QByteArray written;
    } cases[] = {{"12.50", "12.5"}, {"12.5", "12.5"}, {"12", "12"}, {"-0.10", "-0.1"}, {"0", "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        DBCursor row;
        ASSERT_TRUE(gDBTable.ExecQueryRows(
            QStringLiteral("select 9, '110100', 0, '资产', '%1', '0', '01', '家具', null, '2', null, 1").arg(c.stored),
            row));
        ASSERT_TRUE(row.Next());
        ASSERT_TRUE(row.Typed());
        QByteArray fromBytes;
        ASSERT_TRUE(typed.Make(row, fromBytes));
        QString fromValues;
        for (int column = 0; column < DetailMemberColumns().size(); ++column)
            AddMemberField(fromValues, fields.Field(column, row.Value(column)));
        EndMemberLine(fromValues);
        EXPECT_EQ(fromBytes, fromValues.toUtf8());
        EXPECT_EQ(fromBytes, "9|110100|0|资产|" + c.written + "|0|01|家具|null|2|null|1|\r\n");
    }
}

// What a reader cannot take is refused with the member and the line named, before anything is
// split: a unit line without its name, bytes that are not GBK, a line beyond the limit.
// Lines read one after another into one row: each row holds its own line's fields only, whatever
// the longer line, the NULL or the text that stood in a field before, and a row kept by the
// caller stays as it was read.
TEST(MemberRow, EachLineReadIntoOneRowHoldsOnlyItsOwnFields)
{
    const QVariant null;
    const struct {
        QString line;
        QVariantList fields;
    } lines[] = {
        {QStringLiteral(" 110100|资产\x01\x02\x03x|null|12.5|"),
         {QStringLiteral("110100"), QStringLiteral("资产|\n\rx"), null, QStringLiteral("12.5")}},
        {QStringLiteral("1||nullx|x"), {QStringLiteral("1"), null, QStringLiteral("nullx")}},
        {QStringLiteral("null|a|"), {null, QStringLiteral("a")}},
        {QStringLiteral("|"), {null}},
    };
    QVariantList row;
    QVariantList kept;
    for (const auto& l : lines) {
        ASSERT_TRUE(ReadMemberRow(l.line, row)) << l.line.toStdString();
        ASSERT_EQ(row.size(), l.fields.size()) << l.line.toStdString();
        for (qsizetype c = 0; c < row.size(); ++c) {
            EXPECT_EQ(row[c].isNull(), l.fields[c].isNull()) << l.line.toStdString() << " field " << c;
            EXPECT_EQ(row[c].toString(), l.fields[c].toString()) << l.line.toStdString() << " field " << c;
        }
        if (kept.isEmpty()) kept = row;
    }
    EXPECT_EQ(kept[1].toString(), QStringLiteral("资产|\n\rx"));
    EXPECT_FALSE(ReadMemberRow(QStringLiteral("  "), row));
    EXPECT_TRUE(row.isEmpty());
}

// The quick judgement of a line's fields, which lets most lines of a member in without a row of
// variants, takes a line only where the check takes it: whatever would be refused (its place, its
// kind against the upload's, its item, its fields' count or values) or read otherwise than it
// stands (escapes) is left to the check. Sound lines are taken quickly, with every field as the
// row holds it.
TEST(MemberRow, QuickJudgementTakesOnlyWhatTheCheckTakes)
{
    const QString name101(101, QChar(u'名'));
    const struct {
        const TableRules& rules;
        QString line;
        bool quick;  // taken by the quick judgement
    } lines[] = {
        {DetailTableRules(), QStringLiteral("9|110100|0|资产|12.50|1|01|家具|P-1|2|备注|0|"), true},
        {DetailTableRules(), QStringLiteral(" 9|110100|0|null|||||||||"), true},
        {DeclarationTableRules(), QStringLiteral("110100|0|8|1.5|1|1|1|1|1|1|1|-3|"), true},
        {DetailTableRules(), QStringLiteral("9|110100|1|资产|1|1|01|x|y|2|z|0|"), false},  // the upload's kind is 0
        {DetailTableRules(), QStringLiteral("9|110101|0|资产|1|1|01|x|y|2|z|0|"), false},  // no listed unit
        {DetailTableRules(), QStringLiteral("9|110100 |0|资产|1|1|01|x|y|2|z|0|"), false},
        {DetailTableRules(), QStringLiteral("9|110100|0|资产|1|1|01|x|y|2|z|"), false},  // a field short
        {DetailTableRules(), QStringLiteral("9|110100|0|资产|1|1|01|x|y|2|z|0|0|"), false},
        {DetailTableRules(), QStringLiteral("null|110100|0|资产|1|1|01|x|y|2|z|0|"), false},
        {DetailTableRules(), QStringLiteral("2147483648|110100|0|资产|1|1|01|x|y|2|z|0|"), false},
        {DetailTableRules(), QStringLiteral("9|110100|0|") + name101 + QStringLiteral("|1|1|01|x|y|2|z|0|"), false},
        {DetailTableRules(), QStringLiteral("9|110100|0|资产|1,5|1|01|x|y|2|z|0|"), false},
        {DetailTableRules(), QStringLiteral("9|110100|0|资\x01产|1|1|01|x|y|2|z|0|"), false},
        {DeclarationTableRules(), QStringLiteral("110100|0|08|1|1|1|1|1|1|1|1|1|"), false},
        {DeclarationTableRules(), QStringLiteral("110100|0|8 |1|1|1|1|1|1|1|1|1|"), false},
        {DeclarationTableRules(), QStringLiteral("110100|0|99|1|1|1|1|1|1|1|1|1|"), false},
        {DeclarationTableRules(), QStringLiteral("110100|0|8|12345678901234.00|0|0|0|0|0|0|0|0|"), false},
    };
    std::vector<QStringView> fields;
    QVariantList row;
    for (const auto& l : lines) {
        SCOPED_TRACE(l.line.toStdString());
        const MemberRowCheck check(l.rules, {QStringLiteral("110100"), QStringLiteral("110110")}, QStringLiteral("0"));
        const bool quick = ReadMemberFields(l.line, fields) && check.SurelyTakes(fields);
        EXPECT_EQ(quick, l.quick);
        if (!quick) continue;
        ASSERT_TRUE(ReadMemberRow(l.line, row));
        EXPECT_EQ(check(row), QString());
        ASSERT_EQ(qsizetype(fields.size()), row.size());
        for (size_t c = 0; c < fields.size(); ++c) {
            EXPECT_EQ(fields[c].isEmpty(), row[qsizetype(c)].isNull()) << "field " << c;
            EXPECT_EQ(fields[c].toString(), row[qsizetype(c)].toString()) << "field " << c;
        }
    }
}

TEST_F(ExchangeTest, MemberReadersRefuseWhatTheyCannotRead)
{
    auto units = [](const QString& file) {
        std::vector<std::pair<QString, QString>> read;
        return ReadUnitMember(file, read);
    };
    auto rows = [](const QString& file) { return ForEachMemberRow(file, [](int, const QVariantList&) { return QString(); }); };
    auto header = [](const QString& file) {
        PackageHeader read;
        return ReadPackageHeader(file, read);
    };
    struct Case {
        const char* what;
        QString member;
        QByteArray bytes;
        std::function<QString(const QString&)> read;
        QString reason;
    };
    const QByteArray longLine = QByteArray(kMaxMemberLine + 1, 'a') + "|\r\n";
    const std::vector<Case> cases = {
        {"unit line of one field", kUnitMember, ToAnsi(QStringLiteral("110100|机关|\r\n110110\r\n")), units,
         QStringLiteral("TBLUNIT.txt第2行少于两个字段，没有单位名称")},
        {"unit name empty but present", kUnitMember, "110100|\r\n", units, QString()},
        {"more units than the database knows", kUnitMember, "1|a|\r\n2|b|\r\n",
         [](const QString& file) {
             std::vector<std::pair<QString, QString>> read;
             return ReadUnitMember(file, read, 1);
         },
         QStringLiteral("TBLUNIT.txt第2行所列的单位多于本系统的单位")},
        {"byte that is no GBK", kFloatMember, "1|110100|0|a\xff|\r\n", rows, QStringLiteral("TBLDETAIL.txt第1行含有GBK编码以外的字节")},
        {"character cut at the line end", kHeadMember, "\xb5\xa5\xce\xbb:1\x81\r\n", header,
         QStringLiteral("TAVO.inf第1行含有GBK编码以外的字节")},
        {"GBK trail byte that is a bar", kFloatMember, "\x81\x7c|\r\n", rows, QString()},
        {"line beyond the limit", kFixMember, "a|\r\n" + longLine, rows, QStringLiteral("TBLASDE.txt第2行过长")},
        {"line at the limit", kFixMember, QByteArray(kMaxMemberLine - 1, 'a') + "|", rows, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(QStringLiteral("m/") + c.member, c.bytes);
        EXPECT_EQ(c.read(PathIn(QStringLiteral("m/")) + c.member), c.reason);
    }
}

// A member is read in blocks of a megabyte: a line that spans two blocks, a CR LF cut between
// them and a last line without its end come out whole and numbered as they stand.
TEST_F(ExchangeTest, MemberLinesSpanningReadBlocksComeWhole)
{
    constexpr qsizetype kBlock = 1 << 20;
    QList<QByteArray> lines;
    QByteArray bytes;
    const auto add = [&](const QByteArray& line, const char* end) {
        lines << line;
        bytes += line + end;
    };
    // Up to the block's end less one byte, so the next line's CR is its last byte and LF the next's first.
    for (int i = 0; bytes.size() < kBlock - 200; ++i) add(QByteArray::number(i) + "|" + QByteArray(i % 90, 'x'), "\r\n");
    add(QByteArray(kBlock - 1 - bytes.size(), 'c'), "\r\n");
    ASSERT_EQ(bytes.size(), kBlock + 1);
    for (int i = 0; bytes.size() < 2 * kBlock + 300; ++i) add("b" + QByteArray(i % 70, 'y'), i % 3 ? "\r\n" : "\n");
    add("", "\r\n");   // an empty line is a line
    add("last|", "");  // and the last without an end
    WriteFile(QStringLiteral("m/") + kFloatMember, bytes);

    QList<QByteArray> read;
    int numbered = 0;
    const QString reason = ForEachMemberLine(PathIn(QStringLiteral("m/")) + kFloatMember, [&](int number, const QString& line) {
        read << line.toLatin1();
        numbered += number == read.size();
        return QString();
    });
    EXPECT_EQ(reason, QString());
    ASSERT_EQ(read.size(), lines.size());
    EXPECT_EQ(numbered, lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) ASSERT_EQ(read[i], lines[i]) << "line " << i + 1;
}
