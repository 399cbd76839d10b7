#pragma once
#include <QString>
#include <QStringList>
#include <array>

class CellBook;

// The balance of the handled amounts of one unit's declaration in TBLASDE: the asset-side total
// less the liability total and the items received in advance equals the net-asset total, once
// for the three handled amounts together and once for each alone.

constexpr int kBalanceCheckCount = 4;

// The left and right query of every check for the database kind (0 local, 1 SQL Server,
// 2 Oracle), declaration kind (0 or 1) and unit. RuntimeError for any other declaration kind.
std::array<std::pair<QString, QString>, kBalanceCheckCount> BalanceQueries(int dbType, qint16 kind, const QString& unitId);

// The findings' messages of the declaration kind, in check order.
const QStringList& BalanceMessages(qint16 kind);

// Runs all four checks, each also after a failed one; every failed check appends one finding
// (fill-or-add, audit type in-table). True when all four hold. An error is shown as
// "chkValue2错误：<description>" and gives false.
bool chkValue2(CellBook& result, qint16 kind, const QString& unitId, const QString& unitName);
