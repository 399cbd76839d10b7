#pragma once
#include <QString>
#include <QStringList>

class QCoreApplication;

// The program's version: the package's.
QString ProgramVersion();

// One argument a command takes after its options, for --help.
struct CommandArgument {
    QString name, description, syntax;
};

// Reads the command line of every command the same way: --help and --version print their text and
// end the run with 0; an unknown option prints why and the usage and ends it with 2, unless the
// command has windows: then it is left to Qt's own window options (-platform, -style …). Returns
// the arguments after the options. A command with windows reads it before its QApplication, on a
// QCoreApplication of its own, so that --version needs no screen.
QStringList ParseCommandLine(QCoreApplication& app, const QString& description,
                             const QList<CommandArgument>& arguments = {}, bool windowOptions = false);
