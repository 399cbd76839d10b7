#pragma once
#include "units/NewUnit.h"

#include <QDialog>
#include <QString>
#include <deque>

class QPushButton;
class UnitNodeTree;

// Every unit of TBLUNIT as one expanded tree, to pick one unit. One instance lives for the run:
// the confirmed code and name stay for the next showing, and Cancel leaves them as they were.
class QuickUnitPicker : public QDialog {
    Q_OBJECT
public:
    static QuickUnitPicker& Instance();

    QString GetUnitId() const { return unitId_; }
    QString GetUnitName() const { return unitName_; }
    void SetUnitID(const QString& code, const QString& name);

    // Reads the units afresh and fills the tree; showing the window does it.
    void Load();
    // OK: takes the selected node, or shows "请选择单位" and stays open.
    void Confirm();

protected:
    void showEvent(QShowEvent* event) override;

private:
    explicit QuickUnitPicker(QWidget* parent = nullptr);
    // A unit as the tree shows it: its node's key (UnitNodeTree::KeyOf), and its code and its
    // parent's as the database compares them (CodeKey; none for no parent).
    struct Unit {
        QString key, name, code, father;
    };
    // Every unit of TBLUNIT in the tree's order (by level); false when they cannot be read.
    // In pieces, not one block moved as it grows: a province's units are not counted first.
    using Units = std::deque<Unit>;
    static bool ReadUnits(Units& units);
    void FillTree(const Units& units);

    QString unitId_, unitName_;
    UnitNodeTree* TreUnit = nullptr;
    QPushButton* CmdOk = nullptr;
    QPushButton* cmdQuit = nullptr;
};

using Obj_快速选择单位 = QuickUnitPicker;
