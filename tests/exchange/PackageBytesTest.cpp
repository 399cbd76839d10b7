#include "DemoDatabase.h"
#include "ExchangeFixture.h"
#include "db/DBTable.h"
#include "db/DemoData.h"
#include "exchange/PackageReceive.h"
#include "platform/TempFiles.h"
#include "units/UnitTree.h"

#include <map>

namespace {

QString Fixture(const QString& name) { return QStringLiteral(QUORVEL_SOURCE_DIR "/tests/fixtures/") + name; }

}  // namespace

// The rows of tests/fixtures/package_rows.sql: numbers of every size and form, amounts at their
// columns' bounds, NULLs, a blob that holds a figure, texts the readers read otherwise than they
// stand ("null", the escape characters themselves), "|", line breaks, GBK trail bytes that are "|"
// and texts of their columns' full width. package_rows.KX and .VJ hold them as the writer of the
// release before wrote them, for the summary unit 2101.
class WriterBytesTest : public ExchangeTest {
protected:
    void SetUp() override
    {
        ExchangeTest::SetUp();
        ASSERT_EQ(RunScriptFile(Fixture(QStringLiteral("package_rows.sql"))), QString());
    }
    // The members of the package written for the unit, each as its bytes.
    std::map<QString, QByteArray> Written(PackageKind kind, const QString& unit)
    {
        const QString path = PathIn(QStringLiteral("p.") + PackageExtension(kind));
        EXPECT_EQ(WritePackage(Spec(kind, unit), path, {}), QString());
        return Members(path);
    }
    std::map<QString, QByteArray> Members(const QString& package)
    {
        QStringList names;
        EXPECT_EQ(ArchiveMembers(package, names), QString());
        EXPECT_EQ(names, PackageMembers());
        const QString dir = Unpack(package, QStringLiteral("members"));
        std::map<QString, QByteArray> members;
        for (const QString& m : PackageMembers()) {
            QFile f(dir + QLatin1Char('/') + m);
            EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << m.toStdString();
            members[m] = f.readAll();
            f.remove();
        }
        return members;
    }
};

// Both kinds of package hold, member for member, the bytes the release before wrote for the same
// rows, so that either release takes what the other wrote.
TEST_F(WriterBytesTest, MembersHoldTheBytesOfTheReleaseBefore)
{
    for (const PackageKind kind : {PackageKind::Upload, PackageKind::Backup}) {
        const QString extension = PackageExtension(kind);
        SCOPED_TRACE(extension.toStdString());
        EXPECT_EQ(Written(kind, QStringLiteral("2101")), Members(Fixture(QStringLiteral("package_rows.") + extension)));
    }
}

// Both packages of the release before are taken in: every row comes back as it was, an empty
// text as NULL.
TEST_F(WriterBytesTest, PackagesOfTheReleaseBeforeAreTakenIn)
{
    const auto rows = [] {
        return Rows(QStringLiteral("SELECT * FROM TBLASDE WHERE UNITID LIKE '21%' ORDER BY UNITID, RPTTYPE, PJPOS")) +
               Rows(QStringLiteral("SELECT PJID, UNITID, RPTTYPE, NULLIF(PJNAME, ''), DPMONEY, PALTYPE, ASSETSTYPE, "
                                   "NULLIF(ASSETSTYPENAME, ''), NULLIF(EVIDENCEID, ''), NULLIF(EVIDENCECNT, ''), "
                                   "NULLIF(PMEMO, ''), DPLTYPE FROM TBLDETAIL WHERE UNITID LIKE '21%' "
                                   "ORDER BY UNITID, RPTTYPE, PJID"));
    };
    const QStringList stored = rows();
    for (const PackageKind kind : {PackageKind::Upload, PackageKind::Backup}) {
        const QString extension = PackageExtension(kind);
        SCOPED_TRACE(extension.toStdString());
        Exec(QStringLiteral("DELETE FROM TBLASDE WHERE UNITID LIKE '21%'"));
        Exec(QStringLiteral("DELETE FROM TBLDETAIL WHERE UNITID LIKE '21%'"));
        ReceivedPackage package;
        ASSERT_EQ(ReadReceivedPackage(Fixture(QStringLiteral("package_rows.") + extension), ScratchFolder(), kind,
                                      package),
                  QString());
        ASSERT_EQ(LoadReceivedPackage(package, ScratchFolder(), QStringLiteral("2101")), QString());
        EXPECT_EQ(rows(), stored);
    }
}

