#include "DataEntryFixture.h"

// The amounts and totals of the declaration sheets as the clerk types them, and the flags a save resets.
// An amount is taken only as a figure that every database stores to the cent, its commas only
// grouping digits in threes: a wider figure, or digits and separators that are no figure, are
// refused as they are typed, naming the range or the separators, and the cell keeps what it held;
// a free text stays for the check to name; a wide figure that came in another way is refused by
// the save.
TEST_F(DataEntryTest, AmountsAreTakenWithinTheRangeAndWithCommasOnlyInGroupsOfThree)
{
    const QString range = QStringLiteral("超出金额的范围（最多13位整数，即±9,999,999,999,999.99）");
    const QString detailRange = QStringLiteral("超出金额的范围（最多12位整数，即±999,999,999,999.99）");
    const QString noFigure = QStringLiteral("不是数值（“,”只用作每三位数字之间的分隔，小数点用“.”）");
    const QString item = QStringLiteral("第1项的“单位已处理数”"), line = QStringLiteral("明细第1行的“申报损益金额”");
    DataEntry& e = Open(QStringLiteral("110100"));
    const struct {
        int tab;
        const char* typed;
        QString refusal;  // none: taken
    } cases[] = {
        {0, "99999999999999.99", item + "“99999999999999.99”" + range},
        {0, "1,5", item + "“1,5”" + noFigure},
        {0, "12,5", item + "“12,5”" + noFigure},
        {0, "1,23,4", item + "“1,23,4”" + noFigure},
        {0, " -1.2.3 ", item + "“-1.2.3”" + noFigure},
        {0, "1,234.50", ""},
        {0, "-9,999,999,999,999.99", ""},
        {0, "abc", ""},
        // A first group of 0 is a decimal comma: taken, it would be a thousand times the figure.
        {0, "0,125", item + "“0,125”" + noFigure},
        {0, "0,500", item + "“0,500”" + noFigure},
        {0, "-0,250", item + "“-0,250”" + noFigure},
        {0, "00,125", item + "“00,125”" + noFigure},
        // The top of the range is judged on the typed digits, as a package's are.
        {0, "9999999999999.995", item + "“9999999999999.995”" + range},
        {0, "9,999,999,999,999.995", item + "“9,999,999,999,999.995”" + range},
        {0, "0.125", ""},
        {1, " -9,999,999,999,999.99", line + "“-9,999,999,999,999.99”" + detailRange},
        {1, "0,125", line + "“0,125”" + noFigure},
        {1, "999,999,999,999.995", line + "“999,999,999,999.995”" + detailRange},
        {1, "12,5", line + "“12,5”" + noFigure},
        {1, "-999,999,999,999.99", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        if (e.CurrentTab() != c.tab) e.LoadTab(c.tab, true);
        const int col = c.tab == 0 ? kCol : SBFloatSheet::kAmountCol,
                  row = c.tab == 0 ? kRow : SBFloatSheet::kFirstLineRow;
        Type(col, row, QStringLiteral("5"));
        messages.Clear();
        EXPECT_EQ(sheet.UserEdit(col, row, 0, QString::fromUtf8(c.typed)), c.refusal.isEmpty());
        EXPECT_EQ(messages.Texts(), c.refusal.isEmpty() ? QStringList() : QStringList{c.refusal + "。"});
        for (const auto& box : messages.boxes) EXPECT_EQ(box.style, kMsgExclamation);
        EXPECT_EQ(sheet.GetCellString(col, row, 0) == "5.00", !c.refusal.isEmpty());
    }

    e.LoadTab(0, true);
    const char* typed[] = {"abc", "", "1,234.50", "9,999,999,999,999.99"};
    for (int i = 0; i < 4; ++i) Type(kCol, kRow + i, QString::fromUtf8(typed[i]));
    messages.Clear();
    EXPECT_FALSE(e.Save());
    EXPECT_EQ(e.FindingCount(), 1);
    EXPECT_EQ(CheckCell::Read(e.Result(), 3).message, "单元格要求填写数字");
    EXPECT_EQ(Declaration(QStringLiteral("110100"), 0), QStringList());
    Type(kCol, kRow, QString());
    messages.Clear();
    ASSERT_TRUE(e.Save());
    EXPECT_EQ(Declaration(QStringLiteral("110100"), 0), (QStringList{"3|1234.5", "4|9999999999999.99"}));

    sheet.SetCellDouble(kCol, kRow, 0, 99999999999999.99);
    messages.Clear();
    EXPECT_FALSE(e.Save());
    EXPECT_EQ(messages.Texts(),
              (QStringList{"[SaveXZSBFix2]:5-第1项的“单位已处理数”“99999999999999.98”" + range + "。", kNotSaved}));
    EXPECT_EQ(Declaration(QStringLiteral("110100"), 0), (QStringList{"3|1234.5", "4|9999999999999.99"}));
}

// An edit that changes nothing, refused or left as it was, is no change: leaving asks nothing,
// and the audit flags, which a save would clear, stay.
TEST_F(DataEntryTest, ARefusedOrUnchangedEditLeavesTheSheetUnchanged)
{
    Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, UNITARDDPL) values ('110100', 0, '1', 5)"));
    DataEntry& e = Open(QStringLiteral("110100"));
    EXPECT_FALSE(sheet.UserEdit(kCol, kRow, 0, QStringLiteral("1,5")));
    EXPECT_EQ(sheet.GetCellString(kCol, kRow, 0), "5.00");
    EXPECT_FALSE(e.Changed());
    // An editor opened and closed on a cell, filled or empty, gives back the text it showed.
    Type(kCol, kRow, QStringLiteral("5.00"));
    Type(kCol, kRow + 1, QString());
    EXPECT_FALSE(e.Changed());
    messages.Clear();
    EXPECT_TRUE(e.Close());
    EXPECT_EQ(messages.Texts(), QStringList());
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from TBLUNIT where XCHECKFLAG=0")), QStringList{"0"});
}

