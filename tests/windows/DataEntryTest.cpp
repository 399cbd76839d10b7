#include "DataEntryFixture.h"

TEST_F(DataEntryTest, OpensOnTheUnitsAdministrativeDeclaration)
{
    Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, UNITARDDPL) values ('110100', 0, '1', 123.45)"));
    Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, UNITARDDPL) values ('110110', 0, '1', 999)"));
    DataEntry& e = Open(QStringLiteral("110100"));
    EXPECT_EQ(e.CurrentTab(), 0);
    EXPECT_EQ(sheet.GetCellString(SBFixSheet::kUnitLineCol, SBFixSheet::kUnitLineRow, 0), "&L填报单位：江北省教育厅机关");
    EXPECT_EQ(sheet.GetCellDouble(kCol, kRow, 0), 123.45);
    EXPECT_EQ(sheet.GetFrozenCol(0), 1);
    EXPECT_EQ(sheet.GetFrozenRow(0), 8);
    EXPECT_TRUE(sheet.IsRowHidden(0, 0));
    EXPECT_FALSE(e.RowButtonsEnabled());
    EXPECT_FALSE(e.Changed());
    EXPECT_TRUE(progress.contains("正在载入行政单位资产核实申报表..."));
    EXPECT_EQ(progress.last(), "");
    EXPECT_TRUE(messages.boxes.empty());

    // The detail tabs list the unit's lines and allow adding and deleting rows.
    Exec(QStringLiteral("insert into TBLDETAIL (PJID, UNITID, RPTTYPE, PJNAME, DPMONEY, PALTYPE) values (1, '110100', 1, '复印机', 12500, 1)"));
    EXPECT_EQ(e.ChangeTab(3), 3);
    EXPECT_TRUE(e.RowButtonsEnabled());
    EXPECT_EQ(sheet.GetCellString(SBFloatSheet::kNameCol, SBFloatSheet::kFirstLineRow, 0), "复印机");
    EXPECT_EQ(sheet.GetCellString(SBFloatSheet::kPalTypeCol, SBFloatSheet::kFirstLineRow, 0), "损失");
    EXPECT_EQ(sheet.GetCellString(SBFloatSheet::kUnitLineCol, SBFloatSheet::kUnitLineRow, 0), "&L填报单位：江北省教育厅机关");
    EXPECT_TRUE(progress.contains("正在载入事业单位申报处理资产损益、资金挂账事项明细表..."));

    // Without filling only the unit line is written.
    e.LoadTab(2, false);
    EXPECT_EQ(sheet.GetCellString(SBFixSheet::kUnitLineCol, SBFixSheet::kUnitLineRow, 0), "&L填报单位：江北省教育厅机关");
    EXPECT_EQ(sheet.GetCellString(kCol, kRow, 0), "");
}

TEST_F(DataEntryTest, ASheetWhoseTemplateCannotBeReadIsNeverSaved)
{
    Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, UNITARDDPL) values ('110100', 1, '1', 5)"));
    ASSERT_TRUE(QFile::remove(PathIn(QStringLiteral("ReportCell/2.cll"))));
    DataEntry& e = Open(QStringLiteral("110100"));
    e.LoadTab(2, true);
    EXPECT_EQ(messages.Texts(), QStringList{"报表模板不能读取。\r\n不能打开文件“" +
                                            QDir::toNativeSeparators(PathIn(QStringLiteral("ReportCell/2.cll"))) +
                                            "”：文件不存在或不能读取"});
    EXPECT_FALSE(sheet.UserEdit(kCol, kRow, 0, QStringLiteral("1")));
    messages.Clear();
    EXPECT_FALSE(e.Save());
    EXPECT_EQ(messages.Texts(), QStringList{kNotSaved});
    EXPECT_EQ(Declaration(QStringLiteral("110100"), 1), QStringList{"1|5"});
}

