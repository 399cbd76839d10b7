#include "EngineFixture.h"
#include "formula/CellNotes.h"
#include "cell/CellBook.h"

namespace {

// Report sheet 1 with template row 9 of a floating group (B text, C and D numbers) and the fixed
// cell C20; report sheet 2 with the fixed cell B5. The book shows report sheet 1 on its sheet 0:
// the group's rows 10 and 11 (row 12 deleted by an adjustment), and report sheet 2 on its sheet
// 1, named "Assets". The engine's store holds the same figures.
class Translation : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        Define(1, "B9", "S", "Y");
        Define(1, "C9", "N", "Y");
        Define(1, "D9", "N", "Y");
        Define(1, "C20");
        Define(2, "B5");
        engine.SetSheetid(1);
        Fix(1, "C20", 4);
        Fix(2, "B5", 6);
        Float(1, 9, 1, {QVariant(), "Y"}, {0, 0, 2, 5});
        Float(1, 9, 2, {QVariant(), "X"}, {0, 0, 3, 10});

        book.SetTotalSheets(2);
        for (int s : {0, 1}) {
            book.SetRows(30, s);
            book.SetCols(10, s);
        }
        book.SetSheetLabel(1, QStringLiteral("Assets"));
        SetCellNote(book, QStringLiteral("FactSheet=1"), 0, 0, 0);
        SetCellNote(book, QStringLiteral("FactSheet=2"), 0, 0, 1);
        const struct {
            int row;
            const char *b, *c, *d, *adjust;
        } rows[] = {{10, "Y", "2", "5", ""}, {11, "X", "3", "10", ""}, {12, "X", "100", "1000", "|NewAdjustType=del"}};
        for (const auto& r : rows) {
            book.SetCellString(2, r.row, 0, QString::fromLatin1(r.b));
            book.SetCellString(3, r.row, 0, QString::fromLatin1(r.c));
            book.SetCellString(4, r.row, 0, QString::fromLatin1(r.d));
            for (int col : {2, 3, 4})
                SetCellNote(book, QStringLiteral("BaseRow=9") + QString::fromLatin1(r.adjust), col, r.row, 0);
        }
        book.SetCellString(3, 20, 0, QStringLiteral("4"));
        book.SetCellString(2, 5, 1, QStringLiteral("6"));
    }

    // Translates the formula for the cell (col, row) of book sheet 0 noted IsFloatRow=isFloat.
    QString Translate(const QString& formula, int col, int row, const char* isFloat, bool* ok = nullptr)
    {
        SetCellNote(book, QStringLiteral("IsFloatRow=") + QString::fromLatin1(isFloat), col, row, 0);
        QString out = QStringLiteral("untouched");
        const bool done = engine.TranslateFormula(out, formula, book, 10, 14, col, row, 0);
        if (ok) *ok = done;
        return out;
    }
    double Computed(const QString& sheetFormula, int col, int row)
    {
        book.SetFormula(col, row, 0, sheetFormula);
        book.CalculateSheet(0);
        return book.GetCellDouble(col, row, 0);
    }

    CellBook book;
};

TEST_F(Translation, TheBookComputesTheEngineFigures)
{
    struct Case {
        const char* formula;
        const char* isFloat;
        const char* expected;
        double value;
    };
    const Case cases[] = {
        {"Sum(C9)", "S", "C10+C11", 5},
        {"SumAvg(C9,D9)", "S", "if((C10+C11)<>0,(C10*D10+C11*D11)/(C10+C11),0)", 8},
        {"C20*2", "N", "C20*2", 8},
        {"2!B5+C20", "N", "Assets!B5+C20", 10},
    };
    for (const Case& c : cases) {
        const QString formula = QString::fromLatin1(c.formula);
        const QString text = Translate(formula, 6, 15, c.isFloat);
        EXPECT_EQ(text, QString::fromLatin1(c.expected)) << c.formula;
        const double engineValue = formula.contains(QLatin1Char('(')) ? Call(formula) : Eval(formula);
        EXPECT_DOUBLE_EQ(engineValue, c.value) << c.formula;
        EXPECT_DOUBLE_EQ(Computed(text, 6, 15), c.value) << c.formula;
    }
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('\n').toStdString();
}

