#include "db/SqliteStatement.h"

#include "db/DBTableInternal.h"
#include "platform/ProgressText.h"
#include "platform/TextPack.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QStringEncoder>
#include <cstring>
#include <sqlite3.h>
#include <unordered_set>
#include <utility>

namespace {

std::unordered_set<SqliteStatement*>& Live()
{
    static std::unordered_set<SqliteStatement*> live;
    return live;
}

QSqlError ErrorOf(sqlite3* db, const QString& what)
{
    return QSqlError(what, QString::fromUtf8(sqlite3_errmsg(db)), QSqlError::StatementError,
                     QString::number(sqlite3_errcode(db)));
}

}  // namespace

bool IsNullValue(const QVariant& v)
{
    if (v.isNull()) return true;
    switch (v.typeId()) {
    case QMetaType::QString: return static_cast<const QString*>(v.constData())->isNull();
    case QMetaType::QByteArray: return static_cast<const QByteArray*>(v.constData())->isNull();
    case QMetaType::QDateTime: return !v.toDateTime().isValid();
    case QMetaType::QDate: return !v.toDate().isValid();
    case QMetaType::QTime: return !v.toTime().isValid();
    default: return false;
    }
}

sqlite3* SqliteStatement::HandleOf(const QSqlDatabase& db)
{
    if (!db.isValid() || !db.isOpen() || db.driverName() != QLatin1String("QSQLITE")) return nullptr;
    const QVariant h = db.driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0) return nullptr;
    sqlite3* handle = *static_cast<sqlite3* const*>(h.constData());
    // A driver built with a SQLite of its own hands out a handle that this program's library must
    // not touch; its version then differs from ours. Asked once per connection.
    static sqlite3* checked = nullptr;
    static bool same = false;
    if (handle != checked) {
        QSqlQuery q(db);
        same = q.exec(QStringLiteral("select sqlite_version()")) && q.next() &&
               q.value(0).toString() == QLatin1String(sqlite3_libversion());
        checked = handle;
    }
    return same ? handle : nullptr;
}

void SqliteStatement::ConfigureLibrary()
{
    // SQLITE_MISUSE once the library has started (another connection came first): then ignored.
    sqlite3_config(SQLITE_CONFIG_MULTITHREAD);
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
}

void SqliteStatement::RepaintDuringStatements(sqlite3* db)
{
    // The library calls back every so many of its steps; RepaintWhenDue looks at the clock only
    // every few calls, so a statement pays next to nothing for it.
    constexpr int kStepsPerCall = 1000;
    sqlite3_progress_handler(
        db, kStepsPerCall,
        [](void*) {
            RepaintWhenDue();
            return 0;
        },
        nullptr);
}

void SqliteStatement::FinalizeAll()
{
    const auto live = Live();
    for (SqliteStatement* s : live) s->Finalize();
}

SqliteStatement::~SqliteStatement() { Finalize(); }

void SqliteStatement::Finalize()
{
    if (stmt_) sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    Live().erase(this);
    if (released_) std::exchange(released_, {})();
}

void SqliteStatement::Adopt(sqlite3* db, sqlite3_stmt* stmt, std::function<void()> released)
{
    Finalize();
    db_ = db;
    stmt_ = stmt;
    released_ = std::move(released);
    bound_.clear();
    texts_.clear();
    bindError_.clear();
    Live().insert(this);
}

bool SqliteStatement::Prepare(sqlite3* db, const QString& sql)
{
    Finalize();
    db_ = db;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt_, nullptr) != SQLITE_OK) {
        Fail(ErrorOf(db, QStringLiteral("Unable to execute statement")));
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        return false;
    }
    bound_.assign(size_t(sqlite3_bind_parameter_count(stmt_)), QVariant());
    texts_.assign(bound_.size(), {});
    bindError_.clear();
    Live().insert(this);
    return true;
}

