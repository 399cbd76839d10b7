#pragma once
#include <QString>

// A server shared by the clerks of a supervising unit keeps each clerk's role to the rows of its
// units (row-level security, set up by the owner with Script/Rpt/ServerRights.sql). The program
// needs nothing of it to work; it only tells a role with nothing to work on so.

// Whether the server keeps the connected role to the rows of the units assigned to it: false on the
// other kinds, for the database's owner, and on a server without those rights.
bool RoleKeptToItsUnits();

// Why the connected role cannot work on the open database: the server keeps it to its units and
// none has been assigned to it. Empty when it has units, on a database without those rights (the
// local file, a server without the script) and for the database's owner, who sees every unit.
QString UnassignedRoleProblem();
