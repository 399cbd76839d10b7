#pragma once
#include "platform/SqlScript.h"

#include <QString>
#include <QStringList>

// True when the database's table catalogue lists a table of that name (any letter case).
bool ChkTable(const QString& name);

// The text for a database without the inventory system's table (Unit, ...), naming the database;
// empty when the table is there.
QString MissingInventoryTableText(const QString& table);

// Runs the table-creation script for the database kind; true when the whole script was read
// and handed to the database. Refused statements are logged and kept in RefusedStatements().
// A missing script it tells itself ("建库脚本不存在，请重新安装或升级"), an error in its notice box.
bool createTable();
// The statements of the last createTable run that the database refused, each with its reason.
struct RefusedStatement {
    QString statement;
    QString reason;
    QString problem;  // in words when the database file is the cause (read-only), else empty
};
const QList<RefusedStatement>& RefusedStatements();
// The script createTable runs for the current settings.
QString TableScriptPath();

// The name and type of a unit of the inventory system's table Unit; false when it has no row.
// A failed read it tells itself, after the gateway's box: "执行脚本getOldUnit遇到问题，请联系技术支持".
bool getOldUnit(const QString& id, QString& name, short& type);
