#pragma once
#include <QList>
#include <QString>

class QTextDocument;

// The program's help is HTML beside the program, in the program folder's Help folder, with its
// pictures in Help/pic; the program shows it in its own help window.
inline const QString kHelpFolder = QStringLiteral("Help");
// The user manual, which is also what F1 opens in any window (the context help).
inline const QString kUserManual = QStringLiteral("资产核实用户手册.html");

// The path of a help file of the program folder.
QString HelpPath(const QString& file);
// What the user is told when a help file is not there; it names the file.
QString HelpMissingText(const QString& path);

// One heading of a help page, for the help window's contents: level 1 to 3, the heading's text
// and where it starts in the document.
struct HelpHeading {
    int level = 0;
    QString text;
    int position = 0;
};
// The headings h1 to h3 of a loaded page, in document order.
QList<HelpHeading> HelpContents(const QTextDocument& page);
