#include "db/DBTable.h"

#include "appcore/Messages.h"
#include "db/DBRowSet.h"
#include "db/DBTableInternal.h"
#include "db/PgQueryRows.h"
#include "db/SqlText.h"
#include "platform/AmountReading.h"

#include <QRegularExpression>
#include <QStringEncoder>
#include <algorithm>
#include <string>
#include <utility>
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

// The bytes of rows one statement takes under row security: each statement checks the role's
// units anew, so few large ones.
constexpr qsizetype kSetPart = 16 * 1024 * 1024;

// What the copy sends in one piece. Small pieces keep the server at work while the next is made:
// with pieces of a quarter megabyte the server waited for them a fifth of the time.
constexpr qsizetype kCopyChunk = 8 * 1024;

// The server's numbers of the types the binary form writes.
constexpr unsigned kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kChar = 1042, kVarchar = 1043, kNumeric = 1700;

// The binary form is gathered in a plain string, a row at a time: a QByteArray's append of a few
// bytes costs more than the field itself.
using Binary = std::string;

void AppendBigEndian(Binary& out, quint64 value, int bytes)
{
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) out.push_back(char((value >> shift) & 0xff));
}

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// A whole number of a column of `bytes` bytes, as the server reads it from its text: a sign,
// then digits.
bool AppendWhole(Binary& out, QStringView text, int bytes)
{
    text = WithoutBlanks(text);
    const bool negative = !text.isEmpty() && text.front() == u'-';
    if (!text.isEmpty() && (negative || text.front() == u'+')) text = text.sliced(1);
    if (text.isEmpty() || text.size() > 19 || !std::all_of(text.begin(), text.end(), IsDigit)) return false;
    quint64 magnitude = 0;
    for (const QChar c : text) magnitude = magnitude * 10 + quint64(c.unicode() - u'0');
    const quint64 most = (quint64(1) << (bytes * 8 - 1)) - (negative ? 0 : 1);
    if (magnitude > most) return false;
    AppendBigEndian(out, quint64(bytes), 4);
    AppendBigEndian(out, negative ? ~magnitude + 1 : magnitude, bytes);
    return true;
}

// A decimal "[sign]digits[.digits]", blanks around it, as the server reads it from its text, in
// its binary form of a numeric: base-10000 digits counted from the point, and its scale the digits
// written after the point, so that the column's own scale rounds it as it rounds the same text.
bool AppendDecimal(Binary& out, QStringView text)
{
    text = WithoutBlanks(text);
    bool negative = !text.isEmpty() && text.front() == u'-';
    if (!text.isEmpty() && (negative || text.front() == u'+')) text = text.sliced(1);
    const qsizetype point = text.indexOf(u'.');
    const QStringView whole = point < 0 ? text : text.first(point);
    const QStringView fraction = point < 0 ? QStringView() : text.sliced(point + 1);
    constexpr qsizetype kMostDigits = 1000;  // the server's largest scale; far beyond any column's digits
    if ((whole.isEmpty() && fraction.isEmpty()) || whole.size() > kMostDigits || fraction.size() > kMostDigits ||
        !std::all_of(whole.begin(), whole.end(), IsDigit) || !std::all_of(fraction.begin(), fraction.end(), IsDigit))
        return false;
    // Reused: a province's amounts are millions of fields.
    static thread_local std::vector<int> groups;
    groups.clear();
    int group = 0, filled = int((4 - whole.size() % 4) % 4);  // zeros before the first digit
    for (const QChar c : whole) {
        group = group * 10 + (c.unicode() - u'0');
        if (++filled % 4 == 0) groups.push_back(std::exchange(group, 0));
    }
    int weight = int(groups.size()) - 1;
    filled = 0;
    for (const QChar c : fraction) {
        group = group * 10 + (c.unicode() - u'0');
        if (++filled % 4 == 0) groups.push_back(std::exchange(group, 0));
    }
    if (filled % 4 != 0) {
        for (; filled % 4 != 0; ++filled) group *= 10;
        groups.push_back(group);
    }
    size_t first = 0, end = groups.size();
    for (; first < end && groups[first] == 0; ++first) --weight;
    while (end > first && groups[end - 1] == 0) --end;
    if (first == end) weight = 0, negative = false;
    AppendBigEndian(out, quint64(8 + 2 * (end - first)), 4);
    AppendBigEndian(out, end - first, 2);
    AppendBigEndian(out, quint64(qint64(weight)), 2);
    AppendBigEndian(out, negative ? 0x4000 : 0, 2);
    AppendBigEndian(out, quint64(fraction.size()), 2);
    for (size_t i = first; i < end; ++i) AppendBigEndian(out, quint64(groups[i]), 2);
    return true;
}

void AppendUtf8(Binary& out, QStringView text)
{
    const size_t start = out.size();
    static thread_local QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    out.resize(start + 4 + size_t(utf8.requiredSpace(text.size())));
    char* const end = utf8.appendToBuffer(out.data() + start + 4, text);
    out.resize(size_t(end - out.data()));
    const quint64 length = quint64(out.size() - start - 4);
    for (int i = 0; i < 4; ++i) out[start + size_t(i)] = char((length >> (24 - 8 * i)) & 0xff);
}

