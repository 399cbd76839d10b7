#include "SheetsFixture.h"
#include "appcore/Globals.h"
#include "sheets/DeclarationColumns.h"
#include "sheets/DeclarationSave.h"
#include "sheets/HandlingRules.h"
#include "sheets/SheetLayout.h"

#include <limits>

using namespace Qt::StringLiterals;

TEST(AmountRule, RoundsTheTypedDecimalsToCentsHalfToEven)
{
    const std::pair<double, const char*> cases[] = {
        {1234.5678, "1234.57"}, {0.125, "0.12"}, {0.375, "0.38"}, {2.675, "2.68"}, {2.665, "2.66"},
        {-0.125, "-0.12"},      {-0.004, "0"},   {100, "100"},    {99.995, "100"}, {0.1, "0.1"},
        {999999999999.99, "999999999999.99"},   {1e-7, "0"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(RoundToCentsText(value), QString::fromLatin1(text)) << value;
}

// What a column holds, as both a package's field (a text) and a save's value (a number) are judged.
TEST(ColumnRules, EachColumnTakesOnlyWhatItsTypeHolds)
{
    const TableRules& detail = DetailTableRules();
    const TableRules& declaration = DeclarationTableRules();
    const auto rule = [&](const char* column) -> const ColumnRule& {
        const QString name = QString::fromLatin1(column);
        const TableRules& rules = detail.Column(name) >= 0 ? detail : declaration;
        return rules.columns[size_t(rules.Column(name))];
    };
    const auto fault = [&](const char* column, const QVariant& value) { return ColumnFault(rule(column), value); };
    const struct {
        const char* column;
        QVariant value;
        bool holds;
    } cases[] = {
        {"DPMONEY", "1234.5", true},
        {"DPMONEY", "-.5", true},
        {"DPMONEY", "0005.", true},
        // A declaration amount: at most 13 digits before the point once rounded to cents.
        {"BOOKVALUE", "9999999999999.99", true},
        {"BOOKVALUE", "-9999999999999.994", true},
        {"BOOKVALUE", "0009999999999999", true},
        {"BOOKVALUE", "9999999999999.995", false},
        {"BOOKVALUE", "-9999999999999.999", false},
        {"BOOKVALUE", "10000000000000", false},
        {"BOOKVALUE", "99999999999999.99", false},
        {"BOOKVALUE", "9999999999999999.99", false},
        {"BOOKVALUE", 9999999999999.99, true},
        {"BOOKVALUE", -9999999999999.994, true},
        {"BOOKVALUE", 9999999999999.996, false},
        {"BOOKVALUE", 1e13, false},
        {"BOOKVALUE", 99999999999999.99, false},
        // A detail amount: the line's own ceiling, 12 digits.
        {"DPMONEY", "999999999999.99", true},
        {"DPMONEY", "-999999999999.994", true},
        {"DPMONEY", "999999999999.995", false},
        {"DPMONEY", "-1000000000000", false},
        {"DPMONEY", "9999999999999.99", false},
        {"DPMONEY", kDetailAmountCeiling, true},
        {"DPMONEY", -kDetailAmountCeiling, true},
        {"DPMONEY", 1e12, false},
        {"DPMONEY", "", true},  // an empty amount, as NULL is
        {"DPMONEY", " 1", false},
        {"DPMONEY", "+1", false},
        {"DPMONEY", "1e3", false},
        {"DPMONEY", "inf", false},
        {"DPMONEY", "1.2.3", false},
        {"DPMONEY", std::nan(""), false},
        {"DPMONEY", QVariant(), true},
        {"PJID", QVariant(), false},
        {"PJID", "2147483647", true},
        {"PJID", "2147483648", false},
        {"PJID", "-2147483648", true},
        {"PJID", "1.0", false},
        {"PJID", 7, true},
        {"PJID", 7.5, false},
        {"RPTTYPE", "01", true},
        {"RPTTYPE", "-1", false},
        {"DPLTYPE", "2", true},
        {"DPLTYPE", "3", false},
        {"PALTYPE", "12", true},
        {"PALTYPE", "123", false},
        // Widths count the bytes of the GBK form: two a Chinese character, one "€" (0x80).
        {"PMEMO", QString(500, u'm'), true},
        {"PMEMO", QString(250, u'备'), true},
        {"PMEMO", QString(251, u'备'), false},
        {"PMEMO", QString(499, u'm') + u'备', false},
        {"PMEMO", QString(500, u'€'), true},
        {"PJNAME", QString(QChar(0xD800)), false},
        // A character GBK lacks is left to the check of the line's GBK form, in UTF-16 and UTF-8 alike.
        {"PJNAME", QString::fromUcs4(U"\U00020000"), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fault(c.column, c.value).isEmpty(), c.holds) << c.column << " " << c.value.toString().toStdString();
        // Readers and writers clear most fields as they hold them, a text or its UTF-8 bytes alike:
        // never one the column refuses.
        if (c.value.typeId() == QMetaType::QString) {
            const QString text = c.value.toString();
            const QByteArray utf8 = text.toUtf8();
            const bool cleared = ColumnSurelyTakes(rule(c.column), HeldField::Of(text));
            // An unpaired surrogate has no UTF-8 form to judge.
            if (QString::fromUtf8(utf8) == text) {
                EXPECT_EQ(ColumnSurelyTakes(rule(c.column), HeldField::OfUtf8(utf8)), cleared)
                    << c.column << " " << text.toStdString();
            }
            EXPECT_TRUE(c.holds || !cleared) << c.column << " " << text.toStdString();
        }
        if (c.value.typeId() == QMetaType::Int) {
            EXPECT_TRUE(c.holds || !ColumnSurelyTakes(rule(c.column), HeldField::OfWhole(c.value.toInt()))) << c.column;
        }
    }
    for (const auto& [column, text] : {std::pair{"DPMONEY", u"-999999999999.994"_s},
                                       {"BOOKVALUE", u"0005."_s},
                                       {"PJID", u"-2147483648"_s},
                                       {"RPTTYPE", u"01"_s},
                                       {"PMEMO", QString(250, u'备')},
                                       {"PMEMO", QString(500, u'm')}})
        EXPECT_TRUE(ColumnSurelyTakes(rule(column), HeldField::Of(text))) << column << " " << text.toStdString();
    // A refusal names the column's own bound.
    EXPECT_EQ(fault("BOOKVALUE", "1e13"), "“1e13”不是数值");
    EXPECT_EQ(fault("BOOKVALUE", "10000000000000"),
              "“10000000000000”超出金额的范围（最多13位整数，即±9,999,999,999,999.99）");
    EXPECT_EQ(fault("DPMONEY", "1000000000000"),
              "“1000000000000”超出金额的范围（最多12位整数，即±999,999,999,999.99）");
}

class SaveTest : public SheetsTest {
protected:
    QStringList Asde(const QString& table = QStringLiteral("TBLASDE"))
    {
        return Rows(QStringLiteral("select UNITID, RPTTYPE, PJPOS, BOOKVALUE, CHKINCREASE, CHKREDUCE, UNITARDDPL, UNITWAITDPL, "
                                   "DEPTARDDPL, DEPTWAITDPL, REQDPL, VERDPL from ") +
                    table + QStringLiteral(" order by UNITID, RPTTYPE, cast(PJPOS as integer)"));
    }
    QStringList Detail(const QString& table = QStringLiteral("TBLDETAIL"))
    {
        return Rows(QStringLiteral("select * from ") + table + QStringLiteral(" order by UNITID, RPTTYPE, PJID"));
    }
    static void Line(CellBook& b, int row, const QStringList& cells, const QString& assetCode = QString())
    {
        for (int c = 1; c <= cells.size(); ++c)
            if (!cells[c - 1].isEmpty()) b.SetCellString(c, row, 0, cells[c - 1]);
        if (!assetCode.isEmpty()) b.SetCellNote(SBFloatSheet::kAssetTypeCol, row, 0, assetCode);
    }
    static void AddRows(CellBook& b, int lastRow) { b.InsertRow(b.GetRows(0), lastRow + 1 - b.GetRows(0), 0); }

    QString words;  // what a saver hands the window for the clerk
};

TEST_F(SaveTest, DeclarationHalvesWithANumberBecomeRows)
{
    Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, BOOKVALUE) values ('110100', 0, '7', 5)"));
    Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, BOOKVALUE) values ('110100', 1, '7', 6)"));
    Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, BOOKVALUE) values ('110110', 0, '7', 7)"));
    CellBook b;
    OpenTemplate(b, SBFixSheet::TemplatePath(0));
    b.SetCellDouble(4, 12, 0, 100);  // item 4, CHKINCREASE
    // Item 2: blanks only give no row; item 17 (right half of row 10): one figure and eight blanks.
    for (int c = 3; c <= 11; ++c) b.SetCellString(c, 10, 0, QStringLiteral(" "));
    for (int c = 14; c <= 22; ++c) b.SetCellString(c, 10, 0, QStringLiteral("  "));
    b.SetCellString(22, 10, 0, QStringLiteral("1234.5678"));
    b.SetCellDouble(3, 23, 0, 0.125);   // item 15
    b.SetCellDouble(14, 23, 0, -0.375); // item 30
    ASSERT_TRUE(SaveXZSBFix2(QStringLiteral(" 110100 "), b, words));
    EXPECT_EQ(Asde(), (QStringList{
                           "110100|0|4|0|100|0|0|0|0|0|0|0",
                           "110100|0|15|0.12|0|0|0|0|0|0|0|0",
                           "110100|0|17|0|0|0|0|0|0|0|0|1234.57",
                           "110100|0|30|-0.38|0|0|0|0|0|0|0|0",
                           "110100|1|7|6|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>",
                           "110110|0|7|7|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>",
                       }));
    EXPECT_TRUE(messages.boxes.empty());

    // An empty sheet removes the unit's rows of the kind.
    CellBook empty;
    OpenTemplate(empty, SBFixSheet::TemplatePath(0));
    ASSERT_TRUE(SaveXZSBFix2(QStringLiteral("110100"), empty, words));
    EXPECT_EQ(Asde().size(), 2);
}

