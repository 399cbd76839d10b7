#include "platform/AmountReading.h"
#include "cell/CellBook.h"
#include "cell/CellFormula.h"
#include "cell/CellFormulaSyntax.h"
#include "cell/CellStore.h"
#include "platform/DecimalRounding.h"

#include <QLocale>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(CellBook, NewBookHasHeadingsInCounts)
{
    CellBook b;
    EXPECT_EQ(b.GetTotalSheets(), 1);
    b.SetCols(7, 0);
    b.SetRows(3, 0);
    EXPECT_EQ(b.GetCols(0), 7);
    EXPECT_EQ(b.GetRows(0), 3);
    b.SetCellString(6, 2, 0, QStringLiteral("last"));
    EXPECT_EQ(b.GetCellString(6, 2, 0), QStringLiteral("last"));
    b.SetCellString(7, 2, 0, QStringLiteral("outside"));  // ignored
    EXPECT_EQ(b.GetCellString(7, 2, 0), QString());
    EXPECT_EQ(b.GetCellString(1, 1, 5), QString());
}

TEST(CellBook, NumbersFromTexts)
{
    CellBook b;
    EXPECT_EQ(b.GetCellDouble(1, 1, 0), 0.0);  // empty reads 0
    b.SetCellString(1, 1, 0, QStringLiteral("12.5"));
    EXPECT_DOUBLE_EQ(b.GetCellDouble(1, 1, 0), 12.5);
    b.SetCellString(1, 2, 0, QStringLiteral(" 1,234.50 "));
    EXPECT_DOUBLE_EQ(b.GetCellDouble(1, 2, 0), 1234.5);
    b.SetCellString(1, 3, 0, QStringLiteral("盘盈"));
    EXPECT_EQ(b.GetCellDouble(1, 3, 0), 0.0);
    b.SetCellString(1, 4, 0, QStringLiteral("-3abc"));
    EXPECT_EQ(b.GetCellDouble(1, 4, 0), -3.0);
    b.SetCellDouble(2, 1, 0, 1234567.891);
    EXPECT_EQ(b.GetCellString(2, 1, 0), QStringLiteral("1234567.891"));
    b.SetCellNumType(2, 1, 0, 1);
    b.SetCellDigital(2, 1, 0, 2);
    b.SetCellSeparator(2, 1, 0, 1);
    EXPECT_EQ(b.GetCellString(2, 1, 0), QStringLiteral("1,234,567.89"));
    EXPECT_DOUBLE_EQ(b.GetCellDouble(2, 1, 0), 1234567.891);
    b.SetCellDouble(2, 2, 0, 0.1 + 0.2);
    EXPECT_EQ(b.GetCellString(2, 2, 0), QStringLiteral("0.3"));
}

// A comma counts only as a thousands separator between groups of three digits before the point;
// anywhere else the text is no number, typed into a number cell it stays a text, and only its
// leading part reads as a figure in a formula.
TEST(NumberTexts, CommasGroupDigitsInThreesOrTheTextIsNoNumber)
{
    const struct {
        const char* text;
        bool numeric;
        double number;  // CellTextNumber
    } cases[] = {
        {"1,234.50", true, 1234.5},       {" -1,234,567 ", true, -1234567},  {"999,999.", true, 999999},
        {"+12,345.6e1", true, 123456},    {"1,234", true, 1234},             {"1234.5", true, 1234.5},
        {"1,5", false, 1},                {"12,5", false, 12},               {"1,23,4", false, 1},
        {",5", false, 0},                 {"1234,567", false, 1234},         {"1,2345", false, 1},
        {"1,234,5", false, 1},            {"1,234.5,6", false, 1234.5},      {"1,", false, 1},
        {"12.5,3", false, 12.5},          {"1,,234", false, 1},              {"-,123", false, 0},
        // A first group that starts with 0 is a decimal comma, not a thousands group.
        {"0,125", false, 0},              {"0,500", false, 0},               {"-0,250", false, 0},
        {"00,125", false, 0},             {"0.125", true, 0.125},            {"+0,125", false, 0},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(IsNumericText(text), c.numeric) << c.text;
        EXPECT_EQ(CellTextNumber(text), c.number) << c.text;
        CellBook b;
        b.SetCellNumType(1, 1, 0, 1);
        b.SetCellDigital(1, 1, 0, 2);
        ASSERT_TRUE(b.UserEdit(1, 1, 0, text));
        double held = 0;
        EXPECT_EQ(b.GetCellNumber(1, 1, 0, held), c.numeric) << c.text;
        if (!c.numeric) {
            EXPECT_EQ(b.GetCellString(1, 1, 0), text);
        }
    }
}

// A text the window refuses before it is stored leaves the cell as it was.
TEST(CellBook, RefusedEditKeepsTheCell)
{
    CellBook b;
    b.SetCellString(1, 1, 0, QStringLiteral("old"));
    QObject::connect(&b, &CellBook::EditCommit, [](int col, int, int, const QString& text, int& allow) {
        if (col == 1 && text == QLatin1String("no")) allow = 0;
    });
    EXPECT_FALSE(b.UserEdit(1, 1, 0, QStringLiteral("no")));
    EXPECT_EQ(b.GetCellString(1, 1, 0), QStringLiteral("old"));
    EXPECT_TRUE(b.UserEdit(1, 1, 0, QStringLiteral("yes")));
    EXPECT_EQ(b.GetCellString(1, 1, 0), QStringLiteral("yes"));
}

// A pasted block is offered whole before any cell changes: refused, no cell changes; taken, each
// cell that may be edited is stored as if typed. Cells that may not be edited, or lie beyond the
// sheet, are offered too, marked, so that a window can tell what the paste would leave.
TEST(CellBook, APastedBlockIsTakenWholeOrNotAtAll)
{
    CellBook b;
    b.SetCols(4, 0);
    b.SetRows(4, 0);
    b.SetCellString(1, 1, 0, QStringLiteral("old"));
    b.SetCellNumType(2, 2, 0, 1);
    b.SetCellDigital(2, 2, 0, 2);
    std::vector<CellEdit> offered;
    bool refuse = true;
    QObject::connect(&b, &CellBook::PasteCommit, [&](const std::vector<CellEdit>& cells, int, int& allow) {
        offered = cells;
        if (refuse) allow = 0;
    });
    const QString block = QStringLiteral("a\tb\r\nc\t0.125\r\n");
    EXPECT_FALSE(b.UserPaste(1, 1, 0, block));
    ASSERT_EQ(offered.size(), 4u);
    EXPECT_EQ(offered[3].col, 2);
    EXPECT_EQ(offered[3].row, 2);
    EXPECT_EQ(offered[3].text, QStringLiteral("0.125"));
    EXPECT_EQ(b.GetCellString(1, 1, 0), QStringLiteral("old"));
    EXPECT_EQ(b.GetCellString(2, 2, 0), QString());
    EXPECT_TRUE(offered[3].editable);
    refuse = false;
    EXPECT_TRUE(b.UserPaste(1, 1, 0, block));
    EXPECT_EQ(b.GetCellString(1, 1, 0), QStringLiteral("a"));
    EXPECT_EQ(b.GetCellDouble(2, 2, 0), 0.12);

    b.SetCellInput(2, 3, 0, kCellInputDisplay);
    EXPECT_TRUE(b.UserPaste(2, 3, 0, QStringLiteral("x\ty\tz\r\n")));
    ASSERT_EQ(offered.size(), 3u);
    EXPECT_EQ((std::vector<bool>{offered[0].editable, offered[1].editable, offered[2].editable}),
              (std::vector<bool>{false, true, false}));
    EXPECT_EQ(offered[2].col, 4);  // beyond the sheet's columns
    EXPECT_EQ(b.GetCellString(2, 3, 0), QString());
    EXPECT_EQ(b.GetCellString(3, 3, 0), QStringLiteral("y"));
}

