#pragma once
#include <QString>

// Why a file or folder cannot be used, in words a user acts on ("只读，没有写入权限", "不存在");
// the system's own message belongs in the error log, not in the box.

enum class FileUse { Read, Write, CreateFolder };

// The cause of a failed operation from the system's error number.
QString FileCause(int errnum, FileUse use);

// Why the file cannot be read now; empty when it can.
QString WhyNotReadable(const QString& file);

// Why the file cannot be written or replaced through a temporary file beside it; empty when it
// can. Tries the folder with a probe file that it removes again.
QString WhyNotWritable(const QString& file);

// Why a write of the file just failed as far as the folder shows (WhyNotWritable); the general
// "无法写入" when it shows nothing.
QString WhyNotWritten(const QString& file);

// A file that could not be written, in the program's words: kind "PDF文件" gives
// "PDF文件“path”不能写入：why".
QString FileNotWritten(const QString& kind, const QString& path, const QString& why);

// Why the path cannot name a file here because its name, or the whole path, is longer than the
// system takes, in words naming it; empty when it can.
QString WhyNameTooLong(const QString& path);
// Whether the name (without folder) fits the system's limit of a file name, by WhyNameTooLong's measure.
bool FileNameFits(const QString& name);

// The system's message for an error number, for the log.
QString SystemErrorText(int errnum);