// A field, NULL for a null view, in the binary form of the column's type; false, nothing of it
// meaningful appended, when it has none.
bool AppendBinaryField(Binary& out, unsigned type, QStringView text)
{
    if (text.isNull()) {
        AppendBigEndian(out, 0xffffffffu, 4);
        return true;
    }
    switch (type) {
    case kInt2: return AppendWhole(out, text, 2);
    case kInt4: return AppendWhole(out, text, 4);
    case kInt8: return AppendWhole(out, text, 8);
    case kNumeric: return AppendDecimal(out, text);
    default: AppendUtf8(out, text); return true;
    }
}

// A row's field as a text, NULL a null view.
QStringView FieldText(QStringView field, QString&) { return field; }
QStringView FieldText(const QVariant& field, QString& text)
{
    if (field.isNull()) return {};
    text = field.toString();
    return text.isNull() ? QStringView(u"") : QStringView(text);
}

}  // namespace

DBCopy::DBCopy() = default;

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

bool DBCopy::Begin(const QString& table, const QStringList& columns, Form form)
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
    columns_ = columns;
    binaryTypes_.clear();
    set_.reset();
    // A server that records changes keeps the copy's rows for its triggers until the copy ends.
    // Kept in memory, every fresh page of them costs the server a fault, more than writing them to
    // a temporary file and reading them back: a copy straight into the table runs with the least
    // work memory, given back when it ends. The inserts of sets of rows keep (or are given) more:
    // the row policy's check of a role's units is a hash only where the memory holds it.
    const QString work = QStringLiteral("quorvel_copy_") + table.toLower();
    PGresult* guarded = PgExec(
        pg_, QStringLiteral("select secured, kept, set_config('work_mem', case when not secured then '64kB' "
                            "when setting::bigint < 65536 then '65536kB' else kept end, true), worked "
                            "from (select row_security_active(") +
                 SqlQuote(table) +
                 QStringLiteral(") as secured, current_setting('work_mem') as kept, setting, to_regclass(") + SqlQuote(work) +
                 QStringLiteral(") is not null as worked from pg_settings where name = 'work_mem') m"));
    const bool answered = PQresultStatus(guarded) == PGRES_TUPLES_OK && PQntuples(guarded) == 1;
    const bool rowSecurity = answered && qstrcmp(PQgetvalue(guarded, 0, 0), "t") == 0;
    const bool workTable = answered && qstrcmp(PQgetvalue(guarded, 0, 3), "t") == 0;
    workMem_ = answered ? QString::fromUtf8(PQgetvalue(guarded, 0, 1)) : QString();
    PQclear(guarded);
    target_.clear();
    staging_.clear();
    if (rowSecurity && !workTable) {
        // A server whose rights script made no work table for it: the rows go as sets of rows,
        // each inserted by one statement that the server checks row by row.
        set_ = std::make_unique<DBRowSet>(table, columns);
        open_ = true;
        return true;
    }
    if (rowSecurity) {
        // The table's work table of the server, the rows marked with this transaction: End moves
        // them under the row policy and takes them out again. No table is made for them.
        target_ = table;
        staging_ = work;
    }
    if (form == Form::Binary && !BinaryTypes(table)) return false;
    const bool binary = !binaryTypes_.empty();
    open_ = Run(QStringLiteral("COPY ") + (staging_.isEmpty() ? table : staging_) + QStringLiteral(" (") + columns_.join(QLatin1Char(',')) +
                    QStringLiteral(") FROM STDIN") + (binary ? QStringLiteral(" (FORMAT binary)") : QString()),
                PGRES_COPY_IN);
    if (open_) sending_ = std::make_unique<PgSendsWithoutBlocking>(pg_);
    // The binary form's signature, then no flags and no extension.
    if (open_ && binary) buffer_ = QByteArray("PGCOPY\n\xff\r\n\0", 11) + QByteArray(8, '\0');
    return open_;
}

bool DBCopy::BinaryTypes(const QString& table)
{
    if (!Run(QStringLiteral("select ") + columns_.join(QLatin1Char(',')) + QStringLiteral(" from ") + table + QStringLiteral(" where false"),
             PGRES_TUPLES_OK, [&](const PGresult* r) {
                 for (int c = 0; c < PQnfields(r); ++c) binaryTypes_.push_back(PQftype(r, c));
             }))
        return false;
    const auto written = [](unsigned type) {
        return type == kInt2 || type == kInt4 || type == kInt8 || type == kNumeric || type == kText ||
               type == kChar || type == kVarchar;
    };
    if (!std::all_of(binaryTypes_.begin(), binaryTypes_.end(), written)) binaryTypes_.clear();
    return true;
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
    if (set_) {
        set_->Add(row);
        return set_->Size() < kSetPart || InsertSet();
    }
    if (!binaryTypes_.empty()) {
        const size_t fields = binaryTypes_.size();
        if (size_t(row.size()) != fields) {
            error_ = problem_ = QStringLiteral("一行有%1个值，应有%2个").arg(row.size()).arg(fields);
            return false;
        }
        static thread_local Binary line;
        line.clear();
        AppendBigEndian(line, fields, 2);
        QString held;
        for (size_t c = 0; c < fields; ++c) {
            const QStringView text = FieldText(row[c], held);
            if (!AppendBinaryField(line, binaryTypes_[c], text)) {
                error_ = problem_ = QStringLiteral("“%1”列的值“%2”不是这一列能存的数")
                                        .arg(columns_.value(qsizetype(c)), text.toString());
                return false;
            }
        }
        buffer_.append(line.data(), qsizetype(line.size()));
        return buffer_.size() < kCopyChunk || Flush();
    }
    bool first = true;
    for (const auto& field : row) {
        if (!first) buffer_ += '\t';
        first = false;
        append(buffer_, field);
    }
    buffer_ += '\n';
    return buffer_.size() < kCopyChunk || Flush();
}

