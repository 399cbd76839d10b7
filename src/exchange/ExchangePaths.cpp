#include "exchange/ExchangePaths.h"

#include "appcore/ErrorTrap.h"
#include "platform/FileProblem.h"

#include <QTextBoundaryFinder>

#include <algorithm>

QString FolderPart(const QString& path)
{
    return LoggedTrap(QStringLiteral("[FolderPart]:"), QString(), [&] {
        const int cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
        return cut < 0 ? QString() : path.left(cut + 1);
    });
}

QString FittedFileName(const QString& before, const QString& part, const QString& after)
{
    QString name = before + part + after;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, part);
    characters.toEnd();
    while (!FileNameFits(name) && characters.toPreviousBoundary() > 0)
        name = before + part.left(characters.position()) + after;
    return FileNameFits(name) ? name : before + after;
}