// A sheet whose stored rows could not be read, or whose fetch from the inventory was cut short
// (the cause told once), is not the unit's sheet: it takes no edits and no save, so that no save
// replaces the unit's rows with what it lacks. Read again, it is the unit's sheet once more.
TEST_F(DataEntryTest, ASheetThatDidNotLoadWholeIsNeverSaved)
{
    const struct {
        const char* what;
        int tab;
        QString table;  // whose read fails
        bool fetch;     // the road: the fetch, else the tab's loading
    } cases[] = {
        {"declaration", 0, QStringLiteral("TBLASDE"), false},
        {"detail lines", 1, QStringLiteral("TBLDETAIL"), false},
        {"figures fetched", 0, QStringLiteral("Y2007FixReportData"), true},
        {"items fetched", 1, QStringLiteral("Y2007FloatReportData"), true},
    };
    const auto stored = [] {
        return Rows(QStringLiteral("select count(*) from TBLASDE where UNITID='110100' union all "
                                   "select count(*) from TBLDETAIL where UNITID='110100'"));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (&c != &cases[0]) Fresh();
        for (int i = 1; i <= 3; ++i) {
            Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, UNITARDDPL) values ('110100', 0, '%1', 5)").arg(i + 1));
            Line(QStringLiteral("110100"), i, 0, QStringLiteral("复印机%1").arg(i), 100 * i, 1);
        }
        DataEntry& e = Open(QStringLiteral("110100"));
        e.LoadTab(c.tab, true);
        ASSERT_TRUE(e.Loaded());
        const QStringList flags = Flags();
        messages.Clear();
        Exec(QStringLiteral("alter table %1 rename to GONE").arg(c.table));
        if (c.fetch) {
            messages.Answer(kAnswerYes);
            e.Fetch();
        } else {
            e.LoadTab(c.tab, true);
        }
        Exec(QStringLiteral("alter table GONE rename to %1").arg(c.table));
        EXPECT_EQ(messages.boxes.size(), c.fetch ? 2u : 1u) << messages.Texts().join(QStringLiteral(" | ")).toStdString();
        EXPECT_FALSE(e.Loaded());
        EXPECT_FALSE(e.Editable());
        EXPECT_FALSE(e.RowButtonsEnabled());
        EXPECT_EQ(e.NotLoadedText(), QStringLiteral("本表未能完整载入，不能修改和保存，请关闭窗口后重新打开。"));
        EXPECT_FALSE(sheet.UserEdit(SBFloatSheet::kNameCol, SBFloatSheet::kFirstLineRow, 0, QStringLiteral("1")));
        EXPECT_FALSE(e.Changed());
        messages.Clear();
        EXPECT_FALSE(e.Save());
        EXPECT_EQ(messages.Texts(), QStringList{kNotSaved});
        EXPECT_EQ(stored(), (QStringList{"3", "3"}));
        EXPECT_EQ(Flags(), flags);
        messages.Clear();
        EXPECT_TRUE(e.Close());  // nothing to ask about
        EXPECT_TRUE(messages.boxes.empty());

        EXPECT_EQ(e.ChangeTab(c.tab + 2), c.tab + 2);
        EXPECT_EQ(e.ChangeTab(c.tab), c.tab);
        EXPECT_TRUE(e.Loaded());
        EXPECT_TRUE(e.Editable());
        EXPECT_EQ(e.NotLoadedText(), QString());
        EXPECT_TRUE(messages.boxes.empty()) << messages.Texts().join(QStringLiteral(" | ")).toStdString();
    }
}

