/*
 * Runs the logic of an entry window without the window, on a demo database and two in-memory
 * books. Every hook the logic calls for a dialog, printer or picker writes what it was asked into
 * a field and answers from another field, so a test sets the answers, acts, then reads the
 * records. SetUp prepares units and templates, an Open method makes the unit current and builds
 * the entry, and TearDown takes things down in the opposite order.
 */
#pragma once
#include "../support/DemoDatabase.h"
#include "sheets/SheetLayout.h"
#include "units/UnitGlobals.h"
#include "windows/entry/DetailEntry.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <memory>
#include <optional>

// The demo database with the shipped templates, and an entry window's logic on two books whose
// screen-only hooks record what they were asked.
class EntryTest : public DemoDatabaseTest {
protected:
    // Order matters: the unit globals are emptied before they are filled from the inventory, and
    // the folder must exist before templates are copied into it, as QFile::copy creates none.
    void SetUp() override
    {
        DemoDatabaseTest::SetUp();
        ResetUnitGlobals();
        FillUnitsFromInventory();
        QDir().mkpath(PathIn(QStringLiteral("ReportCell")));
        for (const int n : {1, 2, 3, 4, 5, 7}) {
            const QString name = QStringLiteral("ReportCell/%1.cll").arg(n);
            ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_SOURCE_DIR "/programdir/") + name, PathIn(name)));
        }
        // Comes last, so that a test's message list holds only what the test itself caused.
        messages.Clear();
    }
    // The entry was built on the current unit and its hooks write into this fixture, so it goes
    // first, before the globals and the database.
    void TearDown() override
    {
        entry.reset();
        ResetUnitGlobals();
        DemoDatabaseTest::TearDown();
    }
    // The lambdas capture the fixture, not the values, so an answer such as workbook or limits may
    // still be changed after the entry is open.
    DataEntry::Hooks Hooks()
    {
        DataEntry::Hooks hooks;
        hooks.progress = [this](const QString& text) { progress << text; };
        hooks.endEdit = [this] { ++endEdits; };
        // Only the count is kept; the book with the findings is not looked at.
        hooks.showFindings = [this](CellBook&, int count) { shownFindings.push_back(count); };
        hooks.chooseWorkbook = [this](const QString& fileName, bool save) {
            offeredNames << fileName;
            savedDialog = save;
            return workbook;
        };
        hooks.printing = PrintHooks();
        hooks.placePicker = [this](bool show, int, int) { pickerPlaced = show; };
        // An empty pick stands for a picker closed without a choice.
        hooks.pickAssetClass = [this](const QString& kindText) {
            pickerKinds << kindText;
            return pick;
        };
        hooks.showLimits = [this](qint16 kind) {
            limitsShown.push_back(kind);
            return limits;
        };
        hooks.close = [this] { ++closes; };
        return hooks;
    }
    // A printer that records the sheets it was given and ends each printout as printOutcome says;
    // without a printer the PDF dialog answers pdfFile.
    SheetPrintHooks PrintHooks()
    {
        SheetPrintHooks hooks;
        hooks.print = [this](const CellBook& book, int sheet, QString* why) {
            // The second value tells a printout (false) from a preview (true).
            printed.push_back({sheet, false});
            // Called while the book is still set up for printing, so a test can check hidden
            // columns that may be restored afterwards.
            if (onPrint) onPrint(book, sheet);
            // The reason is optional for the caller, hence the null check.
            if (why) *why = printFailure;
            return printOutcome;
        };
        hooks.preview = [this](const CellBook& book, int sheet, const QString&) {
            printed.push_back({sheet, true});
            if (onPrint) onPrint(book, sheet);
            return PrintedTo::Nothing;
        };
        hooks.hasPrinter = [this] { return hasPrinter; };
        hooks.choosePdf = [this](const QString& fileName) {
            offeredPdf << fileName;
            return pdfFile;
        };
        return hooks;
    }
    // 数据录入 or 初始化 for a unit, opened on tab 0.
    DataEntry& OpenDataEntry(const QString& unit)
    {
        // Must precede the construction, which reads gCurUnit. An entry that is still open is
        // destroyed only by the assignment, after the new one has been built on the same books.
        MakeCurrent(unit);
        entry = std::make_unique<DataEntry>(sheet, scratch, gCurUnit.Ref(), Hooks());
        entry->Open();
        return *entry;
    }
    DetailEntry& OpenDetailEntry(const QString& unit)
    {
        MakeCurrent(unit);
        auto detail = std::make_unique<DetailEntry>(sheet, scratch, gCurUnit.Ref(), Hooks());
        // The reference is taken before the pointer moves into entry, which knows only the base
        // type. It is valid until entry is reset or replaced.
        DetailEntry& d = *detail;
        entry = std::move(detail);
        entry->Open();
        return d;
    }
    // A saved detail line: line, kind, name, amount, gain/loss and handling codes.
    static void Line(const QString& unit, int pjid, int kind, const QString& name, double amount, int pal,
                     const QString& dpl = QStringLiteral("NULL"), const QString& assetCode = QStringLiteral("0201"),
                     const QString& assetName = QStringLiteral("计算机设备"))
    {
        Exec(QStringLiteral("insert into TBLDETAIL (PJID, UNITID, RPTTYPE, PJNAME, DPMONEY, PALTYPE, ASSETSTYPE, ASSETSTYPENAME, "
                            "EVIDENCEID, EVIDENCECNT, PMEMO, DPLTYPE) values (%1, '%2', %3, '%4', %5, %6, '%7', '%8', 'P-%1', '%1', "
                            "'备注%1', %9)")
                 .arg(pjid)
                 .arg(unit)
                 .arg(kind)
                 .arg(name)
                 .arg(amount, 0, 'f', 2)
                 .arg(pal)
                 .arg(assetCode, assetName, dpl));
    }
    // Columns 1 to 9 of the lines of the shown sheet, "|"-joined.
    QStringList Lines(int sheetNo = 0, int firstRow = SBFloatSheet::kFirstLineRow) const
    {
        // Empty cells are kept, so the number of separators is the same for each line and a
        // value's place shows its column.
        QStringList out;
        for (int r = firstRow; r < sheet.GetRows(sheetNo); ++r) {
            QStringList cells;
            for (int c = 1; c < SBFloatSheet::kColCount; ++c) cells << sheet.GetCellString(c, r, sheetNo);
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }

    CellBook sheet, scratch;
    // Holds a DataEntry or a DetailEntry. Members die in reverse order, so the records below would
    // go before it; TearDown resets it while they still exist.
    std::unique_ptr<DataEntry> entry;
    QStringList progress;
    int endEdits = 0;
    std::vector<int> shownFindings;
    // What the file dialog answers (empty: cancelled) and what it was offered.
    QString workbook;
    QStringList offeredNames;
    bool savedDialog = false;
    std::vector<std::pair<int, bool>> printed;
    std::function<void(const CellBook&, int)> onPrint;
    PrintOutcome printOutcome = PrintOutcome::Printed;
    QString printFailure;
    bool hasPrinter = true;
    QString pdfFile;
    QStringList offeredPdf;
    // The last request only, unlike the lists, which keep every call.
    bool pickerPlaced = false;
    std::optional<AssetClassChoice> pick;
    QStringList pickerKinds;
    ClfsTable limits;
    std::vector<int> limitsShown;
    int closes = 0;  // the window closed by the logic
};
