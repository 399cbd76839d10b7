// The formula evaluator on any text: on its own, and as the formulas of a few cells of one book
// that read each other (so that nesting inside a formula and across cells meet).
#include "cell/CellBook.h"
#include "cell/CellFormula.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    CellFormulaContext context;
    context.sheetByName = [](const QString& name) { return name.compare(QLatin1String("Sheet1"), Qt::CaseInsensitive) == 0 ? 0 : -1; };
    context.cellValue = [](int column, int row, int) {
        return (column + row) % 3 == 0 ? CellValue::Str(QStringLiteral("x")) : CellValue::Num(column * 10 + row);
    };
    EvaluateCellFormula(text, context);
    for (int axis : {0, 1}) ShiftCellFormula(text, axis, 2, axis ? 3 : -2, [](const QString&) { return true; });

    CellBook book;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size() && i < 8; ++i) {
        book.SetCellDouble(2, i + 1, 0, i);
        book.SetFormula(1, i + 1, 0, lines[i]);
    }
    book.CalculateAll();
    for (int i = 1; i <= 8; ++i) book.GetCellString(1, i, 0);
    book.InsertRow(2, 1, 0);
    book.DeleteCol(2, 1, 0);
    return 0;
}