// A number cell holds and shows its figure rounded once to its decimals, halves to the even digit,
// as the save rounds amounts: what is shown is what is stored.
TEST(CellBook, ANumberCellShowsAndHoldsItsFigureRoundedHalvesToEven)
{
    const struct {
        const char* typed;
        int digits;
        const char* shown;
        double held;
    } cases[] = {
        {"1.125", 2, "1.12", 1.12},
        {"2.675", 2, "2.68", 2.68},
        {"0.375", 2, "0.38", 0.38},
        {"0.005", 2, "0.00", 0},
        {"-0.005", 2, "0.00", 0},
        {"1,500.255", 2, "1,500.26", 1500.26},
        {"1234567890", 2, "1,234,567,890.00", 1234567890},
        {"999999999999.995", 2, "1,000,000,000,000.00", 1e12},
        {"2.5", 0, "2", 2},
        {"3.5", 0, "4", 4},
        {"0.12345", 4, "0.1234", 0.1234},
    };
    for (const auto& c : cases) {
        CellBook b;
        b.SetCellNumType(1, 1, 0, 1);
        b.SetCellDigital(1, 1, 0, c.digits);
        b.SetCellSeparator(1, 1, 0, 1);
        ASSERT_TRUE(b.UserEdit(1, 1, 0, QString::fromLatin1(c.typed)));
        EXPECT_EQ(b.GetCellString(1, 1, 0), QString::fromLatin1(c.shown)) << c.typed;
        EXPECT_EQ(b.GetCellDouble(1, 1, 0), c.held) << c.typed;
        // A figure put in by the program is shown rounded the same way.
        b.SetCellDouble(1, 2, 0, CellTextNumber(QString::fromLatin1(c.typed)));
        b.SetCellNumType(1, 2, 0, 1);
        b.SetCellDigital(1, 2, 0, c.digits);
        b.SetCellSeparator(1, 2, 0, 1);
        EXPECT_EQ(b.GetCellString(1, 2, 0), QString::fromLatin1(c.shown)) << c.typed;
    }
}

// A typed or imported text is read on its own digits, which a double may not hold: the top of the
// amount range is the same whether the figure comes as a text or a number, and an exponent far
// beyond a double's is placed on the digits too. Only ASCII blanks around a figure are blanks.
TEST(NumberTexts, ATextIsReadAndRoundedOnItsOwnDigits)
{
    using K = AmountReading::Kind;
    const struct {
        QString text;
        K kind;
        const char* decimal;  // AmountReading::Decimal
        const char* cents;    // AmountReading::Rounded(2)
    } cases[] = {
        {u"9999999999999.995"_s, K::Figure, "9999999999999.995", "10000000000000"},
        {u"9999999999999.9949"_s, K::Figure, "9999999999999.9949", "9999999999999.99"},
        {u" +1,234.50 "_s, K::Figure, "1234.50", "1234.5"},
        {u"0.125"_s, K::Figure, "0.125", "0.12"},
        {u"-0.005"_s, K::Figure, "-0.005", "0"},
        {u"1.5e3"_s, K::Figure, "1500", "1500"},
        {u"12.345E-1"_s, K::Figure, "1.2345", "1.23"},
        {u".5"_s, K::Figure, "0.5", "0.5"},
        {u"007"_s, K::Figure, "7", "7"},
        {u"-0"_s, K::Figure, "-0", "0"},
        {u"-12.3"_s, K::Figure, "-12.3", "-12.3"},
        {u"12."_s, K::Figure, "12", "12"},
        {u"\t12\r\n"_s, K::Figure, "12", "12"},
        {"0." + QString(400, u'0') + "1234567890123445e413", K::Figure, "1234567890123.445", "1234567890123.44"},
        {"0." + QString(420, u'0') + "5e420", K::Figure, "0.5", "0.5"},
        {u"1e-9999"_s, K::Figure, "0", "0"},
        {u"1e400"_s, K::NoFigure, nullptr, nullptr},
        {u"0,125"_s, K::NoFigure, nullptr, nullptr},
        {u"abc"_s, K::NoFigure, nullptr, nullptr},
        {u"inf"_s, K::NoFigure, nullptr, nullptr},
        {u"\u300012"_s, K::NoFigure, nullptr, nullptr},
        {u"\u00a012"_s, K::NoFigure, nullptr, nullptr},
        {u"１２"_s, K::NoFigure, nullptr, nullptr},
        {u""_s, K::Empty, nullptr, nullptr},
        {u"  "_s, K::Empty, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const AmountReading read = ReadAmountText(c.text);
        EXPECT_EQ(read.kind(), c.kind) << qPrintable(c.text.left(40));
        EXPECT_EQ(read.Decimal(), c.decimal ? QString::fromLatin1(c.decimal) : QString())
            << qPrintable(c.text.left(40));
        EXPECT_EQ(read.Rounded(2), c.cents ? QString::fromLatin1(c.cents) : QString()) << qPrintable(c.text.left(40));
        EXPECT_EQ(IsNumericText(c.text), c.kind == K::Figure) << qPrintable(c.text.left(40));
    }
    CellBook b;
    b.SetCellNumType(1, 1, 0, 1);
    b.SetCellDigital(1, 1, 0, 2);
    ASSERT_TRUE(b.UserEdit(1, 1, 0, QStringLiteral("9999999999999.995")));
    EXPECT_EQ(b.GetCellDouble(1, 1, 0), 1e13);
    // A number from a file or the database is rounded on its shortest text, as it shows.
    b.SetCellFigure(1, 1, 0, 0.125);
    EXPECT_EQ(b.GetCellDouble(1, 1, 0), 0.12);
}

// A figure's plain decimal text reads as the nearest double, as the locale's reading has it, at
// any length: the digits a double cannot tell apart, beyond its range either way, and a sign on 0.
TEST(NumberTexts, APlainDecimalReadsAsTheNearestDouble)
{
    const QString texts[] = {u"0"_s,
                             u"-0"_s,
                             u"1234.5"_s,
                             u"-9999999999999.99"_s,
                             u"0.1"_s,
                             u"9007199254740993"_s,
                             u"1234567890123.4449999999999999999999"_s,
                             "1" + QString(308, u'0'),
                             "1" + QString(309, u'0'),
                             "0." + QString(400, u'0') + "1",
                             "0." + QString(330, u'0') + "4940656458412"};
    for (const QString& text : texts) {
        const double ours = PlainDecimalNumber(text), locale = QLocale::c().toDouble(text);
        EXPECT_EQ(std::memcmp(&ours, &locale, sizeof ours), 0)
            << qPrintable(text.left(40)) << ' ' << ours << ' ' << locale;
    }
}

// A stored value is a figure only as a number or in the plain decimal notation every database
// reads as the same number; the empty text is an empty amount, as NULL is; any other text and a
// number that is not finite are no figure, held as they stand for the clerk to see.
TEST(NumberTexts, AStoredValueIsAFigureOnlyInPlainDecimalNotation)
{
    using K = AmountReading::Kind;
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        QVariant stored;
        K kind;
        QString held;
        const char* decimal;
    } cases[] = {
        {QVariant(), K::Empty, u""_s, nullptr},
        {u""_s, K::Empty, u""_s, nullptr},
        {u" "_s, K::Empty, u""_s, nullptr},
        {1234.5, K::Figure, u"1234.5"_s, "1234.5"},
        {qlonglong(7), K::Figure, u"7"_s, "7"},
        {qlonglong(9007199254740993), K::Figure, u"9007199254740993"_s, "9007199254740993"},  // beyond a double
        {u"-012.50"_s, K::Figure, u"-012.50"_s, "-12.50"},
        {u" 12"_s, K::NoFigure, u" 12"_s, nullptr},
        {u"12."_s, K::Figure, u"12."_s, "12"},
        {u"1,5"_s, K::NoFigure, u"1,5"_s, nullptr},
        {u"1,234.50"_s, K::NoFigure, u"1,234.50"_s, nullptr},
        {u"1e3"_s, K::NoFigure, u"1e3"_s, nullptr},
        {u"+12"_s, K::NoFigure, u"+12"_s, nullptr},
        {u"\u300012"_s, K::NoFigure, u"\u300012"_s, nullptr},
        {u"12\u00a0"_s, K::NoFigure, u"12\u00a0"_s, nullptr},
        {inf, K::NoFigure, u"inf"_s, nullptr},
        {-inf, K::NoFigure, u"-inf"_s, nullptr},
    };
    for (const auto& c : cases) {
        const AmountReading read = ReadStoredAmount(c.stored);
        EXPECT_EQ(read.kind(), c.kind) << qPrintable(c.stored.toString());
        EXPECT_EQ(read.Held(), c.held) << qPrintable(c.stored.toString());
        EXPECT_EQ(read.Decimal(), c.decimal ? QString::fromLatin1(c.decimal) : QString())
            << qPrintable(c.stored.toString());
    }
    // A cell reads its text as a stored value and its number as a number: "1,234.50" filled as it
    // was stored is no figure, typed into a number cell it is one.
    CellBook b;
    b.SetCellString(1, 1, 0, u"1,234.50"_s);
    EXPECT_TRUE(b.GetCellAmount(1, 1, 0).IsNoFigure());
    b.SetCellNumType(1, 2, 0, 1);
    ASSERT_TRUE(b.UserEdit(1, 2, 0, u"1,234.50"_s));
    EXPECT_EQ(b.GetCellAmount(1, 2, 0).Decimal(), u"1234.5"_s);
    b.SetCellDouble(1, 3, 0, -inf);
    EXPECT_EQ(b.GetCellAmount(1, 3, 0).Held(), u"-inf"_s);
    EXPECT_TRUE(b.GetCellAmount(1, 4, 0).IsEmpty());
}

