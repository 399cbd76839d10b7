#pragma once
#include "../support/ProgramFolderFixture.h"
#include "framework/CellRecords.h"
#include "framework/FrameworkGlobals.h"
#include "formula/CellRefs.h"
#include "formula/CountUtils.h"

#include <initializer_list>
#include <memory>
#include <vector>

// A cell definition of report set 1, placed by its label: type "N" (number) or "S" (text);
// isFloatRow "N" fixed, "Y" floating group.
inline std::shared_ptr<CCell> CellDef(qint32 sheet, const char* label, const char* type = "N",
                                      const char* isFloatRow = "N")
{
    auto c = std::make_shared<CCell>();
    c->SetRsid(1);
    c->SetSheetid(sheet);
    c->SetCell(QString::fromLatin1(label));
    c->SetRowPos(GetRowNumber(QString::fromLatin1(label)));
    c->SetColPos(GetColNumber(QString::fromLatin1(label)));
    c->SetCellType(QString::fromLatin1(type));
    c->SetIsFloatRow(QString::fromLatin1(isFloatRow));
    return c;
}

// An engine over a store the test fills by hand: cell definitions in gCells with the engine's
// index over them, fixed records and floating rows in the engine's lists.
class EngineTest : public ProgramFolderTest {
protected:
    void TearDown() override
    {
        SetCells({});
        ProgramFolderTest::TearDown();
    }

    // A definition in gCells, the engine's index rebuilt over them.
    void Define(qint32 sheet, const char* label, const char* type = "N", const char* isFloatRow = "N")
    {
        cells_.push_back(CellDef(sheet, label, type, isFloatRow));
        SetCells(cells_);
        engine.SetCellAValue(IndexOfCells(3, 30, 30));
    }

    std::shared_ptr<CFixReportData> FixRecord(qint32 sheet, const char* label, double value, const QString& text = {})
    {
        auto r = std::make_shared<CFixReportData>();
        r->SetUnitID(QStringLiteral("110100"));
        r->SetSheetid(sheet);
        r->SetCell(QString::fromLatin1(label));
        r->SetRowPos(GetRowNumber(QString::fromLatin1(label)));
        r->SetColPos(GetColNumber(QString::fromLatin1(label)));
        r->SetDatavalue(value);
        if (!text.isNull()) r->SetTextValue(text);
        return r;
    }
    void Fix(qint32 sheet, const char* label, double value, const QString& text = {})
    {
        engine.UnitFixData()->push_back(FixRecord(sheet, label, value, text));
    }

    // A floating row of template row `base`: texts STR1.. and numbers NUM1.. by column.
    static std::shared_ptr<CFloatReportData> FloatRow(qint32 sheet, qint32 base, qint32 index,
                                                      std::initializer_list<QVariant> texts,
                                                      std::initializer_list<QVariant> numbers)
    {
        auto r = std::make_shared<CFloatReportData>();
        r->SetUnitID(QStringLiteral("110100"));
        r->SetSheetid(sheet);
        r->SetBaseRowPos(base);
        r->SetIndexRowPos(index);
        r->SetRowPos(base + index);
        *r->StrColValue() = QVariantList(texts);
        *r->DouColValue() = QVariantList(numbers);
        return r;
    }
    void Float(qint32 sheet, qint32 base, qint32 index, std::initializer_list<QVariant> texts,
               std::initializer_list<QVariant> numbers)
    {
        engine.UnitFloatData()->push_back(FloatRow(sheet, base, index, texts, numbers));
    }

    double Eval(const QString& expression, const QString& format = QString())
    {
        bool success = true;
        return engine.CalcExpress(expression, format, success);
    }
    double Call(const QString& formula, const QString& format = QString())
    {
        bool success = false;
        return engine.CalFormula(formula, format, success);
    }

    CCountUtils engine;

private:
    std::vector<std::shared_ptr<CCell>> cells_;
};
