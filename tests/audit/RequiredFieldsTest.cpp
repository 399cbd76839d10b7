#include "../support/AuditPassFixture.h"
#include "audit/RequiredFields.h"
#include "db/DBTable.h"
#include "exchange/PackageFormat.h"
#include "sheets/DeclarationColumns.h"

namespace {

class RequiredFieldsTest : public AuditPassTest {
protected:
    // A row with every required field filled and no memo; then one field set to the given value.
    static void AddRow(int id, const QString& unit, int kind, const QString& field = {}, const QString& value = {})
    {
        Exec(QStringLiteral("insert into TBLDETAIL (PJID, UNITID, RPTTYPE, PJNAME, DPMONEY, PALTYPE, ASSETSTYPE, ASSETSTYPENAME, "
                            "EVIDENCEID, EVIDENCECNT, PMEMO, DPLTYPE) values (%1, '%2', %3, '项', 10, '1', '101', '类', 'E1', '2', "
                            "NULL, 1)")
                 .arg(id)
                 .arg(unit)
                 .arg(kind));
        if (!field.isEmpty())
            Exec(QStringLiteral("update TBLDETAIL set %1 = %2 where PJID = %3 and UNITID = '%4' and RPTTYPE = %5")
                     .arg(field, value)
                     .arg(id)
                     .arg(unit)
                     .arg(kind));
    }
    bool Run(qint16 kind, const SubUnitArray& units)
    {
        return RunPass(std::make_shared<RequiredFieldsPass>(), kind, units, meter);
    }
    const SubUnitArray units{{QStringLiteral("110110"), QStringLiteral("甲")}, {QStringLiteral("110120"), QStringLiteral("乙")}};
};

// The check as the local file and a real server answer it.
class RequiredFieldsOnEveryKind : public RequiredFieldsTest, public ::testing::WithParamInterface<int> {
protected:
    int Kind() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Kinds, RequiredFieldsOnEveryKind, ::testing::Values(0, kDBTypePostgreSql), DatabaseKindName);

const QString kAdminTitle = QStringLiteral("行政单位申报处理资产损益、资金挂账事项明细表");

}  // namespace

TEST_P(RequiredFieldsOnEveryKind, EveryRowWithAnEmptyRequiredFieldIsOneFindingInItsUnitsOrder)
{
    // Inserted out of order; the findings follow PJID.
    const struct {
        int id;
        const char* field;
        const char* value;
    } rows[] = {{9, "ASSETSTYPENAME", "''"},
                {2, "PJNAME", "''"},
                {3, "ASSETSTYPE", "NULL"},
                {4, "PALTYPE", "''"},
                {5, "DPMONEY", "NULL"},
                {6, "DPLTYPE", "NULL"},
                {7, "EVIDENCECNT", "''"},
                {8, "EVIDENCEID", "NULL"},
                {1, "PMEMO", "''"},
                {10, "PJNAME", "NULL"},
                // Blanks, ASCII white space, fill nothing; a text with blanks around it is filled.
                {11, "PJNAME", "'   '"},
                {12, "EVIDENCEID", "'\t\n\r'"},
                {13, "DPLTYPE", "' '"},
                {14, "PALTYPE", "' '"},
                {15, "ASSETSTYPE", "' 1 '"},
                {16, "PMEMO", "' '"}};
    // A server's SMALLINT DPLTYPE cannot hold a blank.
    const int localOnly = 13;
    for (const auto& r : rows)
        if (GetParam() == 0 || r.id != localOnly)
            AddRow(r.id, QStringLiteral("110110"), 0, QString::fromLatin1(r.field), QString::fromLatin1(r.value));
    // A second empty field in one row still gives one finding.
    Exec(QStringLiteral("update TBLDETAIL set PALTYPE = NULL where PJID = 10"));
    // The other unit's incomplete rows are of the other kind only.
    AddRow(1, QStringLiteral("110120"), 1, QStringLiteral("PJNAME"), QStringLiteral("''"));
    AddRow(2, QStringLiteral("110120"), 0);

    EXPECT_FALSE(Run(0, units));

    QStringList expected;
    for (int id = 2; id <= 14; ++id)
        if (GetParam() == 0 || id != localOnly)
            expected << QStringLiteral("甲|%1|%2||必输项信息录入不完整|数据表内审核").arg(kAdminTitle).arg(id);
    expected << QString();
    EXPECT_EQ(Listed(), expected);
    EXPECT_EQ(Flags(QStringLiteral("110110")), QStringLiteral("0|<null>"));
    EXPECT_EQ(Flags(QStringLiteral("110120")), QStringLiteral("1|<null>"));
}

TEST_P(RequiredFieldsOnEveryKind, CompleteUnitsPassAndTheSheetKeepsOneEmptyLastRow)
{
    AddRow(1, QStringLiteral("110110"), 1);
    const SubUnitArray withBlank{units[0], {QString(), QString()}, units[1]};
    EXPECT_TRUE(Run(1, withBlank));
    EXPECT_TRUE(Run(1, withBlank));
    EXPECT_EQ(Listed(), QStringList{QString()});
    EXPECT_EQ(Flags(QStringLiteral("110110")), QStringLiteral("<null>|1"));
    EXPECT_EQ(Flags(QStringLiteral("110120")), QStringLiteral("<null>|1"));
}

