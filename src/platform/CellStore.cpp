/*
 * Keeps a grid of cells as rows that grow only as far as a cell is asked for, so Find answers null
 * beyond what is stored. Put splits a CellData into kind, text, number, an index into a shared
 * table of looks, and a rare part allocated only for a formula or note; Get joins them again.
 * Inserting, erasing and truncating touch the stored part alone.
 */
#include "platform/CellStore.h"

#include <QHash>
#include <algorithm>
#include <functional>

namespace {

const QString kNoText;

} // namespace

bool CellData::IsBlank() const
{
    // With kind Empty, text and number are not looked at. Colours count as unset below 0, the
    // other figures at 0.
    return kind == Empty && formula.isEmpty() && note.isEmpty() && input == 0 && control == 0 && listItems.isEmpty() &&
           align == 0 && textColor < 0 && backColor < 0 && numType == 0 && floatAttr == 0 &&
           std::all_of(borders.begin(), borders.end(), [](const CellBorder& b) { return b.style == 0 && b.color < 0; });
}

const QString& CellRec::Formula() const { return rare ? rare->formula : kNoText; }
const QString& CellRec::Note() const { return rare ? rare->note : kNoText; }

// Allocates on first use, so mere reading should go through Formula() or Note(). The reference
// dies when DropRareWhenEmpty frees the part.
CellRare& CellRec::Rare()
{
    if (!rare) rare = std::make_unique<CellRare>();
    return *rare;
}

void CellRec::DropRareWhenEmpty()
{
    // A result without its formula is never read.
    if (rare && rare->formula.isEmpty() && rare->note.isEmpty()) rare.reset();
}

size_t CellStore::LookHash::operator()(const CellLook& l) const
{
    size_t h = qHash(l.listItems);
    const auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    for (int v : {l.input, l.control, l.align, l.textColor, l.backColor, l.numType, l.digits, l.separator}) mix(size_t(v));
    // A negative colour wraps round as size_t: style 1 with colour -1 mixes in 131 - 1 = 130.
    for (const CellBorder& b : l.borders) mix(size_t(b.style) * 131 + size_t(b.color));
    mix(std::hash<double>()(l.floatAttr));
    return h;
}

CellStore::CellStore()
{
    // Index 0 is the default look; list and map start in step.
    looks_.emplace_back();
    lookIndex_.emplace(looks_.front(), 0);
}

quint32 CellStore::Intern(const CellLook& look)
{
    auto it = lookIndex_.find(look);
    if (it != lookIndex_.end()) return it->second;
    // Taken before the push, so it is the new entry's place: the first look after the default gets
    // 1. Records keep these indexes, so entries must not move.
    const quint32 index = quint32(looks_.size());
    looks_.push_back(look);
    lookIndex_.emplace(look, index);
    return index;
}

const CellRec* CellStore::Find(int col, int row) const
{
    if (row < 0 || col < 0 || row >= int(rows_.size())) return nullptr;
    const auto& r = rows_[size_t(row)];
    return col < int(r.size()) ? &r[size_t(col)] : nullptr;
}

std::vector<CellRec>* CellStore::Row(int row)
{
    return row >= 0 && row < int(rows_.size()) ? &rows_[size_t(row)] : nullptr;
}

const std::vector<CellRec>* CellStore::Row(int row) const
{
    return row >= 0 && row < int(rows_.size()) ? &rows_[size_t(row)] : nullptr;
}

std::vector<CellRec>& CellStore::RowAt(int row)
{
    // Growing may move the rows, so references from an earlier call can dangle. With 3 rows
    // stored, asking for row 5 makes 6.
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
    if (!rec) return d;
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
    // Only the value that belongs to the kind is kept; Get gives an empty text or 0 for the other.
    rec.text = d.kind == CellData::Text ? d.text : QString();
    rec.number = d.kind == CellData::Number ? d.number : 0;
    rec.look = Intern(d);
    rec.rare.reset();
    if (!d.formula.isEmpty() || !d.note.isEmpty()) rec.rare.reset(new CellRare{d.formula, d.result, d.note});
    if (!d.formula.isEmpty()) NoteFormula();
}

void CellStore::InsertRows(int at, int count)
{
    if (at >= int(rows_.size()) || count < 1) return;
    rows_.insert(rows_.begin() + at, size_t(count), std::vector<CellRec>());
}

void CellStore::EraseRows(int at, int count)
{
    if (at >= int(rows_.size()) || count < 1) return;
    // Clipped at the stored end: of 10 rows, at 8 and count 5 erase rows 8 and 9.
    rows_.erase(rows_.begin() + at, rows_.begin() + std::min(int(rows_.size()), at + count));
}

void CellStore::TruncateRows(int count)
{
    // A negative count empties the store instead of wrapping to a huge size.
    if (count < int(rows_.size())) rows_.resize(size_t(std::max(0, count)));
}

void CellStore::InsertCols(int at, int count)
{
    if (count < 1) return;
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
