#include "db/DbError.h"

#include "platform/RuntimeError.h"

void ThrowSqlError(const QSqlError& error, const QString& userText)
{
    bool ok = false;
    const long code = error.nativeErrorCode().toLong(&ok);
    QString text = error.databaseText().trimmed();
    if (text.isEmpty()) text = error.driverText().trimmed();
    if (text.isEmpty()) text = QStringLiteral("Unspecified error");
    throw RuntimeError(ok && code != 0 ? code : kErrUnspecified, text, userText);
}
