#include "DataEntryFixture.h"

// After 增加 the keyboard is in the new line's first cell, not on the button.
TEST_F(DataEntryWindowTest, AddingALineGivesItsFirstCellTheKeyboard)
{
    MakeCurrent(QStringLiteral("110100"));
    DataEntryWindow w;
    Named<QTabBar>(w, "ST")->setCurrentIndex(1);
    CellBook& b = *w.CellMain()->Book();
    const int rows = b.GetRows(0);
    ASSERT_TRUE(b.UserEdit(SBFloatSheet::kNameCol, rows - 1, 0, QStringLiteral("复印机")));
    QPushButton* add = Named<QPushButton>(w, QStringLiteral("CMDIN"));
    add->setFocus();
    add->click();
    EXPECT_EQ(b.GetRows(0), rows + 1);
    EXPECT_EQ(w.focusWidget(), w.CellMain());
    EXPECT_EQ(b.GetCurrentCol(), SBFloatSheet::kNameCol);
    EXPECT_EQ(b.GetCurrentRow(), rows);
}

// 数据录入's paste, on the sheet or in an open editor, by Ctrl+V or Shift+Insert: a block is
// judged cell by cell as typing is, then taken whole, each figure rounded to cents, or not at all,
// its refused cells named in one message as the sheet names them. Captions are not written.
TEST_F(DataEntryWindowTest, APastedBlockIsTakenWholeAsTypedOrNotAtAll)
{
    const QString refused =
        QStringLiteral("粘贴的内容中有本表不能接受的金额，未粘贴：\r\n"
                       "第2项的“单位待处理数”“1,5”不是数值（“,”只用作每三位数字之间的分隔，小数点用“.”）");
    const auto inEditor = [&](Qt::Key key, Qt::KeyboardModifier modifier) {
        return [&, key, modifier](CellView& v) {
            ASSERT_TRUE(v.BeginEdit(QStringLiteral("9"), true));
            ASSERT_TRUE(qobject_cast<QLineEdit*>(OpenCellEditor(v)));
            QTest::keyClick(OpenCellEditor(v), key, modifier);
            EXPECT_FALSE(OpenCellEditor(v));
        };
    };
    const struct {
        const char* name;
        std::function<void(CellView&)> paste;
    } roads[] = {
        {"Ctrl+V on the sheet", [](CellView& v) { QTest::keyClick(&v, Qt::Key_V, Qt::ControlModifier); }},
        {"Shift+Insert on the sheet", [](CellView& v) { QTest::keyClick(&v, Qt::Key_Insert, Qt::ShiftModifier); }},
        {"Ctrl+V in an editor", inEditor(Qt::Key_V, Qt::ControlModifier)},
        {"Shift+Insert in an editor", inEditor(Qt::Key_Insert, Qt::ShiftModifier)},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        MakeCurrent(QStringLiteral("110100"));
        DataEntryWindow w;
        CellView& v = *w.CellMain();
        CellBook& b = *v.Book();
        const auto block = [&] {
            QStringList cells;
            for (int r = kRow; r <= kRow + 1; ++r)
                for (int c = kCol; c <= kCol + 2; ++c) cells << b.GetCellString(c, r, 0);
            return cells;
        };
        b.MoveToCell(kCol, kRow);
        QApplication::clipboard()->setText(QStringLiteral("1\t2\t3\r\n4\t1,5\t6\r\n"));
        messages.Clear();
        road.paste(v);
        EXPECT_EQ(messages.Texts(), QStringList{refused});
        EXPECT_EQ(block(), QStringList(6, QString()));
        EXPECT_FALSE(w.Entry().Changed());

        b.MoveToCell(kCol, kRow);
        QApplication::clipboard()->setText(QStringLiteral("1.125\t2.675\t-3\r\n1,234.5\t0.005\t7\r\n"));
        messages.Clear();
        road.paste(v);
        EXPECT_EQ(messages.Texts(), QStringList());
        EXPECT_EQ(block(), (QStringList{"1.12", "2.68", "-3.00", "1,234.50", "0.00", "7.00"}));
        EXPECT_TRUE(w.Entry().Changed());
    }

    MakeCurrent(QStringLiteral("110100"));
    DataEntryWindow w;
    CellBook& b = *w.CellMain()->Book();
    // Item 4, whose amounts no total adds up.
    ASSERT_TRUE(b.UserPaste(SBFixSheet::kLeftNumberCol, 12, 0, QStringLiteral("x\t8")));
    EXPECT_EQ(b.GetCellString(SBFixSheet::kLeftNumberCol, 12, 0), "4");
    EXPECT_EQ(b.GetCellString(SBFixSheet::kLeftNumberCol + 1, 12, 0), "8.00");
}

