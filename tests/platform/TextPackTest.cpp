#include "platform/TextPack.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

QString Packed(TextPack& pack, const QString& text)
{
    QChar* room = pack.Room(text.size());
    std::copy(text.cbegin(), text.cend(), room);
    return pack.Keep(room + text.size());
}

// Enough texts to fill the small blocks and go on into a large one.
QStringList ManyTexts()
{
    QStringList texts;
    for (int i = 0; i < 40000; ++i) texts << QStringLiteral("资产项目%1").arg(i);
    return texts;
}

}  // namespace

TEST(TextPackTest, TextsOutliveThePackAndStandAlone)
{
    const QStringList wanted = ManyTexts();
    QStringList kept;
    {
        TextPack pack;
        for (const QString& t : wanted) kept << Packed(pack, t);
    }
    ASSERT_EQ(kept, wanted);
    for (const QString& t : kept) ASSERT_EQ(t.utf16()[t.size()], 0) << qPrintable(t);
    // A text changed takes a buffer of its own: its neighbours in the block keep theirs.
    kept[5].append(QStringLiteral("，改"));
    kept[6].replace(0, 2, QStringLiteral("房屋"));
    kept[7].clear();
    EXPECT_EQ(kept[4], wanted[4]);
    EXPECT_EQ(kept[5], wanted[5] + QStringLiteral("，改"));
    EXPECT_EQ(kept[6], QStringLiteral("房屋项目6"));
    EXPECT_EQ(kept[8], wanted[8]);
    // The last text held in a block may be changed in place: nothing else reads that block.
    kept = QStringList{kept[9]};
    kept[0].append(QString(3000, QLatin1Char('x')));
    EXPECT_EQ(kept[0], wanted[9] + QString(3000, QLatin1Char('x')));
}

TEST(TextPackTest, EmptyAndLongTexts)
{
    auto pack = std::make_unique<TextPack>();
    const QString before = Packed(*pack, QStringLiteral("前"));
    const QString empty = Packed(*pack, QString());
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(empty.isNull());
    // Room asked for as a decoder of UTF-8 asks it, for as many characters as the text has bytes:
    // in the block, and past the longest the blocks take.
    struct Case {
        qsizetype size, most;
    };
    std::vector<QString> got, wanted;
    for (const Case c : {Case{2047, 2047}, Case{10, 5000}, Case{100000, 100000}, Case{3, 9}}) {
        wanted.emplace_back(c.size, QChar(0x6e05));
        QChar* room = pack->Room(c.most);
        std::copy(wanted.back().cbegin(), wanted.back().cend(), room);
        got.push_back(pack->Keep(room + c.size));
    }
    pack.reset();
    EXPECT_EQ(got, wanted);
    for (const QString& t : got) EXPECT_EQ(t.utf16()[t.size()], 0) << t.size();
    EXPECT_EQ(before, QStringLiteral("前"));
}
