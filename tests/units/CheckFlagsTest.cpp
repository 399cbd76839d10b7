#include "UnitsFixture.h"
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

class ResetCheckFlagsTest : public UnitsTest {
protected:
    static QStringList Flags(const QString& units)
    {
        return Rows(QStringLiteral("SELECT UNITID,XCHECKFLAG,SCHECKFLAG FROM TBLUNIT WHERE UNITID IN (") + units +
                    QStringLiteral(") ORDER BY UNITID"));
    }
};

// The save, the collection and the deletion of a unit's data reset by kind: a kind without a flag
// of its own resets both, as no kind at all does.
TEST_F(ResetCheckFlagsTest, EachKindResetsItsFlagAndAnyOtherKindBoth)
{
    const struct {
        std::optional<qint16> kind;
        const char* flags;  // of the listed unit; the unit beside it keeps "1|1"
    } cases[] = {{0, "0|1"}, {1, "1|0"}, {std::nullopt, "0|0"}, {2, "0|0"}, {-1, "0|0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        Exec(QStringLiteral("UPDATE TBLUNIT SET XCHECKFLAG=1, SCHECKFLAG=1"));
        QString error;
        ASSERT_TRUE(ResetCheckFlags({QStringLiteral("110100"), QStringLiteral("x' or '1'='1")}, c.kind, error));
        EXPECT_EQ(Flags(QStringLiteral("'110100','110110'")),
                  (QStringList{QStringLiteral("110100|") + QLatin1String(c.flags), QStringLiteral("110110|1|1")}));
    }
}

// A row whose flags of the kind are 0 already is not written (on a server its lock would hold every
// clerk below the unit until the transaction ends); a NULL flag is written as 0.
TEST_F(ResetCheckFlagsTest, ARowWhoseFlagsAreResetAlreadyIsNotWritten)
{
    Exec(QStringLiteral("CREATE TABLE written(UNITID)"));
    Exec(QStringLiteral("CREATE TRIGGER written AFTER UPDATE ON TBLUNIT BEGIN INSERT INTO written VALUES(NEW.UNITID); END"));
    const QStringList units{QStringLiteral("1101"), QStringLiteral("110100"), QStringLiteral("110110")};
    const struct {
        std::optional<qint16> kind;
        QStringList written;
    } cases[] = {{0, {"110110"}}, {1, {"1101"}}, {std::nullopt, {"1101", "110110"}}, {2, {"1101", "110110"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind.value_or(-1));
        Exec(QStringLiteral("UPDATE TBLUNIT SET XCHECKFLAG=0, SCHECKFLAG=1 WHERE UNITID='1101'"));
        Exec(QStringLiteral("UPDATE TBLUNIT SET XCHECKFLAG=0, SCHECKFLAG=0 WHERE UNITID='110100'"));
        Exec(QStringLiteral("UPDATE TBLUNIT SET XCHECKFLAG=NULL, SCHECKFLAG=0 WHERE UNITID='110110'"));
        Exec(QStringLiteral("DELETE FROM written"));
        QString error;
        ASSERT_TRUE(ResetCheckFlags(units, c.kind, error));
        EXPECT_EQ(Rows(QStringLiteral("SELECT UNITID FROM written ORDER BY 1")), c.written);
    }
    EXPECT_EQ(Flags(QStringLiteral("'1101','110100','110110'")), (QStringList{"1101|0|0", "110100|0|0", "110110|0|0"}));
}

TEST_F(ResetCheckFlagsTest, ARefusedUpdateGivesItsReason)
{
    Exec(QStringLiteral("UPDATE TBLUNIT SET XCHECKFLAG=1 WHERE UNITID='110100'"));
    Exec(QStringLiteral("CREATE TRIGGER keep BEFORE UPDATE ON TBLUNIT BEGIN SELECT RAISE(ABORT, 'unit locked'); END"));
    QString error;
    EXPECT_FALSE(ResetCheckFlags({QStringLiteral("110100")}, 0, error));
    EXPECT_TRUE(error.contains(QStringLiteral("unit locked"))) << error.toStdString();
}

}  // namespace
