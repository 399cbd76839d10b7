#pragma once
#include "units/NewUnit.h"

#include <QDialog>
#include <QHash>
#include <QString>
#include <vector>

class CellBook;
struct Dialect;
class CellView;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTabBar;
class QTreeWidgetItem;
class UnitNodeTree;

// How an opener wants the unit picker to behave; every field is off unless set. Read when the
// window opens.
struct UnitPickerMode {
    bool multiSelect = false;        // check boxes; OK returns every checked unit
    bool childChecksParent = false;  // a checked child checks its parent, the last unchecked clears it
    bool checkCascades = false;      // a check travels to the units below
    bool showComment = false;        // the hint about double-clicking
    bool summaryOnly = false;        // summary units only
    bool baseOnlyListOnly = false;   // reporting units only, in the list alone
    bool orderByLevel = false;       // the picks in reverse order of the level list
    bool subtreeInOneQuery = false;  // the current unit's whole subtree, read in one query where the database can
    bool hideButtons = false;        // no buttons at all
    bool withinCurrentUnit = false;  // no moving or locating out of the current unit's subtree
    bool topFromInventory = false;   // above a top unit, the inventory system's top units
    bool navigationOnly = false;     // only the moving buttons
};

// The dialog in which the user picks a unit (or, in multi-selection, several) of the unit tree.
// It shows one level, a head unit and its direct children, as a list and as a tree, and moves
// down into a unit's level, up to its parent's, or to a typed code. One instance lives for the
// run: the mode flags and the results stay until an opener sets them again; each showing builds
// the views afresh from the current unit's level.
class UnitPicker : public QDialog {
    Q_OBJECT
public:
    static UnitPicker& Instance();

    bool SetInitValue(const UnitPickerMode& mode);
    void SetUnitID(const QString& code) { pickedIds_ = code; }
    void SetUnitName(const QString& name) { pickedNames_ = name; }
    // The confirmed code and name; in multi-selection joined with "|".
    QString GetUnitId() const { return pickedIds_; }
    QString GetUnitName() const { return pickedNames_; }

    // Shows the level of code in the views (within the current unit's subtree when that flag is
    // set) and selects the code in the view in front.
    void FastFind(const QString& code);
    // The whole subtree of code from the inventory system's units (where the database walks the
    // tree in a query: Dialect::subtreeInOneQuery); out is replaced only when the query succeeds.
    void GetSubtreeInOneQuery(const QString& code, CNewUnitDao::List& out);
    static QString SubordinatesSql(const Dialect& dialect, const QString& code);
    const CNewUnitDao::List& SubtreeUnits() const { return subtreeUnits_; }

    // Multi-selection: check, clear or invert every unit in both views.
    void SelAll();
    void ClearAll();
    void InvertAll();

    // Builds the window for a showing; showing it does this.
    void Load();
    void MoveDown();
    void MoveUp();
    void Confirm();

    CellBook* ListBook() const;
    // True when the tree is in front, false for the list.
    bool TreeInFront() const;
    void SelectTab(int tab);

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    // Columns of the list: check box, code, name, type name, parent code.
    enum : int { kColCheck = 1, kColCode = 2, kColName = 3, kColType = 4, kColFather = 5, kLastCol = 5 };
    static constexpr int kTitleRow = 1, kFirstUnitRow = 2;

    explicit UnitPicker(QWidget* parent = nullptr);
    void BuildControls();
    void ApplyTab(int tab);
    bool FillLevel();
    void Rebuild();
    void InitUnitTree();
    bool InitUnitCell();
    void SetUpListSheet(int unitRows);
    void CheckB();
    void SetMoveDownByHead();
    void ShowInventoryTop();
    QString ChosenCode(bool trimmedInList) const;
    CNewUnitDao::Ptr AncestorAtGrade(const CNewUnitDao::Ptr& unit, int grade);
    bool WithinCurrent(const CNewUnitDao::Ptr& unit);
    void SelectInFront(const QString& code);
    bool CheckValue();
    void GetReturnValue();
    void GetOrderUnitGrade();
    void OnGridCellMoved(int col, int row);
    void OnNodeCheck(QTreeWidgetItem* node);
    void OnDoubleClick();
    void SyncGridToTree();
    void SyncTreeToGrid();
    void SyncNodesToGrid(const std::vector<QTreeWidgetItem*>& nodes);
    int LastRow() const;

    UnitPickerMode mode_;
    QString pickedIds_, pickedNames_;
    CNewUnitDao::List subtreeUnits_;
    // Set while the picker itself changes checks, so that only the user's checks travel.
    bool syncing_ = false;
    // The list row of each code shown, so that a tick in the tree copies only the nodes it changed.
    // A level with an empty or a repeated code, or without tree check boxes, copies every node:
    // there the views may disagree, and a copy of the changed nodes alone would differ.
    QHash<QString, int> rowOfCode_;
    bool copyAllChecks_ = true;

    QFrame* Frame1 = nullptr;
    QTabBar* SSTab1 = nullptr;
    QLineEdit* txtComment = nullptr;
    CellView* CellUnit = nullptr;
    UnitNodeTree* TreUnit = nullptr;
    QFrame* Frame4 = nullptr;
    QPushButton *CmdOk = nullptr, *cmdQuit = nullptr, *CmdNoSel = nullptr, *CmdTurnSel = nullptr, *CmdAllSel = nullptr;
    QFrame* Frame5 = nullptr;
    QPushButton *Cmdlocation = nullptr, *cmdfather2 = nullptr, *cmdboy2 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
};

using Obj_选择单位 = UnitPicker;
