/*
 * Gathers rows as the text of one JSON array, an object per row keyed by column name, and sends it
 * as the single parameter of one PostgreSQL statement. Adding a row only lengthens that text; the
 * array stays unclosed until it is sent. Inserting and storing differ only in the dialect's
 * function that builds the SQL; both then share one run, which goes through gDBTable's checks and
 * failure handling and leaves the set empty for new rows.
 */
#include "db/DBRowSet.h"

#include "db/DBTable.h"
#include "db/DBTableInternal.h"
#include "db/Dialect.h"
#include "db/PgQueryRows.h"
#include "db/SqlText.h"

namespace {

// A JSON string of the UTF-8 bytes as they stand, but for the quote, the backslash and the
// control characters, which JSON escapes.
void AppendJsonString(QByteArray& out, QByteArrayView utf8)
{
    out += '"';
    static const char hex[] = "0123456789abcdef";
    qsizetype plain = 0;  // the start of the bytes not yet appended
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const uchar c = uchar(utf8[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out += utf8.sliced(plain, i - plain);
        plain = i + 1;
        if (c < 0x20) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xf];
        } else {
            out += '\\';
            out += char(c);
        }
    }
    out += utf8.sliced(plain);
    out += '"';
}

}  // namespace

bool DBRowSet::Taken() { return CurrentDialect().rowSetInsert != nullptr; }

DBRowSet::DBRowSet(QString table, const QStringList& columns) : table_(std::move(table)), columns_(columns)
{
    // The server folds the names its statements give unquoted, so the set's keys are folded too.
    for (const QString& column : columns) keys_.push_back('"' + column.toLower().toUtf8() + "\":");
}

void DBRowSet::BeginRow()
{
    json_ += json_.isEmpty() ? '[' : ',';
    json_ += '{';
    ++rows_;
}

void DBRowSet::AppendField(int column, const std::optional<QByteArray>& utf8)
{
    if (column > 0) json_ += ',';
    // The key is looked up by position, unchecked, so a row must not hold more values than the set
    // has columns.
    json_ += keys_[size_t(column)];
    if (!utf8) json_ += "null";
    else AppendJsonString(json_, *utf8);
}

void DBRowSet::Add(const QVariantList& row)
{
    BeginRow();
    int c = 0;
    for (const QVariant& value : row) AppendField(c++, PgParamText(value));
    json_ += '}';
}

void DBRowSet::Add(std::initializer_list<QVariant> row) { Add(QVariantList(row)); }

void DBRowSet::Add(const std::vector<QStringView>& row)
{
    BeginRow();
    int c = 0;
    for (const QStringView text : row)
        AppendField(c++, text.isNull() ? std::nullopt : std::optional<QByteArray>(text.toUtf8()));
    json_ += '}';
}

bool DBRowSet::Insert()
{
    const auto insert = CurrentDialect().rowSetInsert;
    return Run(insert ? insert(table_, columns_) : QString());
}

bool DBRowSet::Store(const QStringList& keys)
{
    const auto store = CurrentDialect().rowSetStore;
    return Run(store ? store(table_, columns_, keys) : QString());
}

bool DBRowSet::Run(const QString& sql)
{
    sql_ = sql;
    problem_.clear();
    // Comes before the check for a missing statement, so an empty set succeeds on every kind of
    // database.
    if (rows_ == 0) return true;
    json_ += ']';
    const bool done = Reported(
        error_,
        [&] {
            if (sql_.isEmpty()) throw StandardError(kErrInvalidCall, QStringLiteral("这种数据库不能一次写入多行"));
            QString run;
            if (!gDBTable.Translate(sql_, run)) return false;
            gDBTable.RequireWritable();
            PGconn* pg = PgHandleOf(OpenConnection());
            if (!pg) throw StandardError(kErrNoObject);
            PgQueryRows done;
            // Fail always throws, so the line after it is reached only when the statement
            // succeeded.
            if (!done.Exec(pg, SqlNumberedPlaces(run), PgParams{json_})) gDBTable.Fail(done.Error(), true);
            return true;
        },
        &problem_);
    // The rows go after a failure too; to try again, the caller must add them anew.
    json_.clear();
    rows_ = 0;
    return done;
}
