/*
 * Checks how detail lines of several units are gathered into one listing sheet, and renders two
 * filled sheets to PNG. SetUp adds institution lines to the database the base fixture prepares.
 * The listing tests open a book, shape it with Listing, hand it to fdOutSelect and read the cells
 * back. Row 10 takes the total and the lines start at row 11, so the expected cells hold only for
 * a book shaped that way first.
 */
#include "SheetsFixture.h"
#include "db/SqlText.h"
#include "cellui/CellView.h"
#include "sheets/DeclarationFill.h"
#include "sheets/SheetLayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QImage>

namespace {
// Passed to every fill call here as the current unit. None of the lines SetUp inserts belong to
// it.
const SheetUnit kCurrent{QStringLiteral("110100"), QStringLiteral("江北省教育厅机关")};
}  // namespace

class ListingTest : public SheetsTest {
protected:
    void SetUp() override
    {
        // The base fixture has to run first: the inserts below need its database with TBLDETAIL
        // and TBLUNIT in place.
        SheetsTest::SetUp();
        // Three lines for each school (institutions) and one for a unit outside the tree.
        const char* lines[][6] = {
            {"11014120", "1", "乙一", "100", "0", "0"},     {"11014120", "2", "乙二", "NULL", "2", "2"},
            {"11014110", "2", "甲二", "-20.5", "1", "1"},   {"11014110", "1", "甲一", "10", "2", "2"},
            {"11014110", "3", "甲三", "3", "1", "2"},       {"11014120", "3", "乙三", "1.25", "1", "0"},
            {"990100", "1", "树外", "1000", "2", "2"},
        };
        // An entry holds unit, line number, name, amount, gain/loss type and handling type. The
        // entries are out of order, 乙 before 甲 and 2 before 1, so a sorted listing proves that the
        // fill orders by unit and then by line number. The amount is inserted unquoted, which
        // makes NULL a real SQL NULL. Type 2 gets asset code sykm117 and the others sykm201; the
        // prefix cases rely on that.
        for (const auto& l : lines)
            Exec(QStringLiteral("insert into TBLDETAIL (PJID, UNITID, RPTTYPE, PJNAME, DPMONEY, PALTYPE, ASSETSTYPE, "
                                "ASSETSTYPENAME, DPLTYPE) values (%1, '%2', 1, '%3', %4, '%5', %6, '类', %7)")
                     .arg(QString::fromUtf8(l[1]), QString::fromUtf8(l[0]), QString::fromUtf8(l[2]), QString::fromUtf8(l[3]),
                          QString::fromUtf8(l[4]),
                          SqlQuote(QString::fromUtf8(l[4]) == QLatin1String("2") ? QStringLiteral("sykm117") : QStringLiteral("sykm201")),
                          QString::fromUtf8(l[5])));
        // With FATHERID NULL this unit is a top of its own, so its 1000 must stay out of the total
        // for 110141.
        Exec(QStringLiteral("insert into TBLUNIT (UNITID, UNITNAME, UNITTYPE, GRADE, FATHERID) values ('990100', '树外单位', '0', 0, NULL)"));
    }
    // The listing sheet as the query window makes it: the detail template with a unit-name column.
    static void Listing(CellBook& b)
    {
        OpenTemplate(b, SBFloatSheet::TemplatePath(1));
        // Pushes the template's columns from 1 on one place to the right: the project name moves
        // from 1 to 2, the amount from 3 to 4. Column numbers in the listing tests count after
        // this step.
        b.InsertCol(1, 1, 0);
    }
    static QStringList Names(const CellBook& b)
    {
        QStringList names;
        // Starts below the total row. A listing without lines keeps one blank row 11, so it yields
        // a list of one empty string, not an empty list.
        for (int r = 11; r < b.GetRows(0); ++r) names << b.GetCellString(2, r, 0);
        return names;
    }
};