// A template that still reads but has another shape would have its cells taken as other items
// or lines: it is refused at opening, naming the file and what differs, and no save deletes or
// shifts the stored rows.
TEST_F(DataEntryTest, ATemplateOfAnotherShapeIsRefusedAndTheStoredRowsStay)
{
    const struct {
        const char* what;
        QString file;    // the template replaced
        QString source;  // by this shipped template
        bool cut;        // cut to 8 rows
        int tab;
        QString difference;
    } cases[] = {
        {"1.cll cut to 8 rows", QStringLiteral("1.cll"), QStringLiteral("1.cll"), true, 0,
         QStringLiteral("应至少有23行，表中只有7行")},
        {"3.cll cut to 8 rows", QStringLiteral("3.cll"), QStringLiteral("3.cll"), true, 1,
         QStringLiteral("应至少有10行，表中只有7行")},
        {"3.cll over 1.cll", QStringLiteral("1.cll"), QStringLiteral("3.cll"), false, 0,
         QStringLiteral("应有22列，表中有9列")},
        {"1.cll over 3.cll", QStringLiteral("3.cll"), QStringLiteral("1.cll"), false, 1,
         QStringLiteral("应有9列，表中有22列")},
    };
    const auto stored = [] {
        return Declaration(QStringLiteral("110100"), 0) +
               Rows(QStringLiteral("select PJID, PJNAME, DPMONEY from TBLDETAIL where UNITID='110100' order by PJID"));
    };
    QString words;  // what a saver hands the window
    for (const auto& c : cases) {
        Fresh();
        Exec(QStringLiteral(
            "insert into TBLASDE (UNITID, RPTTYPE, PJPOS, UNITARDDPL) values ('110100', 0, '1', 100.25)"));
        Exec(QStringLiteral(
            "insert into TBLASDE (UNITID, RPTTYPE, PJPOS, UNITARDDPL) values ('110100', 0, '2', 103.25)"));
        Line(QStringLiteral("110100"), 1, 0, QStringLiteral("复印机"), 12500, 1);
        Line(QStringLiteral("110100"), 2, 0, QStringLiteral("打印机"), 800, 1);
        const QStringList before = stored();
        const QString path = PathIn(QStringLiteral("ReportCell/") + c.file);
        CellBook book;
        ASSERT_TRUE(LoadCellTemplate(book, QStringLiteral(QUORVEL_SOURCE_DIR "/programdir/ReportCell/") + c.source));
        if (c.cut) book.SetRows(8, 0);
        ASSERT_TRUE(SaveCellTemplate(book, path)) << c.what;
        DataEntry& e = Open(QStringLiteral("110100"));  // on tab 0
        if (c.tab != 0) e.LoadTab(c.tab, true);
        ASSERT_EQ(messages.Texts().size(), 1)
            << c.what << ": " << messages.Texts().join(QLatin1Char(';')).toStdString();
        const QString text = messages.Texts().first();
        EXPECT_TRUE(
            text.startsWith("报表模板不能读取。\r\n报表模板“" + path + "”与程序的表样不符：\r\n" + c.difference))
            << c.what << ": " << text.toStdString();
        messages.Clear();
        EXPECT_FALSE(e.Save()) << c.what;
        EXPECT_EQ(messages.Texts(), QStringList{kNotSaved}) << c.what;
        EXPECT_EQ(stored(), before) << c.what;

        // The tab's saver itself refuses a sheet of another shape before it writes.
        EXPECT_FALSE(c.tab == 0 ? SaveXZSBFix2(QStringLiteral("110100"), book, words)
                                : SaveSBFloat2(QStringLiteral("110100"), book, 0, words))
            << c.what;
        EXPECT_EQ(stored(), before) << c.what;
    }
}

TEST_F(DataEntryTest, EditSaveAndReloadShowTheValuesAndTheFlagsOfTheUnitAndItsAncestorsAreReset)
{
    DataEntry& e = Open(QStringLiteral("11014110"));
    e.LoadTab(2, true);
    Type(kCol, kRow, QStringLiteral("1,500.255"));
    Type(22, 36, QStringLiteral("-3"));  // item 56, the last one
    EXPECT_TRUE(e.Changed());
    ASSERT_TRUE(e.Save());
    EXPECT_EQ(messages.Texts(), QStringList{kSaved});
    EXPECT_EQ(messages.Last().style, kMsgInformation);
    EXPECT_EQ(messages.Last().title, "提示");
    EXPECT_FALSE(e.Changed());
    EXPECT_EQ(endEdits, 1);
    EXPECT_TRUE(progress.contains("数据检查..."));
    EXPECT_TRUE(progress.contains("数据保存..."));
    EXPECT_EQ(Declaration(QStringLiteral("11014110"), 1), (QStringList{"1|1500.26", "56|0"}));
    // The institution flag of the unit, its parent and the top unit; siblings and the other kind stay.
    EXPECT_EQ(Flags(), (QStringList{"1101|1|0", "110100|1|1", "110110|1|1", "110141|1|0", "11014110|1|0", "11014120|1|1"}));

    e.LoadTab(0, true);
    e.LoadTab(2, true);
    EXPECT_EQ(sheet.GetCellDouble(kCol, kRow, 0), 1500.26);
    EXPECT_EQ(sheet.GetCellDouble(22, 36, 0), -3);
    EXPECT_FALSE(e.Changed());
}

