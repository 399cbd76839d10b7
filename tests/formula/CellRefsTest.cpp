/*
 * Checks the string rules behind cell references: taking labels apart, telling references from
 * other tokens, stepping through ranges and printing numbers by format. These functions work on
 * their arguments alone, so plain tests suffice, and thrown errors are compared by number through
 * ErrorNumber. The lookup tests need a fixture because GetCell searches the list last handed to
 * SetCells and because shown boxes are recorded in messages. GetNextCell differs from its
 * neighbours: it turns an error into words, given to the caller or shown in a box.
 */
#include "../support/ProgramFolderFixture.h"
#include "../support/ThrownError.h"
#include "framework/FrameworkGlobals.h"
#include "formula/CellRefs.h"

#include <gtest/gtest.h>

namespace {

TEST(CellRefs, LabelsTakeApartIntoColumnLettersAndRow)
{
    // Two letters count in base 26 with A as 1: AZ is 1*26+26=52 and ZZ is 26*26+26=702. Three
    // letters do not extend this: ABC1 expects column 1, not 731, although GetColLetters still
    // returns all three. Without a row, "A" has neither column nor letters.
    const struct {
        const char* label;
        qint32 col, row;
        const char* letters;
    } cases[] = {
        {"", 0, 0, ""},      {"a1", 1, 1, "a"},     {"B5", 2, 5, "B"},   {"AA1", 27, 1, "AA"},
        {"AZ5", 52, 5, "AZ"}, {"ZZ3", 702, 3, "ZZ"}, {"ABC1", 1, 1, "ABC"}, {"12", 0, 12, ""},
        {"A", 0, 0, ""},     {"B7 ", 2, 7, "B"},  {"C2.5", 3, 2, "C"},
    };
    for (const auto& c : cases) {
        const QString label = QString::fromUtf8(c.label);
        EXPECT_EQ(GetColNumber(label), c.col) << c.label;
        EXPECT_EQ(GetRowNumber(label), c.row) << c.label;
        EXPECT_EQ(GetColLetters(label), QString::fromUtf8(c.letters)) << c.label;
    }
    EXPECT_EQ(LetterToNumber(QString()), 0);
    EXPECT_EQ(NumberToLetter(26), QStringLiteral("Z"));
}

TEST(CellRefs, ReferencesAreToldFromOtherTokens)
{
    // Letters are optional and row 0 is accepted, so a bare "12" passes as a reference.
    for (const char* yes : {"B5", "sheet2!B5", "A0", "12", "0!A1", "Sheet3!b7"})
        EXPECT_TRUE(IsCellRef(QString::fromUtf8(yes))) << yes;
    for (const char* no : {"", "A", "AB", "abc", "NUM3", "str2", "'abc'", "'A1'"})
        EXPECT_FALSE(IsCellRef(QString::fromUtf8(no))) << no;
    // A row text that is no number is an error for the caller's trap, not a silent "no".
    EXPECT_EQ(ErrorNumber([] { IsCellRef(QStringLiteral("A1:B2")); }), kErrTypeMismatch);
    EXPECT_EQ(ErrorNumber([] { IsCellRef(QStringLiteral("SUM(A1)")); }), kErrTypeMismatch);
}

TEST(CellRefs, SheetAndLabelOfAReference)
{
    // The split is at the first "!", so "2!A1!x" keeps "A1!x" as its label. A "sheet" prefix is
    // dropped in whatever case, and blanks around both parts are trimmed. The 9 is the fallback
    // passed in below, expected where the text has no "!".
    const struct {
        const char* ref;
        qint32 sheet;
        const char* label;
    } cases[] = {
        {"0!A1", 0, "A1"},     {"Sheet3!b7", 3, "b7"}, {"sheet3!b7", 3, "b7"}, {"SHEET3!b7", 3, "b7"},
        {"3!B7", 3, "B7"},     {"B7", 9, "B7"},        {"", 9, ""},            {" 4! C2 ", 4, "C2"},
        {"2!A1!x", 2, "A1!x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetSheetId(QString::fromUtf8(c.ref), 9), c.sheet) << c.ref;
        EXPECT_EQ(GetCellLabel(QString::fromUtf8(c.ref)), QString::fromUtf8(c.label)) << c.ref;
    }
    // Once a "!" is present, the text before it must hold a number; the fallback sheet is not
    // used.
    for (const char* bad : {"sheet!A1", "!A1", "x!B5"})
        EXPECT_EQ(ErrorNumber([&] { GetSheetId(QString::fromUtf8(bad), 1); }), kErrTypeMismatch) << bad;
    // 40000 would fit in 32 bits, so the accepted sheet range is narrower than that.
    EXPECT_EQ(ErrorNumber([] { GetSheetId(QStringLiteral("40000!A1"), 1); }), kErrOverflow);
}

TEST(CellRefs, ReplacingRowOrColumn)
{
    EXPECT_EQ(ReplaceRow(QStringLiteral("AB12"), 5), QStringLiteral("AB5"));
    EXPECT_EQ(ReplaceRow(QStringLiteral("a1"), 2), QStringLiteral("a2"));
    EXPECT_EQ(ReplaceRow(QStringLiteral("AB"), 2), QString());
    // ReplaceCol writes its letters in upper case, whereas ReplaceRow keeps them as typed.
    EXPECT_EQ(ReplaceCol(QStringLiteral("a1"), 2), QStringLiteral("B1"));
    EXPECT_EQ(ReplaceCol(QStringLiteral("A"), 2), QString());
    // Every column from 1 to 702 makes letters that read back as the same column.
    for (qint32 col = 1; col <= 702; ++col)
        ASSERT_EQ(GetColNumber(ReplaceCol(QStringLiteral("A7"), col)), col) << col;
}

TEST(CellRefs, WalkingARange)
{
    // Equal column letters move down a row; otherwise equal rows move right a column; a diagonal
    // pair gives no next cell. Letters are compared with case, so A1 to a1 counts as a row walk
    // and steps to B1, past the end.
    const struct {
        const char* current;
        const char* last;
        const char* next;
    } cases[] = {
        {"A1", "A3", "A2"}, {"A3", "A3", ""}, {"A1", "C1", "B1"}, {"A1", "B2", ""},
        {"A1", "a1", "B1"}, {"AY5", "BB5", "AZ5"}, {"AZ5", "BB5", "BA5"}, {"", "A1", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetNextCell(QString::fromUtf8(c.current), QString::fromUtf8(c.last)), QString::fromUtf8(c.next))
            << c.current << " " << c.last;
}

TEST(CellRefs, RangeLabelsEndEvenWhenTheEndIsWrittenInOtherCase)
{
    // The first label stays as typed while later ones along a row are rebuilt in upper case, hence
    // c5, D5, E5.
    EXPECT_EQ(RangeLabels(QStringLiteral("B3"), QStringLiteral("D3")), (QStringList{"B3", "C3", "D3"}));
    EXPECT_EQ(RangeLabels(QStringLiteral("A1"), QStringLiteral("a3")), (QStringList{"A1", "A2", "A3"}));
    EXPECT_EQ(RangeLabels(QStringLiteral("c5"), QStringLiteral("e5")), (QStringList{"c5", "D5", "E5"}));
    EXPECT_EQ(RangeLabels(QStringLiteral("A1"), QStringLiteral("A1")), (QStringList{"A1"}));
    // Steps go only down or right, so a reversed or diagonal end could never be reached and is an
    // error.
    EXPECT_EQ(ErrorNumber([] { RangeLabels(QStringLiteral("D3"), QStringLiteral("B3")); }), kErrInvalidCall);
    EXPECT_EQ(ErrorNumber([] { RangeLabels(QStringLiteral("A5"), QStringLiteral("A1")); }), kErrInvalidCall);
    EXPECT_EQ(ErrorNumber([] { RangeLabels(QStringLiteral("A1"), QStringLiteral("B2")); }), kErrInvalidCall);
}

TEST(CellRefs, OperatorCharacters)
{
    for (const char* op : {"+", "-", "*", "/", "(", ")", "#", "^", "|", "=", "~", "]", "[", ">", "<"})
        EXPECT_TRUE(IsOperator(QString::fromUtf8(op))) << op;
    for (const char* no : {"", "<>", ",", "!", "a", "++"}) EXPECT_FALSE(IsOperator(QString::fromUtf8(no))) << no;
}

TEST(CellRefs, NumericCellTypes)
{
    for (const char* yes : {"A", "N", "D", "M"}) EXPECT_TRUE(CellTypeIsNum2(QString::fromUtf8(yes))) << yes;
    for (const char* no : {"n", "S", "T", "C", "X", ""}) EXPECT_FALSE(CellTypeIsNum2(QString::fromUtf8(no))) << no;
}

TEST(CellRefs, NumbersByFormat)
{
    // Digits after the point set the decimals, and the width adds no padding. Halves round away
    // from zero: -2.5 gives -3. 2.675 is stored slightly below the half, yet must print 2.68. A
    // blank format prints up to 15 significant digits.
    const struct {
        double value;
        const char* format;
        const char* text;
    } cases[] = {
        {1234.567, "18.2", "1234.57"}, {2.5, "18.0", "3"},  {2.5, "18", "3"},     {7, "10.3", "7.000"},
        {0.125, "10.2", "0.13"},       {1234.5, "", "1234.5"}, {1234.5, "  ", "1234.5"}, {-2.5, "18.0", "-3"},
        {2.675, "10.2", "2.68"},       {1e15, "", "1E+15"},  {0.1, "", "0.1"},    {2.0 / 3, "", "0.666666666666667"},
        {1.5e-10, "", "1.5E-10"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatNumByMask(c.value, QString::fromUtf8(c.format)), QString::fromUtf8(c.text))
            << c.value << " " << c.format;
    for (const char* bad : {"abc", ".2", "18."})
        EXPECT_EQ(ErrorNumber([&] { FormatNumByMask(1, QString::fromUtf8(bad)); }), kErrTypeMismatch) << bad;
}

class CellLookup : public ProgramFolderTest {};

TEST_F(CellLookup, GetCellFindsTheDefinitionWithoutRegardToCase)
{
    auto a1 = std::make_shared<CCell>();
    a1->SetSheetid(2);
    a1->SetCell(QStringLiteral("A1"));
    auto other = std::make_shared<CCell>();
    other->SetSheetid(3);
    other->SetCell(QStringLiteral("A1"));
    // The null entry must be skipped, and the other sheet's A1 comes first so that matching by
    // label alone would return the wrong cell.
    SetCells({nullptr, other, a1});
    EXPECT_EQ(GetCell(2, QStringLiteral("a1")), a1);
    EXPECT_EQ(GetCell(3, QStringLiteral("A1")), other);
    EXPECT_EQ(GetCell(2, QStringLiteral("B1")), nullptr);
    SetCells({});
    EXPECT_EQ(GetCell(2, QStringLiteral("A1")), nullptr);
    EXPECT_TRUE(messages.boxes.empty());
}

}  // namespace

namespace {

TEST_F(CellLookup, AFailingWalkStepEndsTheWalkAndHandsBackItsWords)
{
    // The end's row text is no number.
    QString why;
    EXPECT_EQ(GetNextCell(QStringLiteral("A1"), QStringLiteral("A1x"), &why), QString());
    EXPECT_EQ(why, QStringLiteral("[GetNextCell]:13-类型不匹配"));
    EXPECT_TRUE(messages.boxes.empty());
    // A caller that takes no words has the box shown where the error happens.
    EXPECT_EQ(GetNextCell(QStringLiteral("A1"), QStringLiteral("A1x")), QString());
    // Last() needs a recorded box, so the test stops here if there is none.
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.Last().text, QStringLiteral("[GetNextCell]:13-类型不匹配"));
    EXPECT_EQ(messages.Last().title, QStringLiteral("错误提示"));
}

}  // namespace
