#pragma once
#include "platform/SqliteCause.h"

#include <QSqlError>
#include <QString>
#include <QtGlobal>

class RuntimeError;
struct Dialect;

// A database error as a run-time error: the driver's native code when it is a number; the text
// for the user, when given, is what the traps show. ThrowSqlError raises it.
RuntimeError SqlRuntimeError(const QSqlError& error, const QString& userText = QString());
[[noreturn]] void ThrowSqlError(const QSqlError& error, const QString& userText = QString());

// A database error of the open connection as the run-time error the traps report. A PostgreSQL code is
// a five-character state ("23505", "42P01"), not a number, even when it is all digits: it stays in the text.
RuntimeError DatabaseError(const QSqlError& error, const QString& userText);

// A file as the system knows it, whatever path leads to it; zero when there is none.
struct FileIdentity {
    quint64 device = 0, inode = 0;
    bool operator==(const FileIdentity&) const = default;
};
FileIdentity IdentityOf(const QString& file);

// The cause of an error of the local (SQLite) database from its result code, primary or
// extended. For a refused write or a file that cannot be opened the file itself decides further:
// gone from its path (Missing) or another file there than the one opened (Replaced).
DbCause LocalDbCause(const QSqlError& error, const QString& file, const FileIdentity& opened);

// The cause in words for the user, naming the database file, ending with "。"; empty for None.
QString DbCauseText(DbCause cause, const QString& file);

// Why a server refused a statement for its waiting or its time, in words saying what to do, ending
// with "。": it ran past the statement time limit (commandTimeout seconds, main.ini's CommandTimeout;
// 0 when the program set none and the server's own limit ended it), its wait for another client's
// lock passed the server's limit, or the server ended it to break a deadlock. Empty for any other
// refusal: the figures or the statement may be at fault then. The codes are the dialect's; a write
// adds that the change was not saved.
QString ServerWaitText(const Dialect& dialect, const QSqlError& error, int commandTimeout, bool write);

// Why a statement failed when the server's connection was found cut, naming the server and
// database of the settings; a write adds that the change was not saved.
QString ConnectionLostText(bool write);
// Why a commit failed when the server's connection was found cut before its answer came: the
// commit may have reached the server, so the work is not said to be lost.
QString CommitUnansweredText();
// Why a statement failed when the clerk stopped its wait on the server; a write adds that the
// change was not saved.
QString StoppedText(bool write);

// The longest path of a database file that the local database opens, in bytes.
int LocalDbPathLimit();
