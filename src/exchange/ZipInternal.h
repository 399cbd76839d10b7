#pragma once
#include "exchange/ZipArchive.h"

#include <QFileDevice>
#include <QString>
#include <zip.h>

// What the files of the zip layer (its errors, its writing and its extraction) share and nothing
// outside them uses.
namespace zipinternal {

// The library's error in the user's words.
QString ZipErrorText(int code);
QString ErrorText(zip_error_t* error);
QString ArchiveError(zip_t* za);
// The library's errors that come from reading a file.
bool IsReadError(int code);

// An open archive, closed without writing unless committed.
struct Archive {
    zip_t* za = nullptr;
    ~Archive()
    {
        if (za) zip_discard(za);
    }
    QString Open(const QString& path, int flags);
};

// A member's name as it is stored, read in the ANSI code page.
QString MemberName(zip_t* za, zip_uint64_t index);

// A refusal and its kind.
struct Refusal {
    UnzipFault fault = UnzipFault::None;
    QString reason;
    bool Refused() const { return fault != UnzipFault::None; }
};

// Why a file of the folder could not be written, in words naming this machine's cause.
Refusal NotWritten(const QFileDevice& file, const QString& name);

}  // namespace zipinternal