// 初始化 edits its detail sheets in the same view: its paste goes the same way. One cell's text
// is typed into an open editor.
TEST_F(DataEntryWindowTest, TheDetailEntryWindowPastesAsTyped)
{
    using S = SBFloatSheet;
    MakeCurrent(QStringLiteral("110100"));
    DetailEntryWindow w;
    CellView& v = *w.CellMain();
    CellBook& b = *v.Book();
    b.MoveToCell(S::kAmountCol, S::kFirstLineRow);
    QApplication::clipboard()->setText(QStringLiteral("1,5\t盘盈\n"));
    messages.Clear();
    QTest::keyClick(&v, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(messages.Texts(),
              QStringList{QStringLiteral("粘贴的内容中有本表不能接受的金额，未粘贴：\r\n"
                                         "明细第1行的“申报损益金额”“1,5”不是数值（“,”只用作每三位数字之间的分"
                                         "隔，小数点用“.”）")});
    EXPECT_EQ(b.GetCellString(S::kPalTypeCol, S::kFirstLineRow, 0), "");
    QApplication::clipboard()->setText(QStringLiteral("12.345\t盘盈\n"));
    QTest::keyClick(&v, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(b.GetCellString(S::kAmountCol, S::kFirstLineRow, 0), "12.34");
    EXPECT_EQ(b.GetCellString(S::kPalTypeCol, S::kFirstLineRow, 0), "盘盈");
    EXPECT_TRUE(w.Entry().Changed());

    b.MoveToCell(S::kNameCol, S::kFirstLineRow);
    ASSERT_TRUE(v.BeginEdit(QStringLiteral("旧"), true));
    QApplication::clipboard()->setText(QStringLiteral("复印机\r\n"));
    QTest::keyClick(w.focusWidget(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(w.focusWidget(), Qt::Key_Return);
    EXPECT_EQ(b.GetCellString(S::kNameCol, S::kFirstLineRow, 0), "旧复印机");
}

// Chinese typed on a selected cell of a detail line, as keyboards and input methods deliver it:
// a key's text without a key code, or a composition, opens the cell with that text and Enter takes
// it as typed; Esc during the composition leaves the cell as it was.
TEST_F(DataEntryWindowTest, ChineseTypedOnASelectedCellIsTakenAsTyped)
{
    using S = SBFloatSheet;
    using Step = std::function<void(QWidget&)>;
    const auto key = [](const QString& text) -> Step {
        return [text](QWidget& to) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
            QApplication::sendEvent(&to, &press);
        };
    };
    const auto preedit = [](const QString& text) -> Step {
        return [text](QWidget& to) {
            QInputMethodEvent e(text, {});
            QApplication::sendEvent(&to, &e);
        };
    };
    const auto commit = [](const QString& text) -> Step {
        return [text](QWidget& to) {
            QInputMethodEvent e;
            e.setCommitString(text);
            QApplication::sendEvent(&to, &e);
        };
    };
    const struct {
        const char* name;
        std::vector<Step> typing;
        Qt::Key last;
        QString holds;
    } roads[] = {
        {"a key's text", {key(QStringLiteral("说"))}, Qt::Key_Return, QStringLiteral("说")},
        {"a composition",
         {preedit(QStringLiteral("shuo")), commit(QStringLiteral("说明"))},
         Qt::Key_Return,
         QStringLiteral("说明")},
        {"Esc during a composition", {preedit(QStringLiteral("shuo"))}, Qt::Key_Escape, QString()},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        MakeCurrent(QStringLiteral("110100"));
        DataEntryWindow w;
        Named<QTabBar>(w, "ST")->setCurrentIndex(1);
        CellView& v = *w.CellMain();
        CellBook& b = *v.Book();
        ASSERT_EQ(b.GetCellString(S::kNameCol, S::kFirstLineRow, 0), "");
        b.MoveToCell(S::kNameCol, S::kFirstLineRow);
        v.setFocus();
        for (const Step& step : road.typing) step(*w.focusWidget());
        EXPECT_TRUE(OpenCellEditor(v));
        QTest::keyClick(w.focusWidget(), road.last);
        EXPECT_FALSE(OpenCellEditor(v));
        EXPECT_EQ(b.GetCellString(S::kNameCol, S::kFirstLineRow, 0), road.holds);
        EXPECT_EQ(w.Entry().Changed(), !road.holds.isEmpty());
    }
}

// An editor opened and closed on a stored amount that is no figure says nothing and changes
// nothing: the check before the save names the cell.
TEST_F(DataEntryWindowTest, AnEditorLeftAsItOpenedOnAStoredNoFigureSaysNothing)
{
    Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, UNITARDDPL) values ('110100', 0, '1', '1,5')"));
    MakeCurrent(QStringLiteral("110100"));
    DataEntryWindow w;
    CellView& v = *w.CellMain();
    v.Book()->MoveToCell(kCol, kRow);
    messages.Clear();
    ASSERT_TRUE(v.BeginEdit());
    v.EndEdit();
    EXPECT_EQ(messages.Texts(), QStringList());
    EXPECT_EQ(v.Book()->GetCellString(kCol, kRow, 0), "1,5");
    EXPECT_FALSE(w.Entry().Changed());
}

// A question whose Yes deletes, empties or replaces data answers No to Enter; the others Yes.
TEST_F(DataEntryWindowTest, QuestionsThatDestroyDataDefaultToNo)
{
    ScopedModalRunner runner([](QDialog&) { return 0; });
    const QString kAskReplace = QStringLiteral("此操作将用Lumbrix系统中数据替换本表部分数据，是否继续？");
    const QString kAskEmpty = QStringLiteral("此操作将清空本表数据，是否继续？");
    const auto inEntry = [](int tab, const std::function<void(DataEntryWindow&)>& act) {
        return [tab, act] {
            MakeCurrent(QStringLiteral("110100"));
            DataEntryWindow w;
            Named<QTabBar>(w, "ST")->setCurrentIndex(tab);
            act(w);
        };
    };
    const auto click = [](const char* name) {
        return [name](DataEntryWindow& w) { Named<QPushButton>(w, QLatin1String(name))->click(); };
    };
    const struct Case {
        const char* name;
        std::function<void()> act;
        std::vector<std::pair<QString, int>> questions;  // text, the answer Enter gives
    } cases[] = {
        {"delete a summary unit's data",
         [] {
             MakeCurrent(QStringLiteral("1101"));
             MainWindow().DeleteCurrentUnitData();
         },
         {{QStringLiteral("是否删除该单位数据？"), kAnswerNo},
          {QStringLiteral("该单位是汇总单位,该操作将删除其下级所有单位数据,是否继续？"), kAnswerNo}}},
        {"synchronise the units",
         [] { CurrentUnitDialog().Synchronise(); },
         {{QStringLiteral("此功能将重新整理Quorvel系统单位，保持与Lumbrix系统单位一致，是否现在开始同步？"),
           kAnswerNo}}},
        {"fetch the declaration's figures", inEntry(0, click("CMDQC")), {{kAskReplace, kAnswerNo}}},
        {"fetch the detail items", inEntry(1, click("CMDQC")), {{kAskEmpty, kAnswerNo}}},
        {"delete a detail line",
         inEntry(1,
                 [](DataEntryWindow& w) {
                     w.CellMain()->Book()->SetSelectRange(1, SBFloatSheet::kFirstLineRow, 1,
                                                          SBFloatSheet::kFirstLineRow);
                     Named<QPushButton>(w, QStringLiteral("CMDDELETE"))->click();
                 }),
         {{QStringLiteral("是否删除该行数据？"), kAnswerNo}}},
        {"handling authority without saved lines",
         [] {
             MakeCurrent(QStringLiteral("110100"));
             DetailEntryWindow w;
             Named<QPushButton>(w, QStringLiteral("CMDQC"))->click();
         },
         {{kAskEmpty, kAnswerNo}}},
        {"export over an existing workbook",
         [this] {
             const QString file = PathIn(QStringLiteral("表.xlsx"));
             WriteFile(QStringLiteral("表.xlsx"), "old");
             ExportSheetWorkbook(sheet, false, QStringLiteral("表.xlsx"), QStringLiteral("文件已存在,是否覆盖"), {},
                                 [file](const QString&) { return file; });
         },
         {{QStringLiteral("文件已存在,是否覆盖"), kAnswerNo}}},
        {"leave a changed sheet",
         inEntry(0,
                 [](DataEntryWindow& w) {
                     w.CellMain()->Book()->UserEdit(kCol, kRow, 0, QStringLiteral("77"));
                     Named<QPushButton>(w, QStringLiteral("CMDEXIT"))->click();
                 }),
         {{kAskSave, kAnswerYes}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.Clear();
        c.act();
        for (const auto& [text, answer] : c.questions) {
            const auto box = std::find_if(messages.boxes.begin(), messages.boxes.end(),
                                          [&](const MessageRecord& b) { return b.text == text; });
            ASSERT_NE(box, messages.boxes.end()) << text.toStdString();
            EXPECT_EQ(box->defaultButton, answer) << text.toStdString();
        }
    }
}

// 打印 on a machine without a printer asks for the PDF file, as the batch print does: cancelled it
// says nothing; chosen, the printout is written there and the clerk told so.
TEST_F(DataEntryWindowTest, PrintWithoutAPrinterAsksForThePdfFile)
{
    if (PrinterInstalled()) GTEST_SKIP() << "this machine has a printer";
    MakeCurrent(QStringLiteral("110100"));
    QString answer;
    QStringList offered;
    ScopedModalRunner runner([&](QDialog& d) {
        auto* files = qobject_cast<QFileDialog*>(&d);
        if (!files) return int(QDialog::Rejected);
        offered << files->windowTitle() + QLatin1Char('|') + files->selectedFiles().value(0);
        if (answer.isEmpty()) return int(QDialog::Rejected);
        files->selectFile(answer);
        return int(QDialog::Accepted);
    });
    DataEntryWindow entryWindow;
    QueryWindow queryWindow;
    CollectionStatusWindow statusWindow;
    const struct {
        QPushButton* print;
        const char* pdfName;
    } windows[] = {
        {Named<QPushButton>(entryWindow, QStringLiteral("cmdPrint")), "行政单位资产核实申报表.pdf"},
        {queryWindow.findChild<QPushButton*>(QStringLiteral("CMDPRINT")), "行政单位资产核实申报表.pdf"},
        {Named<QPushButton>(statusWindow, "cmdPrint"), "单位上报情况查询.pdf"},
    };
    const QString pdf = PathIn(QStringLiteral("打印.pdf"));
    for (const auto& w : windows) {
        SCOPED_TRACE(w.pdfName);
        ASSERT_NE(w.print, nullptr);
        QFile::remove(pdf);
        offered.clear();
        messages.Clear();
        answer.clear();
        w.print->click();
        EXPECT_TRUE(messages.boxes.empty());
        answer = pdf;
        w.print->click();
        EXPECT_EQ(messages.Texts(), QStringList{kSavedAsPdf + QDir::toNativeSeparators(pdf)});
        EXPECT_GT(QFileInfo(pdf).size(), 1000);
        const QString asked =
            QStringLiteral("没有可用的打印机，请选择保存打印内容的PDF文件|") + QDir::home().filePath(w.pdfName);
        EXPECT_EQ(offered, (QStringList{asked, asked}));
    }
}

// The save dialogs of the program's windows, answered with a name typed and a filter chosen; the
// first preview of a printout prints, a batch's further ones are closed.
class SaveDialogTableTest : public DataEntryWindowTest {
protected:
    void SetUp() override
    {
        DataEntryWindowTest::SetUp();
        MakeCurrent(QStringLiteral("110100"));
        RegisterSheetWindows();
        entryWindow = std::make_unique<DataEntryWindow>();
        queryWindow = std::make_unique<QueryWindow>();
        statusWindow = std::make_unique<CollectionStatusWindow>();
        batchWindow = std::make_unique<BatchPrintWindow>();
        InitCheckCell(findings, false, false, false, false, false);
        auditWindow = std::make_unique<AuditResultWindow>(findings, 0);
        upload = RegisteredWindow(QStringLiteral("Report_上报"))(nullptr);
        backup = RegisteredWindow(QStringLiteral("Rpt_备份"))(nullptr);
    }
    void TearDown() override
    {
        entryWindow.reset();
        queryWindow.reset();
        statusWindow.reset();
        batchWindow.reset();
        auditWindow.reset();
        upload.reset();
        backup.reset();
        DataEntryWindowTest::TearDown();
    }

    struct Place {
        const char* place;
        std::function<void()> save;
        const char* extension;
        const char* filter = nullptr;  // another than the dialog's first
        bool pdf = false;              // a printout's PDF file: a name ending in ".pdf" stays as it is
    };
    static std::function<void()> Click(QPushButton* button)
    {
        return [button] {
            ASSERT_NE(button, nullptr);
            button->click();
        };
    }
    static std::function<void()> Package(QDialog* dialog)
    {
        auto* window = dynamic_cast<PackageExportWindow*>(dialog);
        return [window] {
            ASSERT_TRUE(window);
            Named<QPushButton>(*window, "cmdBrows")->click();
            WaitFor("the browse to end", [window] { return !window->Browsing(); });
            Named<QPushButton>(*window, "Cmd_OK")->click();
        };
    }

    // Each place, given each name in a folder of its own, writes one file there: the name with the
    // place's extension.
    void ExpectEachNameWithTheExtension(const std::vector<Place>& places)
    {
        QString typed, filter;
        int previews = 0;
        ScopedModalRunner runner([&](QDialog& d) {
            if (d.objectName() == QStringLiteral("PrintPreview")) {
                auto* print = d.findChild<QAction*>(QStringLiteral("print"));
                if (++previews > 1 || !print) return int(QDialog::Rejected);
                print->trigger();
                return d.result();
            }
            auto* files = qobject_cast<QFileDialog*>(&d);
            if (!files) return int(QDialog::Rejected);
            if (!filter.isEmpty()) files->selectNameFilter(filter);
            files->selectFile(typed);
            static_cast<QDialog*>(files)->accept();  // the dialog's own accept, as its button
            return files->result();
        });
        const struct {
            const char* typed;
            bool keptAsPdf;  // the name ends in ".pdf" already
        } names[] = {{"报表", false}, {"资产2024.12", false}, {"报表.PDF", true}, {"报表.xlsx.bak", false}};
        for (const Place& place : places) {
            for (const auto& name : names) {
                SCOPED_TRACE(std::string(place.place) + " " + name.typed);
                const QString dir = PathIn(QStringLiteral("out/%1").arg(++folder_));
                ASSERT_TRUE(QDir().mkpath(dir));
                const QString extension = QString::fromUtf8(place.extension);
                const QString written =
                    QString::fromUtf8(name.typed) + (place.pdf && name.keptAsPdf ? QString() : extension);
                typed = dir + QLatin1Char('/') + QString::fromUtf8(name.typed);
                filter = place.filter ? QString::fromUtf8(place.filter) : QString();
                messages.Clear();
                previews = 0;
                place.save();
                EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{written})
                    << messages.Texts().join('|').toStdString();
                EXPECT_EQ(QDir(dir).entryList({QLatin1Char('*') + extension}, QDir::Files), QStringList{written});
            }
        }
    }

    std::unique_ptr<DataEntryWindow> entryWindow;
    std::unique_ptr<QueryWindow> queryWindow;
    std::unique_ptr<CollectionStatusWindow> statusWindow;
    std::unique_ptr<BatchPrintWindow> batchWindow;
    CellBook findings;
    std::unique_ptr<AuditResultWindow> auditWindow;
    std::unique_ptr<QDialog> upload, backup;

private:
    int folder_ = 0;
};

// Every save dialog of the program writes the file under the name typed plus the extension of the
// chosen filter whenever the name does not end in it already, case aside (a dot in the name
// notwithstanding), so that the dialog's own filter finds the file again.
TEST_F(SaveDialogTableTest, EverySaveDialogWritesTheNameWithTheFiltersExtension)
{
    ExpectEachNameWithTheExtension({
        {"数据录入 Excel导出", Click(Named<QPushButton>(*entryWindow, QStringLiteral("CMDEXCELOUT"))), ".xlsx"},
        {"数据查询 Excel导出", Click(Named<QPushButton>(*queryWindow, QStringLiteral("CMDEXCELOUT"))), ".xlsx"},
        {"单位上报情况查询 保存", Click(Named<QPushButton>(*statusWindow, "cmdSave")), ".xlsx"},
        {"单位上报情况查询 保存 as a template", Click(Named<QPushButton>(*statusWindow, "cmdSave")), ".cll",
         "表格文件 (*.cll)"},
        {"审核结果 保存", Click(Named<QPushButton>(*auditWindow, "cmdSave")), ".xlsx"},
        {"上报", Package(upload.get()), ".KX"},
        {"备份", Package(backup.get()), ".VJ"},
    });
}

// So does the PDF file that a printout is written to on a machine without a printer, from each
// print place; the previews' 打印 takes the same road as the windows' own.
TEST_F(SaveDialogTableTest, EveryPrintoutsPdfDialogWritesTheNameWithTheFiltersExtension)
{
    if (PrinterInstalled()) GTEST_SKIP() << "this machine has a printer: a printout asks for no PDF file";
    ExpectEachNameWithTheExtension({
        {"审核结果 打印", Click(Named<QPushButton>(*auditWindow, "cmdPrint")), ".pdf", nullptr, true},
        {"数据录入 打印", Click(Named<QPushButton>(*entryWindow, QStringLiteral("cmdPrint"))), ".pdf", nullptr, true},
        {"数据查询 打印", Click(Named<QPushButton>(*queryWindow, QStringLiteral("CMDPRINT"))), ".pdf", nullptr, true},
        {"单位上报情况查询 打印", Click(Named<QPushButton>(*statusWindow, "cmdPrint")), ".pdf", nullptr, true},
        {"报表打印 打印", Click(Named<QPushButton>(*batchWindow, "cmdPrint")), ".pdf", nullptr, true},
        {"数据录入 预览", Click(Named<QPushButton>(*entryWindow, QStringLiteral("CMDVIEW"))), ".pdf", nullptr, true},
        {"数据查询 预览", Click(Named<QPushButton>(*queryWindow, QStringLiteral("CMDVIEW"))), ".pdf", nullptr, true},
        {"报表打印 预览", Click(Named<QPushButton>(*batchWindow, "CMDVIEW")), ".pdf", nullptr, true},
    });
}

// The lists' own save dialog says nothing when the file is written (the folder shows it) and tells
// the cause when it is not: here the chosen name is a folder's.
TEST_F(DataEntryWindowTest, TheListsSaveDialogTellsAFileNotWritten)
{
    QString filter;
    ScopedModalRunner runner([&](QDialog& d) {
        auto* files = qobject_cast<QFileDialog*>(&d);
        if (!files) return int(QDialog::Rejected);
        if (!filter.isEmpty()) files->selectNameFilter(filter);
        files->selectFile(PathIn(QStringLiteral("名单")));
        static_cast<QDialog*>(files)->accept();
        return files->result();
    });
    CollectionStatusWindow statusWindow;
    CellBook findings;
    InitCheckCell(findings, false, false, false, false, false);
    AuditResultWindow auditWindow(findings, 0);
    const struct {
        const char* place;
        QPushButton* save;
        const char* filter;
        const char* file;
    } places[] = {
        {"单位上报情况查询 保存", Named<QPushButton>(statusWindow, "cmdSave"), nullptr, "Excel文件"},
        {"单位上报情况查询 保存 as a template", Named<QPushButton>(statusWindow, "cmdSave"), "表格文件 (*.cll)",
         "表格文件"},
        {"审核结果 保存", Named<QPushButton>(auditWindow, "cmdSave"), nullptr, "Excel文件"},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.place);
        const QString extension = place.filter ? QStringLiteral(".cll") : QStringLiteral(".xlsx");
        const QString path = PathIn(QStringLiteral("名单") + extension);
        filter = place.filter ? QString::fromUtf8(place.filter) : QString();
        messages.Clear();
        place.save->click();
        ASSERT_TRUE(QFileInfo(path).isFile());
        EXPECT_TRUE(messages.boxes.empty()) << messages.Texts().join('|').toStdString();

        ASSERT_TRUE(QFile::remove(path) && QDir().mkdir(path));
        messages.Answer(kAnswerYes);  // replace what is there
        place.save->click();
        EXPECT_EQ(messages.Texts(), (QStringList{QStringLiteral("名单%1 已存在。\n您想要替换它吗？").arg(extension),
                                                 QString::fromUtf8(place.file) + "“" + QDir::toNativeSeparators(path) +
                                                     "”不能写入：这是一个文件夹，不是文件"}));
        EXPECT_EQ(messages.Last().kind, QStringLiteral("warning"));
        EXPECT_EQ(messages.Last().title, QStringLiteral("提示"));
        EXPECT_TRUE(QFileInfo(path).isDir());
        EXPECT_TRUE(QDir(path).isEmpty());
        ASSERT_TRUE(QDir().rmdir(path));
    }
}

// The save dialogs ask about the file they will write, under its final name: a file of the name as
// typed is no concern, the one with the extension is asked about, and No goes back to the dialog.
TEST_F(DataEntryWindowTest, TheSaveDialogsAskAboutTheFinalName)
{
    WriteFile(QStringLiteral("资产2024.12"), "a workbook without its extension");
    WriteFile(QStringLiteral("资产2024.12.pdf"), "an earlier printout");
    QStringList shown;
    ScopedModalRunner runner([&](QDialog& d) {
        auto* files = qobject_cast<QFileDialog*>(&d);
        if (!files) return int(QDialog::Rejected);
        shown << files->selectedFiles().value(0);
        if (shown.size() > 2) return int(QDialog::Rejected);
        files->selectFile(PathIn(QStringLiteral("资产2024.12")));
        static_cast<QDialog*>(files)->accept();
        return files->result();
    });
    const QString question = QStringLiteral("资产2024.12.pdf 已存在。\n您想要替换它吗？");
    messages.Answer(kAnswerYes);
    EXPECT_EQ(ChoosePdfFile(nullptr, QStringLiteral("表.pdf")), PathIn(QStringLiteral("资产2024.12.pdf")));
    EXPECT_EQ(messages.Texts(), QStringList{question});
    EXPECT_EQ(messages.Last().title, QStringLiteral("没有可用的打印机，请选择保存打印内容的PDF文件"));
    EXPECT_EQ(messages.Last().defaultButton, kAnswerNo);

    shown.clear();
    messages.Clear();
    messages.Answer(kAnswerNo);
    messages.Answer(kAnswerNo);
    EXPECT_EQ(ChoosePdfFile(nullptr, QStringLiteral("表.pdf")), QString());
    EXPECT_EQ(messages.Texts(), (QStringList{question, question}));
    EXPECT_EQ(shown,
              (QStringList{QDir::home().filePath(QStringLiteral("表.pdf")), PathIn(QStringLiteral("资产2024.12.pdf")),
                           PathIn(QStringLiteral("资产2024.12.pdf"))}));
    EXPECT_EQ(ReadFile(QStringLiteral("资产2024.12.pdf")), "an earlier printout");
}

// In the sheet Tab and Shift+Tab go to the next and previous cell, across the end of a row, also
// from the cell's editor; the buttons stay reachable by mouse and their keys.
TEST_F(DataEntryWindowTest, TabMovesFromCellToCell)
{
    using S = SBFloatSheet;
    MakeCurrent(QStringLiteral("110100"));
    DataEntryWindow w;
    Named<QTabBar>(w, "ST")->setCurrentIndex(1);
    CellView* view = w.CellMain();
    CellBook& b = *view->Book();
    ASSERT_TRUE(b.UserEdit(S::kNameCol, b.GetRows(0) - 1, 0, QStringLiteral("复印机")));
    Named<QPushButton>(w, QStringLiteral("CMDIN"))->click();
    const int row = b.GetRows(0) - 2, last = b.GetCols(0) - 1;
    const auto at = [&] { return std::make_pair(b.GetCurrentCol(), b.GetCurrentRow()); };

    b.MoveToCell(S::kNameCol, row, 0);
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_EQ(at(), std::make_pair(S::kNameCol + 1, row));
    EXPECT_EQ(w.focusWidget(), view);
    QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(at(), std::make_pair(int(S::kNameCol), row));
    b.MoveToCell(last, row, 0);
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_EQ(at(), std::make_pair(1, row + 1));
    QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(at(), std::make_pair(last, row));
    EXPECT_EQ(w.focusWidget(), view);

    // Typed into the editor: Tab keeps the text and goes on.
    b.MoveToCell(S::kNameCol, row + 1, 0);
    QTest::keyClick(view, Qt::Key_A, Qt::NoModifier);
    QWidget* editor = OpenCellEditor(*view);
    ASSERT_TRUE(qobject_cast<QLineEdit*>(editor));
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(b.GetCellString(S::kNameCol, row + 1, 0), "a");
    EXPECT_EQ(at(), std::make_pair(S::kNameCol + 1, row + 1));
    EXPECT_EQ(w.focusWidget(), view);
}

TEST_F(DataEntryWindowTest, ATabWhoseEditsCannotBeCheckedComesBack)
{
    MakeCurrent(QStringLiteral("110100"));
    int shown = 0;
    ScopedModalRunner runner([&](QDialog& d) {
        EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("Label1"))->text(), "审核结果共计：1");
        ++shown;
        return 0;
    });
    DataEntryWindow w;
    EXPECT_EQ(w.objectName(), "Rpt_数据录入");
    EXPECT_EQ(w.windowTitle(), "数据录入");
    EXPECT_EQ(Named<QTabBar>(w, "ST")->count(), 4);
    EXPECT_EQ(Named<QTabBar>(w, "ST")->tabText(3), "事业单位申报处理明细表");
    EXPECT_FALSE(Named<QPushButton>(w, QStringLiteral("CMDIN"))->isEnabled());
    ASSERT_TRUE(w.CellMain()->Book()->UserEdit(kCol, kRow, 0, QStringLiteral("abc")));
    messages.Answer(kAnswerYes);
    Named<QTabBar>(w, "ST")->setCurrentIndex(1);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(Named<QTabBar>(w, "ST")->currentIndex(), 0);
    EXPECT_TRUE(Named<QTabBar>(w, "ST")->isEnabled());
    EXPECT_EQ(w.CellMain()->Book()->GetCellString(kCol, kRow, 0), "abc");
    EXPECT_FALSE(Named<QPushButton>(w, QStringLiteral("CMDIN"))->isEnabled());

    // Closing with the same edits stays open as well.
    bool finished = false;
    QObject::connect(&w, &QDialog::finished, [&] { finished = true; });
    messages.Answer(kAnswerYes);
    Named<QPushButton>(w, QStringLiteral("CMDEXIT"))->click();
    EXPECT_FALSE(finished);
    EXPECT_EQ(shown, 2);

    // Without edits the tab changes at once.
    messages.Answer(kAnswerNo);
    Named<QTabBar>(w, "ST")->setCurrentIndex(1);
    EXPECT_EQ(Named<QTabBar>(w, "ST")->currentIndex(), 1);
    EXPECT_TRUE(Named<QPushButton>(w, QStringLiteral("CMDIN"))->isEnabled());
    Named<QPushButton>(w, QStringLiteral("CMDEXIT"))->click();
    EXPECT_TRUE(finished);
}

