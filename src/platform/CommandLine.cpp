/*
 * Parses the arguments and either ends the process or returns what is left after the options.
 */
#include "platform/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

QString ProgramVersion() { return QStringLiteral(QUORVEL_VERSION); }

QStringList ParseCommandLine(QCoreApplication& app, const QString& description,
                             const QList<CommandArgument>& arguments, bool windowOptions)
{
    // Set first, because showVersion prints the application's version.
    QCoreApplication::setApplicationVersion(ProgramVersion());
    QCommandLineParser parser;
    parser.setApplicationDescription(description);
    parser.addHelpOption();
    parser.addVersionOption();
    for (const CommandArgument& a : arguments) parser.addPositionalArgument(a.name, a.description, a.syntax);
    // parse() reports an error where process() would exit by itself. With windowOptions, an
    // unknown option such as -platform is let through, and the checks for version and help below
    // still run.
    if (!parser.parse(app.arguments()) && !(windowOptions && !parser.unknownOptionNames().isEmpty())) {
        std::fprintf(stderr, "%s\n\n%s", qUtf8Printable(parser.errorText()), qUtf8Printable(parser.helpText()));
        std::exit(2);
    }
    // Both print to standard output and end the run with 0.
    if (parser.isSet(QStringLiteral("version"))) parser.showVersion();
    if (parser.isSet(QStringLiteral("help"))) parser.showHelp(0);
    return parser.positionalArguments();
}
