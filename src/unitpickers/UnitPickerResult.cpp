// The unit picker's choice: what OK checks and collects, and the order of the picks by level.
#include "unitpickers/UnitPicker.h"

#include "appcore/ErrorTrap.h"
#include "appcore/Messages.h"
#include "cellui/CellView.h"
#include "units/UnitGlobals.h"
#include "unitpickers/UnitNodeTree.h"
#include "units/UnitTree.h"

#include <QPushButton>

namespace {

const QString kPickUnit = QStringLiteral("请选择单位");

}  // namespace

// The order matters: GetReturnValue uses the selected node without testing it and relies on
// CheckValue having passed, and GetOrderUnitGrade rearranges what GetReturnValue stored. When the
// check fails the dialog stays open.
void UnitPicker::Confirm()
{
    if (!CheckValue()) return;
    GetReturnValue();
    if (mode_.orderByLevel) GetOrderUnitGrade();
    accept();
}

// Applies the tests by which GetReturnValue collects ticks, so a pass in multi-selection means at
// least one pick. An error inside the trap gives false and ends in the same message as an empty
// choice.
bool UnitPicker::CheckValue()
{
    const bool chosen = LoggedTrap(
        QStringLiteral("[CheckValue]:"), false,
        [&] {
            const CellBook& b = *ListBook();
            if (!mode_.multiSelect) {
                if (TreeInFront()) return !UnitNodeTree::Key(TreUnit->Selected()).isEmpty();
                return b.GetCurrentRow() > kTitleRow;
            }
            if (TreeInFront()) {
                for (const QTreeWidgetItem* node : TreUnit->Nodes())
                    if (UnitNodeTree::IsChecked(node)) return true;
                return false;
            }
            for (int r = kFirstUnitRow; r <= LastRow(); ++r)
                if (b.GetCellDouble(kColCheck, r, 0) == 1 && !b.GetCellString(kColCode, r, 0).isEmpty()) return true;
            return false;
        },
        TrapWhen::UnlessDebug, TrapReport::LogOnly);
    if (!chosen) ShowMsg(kPickUnit, kMsgKindError);
    return chosen;
}

// Stores the picks as two texts joined with "|". Code and name are appended together, so the n-th
// name belongs to the n-th code. A single choice is stored without a separator and without
// trimming.
void UnitPicker::GetReturnValue()
{
    LoggedTrapVoid(
        QStringLiteral("[GetReturnValue]:"),
        [&] {
            const CellBook& b = *ListBook();
            if (!mode_.multiSelect) {
                if (TreeInFront()) {
                    const QTreeWidgetItem* node = TreUnit->Selected();
                    pickedIds_ = UnitNodeTree::Code(node);
                    pickedNames_ = node->text(0);
                } else {
                    const int r = b.GetCurrentRow();
                    pickedIds_ = b.GetCellString(kColCode, r, 0);
                    pickedNames_ = b.GetCellString(kColName, r, 0);
                }
                return;
            }
            QStringList ids, names;
            if (TreeInFront()) {
                for (const QTreeWidgetItem* node : TreUnit->Nodes()) {
                    if (!UnitNodeTree::IsChecked(node)) continue;
                    // The first character of a node's key is not part of the code: a key of one
                    // mark followed by 0101 gives 0101.
                    ids << UnitNodeTree::Key(node).trimmed().mid(1);
                    names << node->text(0).trimmed();
                }
            } else {
                for (int r = kFirstUnitRow; r <= LastRow(); ++r) {
                    const QString code = b.GetCellString(kColCode, r, 0);
                    if (b.GetCellDouble(kColCheck, r, 0) != 1 || code.isEmpty()) continue;
                    ids << code.trimmed();
                    names << b.GetCellString(kColName, r, 0).trimmed();
                }
            }
            pickedIds_ = ids.join(QLatin1Char('|'));
            pickedNames_ = names.join(QLatin1Char('|'));
        },
        TrapWhen::UnlessDebug, TrapReport::LogOnly);
}

// Rearranges the picks by walking the level from its last unit to its first. With a level of 01,
// 0101, 0102 and the picks 01|0102, the result is 0102|01. The names are taken anew from the
// level, to stay in step with the codes.
void UnitPicker::GetOrderUnitGrade()
{
    LoggedTrapVoid(QStringLiteral("[GetOrderUnitGrade]:"), [&] {
        const QStringList parts = pickedIds_.split(QLatin1Char('|'));
        QStringList ids, names;
        for (int i = gSelUnits.UBound(); i >= 1; --i) {
            const QString id = gSelUnits[i]->UnitID().toString();
            for (const QString& part : parts) {
                if (part != id) continue;
                ids << id;
                names << gSelUnits[i]->UnitName().toString();
            }
            // Once as many codes are collected as were picked, the rest of the level need not be
            // searched.
            if (ids.size() == parts.size()) break;
        }
        // When no pick belongs to the level, the texts from GetReturnValue stay as they are.
        if (ids.isEmpty()) return;
        pickedIds_ = ids.join(QLatin1Char('|'));
        pickedNames_ = names.join(QLatin1Char('|'));
    }, TrapWhen::UnlessDebug, TrapReport::LogAndShow);
}

// A double click moves down only where the button would allow it and IsShowAllUnit says no.
void UnitPicker::OnDoubleClick()
{
    if (cmdboy2->isEnabled() && !IsShowAllUnit()) MoveDown();
}
