#pragma once
#include "platform/PgConnection.h"
#include "upgradecore/UpgradeScript.h"

#include <QSqlDatabase>
#include <QString>

struct DbSettings;

// A connection to a database server as the program makes it from the [db] settings of a main.ini,
// for the program and for the upgrade program alike. folder: the program folder those settings
// belong to, where a relative root certificate lies.

// How the owner's script runs each statement on the database the settings name (the dialect's
// ownersStatement; null: as it is).
ScriptStatement OwnersStatementOf(const DbSettings& settings);
// Whether the settings name the local database file rather than a server.
bool NamesLocalFile(const DbSettings& settings);
// The Qt driver of the settings' kind.
QString ServerDriver(const DbSettings& settings);
// The TLS of a PostgreSQL server's line as the settings give it.
PgTls ServerTls(const DbSettings& settings, const QString& folder);
// Sets up db, made with ServerDriver, for the server and database of the settings without opening
// it. On PostgreSQL the client library tries the connection first and a refusal comes back in
// words (text) and in its own (detail); empty when the driver may open it.
PgConnectProblem PrepareServerConnection(QSqlDatabase& db, const DbSettings& settings, const QString& folder);
// Why the driver did not open the prepared connection; on PostgreSQL in words naming server and
// database (the client library had taken it), else the driver's own.
QString OpenRefusal(const QSqlDatabase& db, const DbSettings& settings);
