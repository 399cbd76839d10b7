#include "exchange/ExchangePaths.h"

#include "appcore/ErrorTrap.h"

#include <algorithm>

QString FolderPart(const QString& path)
{
    return LoggedTrap(QStringLiteral("[FolderPart]:"), QString(), [&] {
        const int cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
        return cut < 0 ? QString() : path.left(cut + 1);
    });
}