bool DBCopy::InsertSet()
{
    if (set_->Insert()) return true;
    open_ = false;
    error_ = set_->LastError();
    problem_ = set_->Reason() == error_ ? QString() : set_->Reason();
    return false;
}

bool DBCopy::Flush()
{
    if (buffer_.isEmpty()) return true;
    // Sent before the next rows are made, so that a line that takes nothing more stops the copy
    // within the wait's bounds instead of filling this side's memory.
    if (PQputCopyData(pg_, buffer_.constData(), int(buffer_.size())) != 1 || !AwaitSent(pg_)) {
        open_ = false;
        return SendFailed();
    }
    buffer_.truncate(0);
    return true;
}

bool DBCopy::SendFailed()
{
    // The connection's words before the copy's end replaces them.
    const QString message = QString::fromUtf8(PQerrorMessage(pg_));
    Finish();
    return Failed(message, QString());
}

bool DBCopy::Finish()
{
    bool stored = true;
    QString message, state;
    AwaitServer(pg_);
    while (PGresult* r = PQgetResult(pg_)) {
        // A copy the line broke in stays in its state: nothing more will come.
        if (PQresultStatus(r) == PGRES_COPY_IN && PQstatus(pg_) == CONNECTION_BAD) {
            PQclear(r);
            stored = false;
            message = QString::fromUtf8(PQerrorMessage(pg_));
            break;
        }
        if (stored && PQresultStatus(r) != PGRES_COMMAND_OK) {
            stored = false;
            message = QString::fromUtf8(PQresultErrorMessage(r));
            state = QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE));
            refusedRow_ = CopyLineOf(PQresultErrorField(r, PG_DIAG_CONTEXT));
        }
        PQclear(r);
    }
    sending_.reset();
    if (stored) return true;
    return Failed(message, state);
}

bool DBCopy::Run(const QString& sql, int wanted, const std::function<void(const PGresult*)>& read)
{
    LogSql(sql);
    PGresult* r = PgExec(pg_, sql);
    const bool done = PQresultStatus(r) == wanted;
    if (done && read) read(r);
    const QString message = QString::fromUtf8(r ? PQresultErrorMessage(r) : PQerrorMessage(pg_));
    const QString state = QString::fromLatin1(r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr);
    PQclear(r);
    return done || Failed(message, state);
}

bool DBCopy::End()
{
    if (!open_) return false;
    if (set_) {
        if (!InsertSet()) return false;
        open_ = false;
    } else {
        if (!binaryTypes_.empty()) buffer_.append("\xff\xff", 2);  // the binary form's end
        if (!Flush()) return false;
        open_ = false;
        if (PQputCopyEnd(pg_, nullptr) != 1 || !AwaitSent(pg_)) return SendFailed();
        if (!Finish()) return false;
        const QString mine = QStringLiteral(" WHERE quorvel_xact = pg_current_xact_id()");
        if (!staging_.isEmpty() &&
            !(Run(QStringLiteral("INSERT INTO ") + target_ + QStringLiteral(" (") + columns_.join(QLatin1Char(',')) +
                      QStringLiteral(") SELECT ") + columns_.join(QLatin1Char(',')) + QStringLiteral(" FROM ") + staging_ + mine,
                  PGRES_COMMAND_OK) &&
              Run(QStringLiteral("DELETE FROM ") + staging_ + mine, PGRES_COMMAND_OK)))
            return false;
    }
    return workMem_.isEmpty() ||
           Run(QStringLiteral("select set_config('work_mem', ") + SqlQuote(workMem_) + QStringLiteral(", true)"),
               PGRES_TUPLES_OK);
}

void DBCopy::Abandon()
{
    if (!open_) return;
    open_ = false;
    buffer_.clear();
    // Sets inserted before stay in the transaction, whose work ends as a copy's would.
    if (set_) {
        set_.reset();
        Failed(QStringLiteral("abandoned"), QString());
        return;
    }
    // The server ends the copy with an error, which ends the transaction's work: the gateway is
    // told, so that nothing more runs in it.
    if (PQputCopyEnd(pg_, "abandoned") == 1 && AwaitSent(pg_)) Finish();
    else {
        sending_.reset();
        Failed(QString::fromUtf8(PQerrorMessage(pg_)), QString());
    }
}
