#pragma once
#include "db/CodeTables.h"

#include <QHash>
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

// The codes of one table as a tree, without a screen: nodes in the order added, key "a" + code.
class CodeTree {
public:
    struct Node {
        QString key, text;
        int parent = -1;
        std::vector<int> children;
        bool checked = false;
        bool expanded = false;
        bool hidden = false;
        int image = 0;  // 1 a node with children, 2 a leaf
    };

    void Clear();
    // A root when parentKey is empty; -1 when the key is taken or the parent is missing.
    int Add(const QString& parentKey, const QString& key, const QString& text);
    int Find(const QString& key) const;
    const std::vector<Node>& Nodes() const { return nodes_; }
    Node& At(int index) { return nodes_[size_t(index)]; }
    const Node& At(int index) const { return nodes_[size_t(index)]; }
    int Count() const { return int(nodes_.size()); }
    static QString Code(const Node& node) { return node.key.mid(1); }
    // Opens every ancestor of the node.
    void EnsureVisible(int index);
    // Not hidden and every ancestor open and not hidden.
    bool InView(int index) const;

    int selected = -1;
    // Bumped whenever nodes are added or removed, so that a screen knows to build its items anew.
    int generation = 0;

private:
    std::vector<Node> nodes_;
    QHash<QString, int> byKey_;
};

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
    void CheckChildNodes(int index);
    void CheckParentNode(int index);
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
