#pragma once
#include "appui/CheckedTree.h"
#include "db/CodeTables.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class CellBook;

// How an opener wants the code-table picker to behave, in the order the openers pass them.
struct CodePickerOptions {
    QString codeTableId;                // the table shown without the table choice; "" every cached code
    bool showTableChoice = false;       // the table choice is shown and decides the table
    bool multiSelect = false;           // check boxes; OK returns every checked code
    bool parentFollowsChildren = false; // a node's check updates its parent
    bool childrenFollowParent = false;  // kept only: a check always travels down
    bool confirmOnDoubleClick = false;  // double-click or Enter on an item acts as OK
    bool showTree = false;
    bool showList = false;
    bool filterMode = false;            // a viewer of the checks whose OK toggles the filter
    QString unitType;                   // account tables offered: "0" administrative, "" both, else institution
    bool leafOnly = false;              // only codes without children may be chosen

    // What the entry windows and the query window pass to choose one asset class or account code
    // of the kind ("0" administrative, "1" institution).
    static CodePickerOptions AssetClass(const QString& unitType, bool leafOnly);
    bool operator==(const CodePickerOptions&) const = default;
};

// The codes of one table as a tree, key "a" + code.
using CodeTree = CheckedTree;

// The logic of the code-table picker (CodeTablePicker), without a screen: the table choice, the
// code list on a sheet and the code tree, checks and their propagation, the filter, locating a
// code, and the choice that OK collects. The picker is used as a function: SetInitValue, one
// showing (Open, then the user's actions, then OK or Cancel), then GetCodeID and GetCodeName,
// which give "no choice" (empty texts) unless OK ended the showing with a choice. The options
// and the last confirmed choice, which presets the check boxes, are kept per user.
class CodeTableChoice {
public:
    // Columns of the list: check box, code, name, parent code, leaf marker, grade, table.
    enum : int { kColCheck = 1, kColCode = 2, kColName = 3, kColFather = 4, kColLeaf = 5, kColGrade = 6,
                 kColTable = 7, kLastCol = 7 };
    static constexpr int kTitleRow = 1, kFirstCodeRow = 2;
    enum Tab : int { kListTab = 0, kTreeTab = 1 };

    // list: sheet 0 is the code list (CellCode).
    explicit CodeTableChoice(CellBook& list);

    // ---- Public operations of the picker ----
    bool SetInitValue(const CodePickerOptions& options);
    QString GetCodeID() const { return resultCodes_; }
    QString GetCodeName() const { return resultNames_; }
    void SetCodeID(const QString& codes);
    void SetCodeName(const QString& names);
    bool WriteListTre();
    // Copies of the cached codes of a table ("" every code), in the cache's order.
    static bool GetCodeTableValue(std::vector<std::shared_ptr<CCodeTable>>& codes, const QString& codeTableId);
    // Locates a code in the view in front: by code, else by the start of the name.
    bool FastFind(const QString& code);

    // ---- A showing ----
    // The window opens: table choice, tabs, views. The showing has no choice yet.
    void Open();
    // The user picks entry index of the table choice.
    void ChooseTable(int index);
    void SelectTab(int tab);
    // True when the dialog closes with the choice collected (or, in a choice that is refused or
    // impossible, false and the dialog stays open).
    bool Ok();
    // Cancel or the close box: the showing ends without a choice.
    void Cancel();
    // A double-click on a list cell, Enter in the list, a double-click on the selected node, Enter
    // in the tree: true when it confirmed the choice and the dialog closes.
    bool ListDoubleClick(int row);
    bool ListEnter();
    bool TreeDoubleClick();
    bool TreeEnter() { return TreeDoubleClick(); }

    // The user checks or unchecks a node: the check travels down, to the parent and to the list.
    void CheckNode(int index, bool checked);
    void SelectNode(int index) { tree_.selected = index; }
    void SetExpanded(int index, bool on) { tree_.At(index).expanded = on; }
    // 全选, 全清, 反选: set every check of both views, without propagation.
    void CheckAll();
    void ClearAll();
    void InvertAll();
    bool ValueFilter();

    // ---- State a screen shows ----
    // The table choice as the clerk reads it: each table's name, without the identifier in
    // brackets that the entry carries for the program.
    QStringList TableNames() const;
    int TableIndex() const { return tableIndex_; }
    bool TableChoiceShown() const { return tableChoiceShown_; }
    int CurrentTab() const { return tab_; }
    bool TabEnabled() const { return tabEnabled_; }
    bool ListVisible() const { return tab_ == kListTab; }
    bool TreeVisible() const { return tab_ != kListTab; }
    bool CheckButtonsEnabled() const { return checkButtonsEnabled_; }
    bool CheckButtonsVisible() const { return !options_.filterMode; }
    bool TreeEnabled() const { return !options_.filterMode; }
    bool TreeChecksShown() const { return treeChecks_; }
    QString OkCaption() const;
    const CodeTree& Tree() const { return tree_; }
    CellBook& List() const { return list_; }
    int LastRow() const;

private:
    bool InitCobCodeType();
    bool InitCodeCell();
    bool CheckB(bool on);
    bool FillCodeTree();
    bool IsPreset(const QString& code) const;
    void SyncTreeAndList();
    bool CheckValue();
    bool GetReturnValue();
    void SetListChecks(const std::function<double(double)>& next);
    void Remember();

    CellBook& list_;
    CodePickerOptions options_;
    QString selectedCodes_, selectedNames_;
    QString resultCodes_, resultNames_;
    std::vector<std::shared_ptr<CCodeTable>> codes_;
    CodeTree tree_;
    QStringList tableEntries_;
    int tableIndex_ = -1;
    bool tableChoiceShown_ = false;
    int tab_ = kListTab;
    bool tabEnabled_ = true;
    bool checkButtonsEnabled_ = false;
    bool treeChecks_ = false;
    bool filterActive_ = false;
};