// A stored text read from its bytes is the reading of the same text as a value, the server's
// plain decimals (read without a look at each digit) and every other form alike.
TEST(NumberTexts, AStoredTextReadFromItsBytesIsReadAsTheValue)
{
    const char* const texts[] = {"", " ", "0", "-0.00", "12.50", "-12.5", "0.001", "123456789012345678.99",
                                 "1234567890123456789", "012", "12.", ".5", "1,5", "+1", " 1", "1e3", "abc",
                                 "名", "-", "1.2.3"};
    for (const char* text : texts) {
        const AmountReading bytes = ReadStoredAmountUtf8(text), value = ReadStoredAmount(QString::fromUtf8(text));
        EXPECT_EQ(bytes.kind(), value.kind()) << text;
        EXPECT_EQ(bytes.Held(), value.Held()) << text;
        EXPECT_EQ(bytes.Decimal(), value.Decimal()) << text;
        EXPECT_EQ(bytes.Rounded(2), value.Rounded(2)) << text;
    }
}

// A server's decimal text is written as the reading rounds it, without reading it: the same digits
// as ReadStoredAmount(text).Rounded(15), and any text outside the server's own form is left to that
// reading.
TEST(NumberTexts, ADatabaseDecimalIsWrittenAsItsReadingRoundsIt)
{
    const char* const taken[] = {"0", "7", "12.50", "12.00", "-12.50", "-0.00", "0.10", "-0.01", "9999999999999999.99",
                                 "1.000000000000001", "100"};
    for (const char* text : taken) {
        QByteArray out = "x";
        ASSERT_TRUE(AppendDecimalRounded15(text, out)) << text;
        EXPECT_EQ(QString::fromLatin1(out.mid(1)), ReadStoredAmount(QString::fromLatin1(text)).Rounded(15)) << text;
    }
    const char* const left[] = {"", "-", "012.5", "00", "12.", ".5", "+1", " 1", "1e3", "1,5", "1.0000000000000001", "abc"};
    for (const char* text : left) {
        QByteArray out = "x";
        EXPECT_FALSE(AppendDecimalRounded15(text, out)) << text;
        EXPECT_EQ(out, QByteArray("x")) << text;
    }
}

// A cell's number of a figure is the number of its digits, also where a stored number is taken
// without making them: the sign of zero, places beyond cents, the edges of exact doubles.
TEST(NumberTexts, AFigureSNumberIsTheNumberOfItsDigits)
{
    const QVariant stored[] = {0.0,
                               -0.0,
                               12.3,
                               -12.35,
                               0.125,
                               0.005,
                               0.1 + 0.2,
                               1e-7,
                               -1234567.89,
                               999999999999.99,
                               1e12,
                               -1e12 + 0.01,
                               1e15 + 0.5,
                               123456789012.345,
                               qlonglong(0),
                               qlonglong(-42),
                               qlonglong(9007199254740993),
                               u"-012.50"_s};
    const auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (const QVariant& v : stored) {
        const AmountReading read = ReadStoredAmount(v);
        ASSERT_TRUE(read.IsFigure()) << qPrintable(v.toString());
        EXPECT_TRUE(same(read.DecimalNumber(), PlainDecimalNumber(read.Decimal()))) << qPrintable(v.toString());
        for (int places : {0, 1, 2, 3, 15})
            EXPECT_TRUE(same(read.RoundedNumber(places), PlainDecimalNumber(read.Rounded(places))))
                << qPrintable(v.toString()) << ' ' << places;
    }
}

