#pragma once
#include "units/NewUnit.h"

#include <QDialog>
#include <QString>

class CellBook;
class CellView;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTabBar;
class QTreeWidgetItem;
class UnitNodeTree;

// The dialog in which the user picks a unit (or, in multi-selection, several) of the unit tree.
// It shows one level, a head unit and its direct children, as a list and as a tree, and moves
// down into a unit's level, up to its parent's, or to a typed code. One instance lives for the
// run: the mode flags and the results stay until an opener sets them again; each showing builds
// the views afresh from the current unit's level.
class UnitPicker : public QDialog {
    Q_OBJECT
public:
    static UnitPicker& Instance();

    // The twelve mode flags, each set when not 0; read when the window opens.
    bool SetInitValue(qint16 multiSelect, qint16 childChecksParent, qint16 checkCascades, qint16 showComment,
                      qint16 summaryOnly, qint16 baseOnlyListOnly, qint16 orderByLevel, qint16 oracleSubtree,
                      qint16 hideButtons, qint16 withinCurrentUnit, qint16 topFromInventory, qint16 navigationOnly);
    void SetUnitID(const QString& code) { pickedIds_ = code; }
    void SetUnitName(const QString& name) { pickedNames_ = name; }
    // The confirmed code and name; in multi-selection joined with "|".
    QString GetUnitId() const { return pickedIds_; }
    QString GetUnitName() const { return pickedNames_; }

    // Shows the level of code in the views (within the current unit's subtree when that flag is
    // set) and selects the code in the view in front.
    void FastFind(const QString& code);
    // The whole subtree of code from the inventory system's units (Oracle only); out is replaced
    // only when the query succeeds.
    void GetOraSubordinates(const QString& code, CNewUnitDao::List& out);
    static QString OraSubordinatesSql(const QString& code);
    const CNewUnitDao::List& SubtreeUnits() const { return subtreeUnits_; }

    // Multi-selection: check, clear or invert every unit in both views.
    void SelAll();
    void ClearAll();
    void TurnSel();

    // Builds the window for a showing; showing it does this.
    void Load();
    void MoveDown();
    void MoveUp();
    void Confirm();

    CellBook* ListBook() const;
    UnitNodeTree* Tree() const { return TreUnit; }
    // True when the tree is in front, false for the list.
    bool TreeInFront() const;
    void SelectTab(int tab);

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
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
    CNewUnitDao::Ptr Compare2Gunit(const CNewUnitDao::Ptr& unit, int grade);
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
    void SetGridCheck(const QString& code, bool on);
    int LastRow() const;

    // Mode flags.
    bool multiSelect_ = false, childChecksParent_ = false, checkCascades_ = false, showComment_ = false,
         summaryOnly_ = false, baseOnlyListOnly_ = false, orderByLevel_ = false, oracleSubtree_ = false,
         hideButtons_ = false, withinCurrentUnit_ = false, topFromInventory_ = false, navigationOnly_ = false;
    QString pickedIds_, pickedNames_;
    CNewUnitDao::List subtreeUnits_;
    // Set while the picker itself changes checks, so that only the user's checks travel.
    bool syncing_ = false;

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
