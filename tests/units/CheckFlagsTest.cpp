#include "platform/RuntimeError.h"
#include "units/CheckFlags.h"

#include <gtest/gtest.h>

namespace {

// One table serves the audit, the save, the received upload and the deletion of a unit's data: the
// administrative sheets' flag is XCHECKFLAG, the institution sheets' SCHECKFLAG.
TEST(CheckFlagsTest, EachKindHasItsOwnFlagAndNoKindMeansBoth)
{
    const struct {
        std::optional<qint16> kind;
        QStringList columns;
        const char* reset;
    } cases[] = {
        {0, {"XCHECKFLAG"}, "XCHECKFLAG = 0"},
        {1, {"SCHECKFLAG"}, "SCHECKFLAG = 0"},
        {std::nullopt, {"XCHECKFLAG", "SCHECKFLAG"}, "XCHECKFLAG = 0, SCHECKFLAG = 0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckFlagColumns(c.kind), c.columns) << c.reset;
        EXPECT_EQ(CheckFlagsReset(c.kind), QString::fromLatin1(c.reset));
        if (c.kind) {
            EXPECT_TRUE(HasCheckFlag(*c.kind));
        }
    }
    // A kind without a flag is refused, not read as one of the others.
    for (const qint16 kind : {qint16(2), qint16(-1)}) {
        EXPECT_FALSE(HasCheckFlag(kind));
        try {
            CheckFlagColumns(kind);
            ADD_FAILURE() << kind;
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.Number(), kErrInvalidCall);
        }
    }
}

}  // namespace