// An amount shows, as soon as it is typed, the figure the save stores and the reopened sheet
// shows: rounded to cents, halves to the even cent.
TEST_F(DataEntryTest, AnAmountShowsBeforeTheSaveWhatTheReopenedSheetShows)
{
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {{"1.125", "1.12"}, {"2.675", "2.68"}, {"0.375", "0.38"}, {"0.005", "0.00"}};
    DataEntry& e = Open(QStringLiteral("110100"));
    for (int i = 0; i < 4; ++i) Type(kCol, kRow + i, QString::fromLatin1(cases[i].typed));
    QStringList before;
    for (int i = 0; i < 4; ++i) before << sheet.GetCellString(kCol, kRow + i, 0);
    EXPECT_EQ(before, (QStringList{"1.12", "2.68", "0.38", "0.00"}));
    ASSERT_TRUE(e.Save());
    EXPECT_EQ(Declaration(QStringLiteral("110100"), 0), (QStringList{"1|1.12", "2|2.68", "3|0.38", "4|0"}));
    e.LoadTab(1, true);
    e.LoadTab(0, true);
    QStringList after;
    for (int i = 0; i < 4; ++i) after << sheet.GetCellString(kCol, kRow + i, 0);
    EXPECT_EQ(after, before);
}

TEST_F(DataEntryTest, DetailLinesFetchedFromTheInventoryAreSavedAsTheKindsLines)
{
    DataEntry& e = Open(QStringLiteral("110100"));
    e.LoadTab(1, true);
    messages.Answer(kAnswerYes);
    e.Fetch();
    EXPECT_EQ(messages.boxes.front().text, "此操作将清空本表数据，是否继续？");
    EXPECT_TRUE(e.Changed());
    const QString first = sheet.GetCellString(SBFloatSheet::kNameCol, SBFloatSheet::kFirstLineRow, 0);
    ASSERT_FALSE(first.isEmpty());
    messages.Clear();
    ASSERT_TRUE(e.Save()) << messages.Texts().join(" / ").toStdString();
    EXPECT_EQ(messages.Texts(), QStringList{kSaved});
    EXPECT_EQ(Rows(QStringLiteral("select PJNAME from TBLDETAIL where UNITID='110100' and RPTTYPE=0 and PJID=1")), QStringList{first});
    EXPECT_EQ(Flags(), (QStringList{"1101|0|1", "110100|0|1", "110110|1|1", "110141|1|1", "11014110|1|1", "11014120|1|1"}));
}

// The detail check's class look-ups that cannot run are one failure of the action: the gateway's
// box once, then the findings, not a box for each line.
TEST_F(DataEntryTest, ClassLookUpsThatCannotRunAreToldOnceBeforeTheFindings)
{
    using S = SBFloatSheet;
    Line(QStringLiteral("110100"), 1, 0, QStringLiteral("复印机"), 12500, 1);
    Line(QStringLiteral("110100"), 2, 0, QStringLiteral("打印机"), 800, 1);
    DataEntry& e = Open(QStringLiteral("110100"));
    e.LoadTab(1, true);
    for (const int line : {1, 2}) {
        Type(S::kAssetTypeCol, S::RowOfLine(line), QStringLiteral("现金"));
        sheet.SetCellNote(S::kAssetTypeCol, S::RowOfLine(line), 0, QString());
    }
    Exec(QStringLiteral("drop table CodeTable"));
    messages.Clear();
    EXPECT_FALSE(e.Save());
    ASSERT_EQ(messages.boxes.size(), 2u) << messages.Texts().join(" / ").toStdString();
    EXPECT_TRUE(messages.boxes[0].text.startsWith("[ExecQuery]:")) << messages.boxes[0].text.toStdString();
    EXPECT_EQ(messages.boxes[1].text, kHasFindings);
    EXPECT_EQ(Findings(), (QStringList{"1|资产分类不存在", "2|资产分类不存在"}));
}