TEST_P(RequiredFieldsOnEveryKind, AUnitWhoseRowsCannotBeListedFailsAndTheCheckGoesOn)
{
    Exec(QStringLiteral("drop table TBLDETAIL"));
    EXPECT_FALSE(Run(1, units));
    EXPECT_EQ(Flags(QStringLiteral("110110")), QStringLiteral("<null>|0"));
    EXPECT_EQ(Flags(QStringLiteral("110120")), QStringLiteral("<null>|0"));
    EXPECT_EQ(Listed(), QStringList{QString()});
}

TEST_P(RequiredFieldsOnEveryKind, TheInstitutionKindNamesItsOwnTable)
{
    AddRow(4, QStringLiteral("110120"), 1, QStringLiteral("DPLTYPE"), QStringLiteral("NULL"));
    EXPECT_FALSE(Run(1, units));
    EXPECT_EQ(Listed(), (QStringList{QStringLiteral("乙|事业单位申报处理资产损益、资金挂账事项明细表|4||必输项信息录入不完整|数据表内审核"),
                                     QString()}));
}

// Local only: a server's DECIMAL amount column holds neither a text nor an infinity.
TEST_F(RequiredFieldsTest, AnAmountThatIsNoFigureIsNamedByItsLineAndFailsTheUnit)
{
    AddRow(5, QStringLiteral("110110"), 0);
    AddRow(7, QStringLiteral("110110"), 0, QStringLiteral("DPMONEY"), QStringLiteral("'1,5'"));
    AddRow(9, QStringLiteral("110110"), 0, QStringLiteral("DPMONEY"), QStringLiteral("1e400"));
    // The empty text is an empty amount, missing, not a text that is no figure.
    AddRow(1, QStringLiteral("110120"), 0, QStringLiteral("DPMONEY"), QStringLiteral("''"));
    EXPECT_FALSE(Run(0, units));
    EXPECT_EQ(Listed(), (QStringList{"甲|" + kAdminTitle + "|7|3|第2行的“申报损益金额”列“1,5”不是数值|数据表内审核",
                                     "甲|" + kAdminTitle + "|9|3|第3行的“申报损益金额”列“inf”不是数值|数据表内审核",
                                     "乙|" + kAdminTitle + "|1||必输项信息录入不完整|数据表内审核", QString()}));
    EXPECT_EQ(Flags(QStringLiteral("110110")), QStringLiteral("0|<null>"));
    EXPECT_EQ(Flags(QStringLiteral("110120")), QStringLiteral("0|<null>"));
}

// An amount means the same to the reporting unit's audit and to its summary's, which audits what
// the unit's package brought (an empty amount travels as NULL): NULL, the empty text and blanks are
// missing, a text that is no figure is named, a figure is there. In both kinds. Local only: a
// server's DECIMAL amount column holds no text.
TEST_F(RequiredFieldsTest, AnAmountIsMissingAlikeAtTheReportingUnitAndAtItsSummary)
{
    const struct {
        const char* stored;
        QString found;  // "" for none
    } cases[] = {
        {"NULL", "1||" + kRequiredFieldsMessage},
        {"''", "1||" + kRequiredFieldsMessage},
        {"'  '", "1||" + kRequiredFieldsMessage},
        {"' ' || char(9, 10, 13, 11, 12)", "1||" + kRequiredFieldsMessage},
        {"'1,5'", "1|3|第1行的“申报损益金额”列“1,5”不是数值"},
        // The column itself keeps a figure with blanks around it as the number.
        {"' 12 '", ""},
        {"'0'", ""},
        {"12", ""},
    };
    const QString unit = QStringLiteral("11014110"), summary = QStringLiteral("110141");
    AuditPasses passes;
    passes[size_t(AuditSlot::RequiredFields)] = std::make_shared<RequiredFieldsPass>();
    const MemberRowCheck package(DetailTableRules(), {unit}, QString());
    const int amount = DetailTableRules().Column(QStringLiteral("DPMONEY"));
    for (const auto& c : cases) {
        for (const qint16 kind : {0, 1}) {
            SCOPED_TRACE(std::string(c.stored) + " kind " + std::to_string(kind));
            Exec(QStringLiteral("delete from TBLDETAIL"));
            AddRow(1, unit, kind, QStringLiteral("DPMONEY"), QString::fromUtf8(c.stored));
            const QStringList expected = c.found.isEmpty() ? QStringList{QString()} : QStringList{c.found, QString()};
            const auto audit = [&](const QString& code) {
                const AuditOutcome outcome =
                    RunAudit(result, {code, QStringLiteral("单位"), kind == 0, kind == 1}, meter, {}, passes);
                EXPECT_EQ(Findings(), expected) << code.toStdString();
                EXPECT_EQ(outcome.Passed(), c.found.isEmpty()) << code.toStdString();
            };
            audit(unit);
            RecordsetPtr rs;
            ASSERT_TRUE(gDBTable.ExecQuery(QStringLiteral("select DPMONEY from TBLDETAIL"), rs, 3));
            if (package.Field(amount, rs->Fields(0).Value()).isNull())
                Exec(QStringLiteral("update TBLDETAIL set DPMONEY = NULL"));
            audit(summary);
        }
    }
}
