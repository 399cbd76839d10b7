#include "db/DBTable.h"

#include "db/DBTableInternal.h"
#include "db/PgQueryRows.h"
#include "db/SqliteStatement.h"
#include "platform/AmountReading.h"
#include "platform/TextPack.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <utility>

namespace {

// The rows a reader holds at a time from a cursor of the server.
constexpr int kRowsPerBlock = 10000;

}  // namespace

DBCursor::DBCursor() = default;
DBCursor::~DBCursor() { CloseOnServer(); }

DBCursor& DBCursor::operator=(DBCursor&& other) noexcept
{
    if (this == &other) return *this;
    CloseOnServer();
    direct_ = std::move(other.direct_);
    pending_ = other.pending_;
    done_ = other.done_;
    q_ = std::move(other.q_);
    pg_ = std::move(other.pg_);
    pgRow_ = other.pgRow_;
    names_ = std::move(other.names_);
    utf8_ = std::move(other.utf8_);
    pack_ = std::move(other.pack_);
    server_ = std::exchange(other.server_, {});
    return *this;
}

void DBCursor::Declare(const QString& run)
{
    // Unique for the run, so for every connection: a reader may open another while it reads.
    static quint64 declared = 0;
    DBTable& table = gDBTable;
    const QString name = QStringLiteral("quorvel_rows_") + QString::number(++declared);
    QSqlDatabase db = OpenConnection();
    PGconn* pg = PgHandleOf(db);
    // Outside a transaction the cursor reads in one of its own, which ends with it: a cursor that
    // outlived the statement's own transaction (WITH HOLD) would have the server compute and store
    // the whole result before the first row, a province's millions of lines, where a listing wants
    // its first hundred thousand and an export writes each block as it comes.
    const bool own = !table.inTransaction_;
    if (own) {
        QSqlError error;
        if (!DBTable::TransactionStatement(db, "BEGIN", error)) table.Fail(error, false);
        table.ForgetTransaction();
        table.inTransaction_ = true;
    }
    server_ = {name, own, table.transactions_};
    PgQueryRows declare;
    if (!declare.Exec(pg, QStringLiteral("DECLARE ") + name + QStringLiteral(" NO SCROLL CURSOR FOR ") + run)) {
        const QSqlError error = declare.Error();
        CloseOnServer();
        table.Fail(error, false);
    }
    FetchBlock();
}

void DBCursor::RunOnServer(const QString& run)
{
    auto rows = std::make_unique<PgQueryRows>();
    if (!rows->Exec(PgHandleOf(OpenConnection()), run)) gDBTable.Fail(rows->Error(), false);
    TakeRows(std::move(rows));
}

void DBCursor::TakeRows(std::unique_ptr<PgQueryRows> rows)
{
    if (names_.isEmpty())
        for (int i = 0; i < rows->Columns(); ++i) names_ << rows->ColumnName(i);
    pg_ = std::move(rows);
    pgRow_ = -1;
}

void DBCursor::FetchBlock()
{
    gDBTable.RequireLiveTransaction();
    auto block = std::make_unique<PgQueryRows>();
    if (!block->Exec(PgHandleOf(OpenConnection()),
                     QStringLiteral("FETCH ") + QString::number(kRowsPerBlock) + QStringLiteral(" FROM ") + server_.name)) {
        const QSqlError error = block->Error();
        CloseOnServer();
        gDBTable.Fail(error, false);
    }
    const bool last = block->Rows() < kRowsPerBlock;
    TakeRows(std::move(block));
    if (last) CloseOnServer();
}

void DBCursor::CloseOnServer() noexcept
{
    if (server_.name.isEmpty()) return;
    const ServerCursor cursor = std::exchange(server_, {});
    DBTable& table = gDBTable;
    // A cursor of a transaction has gone with it; a transaction whose work has ended takes no
    // statement, and its rollback closes what it holds.
    if (!table.inTransaction_ || cursor.life != table.transactions_) return;
    if (cursor.ownTransaction) {
        // Its own transaction only read, unless a caller wrote meanwhile, which the commit keeps;
        // one whose work a failure ended is rolled back, the failure raised where it happened.
        try {
            table.EndTransaction(!table.ended_ && DBTable::DatabaseKeepsWork());
        } catch (...) {
        }
        return;
    }
    if (table.ended_ || !DBTable::DatabaseKeepsWork()) return;
    const QSqlDatabase db = DBTable::Connection();
    PGconn* pg = PgHandleOf(db);
    if (!pg || PQstatus(pg) != CONNECTION_OK) return;
    PgQueryRows().Exec(pg, QStringLiteral("CLOSE ") + cursor.name);
}

