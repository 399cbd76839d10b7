/*
 * Runs the query that lists units by whether their UNITFLAG marks them as collected, and checks
 * the count text, the list rows and the message boxes. Most tests drive the CollectionStatus
 * object directly: hooks catch its count text and the moment of its save dialog, while the rows
 * are read back from the sheet it fills. The last test goes through the main window's menu action
 * instead, so the window's own buttons and sheet are exercised. Each test changes TBLUNIT by SQL
 * before the query whose result it compares.
 */
#include "NamedControl.h"
#include "EntryFixture.h"
#include "../support/WindowPicture.h"

#include "app/MainWindow.h"
#include "cellui/CellView.h"
#include "platform/Twips.h"
#include "platformui/Modal.h"
#include "windows/WindowsRegistry.h"
#include "windows/query/CollectionStatus.h"
#include "windows/query/CollectionStatusWindow.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace {

using L = StatusListSheet;

}  // namespace

class CollectionStatusTest : public EntryTest {
protected:
    void SetUp() override
    {
        EntryTest::SetUp();
        CollectionStatus::Hooks hooks;
        hooks.count = [this](const QString& text) { label = text; };
        hooks.printing = PrintHooks();
        // Reads the headings at the moment the dialog would be open; once Save returns they are
        // hidden again and the state could not be seen.
        hooks.saveDialog = [this] { headingsInDialog = !list.IsColHidden(0, 0) && !list.IsRowHidden(0, 0); };
        status = std::make_unique<CollectionStatus>(list, std::move(hooks));
        status->Open();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the object whose hooks point into this fixture goes before the
        // base fixture is torn down.
        status.reset();
        EntryTest::TearDown();
    }
    // Columns 1 to 3 of the unit rows, "|"-joined.
    QStringList Rows() const
    {
        QStringList rows;
        // GetRows is the exclusive end. A list without records keeps one blank row, so it reads as
        // the single entry "||" and not as an empty list.
        for (int r = L::kFirstRow; r < list.GetRows(0); ++r)
            rows << QStringList{list.GetCellString(1, r, 0), list.GetCellString(2, r, 0), list.GetCellString(3, r, 0)}.join(u'|');
        return rows;
    }
    void Query(bool notCollected)
    {
        status->SetNotCollected(notCollected);
        status->Query();
    }

    CellBook list;
    std::unique_ptr<CollectionStatus> status;
    // Starts as a text no query gives, so an empty label after Open proves that the hook was
    // called.
    QString label = QStringLiteral("unset");
    bool headingsInDialog = false;
};

