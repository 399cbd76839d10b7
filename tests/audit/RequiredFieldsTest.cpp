#include "../support/AuditPassFixture.h"
#include "audit/RequiredFields.h"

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
    bool Run(qint16 kind, const SubUnitArray& units) { return RequiredFieldsPass().Run(result, kind, units, meter); }
    const SubUnitArray units{{QStringLiteral("110110"), QStringLiteral("甲")}, {QStringLiteral("110120"), QStringLiteral("乙")}};
};

const QString kAdminTitle = QStringLiteral("行政单位申报处理资产损益、资金挂账事项明细表");

}  // namespace

TEST_F(RequiredFieldsTest, EveryRowWithAnEmptyRequiredFieldIsOneFindingInItsUnitsOrder)
{
    // Inserted out of order; the findings follow PJID.
    const struct {
        int id;
        const char* field;
        const char* value;
    } rows[] = {{9, "ASSETSTYPENAME", "''"}, {2, "PJNAME", "''"},      {3, "ASSETSTYPE", "NULL"}, {4, "PALTYPE", "''"},
                {5, "DPMONEY", "NULL"},      {6, "DPLTYPE", "NULL"},   {7, "EVIDENCECNT", "''"},  {8, "EVIDENCEID", "NULL"},
                {1, "PMEMO", "''"},          {10, "PJNAME", "NULL"}};
    for (const auto& r : rows) AddRow(r.id, QStringLiteral("110110"), 0, QString::fromLatin1(r.field), QString::fromLatin1(r.value));
    // A second empty field in one row still gives one finding.
    Exec(QStringLiteral("update TBLDETAIL set PALTYPE = NULL where PJID = 10"));
    // The other unit's incomplete rows are of the other kind only.
    AddRow(1, QStringLiteral("110120"), 1, QStringLiteral("PJNAME"), QStringLiteral("''"));
    AddRow(2, QStringLiteral("110120"), 0);

    EXPECT_FALSE(Run(0, units));

    QStringList expected;
    for (int id = 2; id <= 10; ++id)
        expected << QStringLiteral("甲|%1|%2||必输项信息录入不完整|数据表内审核").arg(kAdminTitle).arg(id);
    expected << QString();
    EXPECT_EQ(Listed(), expected);
    EXPECT_EQ(Flags(QStringLiteral("110110")), QStringLiteral("0|<null>"));
    EXPECT_EQ(Flags(QStringLiteral("110120")), QStringLiteral("1|<null>"));
}

TEST_F(RequiredFieldsTest, CompleteUnitsPassAndTheSheetKeepsOneEmptyLastRow)
{
    AddRow(1, QStringLiteral("110110"), 1);
    const SubUnitArray withBlank{units[0], {QString(), QString()}, units[1]};
    EXPECT_TRUE(Run(1, withBlank));
    EXPECT_TRUE(Run(1, withBlank));
    EXPECT_EQ(Listed(), QStringList{QString()});
    EXPECT_EQ(Flags(QStringLiteral("110110")), QStringLiteral("<null>|1"));
    EXPECT_EQ(Flags(QStringLiteral("110120")), QStringLiteral("<null>|1"));
}

TEST_F(RequiredFieldsTest, AUnitWhoseRowsCannotBeListedFailsAndTheCheckGoesOn)
{
    Exec(QStringLiteral("drop table TBLDETAIL"));
    EXPECT_FALSE(Run(1, units));
    EXPECT_EQ(Flags(QStringLiteral("110110")), QStringLiteral("<null>|0"));
    EXPECT_EQ(Flags(QStringLiteral("110120")), QStringLiteral("<null>|0"));
    EXPECT_EQ(Listed(), QStringList{QString()});
}

TEST_F(RequiredFieldsTest, TheInstitutionKindNamesItsOwnTable)
{
    AddRow(4, QStringLiteral("110120"), 1, QStringLiteral("DPLTYPE"), QStringLiteral("NULL"));
    EXPECT_FALSE(Run(1, units));
    EXPECT_EQ(Listed(), (QStringList{QStringLiteral("乙|事业单位申报处理资产损益、资金挂账事项明细表|4||必输项信息录入不完整|数据表内审核"),
                                     QString()}));
}

TEST_F(RequiredFieldsTest, AnAmountThatIsNoFigureIsNamedByItsLineAndFailsTheUnit)
{
    AddRow(5, QStringLiteral("110110"), 0);
    AddRow(7, QStringLiteral("110110"), 0, QStringLiteral("DPMONEY"), QStringLiteral("'1,5'"));
    AddRow(9, QStringLiteral("110110"), 0, QStringLiteral("DPMONEY"), QStringLiteral("1e400"));
    // The empty text is an empty amount, not a text that is no figure.
    AddRow(1, QStringLiteral("110120"), 0, QStringLiteral("DPMONEY"), QStringLiteral("''"));
    EXPECT_FALSE(Run(0, units));
    EXPECT_EQ(Listed(), (QStringList{"甲|" + kAdminTitle + "|7|3|第2行的“申报损益金额”列“1,5”不是数值|数据表内审核",
                                     "甲|" + kAdminTitle + "|9|3|第3行的“申报损益金额”列“inf”不是数值|数据表内审核", QString()}));
    EXPECT_EQ(Flags(QStringLiteral("110110")), QStringLiteral("0|<null>"));
    EXPECT_EQ(Flags(QStringLiteral("110120")), QStringLiteral("1|<null>"));
}