// A stored amount that is no figure ("1,5" left by another tool) shows as it is stored, not as
// the number its start reads as; the check names it before any save, so nothing replaces it
// unseen, and once the clerk types a figure over it the save and the upload pass.
TEST_F(DataEntryTest, AStoredAmountThatIsNoFigureShowsAsStoredUntilAFigureIsTypedOverIt)
{
    using S = SBFloatSheet;
    Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, UNITARDDPL) values ('110100', 0, '1', '1,5')"));
    Line(QStringLiteral("110100"), 1, 0, QStringLiteral("台式计算机"), 100, 1);
    Exec(QStringLiteral("update TBLDETAIL set DPMONEY='1,234.50' where UNITID='110100'"));
    const auto stored = [] {
        return Rows(QStringLiteral("select typeof(UNITARDDPL), UNITARDDPL from TBLASDE where UNITID='110100'")) +
               Rows(QStringLiteral("select typeof(DPMONEY), DPMONEY from TBLDETAIL where UNITID='110100'"));
    };
    ASSERT_EQ(stored(), (QStringList{"text|1,5", "text|1,234.50"}));

    DataEntry& e = Open(QStringLiteral("110100"));
    EXPECT_EQ(sheet.GetCellString(kCol, kRow, 0), "1,5");
    Type(kCol + 1, kRow, QStringLiteral("7"));
    messages.Clear();
    EXPECT_FALSE(e.Save());
    EXPECT_EQ(messages.Texts(), QStringList{kHasFindings});
    EXPECT_EQ(Findings(), QStringList{"1|单元格要求填写数字"});
    EXPECT_EQ(stored(), (QStringList{"text|1,5", "text|1,234.50"}));
    Type(kCol, kRow, QStringLiteral("1.5"));
    ASSERT_TRUE(e.Save());

    e.LoadTab(1, true);
    EXPECT_EQ(sheet.GetCellString(S::kAmountCol, S::kFirstLineRow, 0), "1,234.50");
    Type(S::kMemoCol, S::kFirstLineRow, QStringLiteral("改过"));
    messages.Clear();
    EXPECT_FALSE(e.Save());
    EXPECT_EQ(Findings(), QStringList{"1|申报损益金额必须为数字"});
    EXPECT_EQ(stored(), (QStringList{"real|1.5", "text|1,234.50"}));
    Type(S::kAmountCol, S::kFirstLineRow, QStringLiteral("1234.5"));
    ASSERT_TRUE(e.Save());
    EXPECT_EQ(stored(), (QStringList{"real|1.5", "real|1234.5"}));

    PackageSpec spec;
    spec.kind = PackageKind::Upload;
    spec.unit = GetUnitInfoFromDB(QStringLiteral("110100"), false);
    ASSERT_TRUE(GetSubUnit(spec.units, QStringLiteral("110100"), 99, QStringLiteral("0")));
    EXPECT_EQ(WritePackage(spec, PathIn(QStringLiteral("110100.KX")), {}), QString());
}