TEST_F(ListingTest, SummaryUnitListsItsReportingUnitsUnderATotalRow)
{
    CellBook b;
    Listing(b);
    QStringList progress;
    ASSERT_TRUE(fdOutSelect(b, 1, QStringLiteral("110141"), QString(), QString(),
                            [&](const QString& t) { progress << t; }, QStringLiteral("直属学校"), QString(), kCurrent));
    EXPECT_EQ(progress, (QStringList{"获取下级填报单位列表...", "数据计算...", "数据展现..."}));
    EXPECT_EQ(b.GetCellString(1, 6, 0), QStringLiteral("&L填报单位：直属学校"));
    ASSERT_EQ(b.GetRows(0), 17);  // total row 10, lines 11 to 16
    const QStringList first = {"11014110", "江北省实验中学", "甲一", "1", "10.00", "挂账", "类", "", "", "", "财政部处理"};
    QStringList row11;
    for (int c = 0; c <= 10; ++c) row11 << b.GetCellString(c, 11, 0);
    EXPECT_EQ(row11, first);
    EXPECT_EQ(Names(b), (QStringList{"甲一", "甲二", "甲三", "乙一", "乙二", "乙三"}));
    for (int r = 11; r <= 16; ++r) EXPECT_EQ(b.GetCellDouble(3, r, 0), r - 10);
    EXPECT_EQ(b.GetCellString(4, 15, 0), QString());  // a NULL amount
    EXPECT_EQ(b.GetCellBorder(1, 12, 0, kCellSideTop).style, 2);
    // The total row.
    EXPECT_EQ(b.GetCellString(1, 10, 0), QStringLiteral("合计"));
    // 10 - 20.5 + 3 + 100 + 1.25 = 93.75; the NULL amount adds nothing.
    EXPECT_EQ(b.GetCellString(4, 10, 0), QStringLiteral("93.75"));
    EXPECT_EQ(b.GetCellInput(4, 10, 0), kCellInputDisplay);
    EXPECT_EQ(b.GetColor(b.GetCellBackColor(4, 10, 0)), CellRGB(0, 225, 128));
    for (const int c : {2, 3, 5, 6, 7, 8, 9, 10}) EXPECT_EQ(b.GetCellString(c, 10, 0), QStringLiteral("--")) << c;
    EXPECT_EQ(b.GetFrozenCol(0), 1);
    EXPECT_EQ(b.GetFrozenRow(0), 10);
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(ListingTest, FiltersNarrowTheLines)
{
    // An empty pal, dpl or prefix does not filter; those given must all match. Type 1 with
    // handling 2 leaves only 甲三, since 甲二 has handling 1 and 甲一 has type 2.
    struct Case {
        QString top, pal, dpl, prefix;
        QStringList names;
    } cases[] = {
        {"110141", "2", "", "", {"甲一", "乙二"}},
        {"110141", "", "0", "", {"乙一", "乙三"}},
        {"110141", "1", "2", "", {"甲三"}},
        {"110141", "", "", "sykm11", {"甲一", "乙二"}},
        {"110141", "", "", "sykm2", {"甲二", "甲三", "乙一", "乙三"}},
        // A unit without a parent lists every unit's lines, those of the other top unit too.
        {"1101", "2", "", "", {"甲一", "乙二", "树外"}},
        {"990100", "", "0", "", {"乙一", "乙三"}},
        {"11014120", "", "", "", {"乙一", "乙二", "乙三"}},
        // A code the unit table does not hold lists nothing.
        {"9999", "", "", "", {""}},
        {"", "", "", "", {""}},  // the current unit has no institution lines
    };
    for (const Case& c : cases) {
        CellBook b;
        Listing(b);
        ASSERT_TRUE(fdOutSelect(b, 1, c.top, c.pal, c.dpl, {}, QStringLiteral("x"), c.prefix, kCurrent));
        EXPECT_EQ(Names(b), c.names) << c.top.toStdString() << "/" << c.pal.toStdString() << "/" << c.dpl.toStdString() << "/"
                                     << c.prefix.toStdString();
    }
}

// "合计 0.00" under a query that failed would pass for a unit without lines.
TEST_F(ListingTest, AFailedQueryGivesNoTotalRow)
{
    // Makes the query itself fail, unlike the cases above that find no lines and still return
    // true.
    Exec(QStringLiteral("drop table TBLDETAIL"));
    CellBook b;
    Listing(b);
    EXPECT_FALSE(fdOutSelect(b, 1, QStringLiteral("110141"), QString(), QString(), {}, QStringLiteral("x"), QString(), kCurrent));
    // Rows 0 to 10 only, so not even the blank line of an empty listing was added.
    EXPECT_EQ(b.GetRows(0), 11);
    EXPECT_NE(b.GetCellString(1, 10, 0), QStringLiteral("合计"));
    EXPECT_EQ(b.GetCellString(4, 10, 0), QString());
    EXPECT_EQ(messages.boxes.size(), 1u);  // the gateway's report
}

// Pictures of a filled declaration sheet and a filled detail sheet, to look at.
TEST_F(ListingTest, FilledSheetsRenderToPng)
{
    // Inserted without a column list, so the values must follow the table's own order: unit, kind,
    // item, then nine amounts.
    const char* items[] = {"('110120',1,'1',1500000,20000,5000,0,0,0,0,15000,1500000)",
                           "('110130',1,'1',800000,0,3000,0,0,0,0,3000,800000)",
                           "('110120',1,'2',12000.5,NULL,NULL,NULL,NULL,NULL,NULL,NULL,12000.5)",
                           "('110120',1,'29',300000,0,0,0,0,0,0,0,300000)",
                           "('110130',1,'56',2300000,20000,8000,0,0,0,0,18000,2300000)"};
    for (const char* v : items) Exec(QStringLiteral("insert into TBLASDE values ") + QString::fromUtf8(v));
    CellBook fix;
    OpenTemplate(fix, SBFixSheet::TemplatePath(1));
    ASSERT_TRUE(gdxzOut(fix, 1, QStringLiteral("1101"), {}, QStringLiteral("江北省教育厅汇总"), kCurrent));
    SavePng(fix, 1, 1, QStringLiteral("sheets-declaration.png"), QSize(1100, 700));

    CellBook detail;
    OpenTemplate(detail, SBFloatSheet::TemplatePath(1));
    // Listing is not called for this book: fdOut gets the template as opened, without the
    // unit-name column.
    ASSERT_TRUE(fdOut(detail, 1, QStringLiteral("110141"), QString(), QString(), {}, QStringLiteral("江北省教育厅直属学校汇总"),
                      QString(), true, QString(), kCurrent));
    SavePng(detail, 1, 1, QStringLiteral("sheets-detail.png"), QSize(1100, 420));
}
