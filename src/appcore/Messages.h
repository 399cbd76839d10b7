#pragma once
#include "platform/MessageBox.h"

#include <QDate>
#include <QString>

// The kinds of box ShowMsg shows; any other number is information.
enum : int { kMsgKindInfo = 0, kMsgKindYesNo = 1, kMsgKindYesNoCancel = 2, kMsgKindError = 3 };

// Shows one box of the kind, in the program's style and title for it, with extraStyle added.
// Returns the button pressed (kAnswer*).
int ShowMsg(const QString& prompt, int kind = kMsgKindInfo, int extraStyle = 0);

// Tells the clerk that what (a folder, the current unit) was not kept in the per-user settings,
// with why (SaveUserSetting: the file and the cause); nothing when why is empty.
void TellUnsavedSetting(const QString& what, const QString& why);

// Appends one entry (empty line, time stamp, text) to today's error log Log/Err/err_YYYY_MM_DD.log.
void LogErr(const QString& text);

// From now on what the model part of the platform notes for the error log (NoteForErrorLog) is
// appended to it with LogErr.
void InstallErrorLogNotes();

// Sets gErrMsg to the text and appends it to the error log; gErrMsg keeps the text even when the
// log could not be written (whose own report goes through gErrMsg too).
void RecordError(const QString& text);

// Creates a folder and every missing folder above it.
void CreateFolder(const QString& path);

// The SQL-log hook of the database gateway; no SQL log exists, so it records nothing.
void LogSql(const QString& text);

// The path of today's error log file (CurrentDateTime), and of a given day's.
QString ErrLogFile();
QString ErrLogFile(const QDate& day);