TEST_F(Translation, GroupAggregatesMarkTheirFeedersAndSkipDeletedRows)
{
    EXPECT_EQ(Translate(QStringLiteral("Sum(C9)"), 3, 15, "S"), "C10+C11");
    for (int row : {10, 11}) EXPECT_EQ(GetCellNote(book, kNoteReinFormulaRow, 3, row, 0), "C15") << row;
    EXPECT_EQ(GetCellNote(book, kNoteReinFormulaRow, 3, 12, 0), "");
    EXPECT_EQ(GetCellNote(book, kNoteBaseRow, 3, 10, 0), "9");  // merged, not replaced

    const QString avg2 = Translate(QStringLiteral("SumAvg2(C20,C9,D9)"), 5, 16, "S");
    EXPECT_EQ(avg2, "if((C20)<>0,(C10*D10+C11*D11)/(C20),0)");
    EXPECT_DOUBLE_EQ(Computed(avg2, 5, 16), 10);
    for (auto [col, row] : {std::pair{3, 10}, {4, 10}, {3, 11}, {4, 11}, {3, 20}})
        EXPECT_EQ(GetCellNote(book, kNoteReinFormulaRow, col, row, 0), "E16") << col << "," << row;

    // A group without a member row between the rows searched gives no formula.
    for (const char* formula : {"Sum(C9)", "SumAvg(C9,D9)", "SumAvg2(C20,C9,D9)"}) {
        QString none = QStringLiteral("untouched");
        EXPECT_TRUE(engine.TranslateFormula(none, QString::fromLatin1(formula), book, 20, 25, 3, 15, 0)) << formula;
        EXPECT_EQ(none, "") << formula;
    }
}

TEST_F(Translation, HeadsAndConditions)
{
    struct Case {
        const char* formula;
        int row;
        const char* isFloat;
        bool ok;
        const char* expected;
    };
    const Case cases[] = {
        {"Sum(C20:C22)", 15, "N", true, "SUM(C20:C22)"},
        {"Sum(C20)", 15, "N", true, "SUM(C20)"},
        {"Sum(C20:F20)", 25, "S", true, "SUM(C25:F25)"},  // a total row's cells move to its row
        {"SumIf(B9='X',D9)", 11, "S", true, "D11"},
        {"SumIf(B9='X',D9)", 10, "S", true, ""},
        {"C9*C20", 12, "S", true, "C12*C20"},
        {"Sum(C20,2!B5)", 15, "N", true, "C20+2!B5"},  // a list is kept as written in a fixed cell
        {"Count(C9)", 15, "N", true, ""},
        {"CountIf(C9>0,C9)", 15, "N", true, ""},
        {"SumIfSql(C9)", 15, "N", true, ""},
        {"USum(C9)", 15, "N", false, ""},
        {"  ", 15, "N", false, ""},
    };
    for (const Case& c : cases) {
        bool ok = false;
        EXPECT_EQ(Translate(QString::fromLatin1(c.formula), 7, c.row, c.isFloat, &ok), QString::fromLatin1(c.expected))
            << c.formula;
        EXPECT_EQ(ok, c.ok) << c.formula;
    }
    // A condition that does not hold writes nothing into the book.
    EXPECT_EQ(book.GetCellString(4, 10, 0), "5");
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('\n').toStdString();

    // SumIf reads a code cell's code.
    SetCellNote(book, QStringLiteral("CellType=C|CodeId=X"), 2, 10, 0);
    EXPECT_EQ(Translate(QStringLiteral("SumIf(B9='X',D9)"), 7, 10, "S"), "D10");

    // A malformed call gives no formula and its words for the window to tell.
    EXPECT_EQ(Translate(QStringLiteral("SumAvg(C9)"), 7, 15, "S"), "");
    EXPECT_TRUE(messages.Texts().isEmpty());
    const QStringList failures = engine.TakeFailures();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith("[ExplainSumAvg]:9-"));
}

}  // namespace