bool DBCursor::Next()
{
    if (direct_) {
        if (pending_) {
            pending_ = false;
            return true;
        }
        if (done_) return false;
        if (direct_->Step()) return true;
        done_ = true;
        if (direct_->Failed()) gDBTable.Fail(direct_->Error(), false);
        return false;
    }
    if (pg_) {
        if (++pgRow_ < pg_->Rows()) return true;
        if (server_.name.isEmpty()) return false;
        FetchBlock();
        return ++pgRow_ < pg_->Rows();
    }
    if (!q_) return false;
    if (q_->next()) return true;
    if (q_->lastError().isValid()) gDBTable.Fail(q_->lastError(), false);
    return false;
}

Field DBCursor::Fields(int column) const { return Field(names_.value(column), Value(column)); }

QVariant DBCursor::Value(int column) const
{
    if (direct_) return direct_->Value(column);
    return pg_ ? pg_->Value(pgRow_, column) : q_->value(column);
}

bool DBCursor::ValueText(int column, QString& text) const
{
    if (direct_) return direct_->Text(column, text);
    const QVariant v = Value(column);
    if (v.isNull()) return false;
    text = v.toString();
    return true;
}

void DBCursor::PackTexts()
{
    if (!direct_) return;
    if (!pack_) pack_ = std::make_unique<TextPack>();
    direct_->PackTexts(pack_.get());
}

StoredField DBCursor::Stored(int column) const
{
    if (direct_) return direct_->Stored(column);
    return pg_ ? pg_->Stored(pgRow_, column) : StoredField();
}

DBCursor::Holds DBCursor::Kind(int column) const
{
    if (Typed()) {
        switch (Stored(column).kind) {
        case StoredField::Kind::Null: return Holds::Null;
        case StoredField::Kind::Integer:
        case StoredField::Kind::Real: return Holds::Number;
        default: return Holds::Text;
        }
    }
    const QVariant v = q_->value(column);
    if (v.isNull()) return Holds::Null;
    return IsNumberValue(v) ? Holds::Number : Holds::Text;
}

double DBCursor::Number(int column) const
{
    if (!Typed()) return q_->value(column).toDouble();
    const StoredField f = Stored(column);
    switch (f.kind) {
    case StoredField::Kind::Integer: return double(f.integer);
    case StoredField::Kind::Real: return f.real;
    case StoredField::Kind::Text: return f.bytes.toByteArray().trimmed().toDouble();
    default: return 0;
    }
}

qint64 DBCursor::Integer(int column) const
{
    if (!Typed()) return q_->value(column).toLongLong();
    const StoredField f = Stored(column);
    switch (f.kind) {
    case StoredField::Kind::Integer: return f.integer;
    case StoredField::Kind::Real: return qint64(f.real);
    case StoredField::Kind::Text: return f.bytes.toByteArray().trimmed().toLongLong();
    default: return 0;
    }
}

QByteArrayView DBCursor::Utf8(int column) const
{
    StoredField f;
    if (Typed()) {
        f = Stored(column);
        // The driver's text of a NULL is its type's empty value ("0" of a number).
        if (pg_ ? pg_->TextAsGiven(column) && f.kind != StoredField::Kind::Null
                : f.kind == StoredField::Kind::Text || f.kind == StoredField::Kind::Blob ||
                      f.kind == StoredField::Kind::Null)
            return f.bytes;
    }
    // A number of the local database read as a text, and any other column, is kept for the row.
    if (utf8_.size() <= size_t(column)) utf8_.resize(size_t(column) + 1);
    QByteArray& text = utf8_[size_t(column)];
    if (!direct_) text = Value(column).toString().toUtf8();
    else text = f.kind == StoredField::Kind::Integer ? QByteArray::number(f.integer) : QByteArray::number(f.real, 'g', 15);
    return text;
}

QString DBCursor::Text(int column) const
{
    if (direct_ || (pg_ && pg_->TextAsGiven(column))) return QString::fromUtf8(Utf8(column));
    return Value(column).toString();
}