// The local database answers for a whole group of rows what the reading makes of each value, so
// that a sum over many units never reads a value the reading calls no figure: the conditions and
// the reading agree on every kind the database holds (a text, a blob, an infinite real).
TEST(NumberTexts, TheLocalDatabaseReadsAStoredValueAsTheReadingDoes)
{
    using K = AmountReading::Kind;
    // The largest decimal below the first one that reads as infinite, and that one.
    const QString largest = QStringLiteral(
        "179769313486231580793728971405303415079934132710037826936173778980444968292764750946649017977587207096330286"
        "416692887910946555547851940402630657488671505820681908902000708383676273854845817711531764475730270069855571"
        "366959622842914819860834936475292719074168444365510704342711559699508093042880177904174497791");
    const QString infinite = largest.left(largest.size() - 1) + u'2';
    // The values as SQL literals.
    const std::pair<K, QStringList> cases[] = {
        {K::Empty, {u"NULL"_s, u"''"_s, u"' '||char(9,10,13)"_s, u"x''"_s, u"x'2009'"_s}},
        {K::Figure,
         {u"7"_s, u"-1234.5"_s, u"'-012.50'"_s, u"'12.'"_s, u"'-.5'"_s, u"x'3132'"_s, "'" + largest + "'",
          "'000" + largest + ".999'"}},
        {K::NoFigure,
         {"'" + infinite + "'",
          "'1" + QString(309, u'0') + "'",
          u"'1,5'"_s,
          u"' 12'"_s,
          u"'12 '"_s,
          u"'1e3'"_s,
          u"'+12'"_s,
          u"'-'"_s,
          u"'.'"_s,
          u"'1.2.3'"_s,
          u"'12-'"_s,
          u"'--1'"_s,
          u"'１２'"_s,
          u"char(12288)||'12'"_s,
          u"9e999"_s,
          u"-9e999"_s,
          u"x'00'"_s,
          u"x'3100'"_s,
          u"x'20003132'"_s,
          u"x'ff'"_s,
          u"'1'||char(0)"_s}},
    };
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"amounts"_s);
    db.setDatabaseName(u":memory:"_s);
    ASSERT_TRUE(db.open());
    {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(u"create table t (v)"_s));  // no affinity: every value stays as written
        for (const auto& [kind, values] : cases)
            for (const QString& value : values) {
                SCOPED_TRACE(value.left(40).toStdString());
                ASSERT_TRUE(q.exec("delete from t")) << q.lastError().text().toStdString();
                ASSERT_TRUE(q.exec("insert into t values (" + value + ")")) << q.lastError().text().toStdString();
                ASSERT_TRUE(
                    q.exec("select v, " + SqliteEmptyAmount(u"v"_s) + ", " + SqliteNoFigure(u"v"_s) + " from t"))
                    << q.lastError().text().toStdString();
                ASSERT_TRUE(q.next());
                const AmountReading read = ReadStoredAmount(q.value(0));
                EXPECT_EQ(read.kind(), kind);
                EXPECT_EQ(q.value(1).toInt() != 0, read.IsEmpty());
                EXPECT_EQ(q.value(2).toInt() != 0, read.IsNoFigure());
            }
    }
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"amounts"_s);
}

TEST(NumberTexts, PlainTextHasFifteenDigitsAndNeverAnExponent)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {1e15, "1000000000000000"},
        {0.000015, "0.000015"},
        {123456789.123456789, "123456789.123457"},
        {1.0 / 3, "0.333333333333333"},
        {-0.0, "0"},
        {0.1 + 0.2, "0.3"},
        {-999.99, "-999.99"},
        {999999999999999.9, "1000000000000000"},  // the rounding carries into a new digit
        {-2e20, "-200000000000000000000"},
        {1.5e-10, "0.00000000015"},
        {1200.5, "1200.5"},
    };
    for (const auto& c : cases) EXPECT_EQ(PlainNumberText(c.value), QString::fromLatin1(c.text)) << c.text;
}

TEST(CellBook, TextsTooLargeForANumberReadAsZero)
{
    // An amount typed as "1e400" must not reach the saved SQL text as "inf".
    const struct { const char* text; double number; } cases[] = {
        {"1e400", 0}, {"-1e400", 0}, {"1e400abc", 0}, {"1e308", 1e308}, {"12e2x", 1200},
    };
    CellBook b;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        b.SetCellString(1, 1, 0, QString::fromLatin1(c.text));
        EXPECT_EQ(b.GetCellDouble(1, 1, 0), c.number);
    }
}

TEST(CellBook, NotesAndCellNames)
{
    CellBook b;
    b.SetCellNote(5, 10, 0, QStringLiteral("BaseRow=9"));
    EXPECT_EQ(b.GetCellNote(5, 10, 0), QStringLiteral("BaseRow=9"));
    b.SetCellNote(5, 10, 0, QString());
    EXPECT_EQ(b.GetCellNote(5, 10, 0), QString());
    EXPECT_EQ(b.GetCellName(4, 11), QStringLiteral("D11"));
    EXPECT_EQ(b.GetCellName(27, 3), QStringLiteral("AA3"));
    int c = 0, r = 0;
    ASSERT_TRUE(ParseCellName(QStringLiteral("d11"), c, r));
    EXPECT_EQ(c, 4);
    EXPECT_EQ(r, 11);
    ASSERT_TRUE(b.GotoCell(QStringLiteral("B5")));
    EXPECT_EQ(b.GetCurrentCol(), 2);
    EXPECT_EQ(b.GetCurrentRow(), 5);
    EXPECT_FALSE(b.GotoCell(QStringLiteral("5B")));
}

// Every line of a long sheet gets the same lists on a few looks; each cell keeps its own looks
// under the list, whichever list and looks came before, more of them than are remembered.
TEST(CellBook, ADropListKeepsEachCellsOwnLooks)
{
    CellBook b;
    b.SetCols(3, 0);
    b.SetRows(40, 0);
    const QString pal = QStringLiteral("盘盈\r\n损失\r\n"), dpl = QStringLiteral("挂账\r\n核销\r\n");
    for (int r = 0; r < 40; ++r) b.SetCellAlign(1, r, 0, r % 20);
    for (int pass = 0; pass < 2; ++pass)
        for (int r = 0; r < 40; ++r) b.SetDroplistCell(1, r, 0, r % 3 ? pal : dpl, 4);
    b.SetDroplistCell(1, 5, 0, pal, 0);
    for (int r = 0; r < 40; ++r) {
        EXPECT_EQ(b.GetCellAlign(1, r, 0), r % 20) << r;
        EXPECT_EQ(b.GetCellControl(1, r, 0), r == 5 ? kCellControlNone : kCellControlDropList) << r;
        EXPECT_EQ(b.GetDroplistItems(1, r, 0).first(), r % 3 ? QStringLiteral("盘盈") : QStringLiteral("挂账")) << r;
    }
}

