/*
 * Looks a result code up in a table of the causes a user can act on.
 */
#include "platform/SqliteCause.h"

#include <sqlite3.h>

namespace {

struct CodeCause {
    int code;
    DbCause cause;
};
constexpr CodeCause kLocalCauses[] = {
    {SQLITE_BUSY, DbCause::Busy},        {SQLITE_LOCKED, DbCause::Busy},        {SQLITE_READONLY, DbCause::ReadOnly},
    {SQLITE_IOERR, DbCause::DiskError},  {SQLITE_CORRUPT, DbCause::Corrupt},    {SQLITE_FULL, DbCause::DiskFull},
    {SQLITE_CANTOPEN, DbCause::Missing}, {SQLITE_NOTADB, DbCause::NotDatabase},
};

}  // namespace

DbCause SqliteCodeCause(int code)
{
    // SQLITE_IOERR_READ, 266 or 0x10a, leaves 10 here, which is SQLITE_IOERR and gives DiskError.
    for (const CodeCause& c : kLocalCauses)
        if (c.code == (code & 0xff)) return c.cause;
    return DbCause::None;
}