// An amount cell that holds no figure is never stored as 0 or another figure: the save is refused
// naming the cell, and the stored rows stay as they were.
TEST_F(SaveTest, AnAmountThatIsNoFigureIsRefusedNamingItsCell)
{
    Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, BOOKVALUE) values ('110100', 0, '1', 5)"));
    Exec(QStringLiteral(
        "insert into TBLDETAIL (PJID, UNITID, RPTTYPE, PJNAME, DPMONEY) values (1, '110100', 0, 'x', 5)"));
    const QStringList before = Asde() + Detail();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        QVariant held;  // a text or a number of the cell
        const char* named;
    } cases[] = {
        {u"nan"_s, "nan"},
        {u"1,5"_s, "1,5"},
        {u"1,234.50"_s, "1,234.50"},
        {u"\u300012"_s, "\u300012"},
        {u"\u00a012"_s, "\u00a012"},
        {inf, "inf"},
        {-inf, "-inf"},
    };
    for (const auto& c : cases) {
        const auto put = [&](CellBook& b, int col, int row) {
            if (c.held.typeId() == QMetaType::Double) b.SetCellDouble(col, row, 0, c.held.toDouble());
            else b.SetCellString(col, row, 0, c.held.toString());
        };
        CellBook fix;
        OpenTemplate(fix, SBFixSheet::TemplatePath(0));
        // Item 4, which no total adds up.
        fix.SetCellDouble(4, 12, 0, 5);
        put(fix, 3, 12);
        messages.Clear();
        EXPECT_FALSE(SaveXZSBFix2(QStringLiteral("110100"), fix, words));
        EXPECT_EQ(words, u"[SaveXZSBFix2]:5-第4项的“账面数”“"_s + QString::fromUtf8(c.named) + u"”不是数值。"_s);
        EXPECT_TRUE(messages.boxes.empty());

        CellBook detail;
        OpenTemplate(detail, SBFloatSheet::TemplatePath(0));
        Line(detail, 10, {"桌子"});
        put(detail, SBFloatSheet::kAmountCol, 10);
        messages.Clear();
        EXPECT_FALSE(SaveSBFloat2(QStringLiteral("110100"), detail, 0, words));
        EXPECT_EQ(words, u"[SaveSBFloat2]:5-明细第1行的“申报损益金额”“"_s + QString::fromUtf8(c.named) + u"”不是数值。"_s);
        EXPECT_TRUE(messages.boxes.empty());
        EXPECT_EQ(Asde() + Detail(), before);
    }
}

