/*
 * Stores a sheet's cells as compact records and supplies the memory under them. Put splits a whole
 * cell into a record, an index into the shared looks and, where needed, a block of rare parts; Get
 * joins them again. Rows and their cells come into being on first use through RowAt and At, while
 * Find only looks. The arrays behind them come from CellRowMemory, which picks the pool, the heap
 * or a mapping of its own by byte count alone, so an array must be freed with the count it was
 * allocated with.
 */
#include "cell/CellStore.h"

#include <QHash>
#include <algorithm>
#include <functional>
#include <mutex>
#include <new>
#include <sys/mman.h>

namespace {

// Formula and Note return references, so the empty answer needs an object that outlives the call.
const QString kNoText;

// Row arrays by size, carved from 2 MiB-aligned blocks. Arrays larger than the largest size are
// rare (sheets of more than eighty columns) and go to the ordinary heap.
class CellRowPool {
public:
    static constexpr size_t kGrain = 16, kLargest = 4096, kHuge = size_t(2) << 20, kBlock = 8 * kHuge;

    // Hands out arrays of 1 to kLargest bytes. Sizes are rounded up to 16 and each has its own
    // free list: 40 bytes become 48 and use list 48 / 16 - 1 = 2.
    void* Allocate(size_t bytes)
    {
        const size_t size = Rounded(bytes);
        std::lock_guard lock(mutex_);
        std::vector<void*>& free = free_[size / kGrain - 1];
        if (!free.empty()) {
            void* p = free.back();
            free.pop_back();
            return p;
        }
        // Both pointers start null, so the first request finds no room and maps a block. When
        // mapping fails the heap serves this one array, and Free later tells it apart by its
        // address.
        if (size_t(end_ - next_) < size && !NewBlock()) return ::operator new(bytes);
        void* p = next_;
        next_ += size;
        return p;
    }
    void Free(void* p, size_t bytes)
    {
        // Rounds as Allocate does, so the array returns to the list it will be looked for in.
        const size_t size = Rounded(bytes);
        std::lock_guard lock(mutex_);
        if (!Owns(p)) {
            ::operator delete(p);
            return;
        }
        free_[size / kGrain - 1].push_back(p);
    }
    static size_t Rounded(size_t bytes) { return (bytes + kGrain - 1) / kGrain * kGrain; }

private:
    bool NewBlock()
    {
        // Mapped with room to spare, then trimmed to a block that starts on a huge-page boundary.
        const size_t mapped = kBlock + kHuge;
        void* m = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (m == MAP_FAILED) return false;
        char* raw = static_cast<char*>(m);
        // Rounds up to the next 2 MiB boundary. A mapping of 18 MiB at 3 MiB gives a start at 4
        // MiB; the 1 MiB before it and the 1 MiB after 20 MiB are unmapped.
        char* start = reinterpret_cast<char*>((reinterpret_cast<quintptr>(raw) + kHuge - 1) & ~quintptr(kHuge - 1));
        if (start > raw) munmap(raw, size_t(start - raw));
        if (start + kBlock < raw + mapped) munmap(start + kBlock, size_t(raw + mapped - (start + kBlock)));
        // Only advice: if the kernel declines, the block still works with ordinary pages.
        madvise(start, kBlock, MADV_HUGEPAGE);
        // The rest of the block before is left unused: at most one array's worth.
        next_ = start;
        end_ = start + kBlock;
        blocks_.push_back(start);
        return true;
    }
    // Reads blocks_, so the caller must hold the mutex. The scan is short, one entry for each 16
    // MiB.
    bool Owns(void* p) const
    {
        const char* c = static_cast<const char*>(p);
        return std::any_of(blocks_.begin(), blocks_.end(), [c](const char* b) { return c >= b && c < b + kBlock; });
    }

    std::mutex mutex_;
    std::vector<void*> free_[kLargest / kGrain];
    std::vector<char*> blocks_;
    char* next_ = nullptr;
    char* end_ = nullptr;
};

// Never destroyed: rows of books that live until the end of the run give their arrays back to it.
CellRowPool& Pool()
{
    static CellRowPool* pool = new CellRowPool;
    return *pool;
}

} // namespace

// Under the address sanitizer every array comes from the heap, where it can watch the bounds.
#if defined(__SANITIZE_ADDRESS__)
#define QUORVEL_HEAP_ROWS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVEL_HEAP_ROWS 1
#endif
#endif
#ifndef QUORVEL_HEAP_ROWS
// Defined as 0 rather than left out, because ordinary conditions below test it.
#define QUORVEL_HEAP_ROWS 0
#endif

