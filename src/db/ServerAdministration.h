#pragma once
#include <QString>
#include <QStringList>
#include <vector>

// The administration of a shared server from the program: what the connected role may do there,
// and the steps that the server's owner's functions (Script/Rpt/ServerRights.sql) or the server
// itself take for it. The server stays the guard: nothing here lets a role do what it could not
// do from psql. Passwords leave the program only in the form the server stores (SCRAM), never
// as themselves in a statement the server could log.

// What the connected role may administer: on a server with the owner's rights, every role changes
// its own password and the owner keeps the clerks; on a local file or another server, nothing.
struct ServerAdministration {
    bool onServer = false;
    bool owner = false;
};
ServerAdministration CurrentAdministration();

struct pg_conn;
// Notes on a server with the owner's rights when the connection's role came in (the server keeps
// no such time); nothing elsewhere, and a refusal changes nothing of the connection.
void NoteServerConnection(pg_conn* pg);

// The rows of a query of the owner's, each its columns as text; false with why (in words) in *why.
bool ReadOwnerRows(const QString& sql, int columns, std::vector<QStringList>& rows, QString* why);

// The shortest password the program sets.
inline constexpr int kShortestPassword = 8;
// Why a new password, typed twice, is not taken: the two differ, or it is shorter than
// kShortestPassword. Empty when it is taken.
QString NewPasswordProblem(const QString& password, const QString& again);

// Changes the connected role's own password, after the old one has opened a connection as it.
// Empty when done, else why not, in words.
QString ChangeOwnPassword(const QString& oldPassword, const QString& newPassword);

// The owner's steps on the clerks. Each is one call of an owner's function, whose refusal comes
// back in its words (a clerk's role is refused by the server itself); empty when done.

// A clerk of the database as 用户管理 lists him.
struct ClerkRow {
    QString role;
    bool loginAllowed = false;
    int connectionLimit = -1;  // -1: none
    QString lastConnection;    // "yyyy-mm-dd hh:mm:ss", empty when never noted
    QStringList units;         // the units assigned to him, each with the units below it
};
// The clerks, by name; false with why in *why.
bool ReadClerks(std::vector<ClerkRow>& clerks, QString* why);
// Makes the clerk with the password and gives him his first unit.
QString MakeClerk(const QString& role, const QString& password, const QString& firstUnit);
QString AllowLogin(const QString& role, bool allowed);
QString SetClerkPassword(const QString& role, const QString& password);
// His units withdrawn and out of the clerks' group; his rows and their record stay.
QString RemoveClerk(const QString& role);
// A unit given to the clerk: refused for a code that no unit has and for a unit another clerk
// holds, naming both.
QString GiveUnit(const QString& role, const QString& unitCode);
QString WithdrawUnit(const QString& role, const QString& unitCode);

// A unit of the tree 权限管理 shows: every unit of TBLUNIT, parents before their children.
struct UnitTreeRow {
    QString code, name, father;
};
bool ReadUnitTree(std::vector<UnitTreeRow>& units, QString* why);
// The units a clerk holds: each assigned to him and every unit below one; *assigned the assigned
// ones alone. False with why in *why.
bool ReadClerkUnits(const QString& role, QStringList& held, QStringList& assigned, QString* why);
// The clerks who hold the unit, by name.
bool ReadUnitHolders(const QString& unitCode, QStringList& roles, QString* why);

// A session of the database but the caller's, as 在线用户 lists it.
struct SessionRow {
    int pid = 0;
    QString role, address, program, since, state, statement;
    int idleInTransactionSeconds = -1;  // -1: not idle in a transaction
    QStringList lockedUnits;            // the units whose work it holds locked
};
bool ReadSessions(std::vector<SessionRow>& sessions, QString* why);
// Why the connected role sees the other roles' sessions without their state, statement and
// address, naming the superuser's statement that gives it the right; empty when it sees them.
QString SessionStateProblem();
// Ends a clerk's session of this database (his open work rolled back); refused for any other.
QString EndSession(int pid);
