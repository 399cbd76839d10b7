/*
 * Describes the constants' table to the generic data access; its key has two columns, joined by
 * AND, which also give the sort order.
 */
#include "framework/GlobalConsts.h"

const TableDesc& CGlobalConst::Description()
{
    static const TableDesc d{
        .table = QStringLiteral("GlobalConst"),
        .props = {KeyColumn("GlobalConst"), KeyColumn("InteriorId"), Column("ConstDisplayName"), Column("ConstMemo")},
        .keyJoin = QStringLiteral(" AND "),
        .selectAllOrder = QStringLiteral("GlobalConst,InteriorId"),
        .selectsOrder = QStringLiteral("a.GlobalConst,a.InteriorId"),
    };
    return d;
}
