/*
 * Splits the folder off a path and shortens file names that the file system would refuse.
 */
#include "exchange/ExchangePaths.h"

#include "appcore/ErrorTrap.h"
#include "platform/FileProblem.h"

#include <QTextBoundaryFinder>

#include <algorithm>

QString FolderPart(const QString& path)
{
    return LoggedTrap(QStringLiteral("[FolderPart]:"), QString(), [&] {
        // The later separator wins, so mixed paths work: "C:\a/b.KX" gives "C:\a/".
        const int cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
        return cut < 0 ? QString() : path.left(cut + 1);
    });
}

QString FittedFileName(const QString& before, const QString& part, const QString& after, const QString& tag)
{
    QString name = before + part + after;
    if (FileNameFits(name)) return name;
    const QString cutTag = tag.isEmpty() ? QString() : QStringLiteral("…") + tag;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, part);
    characters.toEnd();
    // Drops one grapheme a turn, so no combined character is split. Position 0 ends the loop; the
    // line-up without any of the part is tried below.
    while (!FileNameFits(name) && characters.toPreviousBoundary() > 0)
        name = before + part.left(characters.position()) + cutTag + after;
    if (FileNameFits(name)) return name;
    return FileNameFits(before + cutTag + after) ? before + cutTag + after : before + after;
}
