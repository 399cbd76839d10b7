#include "ProgramFolderFixture.h"
#include "exchange/ExchangePaths.h"

namespace {

TEST(ExchangePaths, FolderPartKeepsTheFolderWithItsSeparator)
{
    EXPECT_EQ(FolderPart(QStringLiteral("C:\\data\\up.KX")), "C:\\data\\");
    EXPECT_EQ(FolderPart(QStringLiteral("/home/u/up.KX")), "/home/u/");
    EXPECT_EQ(FolderPart(QStringLiteral("up.KX")), "");
    EXPECT_EQ(FolderPart(QStringLiteral("C:\\data\\")), "C:\\data\\");
}

}  // namespace
