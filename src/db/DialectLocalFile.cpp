// The local SQLite file's differences from the defaults.
#include "db/DialectKinds.h"

#include "db/TakeInRoad.h"

namespace {

// codeKey: the local file folds ASCII letters only (COLLATE NOCASE).
QString AsciiFolded(const QString& code)
{
    QString key = code;
    for (QChar& c : key)
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
    return key;
}

// codeOrder: the local file's key folds ASCII letters, then goes byte by byte.
QByteArray AsciiFoldedBytes(QByteArrayView utf8)
{
    QByteArray key(utf8.data(), utf8.size());
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return key;
}

}  // namespace

Dialect LocalFileDialect()
{
    Dialect d = DefaultDialect(QStringLiteral("Access"), Dialect::Connection::File);
    d.refusesFormsItLacks = true;
    d.tableScript = QStringLiteral("Script/Rpt/CreateTableLocalQV.sql");
    d.codeKey = AsciiFolded;
    d.codeOrder.keyOf = AsciiFoldedBytes;
    d.inListsOfAnyLength = true;
    d.readsRunsAhead = false;  // a run's rows come as they are stepped
    d.assetTypeOfDigits = QStringLiteral("ASSETSTYPE<>'' and ASSETSTYPE not glob '*[^0-9]*'");
    d.amountColumnsDecimal = false;
    d.pageOfRows = SkippedRows;
    d.takeInRoad = InPlaceRoad;
    d.unitLock = Dialect::UnitLock::None;
    d.sharedByUnits = false;
    return d;
}