TEST(CellBook, InsertRowsShiftsNotesListsAndFormulas)
{
    CellBook b;
    b.SetCols(11, 0);
    b.SetRows(13, 0);
    b.SetCellString(1, 10, 0, QStringLiteral("row10"));
    b.SetCellNote(5, 11, 0, QStringLiteral("code=0101"));
    b.SetDroplistCell(4, 12, 0, QStringLiteral("盘盈\r\n损失\r\n挂账\r\n"), 4);
    b.SetCellDouble(4, 10, 0, 1);
    b.SetCellDouble(4, 11, 0, 2);
    b.SetFormula(4, 12, 0, QStringLiteral("D10+D11"));
    EXPECT_EQ(b.GetCellDouble(4, 12, 0), 3.0);

    b.InsertRow(11, 2, 0);  // before row 11
    EXPECT_EQ(b.GetRows(0), 15);
    EXPECT_EQ(b.GetCellString(1, 10, 0), QStringLiteral("row10"));
    EXPECT_EQ(b.GetCellNote(5, 11, 0), QString());
    EXPECT_EQ(b.GetCellNote(5, 13, 0), QStringLiteral("code=0101"));
    EXPECT_EQ(b.GetCellControl(4, 14, 0), kCellControlDropList);
    EXPECT_EQ(b.GetDroplistItems(4, 14, 0), (QStringList{QStringLiteral("盘盈"), QStringLiteral("损失"), QStringLiteral("挂账")}));
    EXPECT_EQ(b.IsFormulaCell(4, 14, 0), 1);
    EXPECT_EQ(b.GetFormula(4, 14, 0), QStringLiteral("=D10+D13"));
    EXPECT_EQ(b.GetCellDouble(4, 14, 0), 3.0);

    // Inserting at the row count appends.
    b.InsertRow(b.GetRows(0), 1, 0);
    EXPECT_EQ(b.GetRows(0), 16);
    EXPECT_EQ(b.GetFormula(4, 14, 0), QStringLiteral("=D10+D13"));
}

TEST(CellBook, DeleteRowsShiftsAndBreaksReferences)
{
    CellBook b;
    b.SetRows(20, 0);
    b.SetCellNote(2, 8, 0, QStringLiteral("n8"));
    b.SetCellDouble(1, 5, 0, 5);
    b.SetCellDouble(1, 8, 0, 8);
    b.SetFormula(2, 10, 0, QStringLiteral("A8*2"));
    b.SetFormula(3, 10, 0, QStringLiteral("A5+A6"));
    b.SetFormula(4, 10, 0, QStringLiteral("SUM(A4:A8)"));
    EXPECT_EQ(b.GetCellDouble(4, 10, 0), 13.0);
    b.DeleteRow(5, 2, 0);  // rows 5 and 6 go
    EXPECT_EQ(b.GetRows(0), 18);
    EXPECT_EQ(b.GetCellNote(2, 6, 0), QStringLiteral("n8"));
    EXPECT_EQ(b.GetFormula(2, 8, 0), QStringLiteral("=A6*2"));
    EXPECT_EQ(b.GetCellDouble(2, 8, 0), 16.0);
    EXPECT_EQ(b.GetFormula(3, 8, 0), QStringLiteral("=#REF!+#REF!"));
    EXPECT_EQ(b.GetCellString(3, 8, 0), QStringLiteral("#REF!"));
    EXPECT_EQ(b.GetFormula(4, 8, 0), QStringLiteral("=SUM(A4:A6)"));
    EXPECT_EQ(b.GetCellDouble(4, 8, 0), 8.0);
}

TEST(CellBook, InsertColumnsShiftsFormulasAndNotes)
{
    CellBook b;
    b.SetCols(6, 0);
    b.SetCellDouble(3, 2, 0, 7);
    b.SetCellNote(3, 2, 0, QStringLiteral("x"));
    b.SetFormula(4, 2, 0, QStringLiteral("C2*10"));
    b.InsertCol(1, 1, 0);  // the query listing's unit-name column
    EXPECT_EQ(b.GetCols(0), 7);
    EXPECT_EQ(b.GetCellDouble(4, 2, 0), 7.0);
    EXPECT_EQ(b.GetCellNote(4, 2, 0), QStringLiteral("x"));
    EXPECT_EQ(b.GetFormula(5, 2, 0), QStringLiteral("=D2*10"));
    EXPECT_EQ(b.GetCellDouble(5, 2, 0), 70.0);
}

TEST(CellBook, SumOverRangeFollowsRowInserts)
{
    // The query listing: lines appended, total row inserted at row 10, SUM(D11:Dlast).
    CellBook b;
    b.SetCols(11, 0);
    b.SetRows(11, 0);
    const int c = b.GetRows(0);
    b.InsertRow(c, 3, 0);
    for (int n = 1; n <= 3; ++n) b.SetCellDouble(4, 9 + n, 0, n * 100.5);
    b.DeleteRow(b.GetRows(0) - 1, 1, 0);
    b.InsertRow(10, 1, 0);
    b.SetCellString(1, 10, 0, QStringLiteral("合计"));
    b.SetFormula(4, 10, 0, QStringLiteral("SUM(D11:D") + QString::number(b.GetRows(0) - 1) + QStringLiteral(")"));
    b.SetCellInput(4, 10, 0, 5);
    b.CalculateSheet(0);
    EXPECT_DOUBLE_EQ(b.GetCellDouble(4, 10, 0), 603.0);
    // A row inserted inside the range widens it; one appended at the count does not.
    b.InsertRow(12, 1, 0);
    b.SetCellDouble(4, 12, 0, 1000);
    EXPECT_EQ(b.GetFormula(4, 10, 0), QStringLiteral("=SUM(D11:D14)"));
    EXPECT_DOUBLE_EQ(b.GetCellDouble(4, 10, 0), 1603.0);
    b.InsertRow(b.GetRows(0), 1, 0);
    b.SetCellDouble(4, b.GetRows(0) - 1, 0, 1);
    EXPECT_DOUBLE_EQ(b.GetCellDouble(4, 10, 0), 1603.0);
    // A row inserted before the range moves it.
    b.InsertRow(5, 1, 0);
    EXPECT_EQ(b.GetFormula(4, 11, 0), QStringLiteral("=SUM(D12:D15)"));
    EXPECT_DOUBLE_EQ(b.GetCellDouble(4, 11, 0), 1603.0);
}

TEST(CellBook, BadFormulasShowErrorValues)
{
    CellBook b;
    b.SetFormula(1, 1, 0, QStringLiteral("SUM(A2:A3"));
    EXPECT_EQ(b.GetCellString(1, 1, 0), QStringLiteral("#ERROR"));
    b.SetFormula(1, 2, 0, QStringLiteral("1/0"));
    EXPECT_EQ(b.GetCellString(1, 2, 0), QStringLiteral("#DIV/0!"));
    b.SetFormula(1, 3, 0, QStringLiteral("A4+1"));
    b.SetFormula(1, 4, 0, QStringLiteral("A3+1"));
    EXPECT_EQ(b.GetCellString(1, 3, 0), QStringLiteral("#CIRC!"));
    b.SetFormula(1, 5, 0, QStringLiteral("NOSUCH(1)"));
    EXPECT_EQ(b.GetCellString(1, 5, 0), QStringLiteral("#ERROR"));
    b.SetFormula(1, 6, 0, QStringLiteral("Sheet9!A1"));
    EXPECT_EQ(b.GetCellString(1, 6, 0), QStringLiteral("#REF!"));
    EXPECT_EQ(b.GetCellDouble(1, 6, 0), 0.0);
    b.CalculateSheet(0);  // never throws
    EXPECT_EQ(b.IsFormulaCell(1, 1, 0), 1);
}