// Whatever another tool or a direct edit left in an amount column shows as it is stored, and the
// check before the save names it where the clerk sees it: the database keeps it rather than
// getting 0 or another figure. The empty text is an empty amount, saved as a NULL one is.
TEST_F(DataEntryTest, EveryStoredAmountThatIsNoFigureIsShownAsStoredAndNamedBeforeAnySave)
{
    using S = SBFloatSheet;
    const struct {
        const char* stored;  // the SQL of the stored value
        const char* shown;   // on the declaration and the detail sheet
        bool named;
    } cases[] = {
        {"'\u300012'", "\u300012", true},
        {"'\u00a012'", "\u00a012", true},
        {"'1,5'", "1,5", true},
        {"1e400", "inf", true},
        {"-1e400", "-inf", true},
        {"''", "", false},
        {"NULL", "", false},
    };
    const auto stored = [] {
        return Rows(QStringLiteral("select typeof(UNITARDDPL), UNITARDDPL from TBLASDE where UNITID='110100'")) +
               Rows(QStringLiteral("select typeof(DPMONEY), DPMONEY from TBLDETAIL where UNITID='110100'"));
    };
    std::optional<QStringList> savedEmpty;  // what the saves of an empty amount store
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        Fresh();
        const QString value = QString::fromUtf8(c.stored), shown = QString::fromUtf8(c.shown);
        Exec("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, UNITARDDPL, UNITWAITDPL) values ('110100', 0, '1', " + value +
             ", 7)");
        Line(QStringLiteral("110100"), 1, 0, QStringLiteral("台式计算机"), 100, 1);
        Exec("update TBLDETAIL set DPMONEY=" + value + " where UNITID='110100'");
        const QStringList before = stored();

        DataEntry& e = Open(QStringLiteral("110100"));
        EXPECT_EQ(sheet.GetCellString(kCol, kRow, 0), shown);
        Type(kCol + 1, kRow, QStringLiteral("8"));
        EXPECT_EQ(e.Save(), !c.named);
        EXPECT_EQ(Findings(), c.named ? QStringList{"1|单元格要求填写数字"} : QStringList());

        e.LoadTab(1, true);
        EXPECT_EQ(sheet.GetCellString(S::kAmountCol, S::kFirstLineRow, 0), shown);
        Type(S::kMemoCol, S::kFirstLineRow, QStringLiteral("改过"));
        EXPECT_EQ(e.Save(), !c.named);
        EXPECT_EQ(Findings(), c.named ? QStringList{"1|申报损益金额必须为数字"} : QStringList());
        if (c.named) EXPECT_EQ(stored(), before);
        else if (savedEmpty) EXPECT_EQ(stored(), *savedEmpty);
        else savedEmpty = stored();
    }
}