void SqliteStatement::Bind(int index, const QVariant& value)
{
    if (!stmt_) return;
    if (index < 0 || size_t(index) >= bound_.size()) {
        bindError_ = QStringLiteral("Parameter count mismatch");
        return;
    }
    const int place = index + 1;
    int rc = SQLITE_OK;
    const int type = value.typeId();
    // A text, most of what a load binds, is NULL when the string itself is null.
    if (type == QMetaType::QString ? static_cast<const QString*>(value.constData())->isNull() : IsNullValue(value)) {
        bound_[index] = QVariant();
        rc = sqlite3_bind_null(stmt_, place);
    } else {
        switch (type) {
        case QMetaType::Int:
        case QMetaType::Bool: rc = sqlite3_bind_int(stmt_, place, value.toInt()); break;
        case QMetaType::UInt:
        case QMetaType::LongLong: rc = sqlite3_bind_int64(stmt_, place, value.toLongLong()); break;
        case QMetaType::Double: rc = sqlite3_bind_double(stmt_, place, value.toDouble()); break;
        case QMetaType::QByteArray: {
            bound_[index] = value;
            const QByteArray* b = static_cast<const QByteArray*>(bound_[index].constData());
            rc = sqlite3_bind_blob(stmt_, place, b->constData(), int(b->size()), SQLITE_STATIC);
            break;
        }
        case QMetaType::QString: rc = TextAt(place, *static_cast<const QString*>(value.constData())); break;
        default: rc = TextAt(place, value.toString());
        }
    }
    if (rc != SQLITE_OK) bindError_ = QString::fromUtf8(sqlite3_errstr(rc));
}

void SqliteStatement::BindText(int index, QStringView text)
{
    if (!stmt_) return;
    if (index < 0 || size_t(index) >= bound_.size()) {
        bindError_ = QStringLiteral("Parameter count mismatch");
        return;
    }
    if (const int rc = TextAt(index + 1, text); rc != SQLITE_OK) bindError_ = QString::fromUtf8(sqlite3_errstr(rc));
}

int SqliteStatement::TextAt(int place, QStringView text)
{
    const QByteArrayView s = Utf8Of(place - 1, text);
    return sqlite3_bind_text(stmt_, place, s.constData(), int(s.size()), SQLITE_STATIC);
}

QByteArrayView SqliteStatement::Utf8Of(int index, QStringView text)
{
    // Other values go in as their text, as the driver writes them; handed over as UTF-8, the
    // database's own encoding. Each place keeps its buffer from run to run, so a load of many
    // rows allocates only for its longest texts; ASCII, most of a row, is copied as it stands.
    std::vector<char>& utf8 = texts_[size_t(index)];
    const size_t need = size_t(text.size()) * 3 + 1;  // never empty: an empty text is no NULL
    if (utf8.size() < need) utf8.resize(need);
    // Characters outside the surrogates, Chinese among them, are written here; from the first
    // surrogate on the encoder writes the rest, a pair or a lone one as it always has.
    char* out = utf8.data();
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            *out++ = char(c);
        } else if (c < 0x800) {
            *out++ = char(0xC0 | c >> 6);
            *out++ = char(0x80 | (c & 0x3F));
        } else if (c < 0xD800 || c > 0xDFFF) {
            *out++ = char(0xE0 | c >> 12);
            *out++ = char(0x80 | (c >> 6 & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        } else {
            QStringEncoder encoder(QStringEncoder::Utf8);
            out = encoder.appendToBuffer(out, text.sliced(i));
            break;
        }
    }
    return QByteArrayView(utf8.data(), out - utf8.data());
}

bool SqliteStatement::Step()
{
    failed_ = false;
    if (!stmt_)
        return Fail(
            QSqlError(QStringLiteral("Unable to fetch row"), QStringLiteral("No query"), QSqlError::ConnectionError));
    if (!bindError_.isEmpty()) {
        const QString why = std::exchange(bindError_, QString());
        return Fail(QSqlError(QStringLiteral("Unable to bind value"), why, QSqlError::StatementError));
    }
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) Fail(ErrorOf(db_, QStringLiteral("Unable to fetch row")));
    sqlite3_reset(stmt_);
    return false;
}