TEST(CellBook, FormulasAcrossSheetsAndFunctions)
{
    CellBook b;
    b.SetTotalSheets(2);
    EXPECT_EQ(b.GetSheetLabel(1), QStringLiteral("Sheet2"));
    b.SetCellDouble(1, 1, 1, 4);
    b.SetCellString(1, 2, 1, QStringLiteral("6"));
    b.SetFormula(1, 1, 0, QStringLiteral("=SUM(Sheet2!A1:A2)*2"));
    EXPECT_EQ(b.GetCellDouble(1, 1, 0), 20.0);
    b.SetCellDouble(1, 1, 1, 5);  // read again: recalculated
    EXPECT_EQ(b.GetCellDouble(1, 1, 0), 22.0);
    b.SetFormula(2, 1, 0, QStringLiteral("if((A1)<>0,(A1*2)/(A1),0)"));
    EXPECT_EQ(b.GetCellDouble(2, 1, 0), 2.0);
    b.SetFormula(3, 1, 0, QStringLiteral("-(1+2)*3-4/2"));
    EXPECT_EQ(b.GetCellDouble(3, 1, 0), -11.0);
    b.SetFormula(4, 1, 0, QStringLiteral("\"a\"&\"b\""));
    EXPECT_EQ(b.GetCellString(4, 1, 0), QStringLiteral("ab"));
}

// SUM adds the figures the cells hold, not their nearest doubles: to the cent near the amount
// range with items of both signs, and 0.1 + 0.2 is 0.3, whole cents beside figures of more places
// in either order, and a sum of more digits than a double holds. Numbers beyond what it adds
// exactly are added as doubles.
TEST(CellBook, SumAddsTheFiguresTheCellsHold)
{
    const struct {
        std::vector<double> cells;
        double sum;
    } cases[] = {
        {{-1592420770695.43, -4531189828541.11, -9425924821954.2, -2803936002416.42, 9960940653801.98, 4603427767784.72,
          -7079878104952.67, 4903637096735.06},
         -5965344010238.07},
        {{0.1, 0.2}, 0.3},
        {{9999999999999.99, -0.01, 0.02}, 1e13},
        {{1e300, 1e300}, 2e300},
        {{1e-30, 1}, 1},
        {{0.125, 0.01}, 0.135},
        {{0.01, 0.125}, 0.135},
        {{10, 0.25, -3}, 7.25},
        {std::vector<double>(20, 999999999999.999), 19999999999999.98},
    };
    for (const auto& c : cases) {
        CellBook b;
        for (size_t i = 0; i < c.cells.size(); ++i) b.SetCellDouble(1, int(i) + 1, 0, c.cells[i]);
        b.SetFormula(2, 1, 0, QStringLiteral("SUM(A1:A20)"));
        EXPECT_EQ(b.GetCellDouble(2, 1, 0), c.sum) << c.sum;
        b.SetFormula(2, 2, 0, QStringLiteral("AVERAGE(A1:A20)"));
        EXPECT_EQ(b.GetCellDouble(2, 2, 0), c.sum / double(c.cells.size())) << c.sum;
    }
}

TEST(CellBook, ClearAreaAndSort)
{
    CellBook b;
    b.SetCols(10, 0);
    b.SetRows(15, 0);
    const QStringList names{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("a")};
    const double amounts[] = {3, 1, 2, 1};
    for (int i = 0; i < 4; ++i) {
        b.SetCellString(1, 10 + i, 0, names[i]);
        b.SetCellDouble(3, 10 + i, 0, amounts[i]);
        b.SetCellNote(5, 10 + i, 0, QString::number(i));
    }
    b.SortRow(0, 3, 0, 10, 9, 13);
    EXPECT_EQ(b.GetCellNote(5, 10, 0), QStringLiteral("1"));  // stable: the first 1 stays first
    EXPECT_EQ(b.GetCellNote(5, 11, 0), QStringLiteral("3"));
    EXPECT_EQ(b.GetCellNote(5, 12, 0), QStringLiteral("2"));
    EXPECT_EQ(b.GetCellNote(5, 13, 0), QStringLiteral("0"));
    b.SortRow(1, 1, 0, 10, 9, 13);
    EXPECT_EQ(b.GetCellString(1, 10, 0), QStringLiteral("c"));
    EXPECT_EQ(b.GetCellString(1, 13, 0), QStringLiteral("a"));

    b.SetDroplistCell(4, 10, 0, QStringLiteral("x\r\n"), 4);
    b.ClearArea(3, 10, 9, 10, 0, kCellClearContents);
    EXPECT_EQ(b.GetCellString(3, 10, 0), QString());
    EXPECT_EQ(b.GetCellControl(4, 10, 0), kCellControlDropList);
    EXPECT_FALSE(b.GetCellNote(5, 10, 0).isEmpty());
    b.ClearArea(3, 10, 9, 10, 0, kCellClearAll);
    EXPECT_EQ(b.GetCellControl(4, 10, 0), 0);
    EXPECT_TRUE(b.GetCellNote(5, 10, 0).isEmpty());
    EXPECT_EQ(b.GetCellString(1, 10, 0), QStringLiteral("c"));
}

TEST(CellBook, PaletteAndLook)
{
    CellBook b;
    const int n = int(b.Palette().size());
    const int i = b.FindColorIndex(CellRGB(0, 225, 128));
    EXPECT_EQ(i, n);
    EXPECT_EQ(b.FindColorIndex(CellRGB(0, 225, 128)), i);
    EXPECT_EQ(b.GetColor(i), CellRGB(0, 225, 128));
    EXPECT_EQ(b.FindColorIndex(CellRGB(1, 2, 3), 0), -1);
    b.SetCellBackColor(4, 10, 0, i);
    EXPECT_EQ(b.GetCellBackColor(4, 10, 0), i);
    b.SetCellAlign(-1, 3, 0, 36);
    EXPECT_EQ(b.GetCellAlign(1, 3, 0), 36);
    EXPECT_EQ(b.GetCellAlign(b.GetCols(0) - 1, 3, 0), 36);
    b.SetCellBorder(1, 1, 0, kCellSideBottom, 2);
    EXPECT_EQ(b.GetCellBorder(1, 1, 0, kCellSideBottom).style, 2);
    b.SetCheckBoxCell(1, 2, 0, QString(), 2);
    EXPECT_EQ(b.GetCellControl(1, 2, 0), kCellControlCheckBox);
}

