#include "ProgramFolderFixture.h"
#include "exchange/ExchangePaths.h"

#include <QFile>

namespace {

TEST(ExchangePaths, FolderPartKeepsTheFolderWithItsSeparator)
{
    EXPECT_EQ(FolderPart(QStringLiteral("C:\\data\\up.KX")), "C:\\data\\");
    EXPECT_EQ(FolderPart(QStringLiteral("/home/u/up.KX")), "/home/u/");
    EXPECT_EQ(FolderPart(QStringLiteral("up.KX")), "");
    EXPECT_EQ(FolderPart(QStringLiteral("C:\\data\\")), "C:\\data\\");
}

// A name too long for the file system keeps what comes before and after the part and as many
// whole characters of the part as fit; a name that fits is kept as it is.
TEST(ExchangePaths, FittedFileNamesCutThePartToWholeCharacters)
{
    const QString shu(100, QChar(u'数'));  // 300 bytes on this file system
    const QString smile = QStringLiteral("😀");
    const QString accent = QStringLiteral("e\u0301");  // one character of two code points, three bytes
    const struct {
        QString before, part, after, fitted;
    } cases[] = {
        {QString(), QStringLiteral("单位"), QStringLiteral(".KX"), QStringLiteral("单位.KX")},
        {QStringLiteral("2024-06-01"), shu, QStringLiteral(".VJ"), QStringLiteral("2024-06-01") + shu.left(80) + ".VJ"},
        {QString(), QStringLiteral("a") + shu, QStringLiteral(".KX"), QStringLiteral("a") + shu.left(83) + ".KX"},
        {QString(), smile.repeated(70), QStringLiteral(".KX"), smile.repeated(63) + ".KX"},
        {QString(), accent.repeated(100), QStringLiteral(".K"), accent.repeated(84) + ".K"},
        {QString(250, QLatin1Char('x')), shu, QStringLiteral(".KX"), QString(250, QLatin1Char('x')) + ".KX"},
    };
    for (const auto& c : cases) {
        const QString fitted = FittedFileName(c.before, c.part, c.after);
        EXPECT_EQ(fitted, c.fitted) << c.part.left(3).toStdString();
        EXPECT_LE(QFile::encodeName(fitted).size(), 255);
    }
}

}  // namespace