namespace {

// The list of a long sheet's rows moves to a larger array as the sheet grows; an array from this
// size on is mapped on huge pages of its own, so that each move faults in a few large pages rather
// than hundreds of small ones.
constexpr size_t kMappedFrom = CellRowPool::kHuge / 4;

// Allocation and release both derive the mapped length here: 512 KiB gives 2 MiB, 3 MiB gives 4
// MiB.
size_t MappedSize(size_t bytes) { return (bytes + CellRowPool::kHuge - 1) / CellRowPool::kHuge * CellRowPool::kHuge; }

void* MapLarge(size_t bytes)
{
    const size_t size = MappedSize(bytes), mapped = size + CellRowPool::kHuge;
    void* m = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    // No fallback to the heap here: Free goes by size and would unmap a heap pointer.
    if (m == MAP_FAILED) throw std::bad_alloc();
    char* raw = static_cast<char*>(m);
    char* start = reinterpret_cast<char*>((reinterpret_cast<quintptr>(raw) + CellRowPool::kHuge - 1) &
                                          ~quintptr(CellRowPool::kHuge - 1));
    if (start > raw) munmap(raw, size_t(start - raw));
    if (start + size < raw + mapped) munmap(start + size, size_t(raw + mapped - (start + size)));
    madvise(start, size, MADV_HUGEPAGE);
    return start;
}

} // namespace

// Up to 4096 bytes come from the pool, from 512 KiB on from a mapping, and sizes between from the
// heap. Free repeats these tests, so the two must change together.
void* CellRowMemory::Allocate(size_t bytes)
{
    if (QUORVEL_HEAP_ROWS || (bytes > CellRowPool::kLargest && bytes < kMappedFrom)) return ::operator new(bytes);
    if (bytes >= kMappedFrom) return MapLarge(bytes);
    return Pool().Allocate(bytes);
}

void CellRowMemory::Free(void* p, size_t bytes)
{
    if (QUORVEL_HEAP_ROWS || (bytes > CellRowPool::kLargest && bytes < kMappedFrom)) ::operator delete(p);
    else if (bytes >= kMappedFrom) munmap(p, MappedSize(bytes));
    else Pool().Free(p, bytes);
}

bool CellData::IsBlank() const
{
    // Text and number are not looked at, since they count only with their kind.
    return kind == Empty && formula.isEmpty() && note.isEmpty() && input == 0 && control == 0 && listItems.isEmpty() &&
           align == 0 && textColor < 0 && backColor < 0 && numType == 0 && floatAttr == 0 &&
           std::all_of(borders.begin(), borders.end(), [](const CellBorder& b) { return b.style == 0 && b.color < 0; });
}

const QString& CellRec::Formula() const { return rare ? rare->formula : kNoText; }
const QString& CellRec::Note() const { return rare ? rare->note : kNoText; }

CellRare& CellRec::Rare()
{
    // Dereferencing the non-const pointer below copies the block first if other cells or the list
    // of recent notes share it.
    if (!rare) rare.reset(new CellRare);
    return *rare;
}

// A result is kept only beside its formula, so a cell without one has nothing to clear.
void CellRec::ClearFormula()
{
    // constData reads without detaching; a plain arrow here would copy a shared block just to look
    // at it.
    if (!rare || rare.constData()->formula.isEmpty()) return;
    rare->formula.clear();
    rare->result = CellValue();
    DropRareWhenEmpty();
}

void CellRec::ClearNote()
{
    if (!rare || rare.constData()->note.isEmpty()) return;
    // Without a formula the note was all there was, so the block is let go instead of being copied
    // and then emptied.
    if (rare.constData()->formula.isEmpty()) rare.reset();
    else rare->note.clear();
}

void CellRec::DropRareWhenEmpty()
{
    // Keeps the rule IsDefault relies on: a non-null pointer means a formula or a note. The
    // pointer must not be null here.
    if (rare.constData()->formula.isEmpty() && rare.constData()->note.isEmpty()) rare.reset();
}

size_t CellStore::LookHash::operator()(const CellLook& l) const
{
    size_t h = qHash(l.listItems);
    const auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    // Every field that equality compares has to be mixed in or at least never contradict it: equal
    // looks must hash alike, or Intern would store them twice.
    for (int v : {l.input, l.control, l.align, l.textColor, l.backColor, l.numType, l.digits, l.separator}) mix(size_t(v));
    for (const CellBorder& b : l.borders) mix(size_t(b.style) * 131 + size_t(b.color));
    mix(std::hash<double>()(l.floatAttr));
    return h;
}

CellStore::CellStore()
{
    // Puts the default looks at index 0, the value a new record starts with.
    looks_.emplace_back();
    lookIndex_.emplace(looks_.front(), 0);
}

// Looks are only appended, so an index stays good, but growth can move the table and invalidate
// references from Look.
quint32 CellStore::Intern(const CellLook& look)
{
    auto it = lookIndex_.find(look);
    if (it != lookIndex_.end()) return it->second;
    const quint32 index = quint32(looks_.size());
    looks_.push_back(look);
    lookIndex_.emplace(look, index);
    return index;
}