TEST(CellBook, CopyRowFormatGivesLooksAndKeepsContentsNotesAndControls)
{
    CellBook b;
    b.SetCols(8, 0);
    b.SetRows(16, 0);
    const int green = b.FindColorIndex(CellRGB(0, 225, 128));
    for (int c = 1; c <= 3; ++c) {
        b.SetCellAlign(c, 10, 0, 34);
        b.SetCellBorder(c, 10, 0, kCellSideBottom, 2);
        b.SetCellBorderClr(c, 10, 0, kCellSideBottom, green);
    }
    b.SetCellTextColor(1, 10, 0, green);
    b.SetCellBackColor(2, 10, 0, green);
    b.SetCellNumType(3, 10, 0, 1);
    b.SetCellDigital(3, 10, 0, 1);
    b.SetCellSeparator(3, 10, 0, 1);
    b.SetCellInput(2, 10, 0, kCellInputDisplay);
    b.SetCellFloat(1, 10, 0, 2.5);
    b.SetDroplistCell(4, 10, 0, QStringLiteral("x\r\n"), 4);
    // Row 12 has contents, a note, a check box and looks of its own beyond the source's last look.
    b.SetCellDouble(3, 12, 0, 1234.56);
    b.SetCellNote(3, 12, 0, QStringLiteral("n"));
    b.SetCheckBoxCell(2, 12, 0);
    b.SetCellBackColor(6, 12, 0, green);

    b.CopyRowFormat(10, 11, 3, 0);
    for (int r = 11; r <= 13; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(b.GetCellAlign(1, r, 0), 34);
        EXPECT_EQ(b.GetCellTextColor(1, r, 0), green);
        EXPECT_EQ(b.GetCellFloat(1, r, 0), 2.5);
        EXPECT_EQ(b.GetCellBackColor(2, r, 0), green);
        EXPECT_EQ(b.GetCellInput(2, r, 0), kCellInputDisplay);
        EXPECT_EQ(b.GetCellBorder(3, r, 0, kCellSideBottom).style, 2);
        EXPECT_EQ(b.GetCellBorder(3, r, 0, kCellSideBottom).color, green);
        EXPECT_EQ(b.GetCellControl(4, r, 0), kCellControlNone);  // controls are not looks
        EXPECT_EQ(b.GetCellBackColor(6, r, 0), -1);
    }
    EXPECT_EQ(b.GetCellString(3, 12, 0), QStringLiteral("1,234.6"));
    EXPECT_EQ(b.GetCellNote(3, 12, 0), QStringLiteral("n"));
    EXPECT_EQ(b.GetCellControl(2, 12, 0), kCellControlCheckBox);
    EXPECT_EQ(b.GetCellAlign(1, 14, 0), 0);  // only the rows asked for
    EXPECT_EQ(b.GetCellControl(4, 10, 0), kCellControlDropList);
}

// A note set on many cells is kept once; each cell's note, formula and contents still change alone.
TEST(CellBook, ARepeatedNoteStaysEachCellsOwn)
{
    CellBook b;
    const QString code = QStringLiteral("0201");
    for (int r = 1; r <= 6; ++r) b.SetCellNote(2, r, 0, code);
    b.SetCellNote(2, 2, 0, QStringLiteral("x"));
    b.SetCellNote(2, 3, 0, QString());
    b.SetFormula(2, 4, 0, QStringLiteral("=1+1"));
    b.SetCellNote(2, 4, 0, QStringLiteral("y"));
    b.SetCellString(2, 5, 0, QStringLiteral("text"));
    b.SetCellNote(2, 7, 0, QString(code));  // an equal text of its own
    b.InsertRow(6, 1, 0);                   // rows 6 and 7 move down
    b.SetCellNote(2, 8, 0, QStringLiteral("z"));

    const QStringList notes = {code, "x", "", "y", code, "", code, "z"};
    for (int r = 1; r <= 8; ++r) EXPECT_EQ(b.GetCellNote(2, r, 0), notes[r - 1]) << r;
    EXPECT_EQ(b.GetCellString(2, 4, 0), QStringLiteral("2"));
    EXPECT_EQ(b.GetFormula(2, 1, 0), QString());
    EXPECT_EQ(b.GetCellString(2, 5, 0), QStringLiteral("text"));
    b.SetFormula(2, 4, 0, QString());
    EXPECT_EQ(b.GetCellNote(2, 4, 0), QStringLiteral("y"));
    b.SetCellNote(2, 4, 0, QString());
    EXPECT_EQ(b.Cell(2, 4, 0)->note, QString());
}

TEST(CellBook, EmptyRowsAndColumnsMoveLikeFilledOnes)
{
    CellBook b;  // 21 columns, 51 rows
    b.SetCellString(2, 5, 0, QStringLiteral("x"));
    b.SetCellString(6, 8, 0, QStringLiteral("far"));
    b.InsertCol(1, 2, 0);
    EXPECT_EQ(b.GetCellString(4, 5, 0), QStringLiteral("x"));
    b.DeleteCol(1, 2, 0);
    EXPECT_EQ(b.GetCellString(2, 5, 0), QStringLiteral("x"));
    b.InsertRow(40, 3, 0);  // below every cell that holds something
    EXPECT_EQ(b.GetRows(0), 54);
    b.DeleteRow(1, 3, 0);
    EXPECT_EQ(b.GetCellString(2, 2, 0), QStringLiteral("x"));
    EXPECT_EQ(b.GetCellString(6, 5, 0), QStringLiteral("far"));

    // Shrinking drops what lies beyond; growing again brings empty cells.
    b.SetRows(4, 0);
    b.SetCols(4, 0);
    b.SetRows(51, 0);
    b.SetCols(21, 0);
    EXPECT_EQ(b.GetCellString(6, 5, 0), QString());
    EXPECT_EQ(b.GetCellString(2, 2, 0), QStringLiteral("x"));

    // Rows never written sort as empty rows: last.
    b.SetCellDouble(1, 10, 0, 2);
    b.SetCellDouble(1, 12, 0, 1);
    b.SortRow(0, 1, 1, 10, 3, 13, 0);
    EXPECT_EQ(b.GetCellDouble(1, 10, 0), 1.0);
    EXPECT_EQ(b.GetCellDouble(1, 11, 0), 2.0);
    EXPECT_EQ(b.GetCellString(1, 12, 0), QString());
}

TEST(CellBook, ShapeHidingFreezingMerging)
{
    CellBook b;
    b.SetRowHidden(0, 0);
    b.SetColHidden(0, 0);
    EXPECT_TRUE(b.IsRowHidden(0, 0));
    EXPECT_TRUE(b.IsColHidden(0, 0));
    b.SetColUnhidden(0, 0);
    EXPECT_FALSE(b.IsColHidden(0, 0));
    b.SetColWidth(1, 0, 6, 0);
    EXPECT_TRUE(b.IsColHidden(6, 0));
    b.SetRowHeight(1, 25, 10, 0);
    EXPECT_EQ(b.GetRowHeight(1, 10, 0), 25);
    b.FreezePanes(1, 8);
    EXPECT_EQ(b.GetFrozenCol(0), 1);
    EXPECT_EQ(b.GetFrozenRow(0), 8);
    b.MergeCells(1, 1, 5, 1, 0);
    CellMerge m;
    ASSERT_TRUE(b.GetMergeRange(3, 1, 0, m));
    EXPECT_EQ(m.col2, 5);
    b.InsertRow(1, 1, 0);
    ASSERT_TRUE(b.GetMergeRange(3, 2, 0, m));
    EXPECT_FALSE(b.GetMergeRange(3, 1, 0, m));
    EXPECT_EQ(b.GetFrozenRow(0), 9);
}