// A number the cell holds is bound as it stands when it is whole cents; the table must hold what
// the rounded text would have given: the same value and the same storage class.
TEST_F(SaveTest, TypedAmountsAreStoredAsTheirCentsTextWouldBe)
{
    const double values[] = {12,          12.5,  0.07, -0.0, 0.125, -3.1, 1234567.89, 2.675, 999999999999.99,
                             5e11 + 0.25, -0.004};
    CellBook detail;
    OpenTemplate(detail, SBFloatSheet::TemplatePath(0));
    AddRows(detail, SBFloatSheet::RowOfLine(int(std::size(values))));
    Exec(QStringLiteral("create table AMOUNTS (N integer, X NUMERIC)"));
    for (int i = 0; i < int(std::size(values)); ++i) {
        const int row = SBFloatSheet::RowOfLine(i + 1);
        Line(detail, row, {QStringLiteral("项目")});
        detail.SetCellDouble(SBFloatSheet::kAmountCol, row, 0, values[i]);
        Exec(QStringLiteral("insert into AMOUNTS values (%1, '%2')").arg(i).arg(RoundToCentsText(values[i])));
    }
    ASSERT_TRUE(SaveSBFloat2(QStringLiteral("110100"), detail, 0, words));
    const QStringList stored = Rows(QStringLiteral("select typeof(DPMONEY), DPMONEY from TBLDETAIL order by PJID"));
    EXPECT_EQ(stored.size(), qsizetype(std::size(values)));
    EXPECT_EQ(stored, Rows(QStringLiteral("select typeof(X), X from AMOUNTS order by N")));
}