// A tab whose rows could not be read says so in the status bar and offers nothing that changes
// it: the one box of the failure is all; read again, the tab is as ever.
TEST_F(DataEntryWindowTest, ATabThatDidNotLoadSaysWhyAndOffersNoSave)
{
    Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, UNITARDDPL) values ('110100', 0, '1', 5)"));
    MakeCurrent(QStringLiteral("110100"));
    Exec(QStringLiteral("alter table TBLASDE rename to GONE"));
    DataEntryWindow w;
    Exec(QStringLiteral("alter table GONE rename to TBLASDE"));
    EXPECT_EQ(messages.boxes.size(), 1u);
    const QStringList changing = {"CMDQC", "CMDEXCELIN", "CMDIN", "CMDDELETE", "cmdSave"};
    for (const QString& b : changing) EXPECT_FALSE(Named<QPushButton>(w, b)->isEnabled()) << b.toStdString();
    EXPECT_TRUE(Named<QPushButton>(w, QStringLiteral("CMDEXIT"))->isEnabled());
    EXPECT_EQ(Named<QLabel>(w, "Panel1")->text(), QStringLiteral("本表未能完整载入，不能修改和保存，请关闭窗口后重新打开。"));
    EXPECT_TRUE(w.CellMain()->Book()->ReadOnly());

    Named<QTabBar>(w, "ST")->setCurrentIndex(1);
    Named<QTabBar>(w, "ST")->setCurrentIndex(0);
    for (const char* b : {"CMDQC", "CMDEXCELIN", "cmdSave"}) EXPECT_TRUE(Named<QPushButton>(w, b)->isEnabled()) << b;
    EXPECT_EQ(Named<QLabel>(w, "Panel1")->text(), QString());
    EXPECT_EQ(w.CellMain()->Book()->GetCellDouble(kCol, kRow, 0), 5);
    EXPECT_EQ(messages.boxes.size(), 1u);
}

