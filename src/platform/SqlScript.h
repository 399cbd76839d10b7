#pragma once
#include <QString>
#include <QStringList>

// The statements of an SQL script file, as the table-creation scripts, the demo data and the
// upgrade packages' scripts are written for every database kind:
// - ";" ends a statement, and so does a line holding only "/" (Oracle) or "GO" (SQL Server);
// - a ";" inside a quoted text ('it''s'), a quoted name ("a;b"), a dollar-quoted body ($$ … $$,
//   $tag$ … $tag$) or a comment ends nothing;
// - comments ("--" to the line's end, "/* … */", a line starting with "#") are left out;
// - a statement keeps its line breaks (CR LF read as LF) and loses the blanks at its ends; an empty
//   one is none, and text after the last end is never a statement (a script cut short runs no
//   half statement).
// A "/*" comment that never ends is no script: the statements before it would run and the rest be
// taken for the comment. The script is then refused whole: no statement, and refusal (when given)
// names the line the comment starts on.
QStringList SplitScript(const QString& text, QString* refusal = nullptr);
