#pragma once

// Why the local database refused, when the cause lies on this machine rather than in the
// statement or its values: the user can act on it, and no figure or sender is at fault.
enum class DbCause { None, DiskFull, Busy, ReadOnly, Missing, Replaced, NotDatabase, Corrupt, DiskError, PathTooLong };

// The cause that SQLite's result code names by itself (an extended code by its primary one in its
// low byte): Busy, ReadOnly, DiskError, Corrupt, DiskFull, Missing (cannot open) or NotDatabase;
// None for any other. What the file itself tells further is the caller's.
DbCause SqliteCodeCause(int code);