// The window on the test server, where a statement waits on a lock that another client holds
// until the clerk stops the wait.
class DataEntryWindowOnServerTest : public DataEntryWindowTest {
protected:
    int Kind() const override { return kDBTypePostgreSql; }
};

// The clerk closes the window while its save waits: the close stops the wait, the save's box tells
// what became of it, and the window closes without asking again about the edits it did not save.
TEST_F(DataEntryWindowOnServerTest, ClosingDuringASavesWaitStopsItAndClosesWithoutASecondQuestion)
{
    gCommandTimeout = 60;
    Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, UNITARDDPL) values ('110100', 0, '1', 5)"));
    const QStringList before = Declaration(QStringLiteral("110100"), 0);
    MakeCurrent(QStringLiteral("110100"));
    DataEntryWindow w;
    w.show();
    bool finished = false;
    QObject::connect(&w, &QDialog::finished, [&] { finished = true; });
    ASSERT_TRUE(w.CellMain()->Book()->UserEdit(kCol, kRow, 0, QStringLiteral("77")));
    {
        QSqlDatabase other = TestPgConnection(QStringLiteral("other"));
        QSqlQuery lock(other);
        ASSERT_TRUE(lock.exec(QStringLiteral("begin")));
        ASSERT_TRUE(lock.exec(QStringLiteral("lock table TBLASDE in access exclusive mode")));
        // As the window system closes the window, once the wait takes the clerk's input (when the
        // control that stops it shows).
        SetStopControlShown([&w](bool shown) {
            if (!shown) return;
            QTimer::singleShot(0, &w, [&w] {
                QCloseEvent close;
                QSpontaneKeyEvent::setSpontaneous(&close);
                QCoreApplication::instance()->notify(&w, &close);
            });
        });
        ScreenUser user({QMessageBox::No});
        Named<QPushButton>(w, "cmdSave")->click();
        SetStopControlShown({});
        EXPECT_TRUE(lock.exec(QStringLiteral("rollback")));
        ASSERT_EQ(user.seen.size(), 1u);
        EXPECT_TRUE(user.seen[0].text.startsWith(QStringLiteral("数据保存失败：按您的要求停止了"))) << user.seen[0].text.toStdString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    EXPECT_TRUE(finished);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(Declaration(QStringLiteral("110100"), 0), before);
}

