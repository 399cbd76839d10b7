// The template reader (the ".cll" JSON) on any bytes; what it accepts is written and read again.
#include "cell/CellBook.h"
#include "cell/io/CellTemplate.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CellBook book;
    QString why;
    if (!CellBookFromJson(book, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), &why)) return 0;
    for (int s = 0; s < book.GetTotalSheets(); ++s) book.GetCellString(1, 1, s);
    CellBook again;
    if (!CellBookFromJson(again, CellBookToJson(book), &why)) __builtin_trap();  // our own output must read back
    return 0;
}