TEST_F(DataEntryTest, FetchingFiguresReplacesTheInventoryColumnsOnlyAfterYes)
{
    DataEntry& e = Open(QStringLiteral("110100"));
    messages.Answer(kAnswerNo);
    e.Fetch();
    EXPECT_EQ(messages.Texts(), QStringList{"此操作将用Lumbrix系统中数据替换本表部分数据，是否继续？"});
    EXPECT_EQ(sheet.GetCellString(kTotalCol, kRow, 0), "");
    EXPECT_FALSE(e.Changed());

    messages.Answer(kAnswerYes);
    e.Fetch();
    EXPECT_EQ(sheet.GetCellDouble(kTotalCol, kRow, 0), 34661795.6);
    EXPECT_TRUE(e.Changed());
}

TEST_F(DataEntryTest, ACheckWithFindingsSavesNothingShowsThemAndKeepsTheMark)
{
    Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, UNITARDDPL) values ('110100', 0, '1', 5)"));
    DataEntry& e = Open(QStringLiteral("110100"));
    Type(kCol, kRow, QStringLiteral("12a"));
    Type(kCol + 1, kRow, QStringLiteral("b"));
    EXPECT_FALSE(e.Save());
    EXPECT_EQ(messages.Texts(), QStringList{kHasFindings});
    EXPECT_EQ(messages.Last().style, kMsgInformation);
    EXPECT_EQ(shownFindings, std::vector<int>{2});
    EXPECT_EQ(e.FindingCount(), 2);
    EXPECT_EQ(CheckCell::Read(e.Result(), 3).message, "单元格要求填写数字");
    EXPECT_TRUE(e.Changed());
    EXPECT_EQ(sheet.GetCellString(kCol, kRow, 0), "12a");
    EXPECT_EQ(Declaration(QStringLiteral("110100"), 0), QStringList{"1|5"});
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from TBLUNIT where XCHECKFLAG=0")), QStringList{"0"});

    // A detail check lists only the line and the message.
    e.LoadTab(1, true);
    sheet.SetRows(SBFloatSheet::kFirstLineRow + 1, 0);
    Type(SBFloatSheet::kNameCol, SBFloatSheet::kFirstLineRow, QStringLiteral("台式计算机"));
    Type(SBFloatSheet::kAmountCol, SBFloatSheet::kFirstLineRow, QStringLiteral("abc"));
    EXPECT_FALSE(e.Save());
    EXPECT_EQ(shownFindings.size(), 2u);
    EXPECT_GE(e.FindingCount(), 1);
    for (int c : {CheckCell::kUnitCol, CheckCell::kReportCol, CheckCell::kColCol, CheckCell::kTypeCol})
        EXPECT_TRUE(e.Result().IsColHidden(c, 0)) << c;
    EXPECT_FALSE(e.Result().IsColHidden(CheckCell::kMessageCol, 0));
    EXPECT_TRUE(e.Changed());
}

TEST_F(DataEntryTest, ASaveTheDatabaseRefusesKeepsTheEditsTheMarkTheRowsAndTheFlags)
{
    const struct {
        const char* name;
        QString breaking;
    } cases[] = {
        {"the rows are refused", QStringLiteral("drop table TMPTBLASDE")},
        {"the flag reset is refused after the rows were written",
         QStringLiteral("create trigger no_flags before update on TBLUNIT begin select raise(abort, 'refused'); end")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != &cases[0]) Fresh();
        Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, UNITARDDPL) values ('110100', 0, '1', 5)"));
        DataEntry& e = Open(QStringLiteral("110100"));
        Type(kCol, kRow, QStringLiteral("77"));
        Exec(c.breaking);
        EXPECT_FALSE(e.Save());
        EXPECT_EQ(messages.Texts(), QStringList{kNotSaved});
        EXPECT_EQ(messages.Last().style, kMsgExclamation);
        EXPECT_TRUE(e.Changed());
        EXPECT_EQ(sheet.GetCellDouble(kCol, kRow, 0), 77);
        EXPECT_EQ(Declaration(QStringLiteral("110100"), 0), QStringList{"1|5"});
        EXPECT_EQ(Rows(QStringLiteral("select count(*) from TBLUNIT where XCHECKFLAG=0")), QStringList{"0"});
        EXPECT_FALSE(ErrorLogText().isEmpty());
    }
}

