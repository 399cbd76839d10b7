#include "Liveness.h"
#include "NextSymbol.h"

#include <atomic>
#include <sqlite3.h>

namespace {

std::atomic<qint64> gSteps{0};

}  // namespace

// Taken before the library's own, which it passes every call on to.
extern "C" int sqlite3_step(sqlite3_stmt* statement)
{
    static const auto real = NextSymbol<int (*)(sqlite3_stmt*)>("sqlite3_step");
    gSteps.fetch_add(1, std::memory_order_relaxed);
    return real(statement);
}

qint64 StatementSteps() { return gSteps.load(std::memory_order_relaxed); }
