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
// whole characters of the part as fit, followed by "…" and the tag when there is one; a name that
// fits is kept as it is, without its tag.
TEST(ExchangePaths, FittedFileNamesCutThePartToWholeCharacters)
{
    const QString shu(100, QChar(u'数'));  // 300 bytes on this file system
    const QString smile = QStringLiteral("😀");
    const QString accent = QStringLiteral("e\u0301");  // one character of two code points, three bytes
    const struct {
        QString before, part, after, fitted;
        QString tag;
    } cases[] = {
        {QString(), QStringLiteral("单位"), QStringLiteral(".KX"), QStringLiteral("单位.KX"), QString()},
        {QString(), QStringLiteral("单位"), QStringLiteral(".KX"), QStringLiteral("单位.KX"), QStringLiteral("110100")},
        {QStringLiteral("2024-06-01"), shu, QStringLiteral(".VJ"), QStringLiteral("2024-06-01") + shu.left(77) + "…110100.VJ",
         QStringLiteral("110100")},
        {QString(248, QLatin1Char('x')), shu, QStringLiteral(".KX"), QString(248, QLatin1Char('x')) + "…1.KX", QStringLiteral("1")},
        {QString(250, QLatin1Char('x')), shu, QStringLiteral(".KX"), QString(250, QLatin1Char('x')) + ".KX", QStringLiteral("110100")},
        {QStringLiteral("2024-06-01"), shu, QStringLiteral(".VJ"), QStringLiteral("2024-06-01") + shu.left(80) + ".VJ", QString()},
        {QString(), QStringLiteral("a") + shu, QStringLiteral(".KX"), QStringLiteral("a") + shu.left(83) + ".KX", QString()},
        {QString(), smile.repeated(70), QStringLiteral(".KX"), smile.repeated(63) + ".KX", QString()},
        {QString(), accent.repeated(100), QStringLiteral(".K"), accent.repeated(84) + ".K", QString()},
        {QString(250, QLatin1Char('x')), shu, QStringLiteral(".KX"), QString(250, QLatin1Char('x')) + ".KX", QString()},
    };
    for (const auto& c : cases) {
        const QString fitted = FittedFileName(c.before, c.part, c.after, c.tag);
        EXPECT_EQ(fitted, c.fitted) << c.part.left(3).toStdString();
        EXPECT_LE(QFile::encodeName(fitted).size(), 255);
    }
}

}  // namespace
