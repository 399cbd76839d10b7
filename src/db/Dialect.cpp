#include "db/Dialect.h"

#include "appcore/Globals.h"
#include "db/SqlText.h"

namespace {

// codeAsMatched. The local file folds ASCII letters only.
QString AsciiFolded(const QString& code)
{
    QString key = code;
    for (QChar& c : key)
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
    return key;
}

// SQL Server folds case and ignores trailing blanks.
QString FoldedWithoutTrailingBlanks(const QString& code)
{
    QString key = code.toCaseFolded();
    while (key.endsWith(QLatin1Char(' '))) key.chop(1);
    return key;
}

QString AsWritten(const QString& code) { return code; }

// codeOrder: the local file's key folds ASCII letters, then goes byte by byte.
QByteArray AsciiFoldedBytes(QByteArrayView utf8)
{
    QByteArray key(utf8.data(), utf8.size());
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return key;
}

// codeOrder: PostgreSQL orders by the database's collation unless told to go byte by byte.
QString ByteCollated(const QString& column) { return column + QStringLiteral(" collate \"C\""); }
QByteArray Bytes(QByteArrayView utf8) { return utf8.toByteArray(); }

// unitSubtree: Oracle walks the tree by the parent links.
QString ConnectByPrior(const QString& root)
{
    if (root.isEmpty()) return QStringLiteral(" START WITH a.FatherID IS NULL CONNECT BY PRIOR a.UnitID=a.FatherID");
    return QStringLiteral(" START WITH a.UnitID=") + SqlQuote(root) +
           QStringLiteral(" CONNECT BY PRIOR a.UnitID=a.FatherID");
}

// pageOfRows: SQLite and PostgreSQL skip rows; SQL Server and Oracle number them.
QString SkippedRows(const QString& rows, const QString& order, qint64 first, qint64 count)
{
    return QStringLiteral("SELECT * FROM ") + rows + QStringLiteral(" ORDER BY ") + order + QStringLiteral(" LIMIT ") +
           QString::number(count) + QStringLiteral(" OFFSET ") + QString::number(first - 1);
}

QString NumberedRows(const QString& rows, const QString& order, qint64 first, qint64 count)
{
    return QStringLiteral("SELECT * FROM (SELECT a.*,ROW_NUMBER() OVER (ORDER BY ") + order +
           QStringLiteral(") AS rid FROM ") + rows + QStringLiteral(") b WHERE b.rid BETWEEN ") +
           QString::number(first) + QStringLiteral(" AND ") + QString::number(first + count - 1) +
           QStringLiteral(" ORDER BY b.rid");
}

// queryPage: PostgreSQL has no row number column: the rows after the pages before, as many as a page.
QString LimitedPage(const QString& sql, qint64 first, qint64 last)
{
    return QStringLiteral("SELECT * FROM ( ") + sql + QStringLiteral(" ) a1 LIMIT ") +
           QString::number(last - first + 1) + QStringLiteral(" OFFSET ") + QString::number(first - 1);
}

// Oracle numbers the rows as it gives them.
QString RownumPage(const QString& sql, qint64 first, qint64 last)
{
    return QStringLiteral("SELECT * FROM ( SELECT a1.*, rowNum rn FROM ( ") + sql +
           QStringLiteral(" ) a1 WHERE rownum<=") + QString::number(last) + QStringLiteral(" ) a2 WHERE rn>=") +
           QString::number(first);
}

// The tables are made at first use, so that no other file's start-up reads one unmade.

const Dialect& LocalFile()
{
    static const Dialect d{
        .displayName = QStringLiteral("Access"),
        .connection = Dialect::Connection::File,
        .odbcServer = std::nullopt,
        .checksSyntaxFirst = true,
        .readsForwardOnly = true,
        .readsInBlocks = false,
        .failureEndsTransaction = false,
        .queryPage = nullptr,
        .tableScript = QStringLiteral("Script/Rpt/CreateTableLocalQV.sql"),
        .substringFunction = QStringLiteral("substr"),
        .codesCompareExactly = false,
        .codeAsMatched = AsciiFolded,
        .codeOrder = {AsWritten, AsciiFoldedBytes},
        .inListsOfAnyLength = true,
        .textColumnsTakeNumbers = true,
        .emptyTextIsNull = false,
        .beforeTableAlias = QStringLiteral(" as "),
        .assetTypeOfDigits = QStringLiteral("ASSETSTYPE<>'' and ASSETSTYPE not glob '*[^0-9]*'"),
        .amountColumnsDecimal = false,
        .unitSubtree = nullptr,
        .pageOfRows = SkippedRows,
        .takeIn = Dialect::TakeIn::InPlace,
        // SQLite deletes a table's pages without reading a row when the delete has no condition.
        .clearTable = {QStringLiteral("delete from %1"), QString()},
        .unitLock = Dialect::UnitLock::None,
        .ownWorkTables = false,
        .rowSecurity = false,
        .takesLocalFileMove = false,
        .errorCodesAreStates = false,
        .waitCodes = {.timeLimit = {}, .lock = {}, .deadlock = {}},
        .deniedCode = {},
    };
    return d;
}

const Dialect& SqlServer()
{
    static const Dialect d{
        .displayName = QStringLiteral("SQLServer"),
        .connection = Dialect::Connection::Odbc,
        .odbcServer = OdbcServer::SqlServer,
        .checksSyntaxFirst = false,
        .readsForwardOnly = true,
        .readsInBlocks = false,
        .failureEndsTransaction = false,
        .queryPage = RownumPage,
        .tableScript = QStringLiteral("Script/Rpt/CreateTableSQL2KQV.sql"),
        .substringFunction = QStringLiteral("substring"),
        .codesCompareExactly = false,
        .codeAsMatched = FoldedWithoutTrailingBlanks,
        .codeOrder = {AsWritten, nullptr},
        .inListsOfAnyLength = false,
        .textColumnsTakeNumbers = true,
        .emptyTextIsNull = false,
        .beforeTableAlias = QStringLiteral(" as "),
        .assetTypeOfDigits = QStringLiteral("ASSETSTYPE<>'' and ASSETSTYPE not like '%[^0-9]%'"),
        .amountColumnsDecimal = true,
        .unitSubtree = nullptr,
        .pageOfRows = NumberedRows,
        .takeIn = Dialect::TakeIn::Statements,
        // Its TRUNCATE TABLE wants a right beyond a clerk's writes: the rows go by units.
        .clearTable = {},
        .unitLock = Dialect::UnitLock::RowUpdate,
        .ownWorkTables = false,
        .rowSecurity = false,
        .takesLocalFileMove = false,
        .errorCodesAreStates = false,
        // Lock request time out, deadlock victim.
        .waitCodes = {.timeLimit = {}, .lock = {QStringLiteral("1222")}, .deadlock = {QStringLiteral("1205")}},
        .deniedCode = {},
    };
    return d;
}

const Dialect& Oracle()
{
    static const Dialect d{
        .displayName = QStringLiteral("Oracle"),
        .connection = Dialect::Connection::Odbc,
        .odbcServer = OdbcServer::Oracle,
        .checksSyntaxFirst = false,
        .readsForwardOnly = true,
        .readsInBlocks = false,
        .failureEndsTransaction = false,
        .queryPage = RownumPage,
        .tableScript = QStringLiteral("Script/Rpt/CreateTableOraQV.sql"),
        .substringFunction = QStringLiteral("substr"),
        .codesCompareExactly = false,
        .codeAsMatched = AsWritten,
        .codeOrder = {AsWritten, nullptr},
        .inListsOfAnyLength = false,
        .textColumnsTakeNumbers = true,
        .emptyTextIsNull = true,
        // Oracle refuses AS before a table's alias.
        .beforeTableAlias = QStringLiteral(" "),
        .assetTypeOfDigits =
            QStringLiteral("assetstype is not null and translate(assetstype,'x0123456789','x') is null"),
        .amountColumnsDecimal = true,
        .unitSubtree = ConnectByPrior,
        .pageOfRows = NumberedRows,
        .takeIn = Dialect::TakeIn::Loader,
        // Its truncate commits the transaction.
        .clearTable = {},
        .unitLock = Dialect::UnitLock::RowUpdate,
        .ownWorkTables = false,
        .rowSecurity = false,
        .takesLocalFileMove = false,
        .errorCodesAreStates = false,
        // Resource busy (NOWAIT, and WAIT with its time out), deadlock detected.
        .waitCodes = {.timeLimit = {},
                      .lock = {QStringLiteral("54"), QStringLiteral("30006")},
                      .deadlock = {QStringLiteral("60")}},
        .deniedCode = {},
    };
    return d;
}

const Dialect& PostgreSql()
{
    static const Dialect d{
        .displayName = QStringLiteral("PostgreSQL"),
        .connection = Dialect::Connection::Libpq,
        .odbcServer = std::nullopt,
        .checksSyntaxFirst = false,
        .readsForwardOnly = false,
        .readsInBlocks = true,
        .failureEndsTransaction = true,
        .queryPage = LimitedPage,
        // The SQL Server script as it stands: standard types and constraints only.
        .tableScript = QStringLiteral("Script/Rpt/CreateTableSQL2KQV.sql"),
        .substringFunction = QStringLiteral("substr"),
        .codesCompareExactly = true,
        .codeAsMatched = AsWritten,
        .codeOrder = {ByteCollated, Bytes},
        .inListsOfAnyLength = false,
        .textColumnsTakeNumbers = false,
        .emptyTextIsNull = false,
        .beforeTableAlias = QStringLiteral(" as "),
        // Its like has no character classes and its translate gives the empty text, not NULL:
        // only a regular expression tells a code of digits.
        .assetTypeOfDigits = QStringLiteral("ASSETSTYPE<>'' and ASSETSTYPE !~ '[^0-9]'"),
        .amountColumnsDecimal = true,
        .unitSubtree = nullptr,
        .pageOfRows = SkippedRows,
        .takeIn = Dialect::TakeIn::Copy,
        // A truncate inside a transaction is undone by its rollback; the table is then locked to
        // everyone until the end, as all its units already are by this work.
        // A table with triggers of its own (the record of changes) keeps the rows' delete, so
        // that they see the rows that go.
        .clearTable = {QStringLiteral("truncate %1"),
                       QStringLiteral("select case when row_security_active('%1') or "
                                      "not has_table_privilege('%1', 'TRUNCATE') or exists (select 1 from pg_trigger "
                                      "where tgrelid = '%1'::regclass and not tgisinternal) then 0 else 1 end")},
        .unitLock = Dialect::UnitLock::Advisory,
        .ownWorkTables = true,
        .rowSecurity = true,
        .takesLocalFileMove = true,
        .errorCodesAreStates = true,
        // query_canceled, lock_not_available, deadlock_detected.
        .waitCodes = {.timeLimit = {QStringLiteral("57014")},
                      .lock = {QStringLiteral("55P03")},
                      .deadlock = {QStringLiteral("40P01")}},
        // insufficient_privilege.
        .deniedCode = QStringLiteral("42501"),
    };
    return d;
}

}  // namespace

const Dialect& DialectOfKind(int kind)
{
    switch (kind) {
    case 1: return SqlServer();
    case 2: return Oracle();
    case kDBTypePostgreSql: return PostgreSql();
    default: return LocalFile();
    }
}

const Dialect& CurrentDialect() { return DialectOfKind(gDBType); }
