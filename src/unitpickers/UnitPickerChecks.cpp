// The unit picker's checks in multi-selection: a tick in the list or the tree travels by the
// opener's rules and reaches the other view; all, none and the inverse at once.
#include "unitpickers/UnitPicker.h"

#include "cellui/CellView.h"
#include "unitpickers/UnitNodeTree.h"

#include <QHash>
#include <QScopedValueRollback>

void UnitPicker::OnGridCellMoved(int col, int row)
{
    if (!mode_.multiSelect || syncing_) return;
    QScopedValueRollback<bool> quiet(syncing_, true);
    CellBook& b = *ListBook();
    if (col == kColCheck) {
        if (row == kTitleRow) return;
        const double value = b.GetCellDouble(kColCheck, row, 0);
        if (mode_.checkCascades) {
            const QString code = b.GetCellString(kColCode, row, 0);
            for (int i = kTitleRow; i <= LastRow(); ++i)
                if (b.GetCellString(kColFather, i, 0) == code) b.SetCellDouble(kColCheck, i, 0, value);
        }
        if (mode_.childChecksParent) {
            const QString father = b.GetCellString(kColFather, row, 0);
            for (int p = kTitleRow; p <= LastRow(); ++p) {
                if (b.GetCellString(kColCode, p, 0) != father) continue;
                bool any = false;
                for (int j = kTitleRow; j <= LastRow() && !any; ++j)
                    any = b.GetCellString(kColFather, j, 0) == father && b.GetCellDouble(kColCheck, j, 0) == 1;
                b.SetCellDouble(kColCheck, p, 0, any ? 1 : 0);
                break;
            }
        }
    }
    // Every row, so that a check set without a notification reaches the tree too; a node whose
    // check stays as it is costs no more than the look-up.
    SyncGridToTree();
}

void UnitPicker::OnNodeCheck(QTreeWidgetItem* node)
{
    if (!mode_.multiSelect || syncing_ || !node) return;
    QScopedValueRollback<bool> quiet(syncing_, true);
    const std::vector<QTreeWidgetItem*> changed =
        TreUnit->Tick(node, {.down = mode_.checkCascades, .up = mode_.childChecksParent});
    if (copyAllChecks_) SyncTreeToGrid();
    else SyncNodesToGrid(changed);
}

void UnitPicker::SyncGridToTree()
{
    const CellBook& b = *ListBook();
    std::vector<std::pair<QTreeWidgetItem*, bool>> checks;
    for (int r = kFirstUnitRow; r <= LastRow(); ++r) {
        const QString code = b.GetCellString(kColCode, r, 0);
        if (code.isEmpty()) break;
        if (QTreeWidgetItem* node = TreUnit->Find(UnitNodeTree::KeyOf(code)))
            checks.emplace_back(node, b.GetCellDouble(kColCheck, r, 0) == 1);
    }
    TreUnit->SetChecks(checks);
}

void UnitPicker::SyncTreeToGrid()
{
    // Every row of a code takes the check of the last node of that code, in one pass over the rows.
    QHash<QString, bool> checks;
    for (const QTreeWidgetItem* node : TreUnit->Nodes())
        if (!UnitNodeTree::Key(node).isEmpty()) checks.insert(UnitNodeTree::Code(node), UnitNodeTree::IsChecked(node));
    CellBook& b = *ListBook();
    for (int r = kFirstUnitRow; r <= LastRow(); ++r) {
        const auto check = checks.constFind(b.GetCellString(kColCode, r, 0));
        if (check != checks.cend()) b.SetCellDouble(kColCheck, r, 0, *check ? 1 : 0);
    }
}

void UnitPicker::SyncNodesToGrid(const std::vector<QTreeWidgetItem*>& nodes)
{
    for (const QTreeWidgetItem* node : nodes) {
        const auto row = rowOfCode_.constFind(UnitNodeTree::Code(node));
        if (row != rowOfCode_.cend()) ListBook()->SetCellDouble(kColCheck, *row, 0, UnitNodeTree::IsChecked(node) ? 1 : 0);
    }
}

void UnitPicker::SelAll()
{
    QScopedValueRollback<bool> quiet(syncing_, true);
    if (TreUnit->ChecksShown()) TreUnit->SetAll([](bool) { return true; });
    for (int r = kFirstUnitRow; r <= LastRow(); ++r) ListBook()->SetCellDouble(kColCheck, r, 0, 1);
}

void UnitPicker::ClearAll()
{
    QScopedValueRollback<bool> quiet(syncing_, true);
    for (int r = kFirstUnitRow; r <= LastRow(); ++r) ListBook()->SetCellDouble(kColCheck, r, 0, 0);
    if (TreUnit->ChecksShown()) TreUnit->SetAll([](bool) { return false; });
}

void UnitPicker::InvertAll()
{
    QScopedValueRollback<bool> quiet(syncing_, true);
    CellBook& b = *ListBook();
    for (int r = kFirstUnitRow; r <= LastRow(); ++r)
        b.SetCellDouble(kColCheck, r, 0, b.GetCellDouble(kColCheck, r, 0) == 0 ? 1 : 0);
    if (TreUnit->ChecksShown()) TreUnit->SetAll([](bool checked) { return !checked; });
}
