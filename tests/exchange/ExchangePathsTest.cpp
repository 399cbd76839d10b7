#include "ProgramFolderFixture.h"
#include "exchange/ExchangePaths.h"

namespace {

TEST(ExchangePaths, GetFileNameKeepsTheFolderWithItsSeparator)
{
    EXPECT_EQ(GetFileName(QStringLiteral("C:\\data\\up.KX")), "C:\\data\\");
    EXPECT_EQ(GetFileName(QStringLiteral("/home/u/up.KX")), "/home/u/");
    EXPECT_EQ(GetFileName(QStringLiteral("up.KX")), "");
    EXPECT_EQ(GetFileName(QStringLiteral("C:\\data\\")), "C:\\data\\");
}

}  // namespace
