#pragma once
#include <QString>

// Shows one box: kind 1 Yes/No question, 2 Yes/No/Cancel question, 3 error, anything else
// information. Returns the button pressed (6 Yes, 7 No, 2 Cancel, 1 OK).
int ShowMsg(const QString& prompt, int kind = 0, int extraStyle = 0);

// Appends one entry (empty line, time stamp, text) to today's error log Log/Err/err_YYYY_MM_DD.log.
void LogErr(const QString& text);

// Sets gErrMsg to the text and appends it to the error log; gErrMsg keeps the text even when the
// log could not be written (whose own report goes through gErrMsg too).
void RecordError(const QString& text);

// Creates a folder and every missing folder above it.
void CreateFolder(const QString& path);

// The SQL-log hook of the database gateway; no SQL log exists, so it records nothing.
void LogSql(const QString& text);

// Today's error log file path.
QString ErrLogFile();
