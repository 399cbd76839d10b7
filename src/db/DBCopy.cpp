#include "db/DBTable.h"

#include "appcore/Messages.h"
#include "db/DBTableInternal.h"
#include "db/PgQueryRows.h"
#include "db/SqlText.h"

#include <QRegularExpression>
#include <QStringEncoder>
#include <algorithm>
#include <libpq-fe.h>

namespace {

// A text in COPY's text form: backslash, tab, LF and CR escaped, as the server reads them back.
void AppendCopyBytes(QByteArray& out, QByteArrayView utf8)
{
    for (const char c : utf8) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
}

void AppendCopyValue(QByteArray& out, const QVariant& value)
{
    if (value.isNull()) out += "\\N";
    else AppendCopyBytes(out, value.toString().toUtf8());
}

// A text straight into COPY's text form, without a copy of its own: most texts need no escape.
void AppendCopyText(QByteArray& out, QStringView text)
{
    if (text.isNull()) {
        out += "\\N";
        return;
    }
    static thread_local QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const qsizetype start = out.size();
    out.resize(start + utf8.requiredSpace(text.size()));
    out.resize(utf8.appendToBuffer(out.data() + start, text) - out.constData());
    const QByteArrayView written = QByteArrayView(out).sliced(start);
    if (std::none_of(written.begin(), written.end(), [](char c) { return c == '\\' || c == '\t' || c == '\n' || c == '\r'; }))
        return;
    const QByteArray plain = written.toByteArray();
    out.truncate(start);
    AppendCopyBytes(out, plain);
}

// The row a refusal of COPY names in its context ("COPY tbldetail, line 3, column dpmoney: …").
qint64 CopyLineOf(const char* context)
{
    static const QRegularExpression line(QStringLiteral("^COPY [^,]+, line (\\d+)"));
    const QRegularExpressionMatch m = line.match(QString::fromUtf8(context ? context : ""));
    return m.hasMatch() ? m.captured(1).toLongLong() : 0;
}

// What the copy sends in one piece.
constexpr qsizetype kCopyChunk = 256 * 1024;

}  // namespace

DBCopy::~DBCopy()
{
    if (open_) Abandon();
}

bool DBCopy::Failed(const QString& message, const QString& state)
{
    open_ = false;
    buffer_.clear();
    problem_.clear();
    return Reported(
        error_,
        [&] {
            gDBTable.Fail(QSqlError(QString(), message.trimmed(), QSqlError::StatementError, state), true);
            return false;
        },
        &problem_);
}

bool DBCopy::Begin(const QString& table, const QStringList& columns)
{
    error_.clear();
    problem_.clear();
    refusedRow_ = 0;
    const bool ready = Reported(
        error_,
        [&] {
            gDBTable.RequireWritable();
            pg_ = gDBTable.PgHandle();
            if (!pg_) throw StandardError(kErrInvalidCall, QStringLiteral("COPY只用于PostgreSQL数据库"));
            return true;
        },
        &problem_);
    if (!ready) return false;
    columns_ = columns.join(QLatin1Char(','));
    target_.clear();
    staging_.clear();
    PGresult* guarded = PQexec(pg_, (QStringLiteral("select row_security_active(") + SqlQuote(table) + QLatin1Char(')')).toUtf8().constData());
    const bool rowSecurity = PQresultStatus(guarded) == PGRES_TUPLES_OK && PQntuples(guarded) == 1 &&
                             qstrcmp(PQgetvalue(guarded, 0, 0), "t") == 0;
    PQclear(guarded);
    if (rowSecurity) {
        target_ = table;
        staging_ = QStringLiteral("quorvel_copy_") + table.toLower();
        if (!Run(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS ") + staging_ + QStringLiteral(" (LIKE ") + table +
                     QStringLiteral(") ON COMMIT DELETE ROWS"),
                 PGRES_COMMAND_OK) ||
            !Run(QStringLiteral("TRUNCATE ") + staging_, PGRES_COMMAND_OK))
            return false;
    }
    open_ = Run(QStringLiteral("COPY ") + (rowSecurity ? staging_ : table) + QStringLiteral(" (") + columns_ +
                    QStringLiteral(") FROM STDIN"),
                PGRES_COPY_IN);
    return open_;
}

bool DBCopy::Put(const QVariantList& row)
{
    return open_ && PutLine(row, AppendCopyValue);
}

bool DBCopy::Put(const std::vector<QStringView>& row)
{
    return open_ && PutLine(row, AppendCopyText);
}

template <typename Row, typename Append>
bool DBCopy::PutLine(const Row& row, Append append)
{
    bool first = true;
    for (const auto& field : row) {
        if (!first) buffer_ += '\t';
        first = false;
        append(buffer_, field);
    }
    buffer_ += '\n';
    return buffer_.size() < kCopyChunk || Flush();
}

bool DBCopy::Flush()
{
    if (buffer_.isEmpty()) return true;
    if (PQputCopyData(pg_, buffer_.constData(), int(buffer_.size())) != 1) {
        open_ = false;
        Finish();
        return Failed(QString::fromUtf8(PQerrorMessage(pg_)), QString());
    }
    buffer_.truncate(0);
    return true;
}

bool DBCopy::Finish()
{
    bool stored = true;
    QString message, state;
    AwaitServer(pg_);
    while (PGresult* r = PQgetResult(pg_)) {
        if (stored && PQresultStatus(r) != PGRES_COMMAND_OK) {
            stored = false;
            message = QString::fromUtf8(PQresultErrorMessage(r));
            state = QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE));
            refusedRow_ = CopyLineOf(PQresultErrorField(r, PG_DIAG_CONTEXT));
        }
        PQclear(r);
    }
    if (stored) return true;
    return Failed(message, state);
}

bool DBCopy::Run(const QString& sql, int wanted)
{
    LogSql(sql);
    PGresult* r = PQexec(pg_, sql.toUtf8().constData());
    const bool done = PQresultStatus(r) == wanted;
    const QString message = QString::fromUtf8(r ? PQresultErrorMessage(r) : PQerrorMessage(pg_));
    const QString state = QString::fromLatin1(r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr);
    PQclear(r);
    return done || Failed(message, state);
}

bool DBCopy::End()
{
    if (!open_) return false;
    if (!Flush()) return false;
    open_ = false;
    if (PQputCopyEnd(pg_, nullptr) != 1) {
        Finish();
        return Failed(QString::fromUtf8(PQerrorMessage(pg_)), QString());
    }
    if (!Finish()) return false;
    return staging_.isEmpty() ||
           (Run(QStringLiteral("INSERT INTO ") + target_ + QStringLiteral(" (") + columns_ + QStringLiteral(") SELECT ") +
                    columns_ + QStringLiteral(" FROM ") + staging_,
                PGRES_COMMAND_OK) &&
            Run(QStringLiteral("TRUNCATE ") + staging_, PGRES_COMMAND_OK));
}

void DBCopy::Abandon()
{
    if (!open_) return;
    open_ = false;
    buffer_.clear();
    // The server ends the copy with an error, which ends the transaction's work: the gateway is
    // told, so that nothing more runs in it.
    if (PQputCopyEnd(pg_, "abandoned") == 1) Finish();
    else Failed(QString::fromUtf8(PQerrorMessage(pg_)), QString());
}
