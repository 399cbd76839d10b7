#pragma once
// The fixtures of 数据录入: the model driven unshown, and the window.
#include "NamedControl.h"
#include "OpenCellEditor.h"
#include "EntryFixture.h"
#include "../support/ScreenUser.h"
#include "../support/WindowPicture.h"
#include "../support/RecordingMeter.h"
#include "WaitFor.h"
#include "PgTestServer.h"
#include "platform/ProgressText.h"
#include "app/CurrentUnitDialog.h"
#include "audit/InTableAudit.h"
#include "LocalCauses.h"
#include "app/MainWindow.h"
#include "appcore/Settings.h"
#include "cell/io/CellXlsx.h"
#include "db/RefCaches.h"
#include "exchange/PackageWriter.h"
#include "cellui/CellPrint.h"
#include "cellui/CellView.h"
#include "platform/Twips.h"
#include "platformui/Modal.h"
#include "cell/io/CellTemplate.h"
#include "sheets/CheckCell.h"
#include "sheets/DeclarationSave.h"
#include "sheets/SheetLayout.h"
#include "units/UnitGlobals.h"
#include "windows/common/AuditResultWindow.h"
#include "windows/entry/DataEntry.h"
#include "windows/exchange/PackageExportWindow.h"
#include "windows/query/BatchPrintWindow.h"
#include "windows/query/CollectionStatusWindow.h"
#include "appui/WindowRegistry.h"
#include "windows/WindowsRegistry.h"
#include "windows/common/SheetPrinting.h"
#include "windows/common/WorkbookDialog.h"
#include "windows/entry/DataEntryWindow.h"
#include "windows/entry/DetailEntryWindow.h"
#include "windows/query/QueryWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <functional>
#include <optional>
#include <utility>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QCloseEvent>
#include <QSqlQuery>
#include <QtTest/qtestspontaneevent.h>

namespace {

const QString kAskSave = QStringLiteral("此表尚未保存，是否保存？");
const QString kSaved = QStringLiteral("数据保存成功");
const QString kNotSaved = QStringLiteral("数据保存失败，请检查报表数据");
const QString kHasFindings = QStringLiteral("数据有误，请查看错误列表进行修正");

// Item 1's 单位已处理数 on the declaration sheets: typed by hand, no total adds it up.
constexpr int kCol = 6, kRow = 9;
// Its book value, which adds up the items.
constexpr int kTotalCol = 3;

}  // namespace

class DataEntryTest : public EntryTest {
protected:
    void SetUp() override
    {
        EntryTest::SetUp();
        // Every unit audited, so that a reset shows.
        Exec(QStringLiteral("update TBLUNIT set XCHECKFLAG=1, SCHECKFLAG=1"));
        messages.Clear();
    }
    DataEntry& Open(const QString& unit) { return OpenDataEntry(unit); }
    // The user types into a cell of the shown sheet.
    void Type(int col, int row, const QString& text) { ASSERT_TRUE(sheet.UserEdit(col, row, 0, text)); }
    // "unit|X|S" of the units whose flags a save of 110100 or 11014110 may touch.
    static QStringList Flags()
    {
        return Rows(QStringLiteral("select UNITID, XCHECKFLAG, SCHECKFLAG from TBLUNIT where UNITID in "
                                   "('1101','110100','110110','110141','11014110','11014120') order by UNITID"));
    }
    static QStringList Declaration(const QString& unit, int kind, const QString& column = QStringLiteral("UNITARDDPL"))
    {
        return Rows(QStringLiteral("select PJPOS, %3 from TBLASDE where UNITID='%1' and RPTTYPE=%2 order by PJPOS")
                        .arg(unit)
                        .arg(kind)
                        .arg(column));
    }
    // Starts the next case of a table afresh.
    void Fresh()
    {
        entry.reset();
        TearDown();
        SetUp();
        messages.answers.clear();
        progress.clear();
        shownFindings.clear();
        endEdits = 0;
    }
    // "row|message" of each finding the check before the save listed.
    QStringList Findings() const
    {
        QStringList found;
        for (int r = CheckCell::kFirstFindingRow; r < entry->Result().GetRows(0); ++r)
            if (const CheckFinding f = CheckCell::Read(entry->Result(), r); !f.message.isEmpty())
                found << f.row + "|" + f.message;
        return found;
    }
    // A save that the database will refuse.
    static void BreakSaving() { Exec(QStringLiteral("drop table TMPTBLASDE")); }
};


class DataEntryWindowTest : public DataEntryTest {
protected:
    void SetUp() override
    {
        DataEntryTest::SetUp();
        WriteIni(StandardIni(QStringLiteral("DBName=Quorvel")));
        ReadWindowColours();
        ASSERT_TRUE(InitGlobalSysConfig());
        ASSERT_TRUE(InitReportSet());
    }
};
