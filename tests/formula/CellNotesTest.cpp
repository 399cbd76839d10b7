#include "ProgramFolderFixture.h"
#include "formula/CellNotes.h"
#include "cell/CellBook.h"

namespace {

class CellNotesTest : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        book.SetTotalSheets(2);
    }
    CellBook book;
};

TEST_F(CellNotesTest, MergingPairsIntoANote)
{
    struct Case {
        const char* note;
        const char* pairs;
        const char* expected;
    };
    const Case cases[] = {
        {"BaseRow=8", "BaseRow=9|NewAdjustType=DEL", "BaseRow=9|NewAdjustType=DEL"},
        {"", "BaseRow=9|NewAdjustType=DEL", "BaseRow=9|NewAdjustType=DEL"},
        {"A=1|", "BaseRow=9|NewAdjustType=DEL", "A=1|BaseRow=9|NewAdjustType=DEL"},
        // The pair's spelling of the key replaces the note's; other items keep their place.
        {"x=1|baserow=8|y=2", "BaseRow=9", "x=1|BaseRow=9|y=2"},
        // Only the first item with the key is replaced; empty items stay where they were.
        {"BaseRow=1||BaseRow=2", "BASEROW=3", "BASEROW=3||BaseRow=2"},
        // The value is everything after the first "=".
        {"F=a", "F=b=c", "F=b=c"},
        // Empty pairs are passed over.
        {"A=1", "|B=2||C=3|", "A=1|B=2|C=3"},
        // A cell without a note takes the pairs as given.
        {"", "B=2||", "B=2||"},
    };
    for (const Case& c : cases) {
        book.SetCellNote(2, 3, 1, QString::fromUtf8(c.note));
        EXPECT_TRUE(SetCellNote(book, QString::fromUtf8(c.pairs), 2, 3, 1)) << c.note << " + " << c.pairs;
        EXPECT_EQ(book.GetCellNote(2, 3, 1), QString::fromUtf8(c.expected)) << c.note << " + " << c.pairs;
    }
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(CellNotesTest, ReadingOneKey)
{
    book.SetCellNote(1, 1, 0, QStringLiteral("|BaseRow=9|baserow=10|FactSheet=3=x|Empty="));
    struct Case {
        const char* key;
        const char* expected;
    };
    const Case cases[] = {{"baserow", "9"}, {"FACTSHEET", "3=x"}, {"Empty", ""}, {"Missing", ""}, {"", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(GetCellNote(book, QString::fromUtf8(c.key), 1, 1, 0), QString::fromUtf8(c.expected)) << c.key;
    EXPECT_EQ(GetCellNote(book, kNoteBaseRow, 2, 2, 0), "");  // no note
}

TEST_F(CellNotesTest, SheetMinusOneIsTheCurrentSheetWhichStaysCurrent)
{
    book.SetCurSheet(1);
    ASSERT_TRUE(SetCellNote(book, QStringLiteral("FactSheet=4"), 0, 0, -1));
    EXPECT_EQ(book.GetCellNote(0, 0, 1), "FactSheet=4");
    EXPECT_EQ(GetCellNote(book, kNoteFactSheet, 0, 0, -1), "4");

    ASSERT_TRUE(SetCellNote(book, QStringLiteral("FactSheet=2"), 0, 0, 0));
    EXPECT_EQ(book.GetCurSheet(), 1);
    EXPECT_EQ(GetCellNote(book, kNoteFactSheet, 0, 0, 0), "2");
}

TEST_F(CellNotesTest, ACellOutsideTheBookHandsBackItsWordsAndNothingIsWritten)
{
    QString why;
    EXPECT_FALSE(SetCellNote(book, QStringLiteral("A=1"), 2, 3, 7, &why));
    EXPECT_TRUE(why.startsWith("[SetCellNote]:9-")) << why.toStdString();
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(GetCellNote(book, QStringLiteral("A"), 2, 3, 7), "");
}

}  // namespace