TEST_F(SaveTest, InstitutionSheetUsesItsOwnRowsAndKind)
{
    CellBook b;
    OpenTemplate(b, SBFixSheet::TemplatePath(1));
    b.SetCellDouble(3, 36, 0, 1);   // item 28, over its total
    b.SetCellDouble(22, 36, 0, 2);  // item 56, VERDPL
    b.SetCellDouble(14, 9, 0, 3);   // item 29, over its total; item 56 adds it up
    ASSERT_TRUE(SaveSYSBFix2(QStringLiteral("110120"), b, words));
    EXPECT_EQ(Asde(), (QStringList{
                           "110120|1|28|1|0|0|0|0|0|0|0|0",
                           "110120|1|29|3|0|0|0|0|0|0|0|0",
                           "110120|1|56|3|0|0|0|0|0|0|0|2",
                       }));
    // The work table keeps the last save of every unit and kind.
    CellBook admin;
    OpenTemplate(admin, SBFixSheet::TemplatePath(0));
    admin.SetCellDouble(3, 12, 0, 9);
    ASSERT_TRUE(SaveXZSBFix2(QStringLiteral("110100"), admin, words));
    EXPECT_EQ(Asde(QStringLiteral("TMPTBLASDE")).size(), 4);
}

TEST_F(SaveTest, DetailRowsKeepTheirLineNumbersCodesAndTexts)
{
    CellBook b;
    OpenTemplate(b, SBFloatSheet::TemplatePath(0));
    AddRows(b, 14);
    const QString awkward = QStringLiteral("O'Brien's \"desk\"; drop table TBLDETAIL; -- \\ 100%");
    Line(b, 10, {"办公桌", "1", "-1500.505", "损失", "家具", "P-7", "3", awkward, "部门处理"}, QStringLiteral("1001"));
    Line(b, 12, {"", "", "", "", "", "", "", "只有备注"});
    Line(b, 13, {"", "", "", "", "", "", "", "", "单位处理"});  // a handling type alone is not stored
    Line(b, 14, {"  盘点盈余  ", "", "20", "其他", "", "", "", "", ""});
    ASSERT_TRUE(SaveSBFloat2(QStringLiteral("110100 "), b, 0, words));
    EXPECT_EQ(Detail(), (QStringList{
                            "1|110100|0|办公桌|-1500.5|1|1001|家具|P-7|3|" + awkward + "|1",
                            "3|110100|0|<null>|0|<null>|<null>|<null>|<null>|<null>|只有备注|<null>",
                            // another gain/loss name: no code
                            "5|110100|0|盘点盈余|20|<null>|<null>|<null>|<null>|<null>|<null>|<null>",
                        }));
    EXPECT_EQ(Detail(QStringLiteral("TMPTBLDETAIL")), Detail());
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(SaveTest, DetailSaveReplacesOnlyTheSavedUnitAndKind)
{
    Exec(QStringLiteral("insert into TBLDETAIL (PJID, UNITID, RPTTYPE, PJNAME) values (1, '110100', 0, '旧')"));
    Exec(QStringLiteral("insert into TBLDETAIL (PJID, UNITID, RPTTYPE, PJNAME) values (1, '110100', 1, '事业')"));
    Exec(QStringLiteral("insert into TBLDETAIL (PJID, UNITID, RPTTYPE, PJNAME) values (1, '110110', 0, '别的单位')"));
    // A line a collection's loader brought, waiting for its move with its kind marked.
    Exec(QStringLiteral(
        "insert into TMPTBLDETAIL (PJID, UNITID, RPTTYPE, PJNAME) values (1, '110100', 12340, '收集中')"));
    CellBook a;
    OpenTemplate(a, SBFloatSheet::TemplatePath(0));
    Line(a, 10, {"新"});
    ASSERT_TRUE(SaveSBFloat2(QStringLiteral(" 110100"), a, 0, words));
    CellBook b;
    OpenTemplate(b, SBFloatSheet::TemplatePath(1));
    Line(b, 10, {"事业新"});
    ASSERT_TRUE(SaveSBFloat2(QStringLiteral("110120"), b, 1, words));
    EXPECT_EQ(Rows(QStringLiteral("select UNITID, RPTTYPE, PJNAME from TBLDETAIL order by UNITID, RPTTYPE")),
              (QStringList{"110100|0|新", "110100|1|事业", "110110|0|别的单位", "110120|1|事业新"}));
    // The work table holds exactly the last detail save, beside the collection's line, which no save
    // deletes or takes.
    EXPECT_EQ(Rows(QStringLiteral("select UNITID, RPTTYPE, PJNAME from TMPTBLDETAIL order by RPTTYPE")),
              (QStringList{"110120|1|事业新", "110100|12340|收集中"}));
}

// A save that fails at any statement leaves the stored declaration and the work tables as they were.
TEST_F(SaveTest, FailedSavesLeaveTheStoredRowsIntact)
{
    Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, BOOKVALUE) values ('110100', 0, '2', 11)"));
    Exec(QStringLiteral("insert into TBLDETAIL (PJID, UNITID, RPTTYPE, PJNAME, DPLTYPE) values (1, '110100', 0, '旧', 2)"));
    Exec(QStringLiteral("insert into TMPTBLDETAIL (PJID, UNITID, RPTTYPE, PJNAME) values (1, '110130', 1, '上次')"));
    const QStringList asde = Asde(), detail = Detail(), work = Detail(QStringLiteral("TMPTBLDETAIL"));

    // The database refuses the copy into the declaration table, after the old rows were deleted.
    Exec(QStringLiteral("create trigger refuse_asde before insert on TBLASDE begin select raise(abort, 'refused'); end"));
    CellBook fix;
    OpenTemplate(fix, SBFixSheet::TemplatePath(0));
    fix.SetCellDouble(3, 10, 0, 99);
    EXPECT_FALSE(SaveXZSBFix2(QStringLiteral("110100"), fix, words));
    EXPECT_EQ(Asde(), asde);
    EXPECT_EQ(Asde(QStringLiteral("TMPTBLASDE")), QStringList());
    EXPECT_TRUE(ErrorLogText().contains(QStringLiteral("[SaveXZSBFix2]:")));

    // A handling name that is none of the three cannot be stored.
    CellBook bad;
    OpenTemplate(bad, SBFloatSheet::TemplatePath(0));
    AddRows(bad, 11);
    Line(bad, 10, {"新的", "", "5", "", "", "", "", "", "部门处理"});
    Line(bad, 11, {"坏的", "", "5", "", "", "", "", "", "财政部"});
    EXPECT_FALSE(SaveSBFloat2(QStringLiteral("110100"), bad, 0, words));
    EXPECT_EQ(Detail(), detail);
    EXPECT_EQ(Detail(QStringLiteral("TMPTBLDETAIL")), work);

    // The database refuses a line (the key of the work table's copy is a good enough stand-in).
    Exec(QStringLiteral("create trigger refuse_line before insert on TMPTBLDETAIL when new.PJID = 2 "
                        "begin select raise(abort, 'refused'); end"));
    bad.SetCellString(SBFloatSheet::kDplTypeCol, 11, 0, QStringLiteral("财政部处理"));
    EXPECT_FALSE(SaveSBFloat2(QStringLiteral("110100"), bad, 0, words));
    EXPECT_EQ(Detail(), detail);
    EXPECT_EQ(Detail(QStringLiteral("TMPTBLDETAIL")), work);
    EXPECT_TRUE(messages.boxes.empty());

    // Without the obstacle the same sheet is saved.
    Exec(QStringLiteral("drop trigger refuse_line"));
    EXPECT_TRUE(SaveSBFloat2(QStringLiteral("110100"), bad, 0, words));
    EXPECT_EQ(Rows(QStringLiteral("select PJNAME, DPLTYPE from TBLDETAIL where UNITID='110100'")),
              (QStringList{"新的|1", "坏的|2"}));
}

