#include "unitpickers/QuickUnitPicker.h"

#include "appcore/ErrorTrap.h"
#include "appcore/Messages.h"
#include "appui/FormHelpers.h"
#include "db/DBTable.h"
#include "db/Dialect.h"
#include "db/ServerRights.h"
#include "unitpickers/UnitNodeTree.h"
#include "platformui/Modal.h"
#include "platform/ProgressText.h"
#include "units/UnitTree.h"

#include <QHash>
#include <QPushButton>
#include <QSet>

QuickUnitPicker& QuickUnitPicker::Instance()
{
    static QuickUnitPicker* picker = new QuickUnitPicker;
    return *picker;
}

QuickUnitPicker::QuickUnitPicker(QWidget* parent)
    : QDialog(parent, kFixedDialogFlags)
{
    setObjectName(QStringLiteral("Obj_快速选择单位"));
    setWindowTitle(QStringLiteral("选择单位"));
    setFixedSize(Px(5100), Px(6300));
    TreUnit = new UnitNodeTree(this);
    TreUnit->setGeometry(Px(120), Px(120), Px(4860), Px(5415));
    CmdOk = new QPushButton(QStringLiteral("确认(&O)"), this);
    CmdOk->setObjectName(QStringLiteral("CmdOk"));
    CmdOk->setGeometry(Px(2520), Px(5700), Px(1095), Px(375));
    cmdQuit = new QPushButton(QStringLiteral("取消(&C)"), this);
    cmdQuit->setObjectName(QStringLiteral("cmdQuit"));
    cmdQuit->setGeometry(Px(3885), Px(5700), Px(1095), Px(375));
    connect(CmdOk, &QPushButton::clicked, this, &QuickUnitPicker::Confirm);
    // A double click chooses the unit, as it does in a list, rather than folding its node.
    TreUnit->setExpandsOnDoubleClick(false);
    connect(TreUnit, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* node) {
        TreUnit->Select(node);
        Confirm();
    });
    connect(cmdQuit, &QPushButton::clicked, this, &QDialog::reject);
}

void QuickUnitPicker::SetUnitID(const QString& code, const QString& name)
{
    unitId_ = code;
    unitName_ = name;
}

void QuickUnitPicker::showEvent(QShowEvent* event)
{
    Load();
    QDialog::showEvent(event);
}

void QuickUnitPicker::Load()
{
    SetFormIcon(this);
    BusyPointer busy;
    IgnoreErrors([&] {
        TreUnit->RemoveAll();
        Units units;
        if (!ReadUnits(units)) {
            ShowReadFailure(kUnitReadError);
            return;
        }
        FillTree(units);
    });
}

bool QuickUnitPicker::ReadUnits(Units& units)
{
    // Only what the tree shows, as texts: a province is tens of thousands of units.
    DBCursor rows;
    try {
        if (!gDBTable.ExecQueryRows(QStringLiteral("select UNITID, UNITNAME, FATHERID from TBLUNIT order by GRADE, UNITID"),
                                    rows))
            return false;
        while (rows.Next()) {
            const QString key = UnitNodeTree::KeyOf(rows.Utf8(0));
            units.push_back({key, rows.Text(1), CodeKey(key.mid(1)),
                             rows.Utf8(2).isEmpty() ? QString() : CodeKey(rows.Text(2))});
            RepaintWhenDue();
        }
    } catch (const RuntimeError&) {
        return false;
    }
    return true;
}

void QuickUnitPicker::FillTree(const Units& units)
{
    // The units come by level, so a parent's node exists before its children's; a unit whose
    // parent is not in the table finds no node and is left out, with everything below it. A parent
    // is found as the database finds it (by CodeKey), whatever the case or blanks of the link. On a
    // server that keeps the role to its units, the parent of each of its top units is hidden from
    // it: such a unit heads a tree of its own, as the first does. Which parents it sees is asked
    // only of a unit whose parent has no node (none, for a role that holds a whole province).
    // Drawn once at the end; the looks are set before the nodes join the view, which then lays
    // them out once when expanding.
    const bool kept = RoleKeptToItsUnits();
    QSet<QString> listed;
    const auto isListed = [&](const QString& code) {
        if (listed.isEmpty())
            for (const Unit& unit : units) listed.insert(unit.code);
        return listed.contains(code);
    };
    QHash<QString, QString> nodeOf;  // the node's key of each code that has one
    nodeOf.reserve(qsizetype(units.size()));
    const TreeRebuild quiet(TreUnit);
    TreUnit->Reserve(int(units.size()));
    {
        const TreeFill fill(TreUnit);
        bool first = true;
        for (const Unit& unit : units) {
            const auto parent = unit.father.isEmpty() ? nodeOf.cend() : nodeOf.constFind(unit.father);
            const bool top = first || unit.father.isEmpty() || (kept && parent == nodeOf.cend() && !isListed(unit.father));
            first = false;
            if ((top || parent != nodeOf.cend()) && TreUnit->Add(top ? QString() : *parent, unit.key, unit.name))
                nodeOf.insert(unit.code, unit.key);
            RepaintWhenDue();
        }
        TreUnit->SetNodeLook();
    }
    TreUnit->ExpandWhole();
    if (!TreUnit->Nodes().empty()) TreUnit->Select(TreUnit->Nodes().front());
}

void QuickUnitPicker::Confirm()
{
    const QTreeWidgetItem* node = TreUnit->Selected();
    if (!node) {
        ShowMsg(QStringLiteral("请选择单位"), kMsgKindError);
        return;
    }
    unitId_ = UnitNodeTree::Code(node);
    unitName_ = node->text(0).trimmed();
    accept();
}
