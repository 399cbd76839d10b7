#pragma once
#include "platform/CellBook.h"
#include "platform/ProgressText.h"

#include <QMetaObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class CNewUnit;

// The logic of the data-entry window (DataEntryWindow), without a screen: the four sheets of one
// reporting unit on tabs, loading, the check before saving, the save with the reset of the audit
// flags, the fetch from the inventory system and the change mark that asks before edits are
// dropped. Questions and messages go through the message seam; what only the screen can do
// (progress text, ending the in-place edit, showing the findings) comes in as hooks.
class DataEntry {
public:
    // One tab: its caption (also the base of its workbook name), template, kind and fill.
    struct Tab {
        QString caption;
        QString templatePath;  // under the program folder
        qint16 kind;           // RPTTYPE: 0 administrative, 1 institution
        bool declaration;      // declaration sheet, else detail sheet
        QString loadingText;
    };
    static constexpr int kTabCount = 4;
    static const std::vector<Tab>& Tabs();

    struct Hooks {
        ProgressText progress;                 // panel 2 of the status bar
        std::function<void()> endEdit;         // commits the sheet's in-place edit
        // Shows the audit-result sheet of the last check with its number of findings, modally.
        std::function<void(CellBook& result, int count)> showFindings;
    };

    // sheet: the shown sheet (CellMain); scratch: the hidden sheet for imports (cellTmp). The
    // unit is the current unit when the window opened.
    DataEntry(CellBook& sheet, CellBook& scratch, std::shared_ptr<const CNewUnit> unit, Hooks hooks);
    ~DataEntry();
    DataEntry(const DataEntry&) = delete;
    DataEntry& operator=(const DataEntry&) = delete;

    int CurrentTab() const { return tab_; }
    const Tab& Current() const { return Tabs()[size_t(tab_)]; }
    // The shown sheet has edits that are not saved.
    bool Changed() const { return changed_; }
    void MarkChanged() { changed_ = true; }
    // Adding and deleting rows is for the detail sheets only.
    bool RowButtonsEnabled() const { return !Current().declaration; }
    // The audit-result sheet of the last check and its number of findings.
    CellBook& Result() { return result_; }
    int FindingCount() const;

    // The window opens on tab 0.
    void Open();
    // Opens the tab's template and, with fill, the unit's stored rows of the tab; clears the mark.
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
    // findings or a save that fails keeps the window open.
    bool Close();
    // The fetch from the inventory system into the shown sheet, after the user agreed.
    void Fetch();

    // Sets the kind's audit flag (0 XCHECKFLAG, 1 SCHECKFLAG, any other both) of every unit of
    // the comma-separated list to 0; false at the first update the database refuses.
    static bool ModiCheckFlag(const QString& unitList, qint16 kind);
    // The unit's ancestors and the unit, comma-separated.
    static QString UnitAndAncestors(const QString& unitId);

private:
    bool OpenTemplate(int tab);
    void ShowFindings();
    QString UnitId() const;
    QString UnitName() const;

    CellBook& sheet_;
    CellBook& scratch_;
    std::shared_ptr<const CNewUnit> unit_;
    Hooks hooks_;
    CellBook result_;
    int tab_ = 0;
    bool changed_ = false;
    bool ready_ = false;  // the sheet holds the tab's template, filled without an error
    std::vector<QMetaObject::Connection> connections_;
};