// The totals add up as the clerk types the items: they show the sum before any save, take no
// typing, paste or workbook, and are stored as shown.
TEST_F(DataEntryTest, TotalsAddUpAsTheItemsAreTypedAndAreStoredAsShown)
{
    const struct {
        int tab;
        int sideTotalRow;  // 资产部类合计
        QStringList stored;
    } cases[] = {
        {0, 23, {"1|300", "15|300", "2|100", "3|200"}},
        {2, 36, {"1|300", "2|100", "28|300", "3|200"}},
    };
    for (const auto& c : cases) {
        Fresh();
        DataEntry& e = Open(QStringLiteral("110130"));
        e.LoadTab(c.tab, true);
        const qint16 kind = e.Current().kind;
        // 资产合计 is passed over by a paste; 现金 takes its figure.
        ASSERT_TRUE(sheet.UserPaste(3, 9, 0, QStringLiteral("999\n100\n")));
        Type(3, 11, QStringLiteral("200"));  // 银行存款
        EXPECT_EQ(sheet.GetCellString(3, 9, 0), "300.00") << c.tab;
        EXPECT_EQ(sheet.GetCellString(3, c.sideTotalRow, 0), "300.00") << c.tab;
        EXPECT_EQ(sheet.GetCellString(4, 9, 0), "") << c.tab;  // no increase typed
        for (const int row : {9, c.sideTotalRow}) EXPECT_FALSE(sheet.UserEdit(3, row, 0, QStringLiteral("1"))) << c.tab;
        EXPECT_EQ(sheet.GetCellString(3, 9, 0), "300.00") << c.tab;

        // A workbook that holds another figure in the total brings only its items.
        CellBook book;
        ASSERT_TRUE(LoadCellTemplate(book, PathIn(SBFixSheet::TemplatePath(kind))));
        book.SetCellDouble(3, 9, 0, 999);
        book.SetCellDouble(3, 10, 0, 100);
        book.SetCellDouble(3, 11, 0, 200);
        workbook = PathIn(QStringLiteral("表.xlsx"));
        ASSERT_TRUE(ExportCellXlsx(book, workbook));
        e.LoadTab(c.tab, false);
        e.ImportWorkbook();
        EXPECT_EQ(sheet.GetCellString(3, 9, 0), "300.00") << c.tab;

        ASSERT_TRUE(e.Save()) << messages.Texts().join(QLatin1Char(';')).toStdString();
        EXPECT_EQ(Declaration(QStringLiteral("110130"), kind, QStringLiteral("BOOKVALUE")), c.stored) << c.tab;
    }
}

// A figure that would take a total beyond the amount range is refused where it comes in, typed,
// pasted or in a workbook, naming each total; the cell keeps what it held, and a figure that keeps
// the totals within the range is taken.
TEST_F(DataEntryTest, AFigureThatWouldTakeATotalBeyondTheRangeIsRefusedOnEveryRoad)
{
    const QString range = QStringLiteral("超出金额的范围（最多13位整数，即±9,999,999,999,999.99）");
    const QStringList totals{"资产合计的“账面数”将为“10000003685999.99”，" + range,
                             "资产部类合计的“账面数”将为“10000003685999.99”，" + range};
    Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, BOOKVALUE) values ('110130', 0, '3', 3686000)"));
    DataEntry& e = Open(QStringLiteral("110130"));
    CellBook book;
    ASSERT_TRUE(LoadCellTemplate(book, PathIn(SBFixSheet::TemplatePath(0))));
    book.SetCellDouble(3, 10, 0, 9999999999999.99);
    book.SetCellDouble(3, 11, 0, 3686000);
    workbook = PathIn(QStringLiteral("表.xlsx"));
    ASSERT_TRUE(ExportCellXlsx(book, workbook));
    const struct {
        const char* road;
        std::function<bool()> bring;  // true: taken
        QString message;
    } cases[] = {
        {"typed", [&] { return sheet.UserEdit(3, 10, 0, QStringLiteral("9999999999999.994")); },
         totals.join("\r\n") + "。"},
        {"pasted", [&] { return sheet.UserPaste(3, 10, 0, QStringLiteral("9,999,999,999,999.99\n")); },
         "粘贴的内容中有本表不能接受的金额，未粘贴：\r\n" + totals.join("\r\n")},
        {"imported",
         [&] {
             e.ImportWorkbook();
             return messages.Texts() == QStringList{QStringLiteral("成功转入Excel文件")};
         },
         "所选Excel文件中有本表不能接受的金额，未转入：\r\nC9：" + totals[0] + "\r\nC23：" + totals[1]},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.road);
        messages.Clear();
        EXPECT_FALSE(c.bring());
        EXPECT_EQ(messages.Texts(), QStringList{c.message});
        EXPECT_EQ(sheet.GetCellString(3, 10, 0), "");
        EXPECT_EQ(sheet.GetCellString(3, 9, 0), "3,686,000.00");
        EXPECT_FALSE(e.Changed());
    }
    messages.Clear();
    Type(3, 10, QStringLiteral("9999996313999.99"));
    EXPECT_EQ(sheet.GetCellString(3, 9, 0), "9,999,999,999,999.99");
    EXPECT_EQ(messages.Texts(), QStringList());
}