// The sheet takes the window's height: below it stand only the button row and the status bar, and
// a taller window gives the sheet its room.
TEST_F(DataEntryWindowTest, TheSheetTakesTheWindowsHeight)
{
    MakeCurrent(QStringLiteral("110100"));
    // Over a main window narrower than the sheet but high enough for it, the sheet scrolls
    // sideways and still shows its last row.
    QWidget main;
    main.resize(1024, 1200);
    DataEntryWindow w(&main);
    w.show();
    QCoreApplication::processEvents();
    EXPECT_GT(w.CellMain()->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(w.CellMain()->verticalScrollBar()->maximum(), 0);
    for (const int height : {500, 600, 700}) {
        SCOPED_TRACE(height);
        w.resize(1000, height);
        QCoreApplication::processEvents();
        const QRect sheet = w.CellMain()->geometry();
        QPushButton* save = Named<QPushButton>(w, QStringLiteral("cmdSave"));
        const QRect button(save->mapTo(&w, QPoint(0, 0)), save->size());
        const QRect status = Named<QStatusBar>(w, "SB")->geometry();
        EXPECT_EQ(status.bottom(), w.height() - 1);
        EXPECT_GT(button.top(), sheet.bottom());
        // No more than a small gap above and below the buttons.
        EXPECT_LE(button.top() - sheet.bottom(), 20);
        EXPECT_LE(status.top() - button.bottom(), 20);
    }
    w.hide();
}

TEST_F(DataEntryWindowTest, TheMainWindowOpensItFilledForTheCurrentUnit)
{
    // The unit's figures, fetched and saved once.
    Open(QStringLiteral("110100"));
    messages.Answer(kAnswerYes);
    entry->Fetch();
    ASSERT_TRUE(entry->Save());
    entry.reset();
    messages.Clear();

    RegisterSheetWindows();
    MainWindow main;
    // The declaration sheet is some 2000 pixels wide: on a screen that has them, all are shown.
    main.resize(2560, 1400);
    bool opened = false;
    ScopedModalRunner runner([&](QDialog& d) {
        auto* w = qobject_cast<DataEntryWindow*>(&d);
        EXPECT_NE(w, nullptr);
        if (!w) return 0;
        opened = true;
        EXPECT_EQ(w->CellMain()->Book()->GetCellDouble(kTotalCol, kRow, 0), 34661795.6);
        SavePicture(*w, QStringLiteral("data-entry.png"), {}, [&] {
            QCoreApplication::processEvents();
            EXPECT_GT(w->width(), Px(12510));
            EXPECT_EQ(w->CellMain()->horizontalScrollBar()->maximum(), 0);
            EXPECT_EQ(w->CellMain()->verticalScrollBar()->maximum(), 0);
        });
        return 0;
    });
    main.Item(QStringLiteral("mnuAddData"))->trigger();
    EXPECT_TRUE(opened);
    EXPECT_TRUE(messages.boxes.empty());
}
