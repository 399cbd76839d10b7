// The audit evaluator on any text, in test mode and reading a book: sheets 0 and 1 of the book
// stand for report sheets 3 and 4, which define C8 and C9 (numbers) and D8 (a text) on sheet 3
// and D12 on sheet 4. Only cells of marked sheets are defined, so nothing is read from the
// database.
#include "QuietTraps.h"
#include "formula/CellNotes.h"
#include "formula/CellRefs.h"
#include "formula/ExpUtils.h"
#include "framework/FrameworkGlobals.h"
#include "cell/CellBook.h"

#include <cstddef>
#include <cstdint>

namespace {

struct Audit {
    CellBook book;
    ExpUtils exp;

    Audit()
    {
        QuietTraps();
        gCurYear = gYear = QStringLiteral("2007");
        book.SetTotalSheets(2);
        CellList cells;
        const struct {
            int sheet;
            const char* label;
            const char* type;
            const char* shown;
        } defined[] = {{3, "C8", "N", "10.00004"}, {3, "C9", "N", "10"}, {3, "D8", "S", "X"}, {4, "D12", "N", "-4.5"}};
        for (const auto& d : defined) {
            const QString label = QString::fromLatin1(d.label);
            auto c = std::make_shared<CCell>();
            c->SetRsid(1);
            c->SetSheetid(d.sheet);
            c->SetCell(label);
            c->SetRowPos(GetRowNumber(label));
            c->SetColPos(GetColNumber(label));
            c->SetCellType(QString::fromLatin1(d.type));
            c->SetIsFloatRow(QStringLiteral("N"));
            cells.push_back(c);
            book.SetCellString(c->ColPos(), c->RowPos(), d.sheet - 3, QString::fromLatin1(d.shown));
        }
        SetCells(cells);
        SetCellNote(book, kNoteFactSheet + QStringLiteral("=3"), 0, 0, 0);
        SetCellNote(book, kNoteFactSheet + QStringLiteral("=4"), 0, 0, 1);
        exp.CellObj = &book;
        exp.SetIsDB(false);
        exp.SetSheetid(3);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Audit audit;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (bool isTest : {true, false}) {
        double ret = 0;
        audit.exp.CalcExpress(text, isTest, ret);
    }
    // The words of the input's failures are this input's: the evaluator lives on to the next.
    audit.exp.TakeFailures();
    return 0;
}