// A total adds up its items' figures to the cent, also where a sum of doubles would miss one.
TEST_F(DataEntryTest, ATotalNearTheRangeAddsUpItsItemsToTheCent)
{
    DataEntry& e = Open(QStringLiteral("110130"));
    // In an order that keeps the total within the range as they are typed.
    const std::pair<int, const char*> items[] = {
        {16, "9960940653801.98"}, {13, "-9425924821954.2"},  {19, "4903637096735.06"},  {18, "-7079878104952.67"},
        {17, "4603427767784.72"}, {11, "-4531189828541.11"}, {15, "-2803936002416.42"}, {10, "-1592420770695.43"},
    };
    for (const auto& [row, typed] : items) Type(3, row, QString::fromLatin1(typed));
    EXPECT_EQ(sheet.GetCellString(3, 9, 0), "-5,965,344,010,238.07");
    ASSERT_TRUE(e.Save()) << messages.Texts().join(QLatin1Char(';')).toStdString();
    EXPECT_EQ(Rows(QStringLiteral("select BOOKVALUE from TBLASDE where UNITID='110130' and RPTTYPE=0 and PJPOS='1'")),
              QStringList{"-5965344010238.07"});
}

// A unit that types its items and no total passes the audit's in-table rules.
TEST_F(DataEntryTest, ItemsTypedWithoutTotalsPassTheInTableRules)
{
    const struct {
        int tab;
        std::vector<std::pair<int, std::vector<double>>> items;  // item, its nine amounts as typed
    } cases[] = {
        {0,
         {{1, {0, 0, 0, 5}}, {2, {0.1}}, {3, {0.2, 5, 0, 5}}, {15, {0, 0, 0, 5, 0, 0, 0, 0, 7}},
          {24, {0, 0, 0, 5}}, {25, {0.3, 5}}, {30, {0, 0, 0, 0, 0, 0, 0, 0, 7}}}},
        {2, {{15, {150}}, {16, {50}}, {17, {100}}, {44, {100}}}},
    };
    for (const auto& c : cases) {
        Fresh();
        DataEntry& e = Open(QStringLiteral("110130"));
        e.LoadTab(c.tab, true);
        const qint16 kind = e.Current().kind;
        for (const auto& [item, amounts] : c.items) {
            int row = 0, first = 0;
            ASSERT_TRUE(SBFixSheet::ItemPlace(kind, item, row, first));
            for (size_t k = 0; k < amounts.size(); ++k)
                if (amounts[k] != 0 && sheet.IsFormulaCell(first + int(k), row, 0) < 1)
                    Type(first + int(k), row, QString::number(amounts[k]));
        }
        ASSERT_TRUE(e.Save());
        SubUnitArray units;
        ASSERT_TRUE(GetSubUnit(units, QStringLiteral("110130"), 99, QStringLiteral("0")));
        CellBook result;
        InitCheckCell(result, true, true, true, true, true);
        RecordingMeter meter;
        AuditPasses inTable;
        inTable[size_t(AuditSlot::InTable)] = std::make_shared<InTableAudit>();
        EXPECT_TRUE(AuditUnitList(result, units, QStringLiteral("110130"), {kind}, meter, inTable).Passed()) << c.tab;
        EXPECT_EQ(CheckCell::FindingCount(result), 0) << c.tab;
    }
}