// A save that meets a cause on this machine names it instead of sending the user to the figures,
// changes nothing and keeps what was typed with its mark; once the cause is gone the same window
// saves.
TEST_F(DataEntryTest, ASaveThatMeetsACauseOnThisMachineNamesItAndTheNextSaveSucceeds)
{
    // Enough detail lines that writing them takes new pages of the database.
    RunInTransaction([] {
        for (int i = 1; i <= 300; ++i)
            Line(QStringLiteral("110100"), i, 0, QStringLiteral("公务轿车%1号").arg(i), -1000 - i, 1, "1");
        return true;
    });
    Exec(QStringLiteral("VACUUM"));
    OtherProgram other;
    std::optional<ReadOnly> readOnly;
    DataEntry& e = Open(QStringLiteral("110100"));
    e.LoadTab(1, true);
    const int row = SBFloatSheet::kFirstLineRow;
    const QStringList flags = Flags();
    const QString lines = QStringLiteral("select PJID, PJNAME from TBLDETAIL where UNITID='110100' order by PJID");
    for (const LocalCause& c : LocalCauses(other, readOnly)) {
        SCOPED_TRACE(c.what);
        const QStringList before = Rows(lines);
        const QString typed = QStringLiteral("改过的名称") + QString::fromLatin1(c.what);
        Type(SBFloatSheet::kNameCol, row, typed);
        messages.Clear();
        c.bring();
        EXPECT_FALSE(e.Save());
        c.remove();
        EXPECT_EQ(messages.Texts(), QStringList{"数据保存失败：" + c.words});
        EXPECT_TRUE(e.Changed());
        EXPECT_EQ(sheet.GetCellString(SBFloatSheet::kNameCol, row, 0), typed);
        EXPECT_EQ(Rows(lines), before);
        EXPECT_EQ(Flags(), flags);

        messages.Clear();
        EXPECT_TRUE(e.Save());
        EXPECT_EQ(messages.Texts(), QStringList{kSaved});
        EXPECT_FALSE(e.Changed());
        EXPECT_EQ(Rows(lines).first(), "1|" + typed);
        Exec(QStringLiteral("update TBLUNIT set XCHECKFLAG=1, SCHECKFLAG=1"));
    }
}

// What leaving a changed sheet does, by the answer to "save?" and by how the save goes.
TEST_F(DataEntryTest, LeavingAChangedSheetAsksAndStaysWhenItCannotBeSaved)
{
    enum Leave { kTab, kClose };
    const struct {
        const char* name;
        QString typed;  // "" types nothing
        int answer;
        bool breakSaving;
        QStringList texts;
        bool left, saved;
    } cases[] = {
        {"unchanged: no question", "", kAnswerYes, false, {}, true, false},
        {"No drops the edits", "77", kAnswerNo, false, {kAskSave}, true, false},
        {"Yes saves, then leaves", "77", kAnswerYes, false, {kAskSave, kSaved}, true, true},
        {"Yes with findings stays", "7x", kAnswerYes, false, {kAskSave, kHasFindings}, false, false},
        {"Yes with a refused save stays", "77", kAnswerYes, true, {kAskSave, kNotSaved}, false, false},
    };
    bool first = true;
    for (const Leave leave : {kTab, kClose}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(leave == kTab ? "tab change: " : "closing: ") + c.name);
            if (!first) Fresh();
            first = false;
            DataEntry& e = Open(QStringLiteral("110100"));
            if (!c.typed.isEmpty()) Type(kCol, kRow, c.typed);
            if (c.breakSaving) BreakSaving();
            messages.Answer(c.answer);
            if (leave == kTab) {
                EXPECT_EQ(e.ChangeTab(1), c.left ? 1 : 0);
                // The sheet shown is the new tab's, or the old one still with its edits and mark.
                if (!c.left) {
                    EXPECT_EQ(sheet.GetCellDouble(kCol, kRow, 0), CellTextNumber(c.typed));
                    EXPECT_EQ(sheet.GetCellString(kCol, kRow, 0).startsWith(QStringLiteral("7x")), c.typed == "7x");
                    EXPECT_TRUE(e.Changed());
                }
            } else {
                EXPECT_EQ(e.Close(), c.left);
                if (!c.left) {
                    EXPECT_TRUE(e.Changed());
                }
            }
            EXPECT_EQ(messages.Texts(), c.texts);
            EXPECT_EQ(Declaration(QStringLiteral("110100"), 0).size(), c.saved ? 1 : 0);
        }
    }
}

