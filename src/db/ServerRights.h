#pragma once
#include <QString>
#include <QStringList>
#include <optional>

// A server shared by the clerks of a supervising unit keeps each clerk's role to the rows, links
// and locks of its units (set up by the owner with Script/Rpt/ServerRights.sql). Such a role reads,
// inserts and updates its units' rows itself; it deletes rows, rebuilds its units from the
// inventory and locks its units only through the owner's functions, which check its units.

// What the server's guard asks of the open connection, read once a connection.
struct ServerGuard {
    // The owner's functions are there: every session, the owner's too, locks units through them.
    bool installed = false;
    // The server keeps the connected role to its units' rows (not the owner, nor a role that
    // passes row security): it deletes rows and rebuilds its units through the functions.
    bool keptToUnits = false;
    // The connected role owns the database: it administers the clerks through the owner's functions.
    bool owner = false;
};
const ServerGuard& CurrentServerGuard();

// Whether the server keeps the connected role to the rows of the units assigned to it: false on the
// other kinds, for the database's owner, and on a server without those rights.
bool RoleKeptToItsUnits();

// Why the connected role cannot work on the open database: the server keeps it to its units and
// none has been assigned to it. Empty when it has units, on a database without those rights (the
// local file, a server without the script) and for the database's owner, who sees every unit.
QString UnassignedRoleProblem();

// A delete ("delete from T [where …]") as the role kept to its units runs it: the role's own select
// of the rows under the row policies, their ids handed to the owner's function that deletes them.
// Empty for any other statement.
QString DeleteThroughServer(const QString& sql);

// The statement that rebuilds the units of the connected role from the inventory's units.
QString SyncUnitsThroughServer();

// Whether the password is the operator's, where the server keeps the stored passwords from the
// connected role: its hash is derived here from the salt the server gives and compared there.
// None where the role reads the stored password itself; false when the operator has none.
std::optional<bool> OperatorPasswordOnServer(const QString& operatorId, const QString& password);