// A stored total that its items do not add up to is named when the sheet opens; the sheet shows
// the sum and counts as changed, and the save stores the sum.
TEST_F(DataEntryTest, AStoredTotalOtherThanItsItemsIsNamedAndTheSaveStoresTheSum)
{
    for (const auto& [item, value] : std::vector<std::pair<int, double>>{{1, 350}, {2, 100}, {3, 200}, {15, 300}})
        Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, BOOKVALUE, CHKINCREASE) values "
                            "('110130', 0, '%1', %2, %3)")
                 .arg(item)
                 .arg(value)
                 .arg(item == 1 ? QStringLiteral("4") : QStringLiteral("NULL")));
    // A total stored as a text that is no figure is named as it is stored.
    Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, BOOKVALUE) values ('110130', 0, '16', '1,5')"));
    DataEntry& e = Open(QStringLiteral("110130"));
    EXPECT_EQ(messages.Texts(),
              QStringList{"所存的合计与各项之和不符，表中显示各项之和，保存后以此为准：\r\n"
                          "资产合计的“账面数”所存为350.00，各项之和为300.00\r\n"
                          "资产合计的“清查变动增加数”所存为4.00，各项均未填写\r\n"
                          "负债合计的“账面数”所存为“1,5”，各项均未填写"});
    EXPECT_EQ(messages.Last().style, kMsgInformation);
    EXPECT_TRUE(e.Changed());
    EXPECT_EQ(sheet.GetCellString(3, 9, 0), "300.00");
    messages.Clear();
    ASSERT_TRUE(e.Save());
    EXPECT_EQ(Declaration(QStringLiteral("110130"), 0, QStringLiteral("BOOKVALUE")),
              (QStringList{"1|300", "15|300", "2|100", "3|200"}));
    e.LoadTab(0, true);
    EXPECT_EQ(messages.Texts(), QStringList{kSaved});
    EXPECT_FALSE(e.Changed());
}

TEST_F(DataEntryTest, FlagsAreResetForEveryListedUnitOfTheKind)
{
    for (const auto& [unit, listed] : {std::pair{QStringLiteral("11014110"), QStringLiteral("110141,1101,11014110")},
                                       std::pair{QStringLiteral("1101"), QStringLiteral(",1101")}}) {
        QString list;
        EXPECT_TRUE(DataEntry::UnitAndAncestors(unit, list));
        EXPECT_EQ(list, listed);
    }
    ASSERT_TRUE(DataEntry::ModiCheckFlag(QStringLiteral(",110100,,110141,"), std::nullopt));
    ASSERT_TRUE(DataEntry::ModiCheckFlag(QStringLiteral("11014110"), 0));
    ASSERT_TRUE(DataEntry::ModiCheckFlag(QStringLiteral("11014120"), 1));
    // A kind without a flag of its own resets both.
    ASSERT_TRUE(DataEntry::ModiCheckFlag(QStringLiteral("110110"), 2));
    // A code is a value, never SQL.
    ASSERT_TRUE(DataEntry::ModiCheckFlag(QStringLiteral("x' or '1'='1"), 0));
    EXPECT_EQ(Flags(), (QStringList{"1101|1|1", "110100|0|0", "110110|0|0", "110141|0|0", "11014110|0|1", "11014120|1|0"}));
}
