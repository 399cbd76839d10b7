// The aggregation engine's evaluator on any text, over a small store: on sheet 1 the numbers A1:C3
// and the text D1, on sheet 2 a floating group of template row 5 (B5 a text, C5 a number) with two
// rows, and the same data as two units of a summary for the functions over units.
#include "QuietTraps.h"
#include "formula/CellRefs.h"
#include "formula/CountUtils.h"
#include "framework/FrameworkGlobals.h"
#include "cell/CellFormula.h"

#include <cstddef>
#include <cstdint>

namespace {

std::shared_ptr<CCell> Definition(qint32 sheet, const QString& label, const char* type, const char* isFloatRow)
{
    auto c = std::make_shared<CCell>();
    c->SetRsid(1);
    c->SetSheetid(sheet);
    c->SetCell(label);
    c->SetRowPos(GetRowNumber(label));
    c->SetColPos(GetColNumber(label));
    c->SetCellType(QString::fromLatin1(type));
    c->SetIsFloatRow(QString::fromLatin1(isFloatRow));
    return c;
}

std::shared_ptr<CFloatReportData> FloatRow(qint32 index, const QString& text, double number)
{
    auto r = std::make_shared<CFloatReportData>();
    r->SetUnitID(QStringLiteral("U1"));
    r->SetSheetid(2);
    r->SetBaseRowPos(5);
    r->SetIndexRowPos(index);
    r->SetRowPos(5 + index);
    *r->StrColValue() = QVariantList{QString(), text, QString()};
    *r->DouColValue() = QVariantList{QVariant(), QVariant(), number};
    return r;
}

CCountUtils& Engine()
{
    static CCountUtils* engine = [] {
        QuietTraps();
        CellList cells;
        auto fixed = std::make_shared<FixList>();
        for (int row = 1; row <= 3; ++row)
            for (int col = 1; col <= 3; ++col) {
                const QString label = CellName(col, row);
                cells.push_back(Definition(1, label, "N", "N"));
                auto r = std::make_shared<CFixReportData>();
                r->SetUnitID(QStringLiteral("U1"));
                r->SetSheetid(1);
                r->SetCell(label);
                r->SetRowPos(row);
                r->SetColPos(col);
                r->SetDatavalue(row * 10 + col);
                fixed->push_back(r);
            }
        cells.push_back(Definition(1, QStringLiteral("D1"), "S", "N"));
        cells.push_back(Definition(2, QStringLiteral("B5"), "S", "Y"));
        cells.push_back(Definition(2, QStringLiteral("C5"), "N", "Y"));
        SetCells(cells);
        auto floating = std::make_shared<FloatList>(
            FloatList{FloatRow(1, QStringLiteral("X"), 2.5), FloatRow(2, QStringLiteral("Y"), -4)});
        auto e = new CCountUtils;
        e->SetSheetid(1);
        e->SetCellAValue(IndexOfCells(3, 30, 30));
        e->SetUnitFixData(fixed);
        e->SetUnitFloatData(floating);
        e->SetUnitFixDataS(std::make_shared<FixLists>(FixLists{fixed, fixed}));
        e->SetUnitFloatDataS(std::make_shared<FloatLists>(FloatLists{floating, floating}));
        return e;
    }();
    return *engine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    CCountUtils& engine = Engine();
    for (const QString& format : {QString(), QStringLiteral("18.2")}) {
        bool success = true;
        engine.CalcExpress(text, format, success);
    }
    bool success = false;
    engine.CalFormula(text, QString(), success);
    // The words of the input's failures are this input's: the engine lives on to the next.
    engine.TakeFailures();
    return 0;
}