TEST(CellBook, UserEventsAndRequests)
{
    CellBook b;
    int changes = 0;
    QObject::connect(&b, &CellBook::CellChange, [&](int, int, int) { ++changes; });
    QObject::connect(&b, &CellBook::EditFinish, [](QString& t) { t = t.trimmed(); });
    EXPECT_TRUE(b.UserEdit(2, 3, 0, QStringLiteral("  x ")));
    EXPECT_EQ(b.GetCellString(2, 3, 0), QStringLiteral("x"));
    EXPECT_EQ(changes, 1);
    b.SetCellInput(2, 4, 0, 5);
    EXPECT_FALSE(b.UserEdit(2, 4, 0, QStringLiteral("no")));
    b.SetCheckBoxCell(1, 5, 0);
    EXPECT_TRUE(b.UserToggleCheck(1, 5, 0));
    EXPECT_EQ(b.GetCellDouble(1, 5, 0), 1.0);
    EXPECT_EQ(changes, 2);

    QObject::connect(&b, &CellBook::KeyDown, [](int& key, int shift) { if (key == 86 && (shift & 2)) key = 0; });
    EXPECT_EQ(b.UserKeyDown(86, 2), 0);
    EXPECT_EQ(b.UserKeyDown(86, 0), 86);
    QObject::connect(&b, &CellBook::MenuStart, [](int, int, int& allow) { allow = 0; });
    EXPECT_FALSE(b.UserMenuStart(1, 1));
    EXPECT_TRUE(b.UserEditStart(1, 1));

    int moved = 0;
    QObject::connect(&b, &CellBook::CurCellChange, [&](int c, int r) { moved = c * 100 + r; });
    b.MoveToCell(5, 12);
    EXPECT_EQ(moved, 512);
    int shown = -1;
    b.SetTotalSheets(3);
    QObject::connect(&b, &CellBook::SheetChange, [&](int s) { shown = s; });
    b.SetCurSheet(2);
    EXPECT_EQ(shown, 2);

    b.SetReadOnly(true);
    EXPECT_FALSE(b.UserEdit(2, 3, 2, QStringLiteral("y")));
}

TEST(CellBook, SelectionModes)
{
    CellBook b;
    b.SetSelectMode(0, 2);
    b.SetSelectRange(2, 12, 3, 14);
    int c1, r1, c2, r2;
    b.GetSelectRange(c1, r1, c2, r2);
    EXPECT_EQ(r1, 12);
    EXPECT_EQ(r2, 12);
    EXPECT_EQ(c1, 0);
    EXPECT_EQ(c2, b.GetCols(0) - 1);
    b.SetSelectMode(0, 0);
    b.SetSelectRange(2, 12, 3, 14);
    b.GetSelectRange(c1, r1, c2, r2);
    EXPECT_EQ(r2, 14);
    EXPECT_EQ(c1, 2);
}

// Row arrays come from a pool of their own: an array handed out is never one still in use, and a
// freed one is handed out again, whatever the mix of sizes.
TEST(CellBook, RowArraysNeverOverlapAndAreReused)
{
    struct Held {
        quint8* p;
        size_t bytes;
        quint8 mark;
    };
    std::vector<Held> held;
    CellRowAllocator<quint8> rows;
    const auto take = [&](size_t bytes, quint8 mark) {
        quint8* p = rows.allocate(bytes);
        std::fill(p, p + bytes, mark);
        held.push_back({p, bytes, mark});
    };
    for (int i = 0; i < 20000; ++i) take(size_t(48 * (1 + i % 13)), quint8(i));
    take(100000, 7);  // beyond the pool's sizes
    // Every second array freed and taken again with other contents.
    for (size_t i = 0; i < held.size(); i += 2) rows.deallocate(held[i].p, held[i].bytes);
    std::vector<Held> kept;
    for (size_t i = 1; i < held.size(); i += 2) kept.push_back(held[i]);
    const std::vector<Held> freed = [&] {
        std::vector<Held> f;
        for (size_t i = 0; i < held.size(); i += 2) f.push_back(held[i]);
        return f;
    }();
    held = kept;
    std::set<quint8*> given;
    for (const Held& f : freed) given.insert(f.p);
    size_t reused = 0;
    for (const Held& f : freed) {
        take(f.bytes, quint8(f.mark ^ 0xff));
        reused += given.count(held.back().p);
    }
    EXPECT_GE(reused, freed.size() - 1);  // all but the one beyond the pool's sizes
    for (const Held& h : held)
        ASSERT_TRUE(std::all_of(h.p, h.p + h.bytes, [&](quint8 b) { return b == h.mark; })) << h.bytes;
    for (const Held& h : held) rows.deallocate(h.p, h.bytes);
}

// A long sheet keeps what was written in every row through inserts, deletes and new columns.
TEST(CellBook, LongSheetKeepsItsCellsThroughShapeChanges)
{
    CellBook b;
    b.SetRows(3, 0);
    b.SetCols(6, 0);
    b.InsertRow(2, 30000, 0);
    for (int r = 1; r < b.GetRows(0); ++r) {
        b.SetCellString(1, r, 0, QString::number(r));
        b.SetCellDouble(4, r, 0, r * 0.5);
    }
    b.DeleteRow(10, 1000, 0);
    b.InsertCol(2, 2, 0);
    b.InsertRow(5, 3, 0);
    for (int r = 1; r < b.GetRows(0); ++r) {
        if (r >= 5 && r < 8) continue;
        const int was = r < 5 ? r : r < 13 ? r - 3 : r - 3 + 1000;
        ASSERT_EQ(b.GetCellString(1, r, 0), QString::number(was)) << r;
        ASSERT_EQ(b.GetCellDouble(6, r, 0), was * 0.5) << r;
    }
}

} // namespace

TEST(CellBook, SheetPrefixedReferencesTokenizeWhateverTheSheetNameIsWritten)
{
    struct Case {
        const char* formula;
        CellTok kind;
        const char* prefix;
        int col, row, end;  // end: where the reference's token ends
    };
    const Case cases[] = {
        {"'Sheet 2'!B3+1", CellTok::Ref, "Sheet 2", 2, 3, 12},
        {"2!C4", CellTok::Ref, "2", 3, 4, 4},
        {"Data!$D$5", CellTok::Ref, "Data", 4, 5, 9},
        {"Data!+1", CellTok::Bad, "Data", 0, 0, 5},
        {"'Open!A1", CellTok::Bad, "", 0, 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        const std::vector<CellToken> tokens = TokenizeCellFormula(QString::fromUtf8(c.formula));
        ASSERT_FALSE(tokens.empty());
        const CellToken& t = tokens.front();
        EXPECT_EQ(t.kind, c.kind);
        EXPECT_EQ(t.prefix, QString::fromUtf8(c.prefix));
        if (c.kind == CellTok::Ref) {
            EXPECT_EQ(t.col, c.col);
            EXPECT_EQ(t.row, c.row);
        }
        EXPECT_EQ(t.end, c.end);
    }
}