// The server kinds' rows come through the driver's values, not the local file's bytes: the same
// rows give the same members. (The stand-in driver carries a real number to 15 digits and no
// blob, so the rows here are those of the member format's test.)
class ServerKindWriterTest : public WriterBytesTest, public ::testing::WithParamInterface<int> {};

INSTANTIATE_TEST_SUITE_P(Kinds, ServerKindWriterTest, ::testing::Values(1, 2), DatabaseKindName);

TEST_P(ServerKindWriterTest, SameRowsGiveTheSameMembers)
{
    const auto local = Written(PackageKind::Upload, QStringLiteral("1101"));
    gDBTable.CloseDB();
    ASSERT_TRUE(
        QFile::copy(PathIn(QStringLiteral("db/Quorvel.db")), UseOdbcDatabase(GetParam(), QStringLiteral("Server"))));
    ASSERT_TRUE(gDBTable.OpenDB()) << gErrMsg.toStdString();
    EXPECT_EQ(Written(PackageKind::Upload, QStringLiteral("1101")), local);
}

// A value at or past its column's bound is judged by the readers' own check, whichever way the
// row is read: the write stops, naming the row and the fault.
TEST_F(ExchangeTest, ValuesPastTheirBoundsStopTheWrite)
{
    const struct Case {
        const char* what;
        QString breakIt;
        QString fault;
    } cases[] = {
        {"a name of 201 bytes", "UPDATE TBLDETAIL SET PJNAME='a" + QString(100, QChar(u'资')) + "' WHERE PJID=2",
         QStringLiteral("第2行的“项目名称”列超过200个字节")},
        {"an amount that rounds past 13 digits",
         "UPDATE TBLASDE SET CHKREDUCE=9999999999999.998 WHERE UNITID='110100' AND RPTTYPE=0",
         QStringLiteral("的“清查变动减少数”列“9999999999999.998”超出金额的范围")},
        {"a detail amount of 13 digits", "UPDATE TBLDETAIL SET DPMONEY=-1000000000000 WHERE PJID=2",
         QStringLiteral("超出金额的范围（最多12位整数")},
        {"an amount that is no figure", "UPDATE TBLDETAIL SET DPMONEY='1,5' WHERE PJID=2",
         QStringLiteral("“1,5”不是数值")},
        {"an endless amount", "UPDATE TBLDETAIL SET DPMONEY=9e999 WHERE PJID=2", QStringLiteral("“inf”不是数值")},
        {"a line number past 32 bits", "UPDATE TBLDETAIL SET PJID=2147483648 WHERE PJID=2",
         QStringLiteral("“2147483648”不在-2147483648到2147483647之间")},
        {"a handling type past 2", "UPDATE TBLDETAIL SET DPLTYPE=3 WHERE PJID=2", QStringLiteral("“3”不在0到2之间")},
        {"an item that reads as NULL", "UPDATE TBLASDE SET PJPOS='null' WHERE UNITID='110100' AND RPTTYPE=1",
         QStringLiteral("的“项目”列不能为空")},
        {"an item no sheet has", "UPDATE TBLASDE SET PJPOS='2 ' WHERE UNITID='110100' AND RPTTYPE=1",
         QStringLiteral("的“项目”列“2 ”不是“事业单位资产核实申报表”的项目")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(gDBTable.BeginTrans());  // rolled back for the next case
        Exec(c.breakIt);
        const QString error =
            WritePackage(Spec(PackageKind::Backup, QStringLiteral("110100")), PathIn(QStringLiteral("p.VJ")), {});
        ASSERT_TRUE(gDBTable.RollbackTrans());
        EXPECT_TRUE(error.contains(c.fault)) << error.toStdString();
        EXPECT_TRUE(error.endsWith(QStringLiteral("，请在数据录入中改正后再备份"))) << error.toStdString();
        EXPECT_FALSE(QFile::exists(PathIn(QStringLiteral("p.VJ"))));
        QFile::remove(PathIn(QStringLiteral("p.VJ")));
    }
    EXPECT_EQ(WritePackage(Spec(PackageKind::Backup, QStringLiteral("110100")), PathIn(QStringLiteral("p.VJ")), {}),
              QString());
}