// A text the database cannot store is refused before any statement runs, naming its field and line.
TEST_F(SaveTest, TextsThatCannotBeStoredAreRefusedNamingTheField)
{
    Exec(QStringLiteral("insert into TBLDETAIL (PJID, UNITID, RPTTYPE, PJNAME) values (1, '110100', 0, '旧')"));
    Exec(QStringLiteral("insert into TMPTBLDETAIL (PJID, UNITID, RPTTYPE, PJNAME) values (1, '110130', 1, '上次')"));
    const QStringList detail = Detail(), work = Detail(QStringLiteral("TMPTBLDETAIL"));
    const QString nul = QStringLiteral("办公") + QChar(u'\0') + QStringLiteral("桌");
    const QString halfPair = QStringLiteral("备注") + QChar(0xD83D);
    const QString refusal = QStringLiteral("含有数据库不能保存的字符（空字符或不成对的代理字符）。");
    const struct {
        const char* name;
        int row, col;
        QString text;
        bool note;
        QString message;
    } cases[] = {
        {"NUL in the name", 10, SBFloatSheet::kNameCol, nul, false, "[SaveSBFloat2]:5-明细第1行的“项目名称”" + refusal},
        {"half a pair in the memo", 12, SBFloatSheet::kMemoCol, halfPair, false,
         "[SaveSBFloat2]:5-明细第3行的“备注”" + refusal},
        {"NUL in the asset code", 11, SBFloatSheet::kAssetTypeCol, nul, true,
         "[SaveSBFloat2]:5-明细第2行的“资产分类或会计科目代码”" + refusal},
        // TBLDETAIL's name column holds 200 bytes.
        {"a name longer than its column", 12, SBFloatSheet::kNameCol, QString(101, QChar(u'名')), false,
         "[SaveSBFloat2]:5-明细第3行的“项目名称”超过200个字节（一个汉字占两个字节）。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.Clear();
        CellBook b;
        OpenTemplate(b, SBFloatSheet::TemplatePath(0));
        AddRows(b, 12);
        Line(b, 10, {"新的", "", "5"});
        if (c.note) {
            b.SetCellNote(c.col, c.row, 0, c.text);
            b.SetCellString(c.col, c.row, 0, QStringLiteral("家具"));
        } else {
            b.SetCellString(c.col, c.row, 0, c.text);
        }
        EXPECT_FALSE(SaveSBFloat2(QStringLiteral("110100"), b, 0, words));
        EXPECT_EQ(Detail(), detail);
        EXPECT_EQ(Detail(QStringLiteral("TMPTBLDETAIL")), work);
        EXPECT_TRUE(messages.boxes.empty());
        EXPECT_EQ(words, c.message);
    }

    // The unit code of a declaration save as well.
    messages.Clear();
    const QStringList asde = Asde();
    CellBook fix;
    OpenTemplate(fix, SBFixSheet::TemplatePath(0));
    fix.SetCellDouble(3, 10, 0, 99);
    EXPECT_FALSE(SaveXZSBFix2(QStringLiteral("1101") + QChar(u'\0'), fix, words));
    EXPECT_EQ(Asde(), asde);
    EXPECT_EQ(Asde(QStringLiteral("TMPTBLASDE")), QStringList());
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(words, "[SaveXZSBFix2]:5-“单位代码”" + refusal);

    // An amount beyond what the column holds, with its item and caption.
    messages.Clear();
    fix.SetCellDouble(4, 12, 0, 1e17);  // item 4, CHKINCREASE
    EXPECT_FALSE(SaveXZSBFix2(QStringLiteral("110100"), fix, words));
    EXPECT_EQ(Asde(), asde);
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(words, "[SaveXZSBFix2]:5-第4项的“清查变动增加数”“100000000000000000”超出金额的范围（最多13位整数，即±9,"
                     "999,999,999,999.99）。");
}

// A text as wide as its column is saved whole on every kind, the servers through ODBC; one
// character more is refused naming the cell, and the stored lines stay.
class SaveOnEveryKind : public SaveTest, public ::testing::WithParamInterface<int> {};

INSTANTIATE_TEST_SUITE_P(Kinds, SaveOnEveryKind, ::testing::Values(0, 1, 2, kDBTypePostgreSql), DatabaseKindName);

TEST_P(SaveOnEveryKind, TextsAsWideAsTheirColumnsAreSaved)
{
    CreateDatabase(QStringLiteral("Server"), {}, GetParam());
    LoadDemoDatabase();
    FillUnitsFromInventory();
    const QString name(100, QChar(u'名')), memo(500, QLatin1Char('m'));
    CellBook b;
    OpenTemplate(b, SBFloatSheet::TemplatePath(0));
    Line(b, 10, {name, "", "5", "", "", "", "", memo});
    ASSERT_TRUE(SaveSBFloat2(QStringLiteral("110100"), b, 0, words));
    const QStringList stored = QStringList{name + "|" + memo};
    EXPECT_EQ(Rows(QStringLiteral("select PJNAME, PMEMO from TBLDETAIL")), stored);

    b.SetCellString(SBFloatSheet::kNameCol, 10, 0, name + QStringLiteral("名"));
    EXPECT_FALSE(SaveSBFloat2(QStringLiteral("110100"), b, 0, words));
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(words, "[SaveSBFloat2]:5-明细第1行的“项目名称”超过200个字节（一个汉字占两个字节）。");
    EXPECT_EQ(Rows(QStringLiteral("select PJNAME, PMEMO from TBLDETAIL")), stored);
}

// The widest amounts, 13 digits on the declaration and 12 on a detail line, are stored to the cent
// on every kind and read back as they were typed; one digit more is refused naming the range.
TEST_P(SaveOnEveryKind, TheWidestAmountsAreSavedToTheCent)
{
    CreateDatabase(QStringLiteral("Server"), {}, GetParam());
    LoadDemoDatabase();
    FillUnitsFromInventory();
    CellBook fix;
    OpenTemplate(fix, SBFixSheet::TemplatePath(0));
    fix.SetCellDouble(3, 12, 0, 9999999999999.99);    // item 4, BOOKVALUE
    fix.SetCellDouble(4, 12, 0, -9999999999999.99);   // CHKINCREASE
    fix.SetCellDouble(5, 12, 0, 1234567890123.45);    // CHKREDUCE
    ASSERT_TRUE(SaveXZSBFix2(QStringLiteral("110100"), fix, words));
    EXPECT_EQ(Rows(QStringLiteral("select BOOKVALUE, CHKINCREASE, CHKREDUCE from TBLASDE")),
              QStringList{"9999999999999.99|-9999999999999.99|1234567890123.45"});

    CellBook detail;
    OpenTemplate(detail, SBFloatSheet::TemplatePath(0));
    Line(detail, 10, {"大额"});
    ASSERT_TRUE(detail.SetCellFigure(SBFloatSheet::kAmountCol, 10, 0, QStringLiteral("-999,999,999,999.99")));
    ASSERT_TRUE(SaveSBFloat2(QStringLiteral("110100"), detail, 0, words));
    EXPECT_EQ(Rows(QStringLiteral("select DPMONEY from TBLDETAIL")), QStringList{"-999999999999.99"});
    // The detail line's own ceiling.
    ASSERT_TRUE(detail.SetCellFigure(SBFloatSheet::kAmountCol, 10, 0, QStringLiteral("-1,000,000,000,000")));
    EXPECT_FALSE(SaveSBFloat2(QStringLiteral("110100"), detail, 0, words));
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(words,
              "[SaveSBFloat2]:5-明细第1行的“申报损益金额”“-1000000000000”超出金额的范围（最多12位整数，即±"
              "999,999,999,999.99）。");
    EXPECT_EQ(Rows(QStringLiteral("select DPMONEY from TBLDETAIL")), QStringList{"-999999999999.99"});
    messages.Clear();

    fix.SetCellDouble(5, 12, 0, 99999999999999.99);
    EXPECT_FALSE(SaveXZSBFix2(QStringLiteral("110100"), fix, words));
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(words, "[SaveXZSBFix2]:5-第4项的“清查变动减少数”“99999999999999.98”超出金额的范围（最多13位整数，即±9,"
                     "999,999,999,999.99）。");
    EXPECT_EQ(Rows(QStringLiteral("select CHKREDUCE from TBLASDE")), QStringList{"1234567890123.45"});
}
