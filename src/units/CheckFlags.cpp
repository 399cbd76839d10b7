#include "units/CheckFlags.h"

#include "platform/RuntimeError.h"

#include <algorithm>
#include <iterator>

QStringList CheckFlagColumns(std::optional<qint16> kind)
{
    QStringList columns;
    for (const CheckFlagOfKind& flag : kCheckFlags)
        if (!kind || *kind == flag.kind) columns << QLatin1String(flag.column);
    if (columns.isEmpty()) throw StandardError(kErrInvalidCall, QStringLiteral("sheet kind ") + QString::number(*kind));
    return columns;
}

bool HasCheckFlag(qint16 kind)
{
    return std::any_of(std::begin(kCheckFlags), std::end(kCheckFlags),
                       [kind](const CheckFlagOfKind& flag) { return flag.kind == kind; });
}

QString CheckFlagsReset(std::optional<qint16> kind)
{
    QStringList reset;
    for (const QString& column : CheckFlagColumns(kind)) reset << column + QStringLiteral(" = 0");
    return reset.join(QStringLiteral(", "));
}
