#pragma once
#include "cell/CellFormula.h"

#include <QSharedData>
#include <QString>
#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

// How the cells of a sheet are kept. A sheet of a hundred thousand detail rows must not cost a full
// cell object per row and column: a stored cell is a small record (kind, number, text, the index of
// its looks in the sheet's table of shared looks, the rare parts behind a pointer), rows keep only
// the cells up to their last one that differs from an empty cell, and rows beyond the last stored
// one cost nothing.

// Input types: 5 is a shown text, neither edited nor examined.
enum : int { kCellInputNormal = 0, kCellInputDisplay = 5 };
// Cell controls: 2 check box, 4 drop-down list.
enum : int { kCellControlNone = 0, kCellControlCheckBox = 2, kCellControlDropList = 4 };

struct CellBorder {
    int style = 0;
    int color = -1;  // palette index; -1 the grid-line colour
    bool operator==(const CellBorder&) const = default;
};

// Everything a cell shows besides its contents. Cells with equal looks share one record.
struct CellLook {
    int input = kCellInputNormal;
    int control = kCellControlNone;
    QString listItems;  // drop-down items, each followed by CR LF
    int align = 0;
    int textColor = -1;  // palette index, -1 default
    int backColor = -1;
    std::array<CellBorder, 4> borders{};
    int numType = 0;      // 0 general, 1 number with `digits` decimals
    int digits = 2;
    int separator = 0;    // 1 thousands separators
    double floatAttr = 0; // the float-valued cell attribute
    bool operator==(const CellLook&) const = default;
};

// A whole cell, unpacked: what readers of a cell get and loaders hand in.
struct CellData : CellLook {
    enum Kind { Empty, Text, Number } kind = Empty;
    QString text;
    double number = 0;
    QString formula;  // without "="; empty when none
    CellValue result; // last computed value of the formula
    QString note;
    bool IsBlank() const;
};

// The parts few cells have. Cells share them until one changes its own: the lines of a long sheet
// carry a handful of notes (asset codes), each kept once.
struct CellRare : QSharedData {
    CellRare() = default;
    CellRare(const QString& formula, const CellValue& result, const QString& note) : formula(formula), result(result), note(note) {}
    QString formula;
    CellValue result;
    QString note;
};

// One stored cell.
struct CellRec {
    QString text;
    double number = 0;
    // Null when the cell has neither formula nor note; a change through it gives the cell a copy
    // of its own first.
    QSharedDataPointer<CellRare> rare;
    quint32 look = 0;  // index in the sheet's look table; 0 the default looks
    quint8 kind = CellData::Empty;

    bool IsDefault() const { return kind == CellData::Empty && look == 0 && !rare; }
    const QString& Formula() const;
    const QString& Note() const;
    CellRare& Rare();  // creates the rare parts when absent, a copy of its own when shared
    // Both drop the rare parts once neither a formula nor a note is left.
    void ClearFormula();  // with its result
    void ClearNote();

private:
    void DropRareWhenEmpty();
};

// The cell arrays of rows, and the list of a sheet's rows, come from large blocks that the kernel may
// back with huge pages: filling a hundred thousand rows otherwise spends most of its time faulting
// in small pages one at a time. Freed arrays are kept for the next rows, of this sheet or another.
template <typename T>
struct CellRowAllocator;

class CellRowMemory {
    template <typename T>
    friend struct CellRowAllocator;
    static void* Allocate(size_t bytes);
    static void Free(void* p, size_t bytes);
};

template <typename T>
struct CellRowAllocator {
    using value_type = T;
    CellRowAllocator() = default;
    template <typename U>
    CellRowAllocator(const CellRowAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(CellRowMemory::Allocate(n * sizeof(T))); }
    void deallocate(T* p, size_t n) { CellRowMemory::Free(p, n * sizeof(T)); }
    template <typename U>
    bool operator==(const CellRowAllocator<U>&) const { return true; }
};

// The stored cells of one row, up to its last one that differs from an empty cell.
using CellRow = std::vector<CellRec, CellRowAllocator<CellRec>>;

// The cells of one sheet. Coordinates are not checked against the sheet's size; the book does that.
class CellStore {
public:
    CellStore();

    // The stored cell, nullptr when the cell is empty and has default looks.
    const CellRec* Find(int col, int row) const;
    // The stored cell, added (empty) when absent.
    CellRec& At(int col, int row);
    // The stored cells of a row (fewer than the sheet's columns when its last ones are empty).
    CellRow* Row(int row);
    const CellRow* Row(int row) const;
    CellRow& RowAt(int row);  // the row, added when absent

    const CellLook& Look(quint32 index) const { return looks_[index]; }
    // The index of equal looks, added when new.
    quint32 Intern(const CellLook& look);
    // The index of the looks at `from` with the control and its list items: remembered, because
    // every line of a long sheet gets the same lists on the same few looks.
    quint32 WithControl(quint32 from, int control, const QString& listItems);

    // Gives a cell its note ("" removes it). A cell without a formula shares the rare parts of an
    // equal note given lately, so a note repeated down a long sheet costs no allocation per row.
    void SetNote(CellRec& rec, const QString& note);

    CellData Get(int col, int row) const;
    void Put(int col, int row, const CellData& cell);

    // Shape changes; rows and columns beyond the stored ones need nothing.
    void InsertRows(int at, int count);
    void EraseRows(int at, int count);
    void TruncateRows(int count);
    void InsertCols(int at, int count);
    void EraseCols(int at, int count);
    void TruncateCols(int count);

    // Marks that a cell may hold a formula; only a walk that finds none clears the mark, so that shape
    // changes of a long sheet without formulas skip the walk.
    void NoteFormula() { mayHoldFormulas_ = true; }
    // f(col, row, CellRec&) for every stored cell whose formula is not empty.
    template <typename F>
    void ForEachFormula(F f)
    {
        if (!mayHoldFormulas_) return;
        bool any = false;
        ForEach([&](int c, int r, CellRec& d) {
            if (d.Formula().isEmpty()) return;
            any = true;
            f(c, r, d);
        });
        mayHoldFormulas_ = any;
    }
    // f(col, row, CellRec&) for every stored cell.
    template <typename F>
    void ForEach(F f)
    {
        for (size_t r = 0; r < rows_.size(); ++r)
            for (size_t c = 0; c < rows_[r].size(); ++c) f(int(c), int(r), rows_[r][c]);
    }

private:
    struct LookHash {
        size_t operator()(const CellLook& l) const;
    };
    std::vector<CellRow, CellRowAllocator<CellRow>> rows_;
    std::vector<CellLook> looks_;
    std::unordered_map<CellLook, quint32, LookHash> lookIndex_;
    struct ControlEdit {
        quint32 from;
        int control;
        QString listItems;
        quint32 to;
    };
    std::vector<ControlEdit> controlEdits_;
    std::array<QSharedDataPointer<CellRare>, 8> notes_;  // notes given lately, each held by no formula
    size_t nextNote_ = 0;
    bool mayHoldFormulas_ = false;
};
