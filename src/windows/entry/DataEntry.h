#pragma once
#include "cell/CellBook.h"
#include "platform/ProgressText.h"
#include "sheets/HandlingRules.h"
#include "windows/common/SheetPrinting.h"
#include "windows/entry/SheetEditing.h"

#include <QMetaObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CNewUnit;

// The logic of the entry windows (DataEntryWindow 数据录入, DetailEntryWindow 初始化), without a
// screen: the sheets of one reporting unit on tabs, loading, the check before saving, the save
// with the reset of the audit flags, the fetch from the inventory system, the change mark that
// asks before edits are dropped, the editing of the sheets (SheetEditing), workbook import and
// export, and printing. Questions and messages go through the message seam; what only the screen
// can do (progress text, ending the in-place edit, showing the findings, dialogs, the printer)
// comes in as hooks.
class DataEntry {
public:
    // One tab: its caption (also the base of its workbook name), template, kind and fill.
    struct Tab {
        QString caption;
        QString templatePath;  // under the program folder
        qint16 kind;           // RPTTYPE: 0 administrative, 1 institution (the query book: both)
        EntrySheet sheet;
        QString loadingText;
        bool declaration() const { return sheet == EntrySheet::Declaration; }
    };
    // The four tabs of 数据录入.
    static const std::vector<Tab>& Tabs();

    struct Hooks {
        ProgressText progress;                 // panel 2 of the status bar
        std::function<void()> endEdit;         // commits the sheet's in-place edit
        // Shows the audit-result sheet of the last check with its number of findings, modally.
        std::function<void(CellBook& result, int count)> showFindings;
        // The file dialog of the workbooks, preset to a file name, for reading or (save) writing;
        // the chosen path, or an empty text when the user cancelled. Writing asks about an
        // existing file itself.
        std::function<QString(const QString& fileName, bool save)> chooseWorkbook;
        // The printer and the preview of one sheet of the book.
        SheetPrintHooks printing;
        // The asset-class picker button and the code-table picker (SheetEditing).
        std::function<void(bool show, int col, int row)> placePicker;
        AssetClassPicker pickAssetClass;
        // Shows the handling-limits window for a kind; the limits it leaves confirmed (初始化).
        std::function<ClfsTable(qint16 kind)> showLimits;
        // Closes the window without asking: for a close that came in the middle of an action.
        std::function<void()> close;
    };

    // sheet: the shown sheet (CellMain); scratch: the hidden sheet for imports (cellTmp). The
    // unit is the current unit when the window opened.
    DataEntry(CellBook& sheet, CellBook& scratch, std::shared_ptr<const CNewUnit> unit, Hooks hooks,
              const std::vector<Tab>& tabs = Tabs());
    virtual ~DataEntry();
    DataEntry(const DataEntry&) = delete;
    DataEntry& operator=(const DataEntry&) = delete;

    const std::vector<Tab>& TabList() const { return tabs_; }
    int CurrentTab() const { return tab_; }
    const Tab& Current() const { return tabs_[size_t(tab_)]; }
    // The shown sheet has edits that are not saved.
    bool Changed() const { return changed_; }
    void MarkChanged() { changed_ = true; }
    // Whether the shown sheet is the tab's whole sheet: its template read and the unit's stored
    // rows read to the end. A sheet that is not would replace the unit's rows with what it lacks:
    // it takes no edits and is never saved.
    bool Loaded() const { return ready_; }
    // What the window shows while the sheet is not loaded; empty when it is.
    QString NotLoadedText() const;
    // Adding and deleting rows is for the detail sheets only.
    bool RowButtonsEnabled() const { return Current().sheet == EntrySheet::Detail && ready_; }
    // The query book is read only: nothing to fetch, import, add, delete or save there; nor on a
    // sheet that is not loaded.
    bool Editable() const { return Current().sheet != EntrySheet::QueryBook && ready_; }
    SheetEditing& Editing() { return editing_; }
    // The audit-result sheet of the last check and its number of findings.
    CellBook& Result() { return result_; }
    int FindingCount() const;

