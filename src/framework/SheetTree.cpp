/*
 * Describes table SheetTree to the shared entity code. A node is identified by report set and tree
 * id together, and lists are ordered by set, then grade, then id, so lower grades come first
 * within a set.
 */
#include "framework/SheetTree.h"

const TableDesc& CSheetTree::Description()
{
    static const TableDesc d{
        .table = QStringLiteral("SheetTree"),
        .props = {KeyColumn("RSID", PropKind::Int32),
                  KeyColumn("TreeID"),
                  Column("TreeName"),
                  Column("TreeFatherID"),
                  Column("IsLeaf"),
                  Column("ToSheetId"),
                  Column("TreeGrade", PropKind::Int32)},
        .keyJoin = QStringLiteral(" AND "),
        .selectAllOrder = QStringLiteral("RSID,TreeGrade,TreeID"),
        .selectsOrder = QStringLiteral("a.RSID,a.TreeGrade,a.TreeID"),
        .termAlias = QString(),
        .keysInSet = true,
    };
    return d;
}