TEST_F(CollectionStatusTest, ListsFollowTheCollectionFlags)
{
    EXPECT_EQ(label, QString());
    EXPECT_TRUE(list.ReadOnly());
    const int templateRows = list.GetRows(0);
    const int height = list.GetRowHeight(1, L::kFirstRow, 0);
    // A first synchronisation leaves every flag NULL: nothing collected yet.
    Query(false);
    EXPECT_EQ(label, QStringLiteral("共 0 条记录"));
    EXPECT_EQ(list.GetRows(0), templateRows);
    EXPECT_EQ(Rows(), (QStringList{"||"}));
    Query(true);
    EXPECT_EQ(label, QStringLiteral("共 8 条记录"));
    EXPECT_EQ(Rows().size(), 8);
    EXPECT_EQ(Rows().first(), QStringLiteral("1|1101|江北省教育厅汇总"));

    // Three units collected, one with a flag that is not 1.
    Exec(QStringLiteral("update TBLUNIT set UNITFLAG=1 where UNITID in ('11014110', '110100', '110120')"));
    // A flag of 2 counts as not collected: 110130 stays in the second list, and the 3 and 5
    // records together make up the 8 units.
    Exec(QStringLiteral("update TBLUNIT set UNITFLAG=2 where UNITID='110130'"));
    Query(false);
    EXPECT_EQ(label, QStringLiteral("共 3 条记录"));
    EXPECT_EQ(Rows(), (QStringList{"1|110100|江北省教育厅机关", "2|110120|江北省教育考试院", "3|11014110|江北省实验中学"}));
    // Rows 2 to 4 hold the three units; the rows added beyond the template's one must take over
    // its height and bottom border.
    for (int r = 2; r <= 4; ++r) {
        EXPECT_EQ(list.GetRowHeight(1, r, 0), height) << r;
        EXPECT_EQ(list.GetCellBorder(2, r, 0, kCellSideBottom).style, list.GetCellBorder(2, 2, 0, kCellSideBottom).style);
    }
    EXPECT_TRUE(list.ReadOnly());
    Query(true);
    EXPECT_EQ(label, QStringLiteral("共 5 条记录"));
    EXPECT_EQ(Rows(), (QStringList{"1|1101|江北省教育厅汇总", "2|110110|江北省人民政府教育督导室", "3|110130|江北省电化教育馆",
                                   "4|110141|江北省教育厅直属学校汇总", "5|11014120|江北省特殊教育学校"}));
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(CollectionStatusTest, AFailedQueryShowsNoRecords)
{
    // Fills the list with records first, so the failed query has to clear them and not merely
    // leave an empty list alone.
    Query(true);
    Exec(QStringLiteral("drop table TBLUNIT"));
    Query(true);
    EXPECT_EQ(label, QStringLiteral("共 0 条记录"));
    EXPECT_EQ(Rows(), (QStringList{"||"}));
    EXPECT_EQ(messages.boxes.size(), 1u);  // the gateway's own report
}

TEST_F(CollectionStatusTest, SaveShowsTheHeadingsOnlyWhileTheDialogIsOpen)
{
    status->Save();
    EXPECT_TRUE(headingsInDialog);
    EXPECT_TRUE(list.IsColHidden(0, 0));
    EXPECT_TRUE(list.IsRowHidden(0, 0));
    status->Print();
    EXPECT_EQ(printed, (std::vector<std::pair<int, bool>>{{0, false}}));
    EXPECT_EQ(list.PrintOption(), 1);
}

TEST_F(CollectionStatusTest, TheMainWindowOpensItAndItsButtonsBuildTheList)
{
    Exec(QStringLiteral("update TBLUNIT set UNITFLAG=1 where UNITID in ('11014110', '110100')"));
    MakeCurrent(QStringLiteral("1101"));
    RegisterSheetWindows();
    MainWindow main;
    main.resize(1366, 768);  // room for the window's design size
    bool opened = false;
    ScopedModalRunner runner([&](QDialog& d) {
        auto* w = qobject_cast<CollectionStatusWindow*>(&d);
        EXPECT_NE(w, nullptr);
        // EXPECT_NE records a failure but goes on, so the null pointer has to be stopped here.
        if (!w) return 0;
        opened = true;
        EXPECT_EQ(w->windowTitle(), QStringLiteral("单位上报情况查询"));
        EXPECT_TRUE(Named<QRadioButton>(*w, "Option1")->isChecked());
        Named<QRadioButton>(*w, "Option2")->setChecked(true);
        Named<QPushButton>(*w, "cmdOk")->click();
        EXPECT_EQ(Named<QLabel>(*w, "Label1")->text(), QStringLiteral("共 2 条记录"));
        // Units start at row 2, so row 3 is the second of the two collected ones, after 110100.
        EXPECT_EQ(Named<CellView>(*w, "CellMain")->Book()->GetCellString(2, 3, 0), QStringLiteral("11014110"));
        SavePicture(*w, QStringLiteral("collection-status.png"), {}, [&] {
            w->resize(100, 100);  // no smaller than its design size
            EXPECT_GE(w->width(), Px(10755));
        });
        return 0;
    });
    main.Item(QStringLiteral("mnuunitcount"))->trigger();
    // Without this, a menu action that opened nothing would skip every check in the callback and
    // still pass.
    EXPECT_TRUE(opened);
    EXPECT_TRUE(messages.boxes.empty());
}