    // The window opens on tab 0.
    void Open();
    // Opens the tab's template and, with fill, the unit's stored rows of the tab; clears the mark,
    // unless a stored total differs from the sum the sheet shows, which it names.
    void LoadTab(int tab, bool fill);
    // Checks the shown sheet as the tab's sheet; the findings go to Result(). True: none.
    bool CheckTab(int tab);
    // Saves the shown sheet as the tab's sheet and resets the kind's audit flag of the unit and
    // all its ancestors, in one transaction; says whether it worked. The mark is not touched. A
    // sheet whose template or fill failed is never saved.
    bool SaveTab(int tab);

    // The save button: check, then save; the mark is cleared only by a save that worked.
    bool Save();
    // A click on another tab; gives the tab shown afterwards (the old one when its unsaved
    // edits could not be checked or saved).
    int ChangeTab(int tab);
    // Whether the window may close; with unsaved edits it asks and saves first. A check with
    // findings or a save that fails keeps the window open. Called in the middle of an action, it
    // is the clerk's close during one of the action's waits, which stopped that wait: it gives
    // false, and once the action is over the window closes (Hooks::close) without asking.
    bool Close();
    // The fetch from the inventory system into the shown sheet, after the user agreed.
    void Fetch();
    // Excel导入: a workbook chosen by the user into the shown sheet (only its value cells).
    void ImportWorkbook();
    // Excel导出: the shown book as a workbook chosen by the user.
    void ExportWorkbook();
    // 打印 / 预览 of the shown sheet; a detail sheet without its last column.
    void Print(bool preview);

    // Resets the kind's audit flag (every flag for a kind without one of its own, or none) of
    // every unit of the comma-separated list, as a save does (SaveResetsFlags); false when the
    // database refuses.
    static bool ModiCheckFlag(const QString& unitList, std::optional<qint16> kind);
    // The unit's ancestors and the unit, comma-separated.
    // The unit and its parents as a list of codes; false when a read failed (told by the gateway).
    static bool UnitAndAncestors(const QString& unitId, QString& list);

protected:
    // Marks an action under way, for a close that comes in its middle (Close).
    class Working {
    public:
        explicit Working(DataEntry& entry) : entry_(entry) { ++entry_.working_; }
        ~Working();
        Working(const Working&) = delete;
        Working& operator=(const Working&) = delete;

    private:
        DataEntry& entry_;
    };
    // "正在载入" + title + "...".
    static QString LoadingText(const QString& title);
    // A Yes/No question titled "提示"; true for Yes. AskBeforeDestroying's Yes empties or replaces
    // what the sheet holds: Enter answers No.
    static bool Ask(const QString& question);
    static bool AskBeforeDestroying(const QString& question);
    // The detail sheet opened afresh and filled with the unit's gain and loss items of the
    // inventory system; not loaded when that failed.
    bool RefillFromInventory();
    // The shown sheet is no longer the tab's whole sheet (a fill cut short).
    void LoseSheet();
    QString UnitId() const;
    CellBook& sheet_;
    Hooks hooks_;

private:
    bool OpenTemplate(int tab);
    // Opens the tab's template into the book; says why when it cannot.
    static bool ReadTemplate(CellBook& book, const Tab& t);
    bool WorkbookFitsTab();
    bool WorkbookAmountsFit();
    bool FillQueryBook();
    bool TakeWorkbook();
    QString AmountRefusalOf(int col, int row, const QString& text) const;
    bool TakesAmount(int col, int row, const QString& text);
    bool TakesPaste(const std::vector<CellEdit>& cells);
    QStringList TotalRefusalsOf(const std::vector<CellEdit>& edits) const;
    void ShowFindings();
    QString UnitName() const;

    CellBook& scratch_;
    std::shared_ptr<const CNewUnit> unit_;
    std::vector<Tab> tabs_;
    SheetEditing editing_;
    CellBook result_;
    int tab_ = 0;
    bool changed_ = false;
    bool ready_ = false;  // the sheet holds the tab's template, filled without an error
    int working_ = 0;     // actions under way, one inside another
    bool closeAfterWork_ = false;
    std::vector<QMetaObject::Connection> connections_;
};
