#pragma once
#include "db/Dialect.h"

#include <QString>
#include <QStringList>

// Work on one unit's declaration — a save of a sheet, a collection or a restore — deletes the
// unit's rows and writes them anew. On a server two clerks can do it at the same moment: without
// a lock both deletes see the old rows, both inserts land, and the second commit is refused as a
// duplicate key or, worse, a reader meets a mix of the two. So such work, inside its transaction,
// first takes a lock of each of its units, which the transaction's end gives back; the second
// clerk waits for it, at most the command timeout, and is then told who holds the unit.
//
// PostgreSQL where the server guards the clerks' units (db/ServerRights): the owner's function
// quorvel_lock_units locks the units' rows of a table of locks that no role reaches itself, and only
// for units of the caller's; so no clerk makes another's unit wait. It takes all of the units or
// none, and waits holding none of them: so work on many units that waits for one clerk's unit keeps
// no other unit from anyone meanwhile. The function names the holder.
// PostgreSQL without that guard: advisory locks of the transaction, which any role could take. Work on a few units locks each unit (a hash of its
// code) after its share of 1,024, which other such work holds at the same time; work on many units
// locks the shares alone (the server's table of locks has no room for a lock per unit of a
// province). So two saves of different units never wait, a save and a collection whose units fall
// into one share take turns. It needs no row (a lock on the unit's TBLUNIT row would also hold
// off the flag updates of a collection on the same row) and the server lists its holder, so the
// clerk who waits can be told who it is. A work table of the connection's own would stop the
// duplicate key but not a save and a collection interleaving their deletes and inserts in TBLASDE
// and TBLDETAIL.
// SQL Server and Oracle: an update of the unit's row in TBLUNIT that changes nothing, which holds
// the row's exclusive lock until the transaction ends. It is plain SQL (Oracle's DBMS_LOCK needs a
// grant that clerks' logins seldom have), and every unit worked on is in TBLUNIT.
// The local file has one client at a time: nothing to lock.

// The statement that takes the lock of the unit's work for the open transaction in the dialect,
// waiting for it; empty where there is nothing to lock (Dialect::unitLock).
QString UnitWorkLockSql(const Dialect& dialect, const QString& unitId);

// Inside the open transaction: takes the lock of every unit, in the order of their codes (on
// PostgreSQL of their shares, then of the units' hashes), so two clients that lock the same units
// never wait on each other in a ring. The empty text when all are held; else why not, in words
// naming the unit and, on PostgreSQL, who holds it. The transaction's work has then ended and must
// be rolled back.
QString LockUnitWork(const QStringList& units);