quint32 CellStore::WithControl(quint32 from, int control, const QString& listItems)
{
    for (const ControlEdit& e : controlEdits_)
        if (e.from == from && e.control == control && e.listItems == listItems) return e.to;
    // A copy, so that the shared entry stays as other cells see it.
    CellLook look = looks_[from];
    look.control = control;
    look.listItems = listItems;
    const quint32 to = Intern(look);
    // A handful of edits repeat; a sheet of many kinds starts the memory over rather than search it.
    if (controlEdits_.size() >= 16) controlEdits_.clear();
    controlEdits_.push_back({from, control, listItems, to});
    return to;
}

void CellStore::SetNote(CellRec& rec, const QString& note)
{
    if (note.isEmpty()) {
        rec.ClearNote();
        return;
    }
    // A cell with a formula gets the note in a block of its own, as its result must not be shared.
    if (!rec.Formula().isEmpty()) {
        rec.Rare().note = note;
        return;
    }
    if (rec.Note() == note) return;
    for (const QSharedDataPointer<CellRare>& kept : notes_) {
        // Entries stay unchanged while cells share them: the list's own reference makes any cell
        // that edits its block copy it first.
        if (kept && kept.constData()->note == note) {
            rec.rare = kept;
            return;
        }
    }
    QSharedDataPointer<CellRare> made(new CellRare(QString(), CellValue(), note));
    // A ring of eight: the ninth new note replaces the first, which lives on in the cells that
    // hold it.
    notes_[nextNote_++ % notes_.size()] = made;
    rec.rare = std::move(made);
}

const CellRec* CellStore::Find(int col, int row) const
{
    if (row < 0 || col < 0 || row >= int(rows_.size())) return nullptr;
    const auto& r = rows_[size_t(row)];
    return col < int(r.size()) ? &r[size_t(col)] : nullptr;
}

CellRow* CellStore::Row(int row)
{
    return row >= 0 && row < int(rows_.size()) ? &rows_[size_t(row)] : nullptr;
}

const CellRow* CellStore::Row(int row) const
{
    return row >= 0 && row < int(rows_.size()) ? &rows_[size_t(row)] : nullptr;
}

CellRow& CellStore::RowAt(int row)
{
    // Row must not be negative. Growth may move the list, so earlier references to rows can go
    // stale.
    if (row >= int(rows_.size())) rows_.resize(size_t(row) + 1);
    return rows_[size_t(row)];
}

CellRec& CellStore::At(int col, int row)
{
    auto& r = RowAt(row);
    if (col >= int(r.size())) r.resize(size_t(col) + 1);
    return r[size_t(col)];
}

CellData CellStore::Get(int col, int row) const
{
    CellData d;
    const CellRec* rec = Find(col, row);
    // An unstored cell reads as a default one.
    if (!rec) return d;
    // Fills only the looks part of the result.
    static_cast<CellLook&>(d) = looks_[rec->look];
    d.kind = CellData::Kind(rec->kind);
    d.text = rec->text;
    d.number = rec->number;
    if (rec->rare) {
        d.formula = rec->rare->formula;
        d.result = rec->rare->result;
        d.note = rec->rare->note;
    }
    return d;
}

void CellStore::Put(int col, int row, const CellData& d)
{
    CellRec& rec = At(col, row);
    rec.kind = quint8(d.kind);
    rec.text = d.kind == CellData::Text ? d.text : QString();
    rec.number = d.kind == CellData::Number ? d.number : 0;
    rec.look = Intern(d);
    // Drops the old formula and note, which the new cell may lack.
    rec.rare.reset();
    if (!d.formula.isEmpty() || !d.note.isEmpty())
        rec.rare.reset(new CellRare(d.formula, d.formula.isEmpty() ? CellValue() : d.result, d.note));
    if (!d.formula.isEmpty()) NoteFormula();
}

void CellStore::InsertRows(int at, int count)
{
    if (at >= int(rows_.size()) || count < 1) return;
    rows_.insert(rows_.begin() + at, size_t(count), CellRow());
}

void CellStore::EraseRows(int at, int count)
{
    if (at >= int(rows_.size()) || count < 1) return;
    // The end is clamped: with 10 stored rows, erasing 5 at row 8 removes rows 8 and 9.
    rows_.erase(rows_.begin() + at, rows_.begin() + std::min(int(rows_.size()), at + count));
}

void CellStore::TruncateRows(int count)
{
    if (count < int(rows_.size())) rows_.resize(size_t(std::max(0, count)));
}

void CellStore::InsertCols(int at, int count)
{
    if (count < 1) return;
    // Rows differ in length; one that ends before the insertion point needs no cells, as what lies
    // beyond is empty anyway.
    for (auto& r : rows_)
        if (at < int(r.size())) r.insert(r.begin() + at, size_t(count), CellRec());
}

void CellStore::EraseCols(int at, int count)
{
    if (count < 1) return;
    for (auto& r : rows_)
        if (at < int(r.size())) r.erase(r.begin() + at, r.begin() + std::min(int(r.size()), at + count));
}

void CellStore::TruncateCols(int count)
{
    for (auto& r : rows_)
        if (count < int(r.size())) r.resize(size_t(std::max(0, count)));
}