bool SqliteStatement::Fail(const QSqlError& error)
{
    error_ = error;
    failed_ = true;
    return false;
}

void SqliteStatement::Reset()
{
    if (stmt_) sqlite3_reset(stmt_);
}

int SqliteStatement::Columns() const { return stmt_ ? sqlite3_column_count(stmt_) : 0; }

QString SqliteStatement::ColumnName(int column) const
{
    // The driver drops the quotes of a quoted name.
    return QString::fromUtf8(sqlite3_column_name(stmt_, column)).remove(QLatin1Char('"'));
}

QVariant SqliteStatement::Value(int column) const
{
    if (!stmt_ || column < 0 || column >= Columns()) return QVariant();
    switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER: return QVariant(qint64(sqlite3_column_int64(stmt_, column)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(stmt_, column));
    case SQLITE_NULL: return QVariant(QMetaType::fromType<QString>());
    case SQLITE_BLOB: {
        const char* data = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
        return QVariant(QByteArray(data, sqlite3_column_bytes(stmt_, column)));
    }
    default: return QVariant(DecodedText(column));
    }
}

bool SqliteStatement::Text(int column, QString& text) const
{
    if (!stmt_ || column < 0 || column >= Columns()) return false;
    switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_NULL: return false;
    case SQLITE_TEXT: text = DecodedText(column); return true;
    default: text = Value(column).toString(); return true;
    }
}

const QString& SqliteStatement::DecodedText(int column) const
{
    // A column that repeats an earlier row's bytes (a unit code, a class name) hands out that
    // string again, told by its bytes before any decoding. Others are decoded into a buffer kept
    // for the statement, so that a text is allocated once and no larger than it is, or, for a
    // reader that keeps every text it reads (a fill), into the pack.
    const char* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    const QByteArrayView read(bytes, sqlite3_column_bytes(stmt_, column));
    if (readTexts_.size() <= size_t(column)) readTexts_.resize(size_t(column) + 1);
    HeldText& held = readTexts_[size_t(column)][qHash(read) % std::tuple_size_v<ColumnTexts>];
    const size_t size = size_t(read.size());
    if (!held.read || held.bytes.size() != size || (size && std::memcmp(held.bytes.data(), bytes, size) != 0)) {
        if (pack_) {
            held.text = pack_->Keep(decoder_.appendToBuffer(pack_->Room(qsizetype(size)), read));
        } else {
            if (scratch_.size() < size) scratch_.resize(size);
            held.text = QStringView(scratch_.data(), decoder_.appendToBuffer(scratch_.data(), read)).toString();
        }
        held.bytes.assign(bytes, bytes + size);
        held.read = true;
    }
    return held.text;
}

StoredField SqliteStatement::Stored(int column) const
{
    if (!stmt_ || column < 0 || column >= Columns()) return StoredField();
    return StoredOf(stmt_, column);
}

StoredField SqliteStatement::StoredOf(sqlite3_stmt* stmt_, int column)
{
    // The column is looked up once for its kind and its value: each column call looks it up
    // anew. The value is read on the thread that steps the statement, as every call on it is.
    sqlite3_value* value = sqlite3_column_value(stmt_, column);
    StoredField f;
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        f.kind = StoredField::Kind::Integer;
        f.integer = sqlite3_value_int64(value);
        break;
    case SQLITE_FLOAT:
        f.kind = StoredField::Kind::Real;
        f.real = sqlite3_value_double(value);
        break;
    case SQLITE_NULL: break;
    case SQLITE_BLOB:
        f.kind = StoredField::Kind::Blob;
        f.bytes = QByteArrayView(static_cast<const char*>(sqlite3_value_blob(value)), sqlite3_value_bytes(value));
        break;
    default:
        f.kind = StoredField::Kind::Text;
        f.bytes = QByteArrayView(reinterpret_cast<const char*>(sqlite3_value_text(value)), sqlite3_value_bytes(value));
    }
    return f;
}