// A close that comes while an action's box is open, as the close held back during the action's
// wait comes once the wait has stopped, closes the window when the action is over and asks
// nothing; a close of its own still asks about the edits.
TEST_F(DataEntryTest, ACloseInTheMiddleOfAnActionClosesOnceItIsOverUnasked)
{
    // Runs `during` at the next box, after recording it, as the box's event loop would.
    struct BoxLoop : RecordingPresenter {
        std::function<void()> during;
        int Present(const MessageRecord& box) override
        {
            const int answer = RecordingPresenter::Present(box);
            if (const std::function<void()> run = std::exchange(during, {})) run();
            return answer;
        }
    } boxes;
    DataEntry& e = Open(QStringLiteral("110100"));
    Type(kCol, kRow, QStringLiteral("77"));
    BreakSaving();
    std::optional<bool> closedAtOnce;
    boxes.during = [&] {
        closedAtOnce = e.Close();
        EXPECT_EQ(closes, 0);  // not beneath the action
    };
    EXPECT_FALSE(e.Save());
    EXPECT_EQ(closedAtOnce, false);
    EXPECT_EQ(boxes.Texts(), QStringList{kNotSaved});
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(e.Changed());

    // The clerk's own close asks as ever.
    boxes.Clear();
    boxes.Answer(kAnswerNo);
    EXPECT_TRUE(e.Close());
    EXPECT_EQ(boxes.Texts(), QStringList{kAskSave});
    EXPECT_EQ(closes, 1);
}

// On the screen, Esc and the title bar's close do not answer "save?": the edits stay until the user
// chooses, and Yes then saves them.
TEST_F(DataEntryTest, EscOnTheUnsavedQuestionKeepsTheEdits)
{
    DataEntry& e = Open(QStringLiteral("110100"));
    Type(kCol, kRow, QStringLiteral("77"));
    {
        ScreenUser user({QMessageBox::Yes, QMessageBox::Ok});
        EXPECT_TRUE(e.Close());
        ASSERT_EQ(user.seen.size(), 2u);
        EXPECT_EQ(user.seen[0].text, kAskSave);
        EXPECT_TRUE(user.seen[0].openAfterEsc);
        EXPECT_TRUE(user.seen[0].openAfterClose);
        EXPECT_EQ(user.seen[1].text, kSaved);
    }
    EXPECT_FALSE(e.Changed());
    EXPECT_EQ(Declaration(QStringLiteral("110100"), 0).size(), 1);
}

// On a server a save writes the row of a unit above only while a flag of the kind is not reset:
// a row whose flag is 0 already keeps its version (xmin), so that its row lock does not make the
// clerks of the units below it save one after the other.
class DataEntryOnServerTest : public DataEntryTest {
protected:
    int Kind() const override { return kDBTypePostgreSql; }
};

TEST_F(DataEntryOnServerTest, ASaveWritesTheRowOfAUnitAboveOnlyWhileItsFlagIsSet)
{
    Open(QStringLiteral("110100"));
    const auto version = [] { return Rows(QStringLiteral("select xmin::text from TBLUNIT where UNITID='1101'")); };
    const struct {
        const char* flag;
        bool written;
    } cases[] = {{"1", true}, {"NULL", true}, {"0", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag);
        Exec(QStringLiteral("update TBLUNIT set XCHECKFLAG=%1, SCHECKFLAG=1 where UNITID='1101'").arg(c.flag));
        const QStringList before = version();
        messages.Clear();
        EXPECT_TRUE(entry->SaveTab(0));
        EXPECT_EQ(messages.Texts(), QStringList{kSaved});
        EXPECT_EQ(Flags().mid(0, 2), (QStringList{"1101|0|1", "110100|0|1"}));
        EXPECT_EQ(version() != before, c.written);
    }
}
