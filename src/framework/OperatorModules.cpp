/*
 * Describes the operators' module lists to the generic data access, with condition terms that
 * carry no table alias.
 */
#include "framework/OperatorModules.h"

const TableDesc& COperatorModule::Description()
{
    static const TableDesc d{
        .table = QStringLiteral("OperatorModule"),
        .props = {KeyColumn("OperatorId", "Operatorid"), Column("ModuleList")},
        .selectAllOrder = QStringLiteral("Operatorid"),
        .selectsOrder = QStringLiteral("Operatorid"),
        .termAlias = QString(),
    };
    return d;
}
