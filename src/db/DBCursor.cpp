#include "db/DBTable.h"

#include "db/SqliteStatement.h"
#include "platform/AmountReading.h"

#include <QSqlQuery>

DBCursor::DBCursor() = default;
DBCursor::~DBCursor() = default;
DBCursor& DBCursor::operator=(DBCursor&&) noexcept = default;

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
    if (!q_) return false;
    if (q_->next()) return true;
    if (q_->lastError().isValid()) gDBTable.Fail(q_->lastError(), false);
    return false;
}

Field DBCursor::Fields(int column) const { return Field(names_.value(column), Value(column)); }

QVariant DBCursor::Value(int column) const { return direct_ ? direct_->Value(column) : q_->value(column); }

StoredField DBCursor::Stored(int column) const { return direct_ ? direct_->Stored(column) : StoredField(); }

DBCursor::Holds DBCursor::Kind(int column) const
{
    if (direct_) {
        switch (direct_->Stored(column).kind) {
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
    if (!direct_) return q_->value(column).toDouble();
    const StoredField f = direct_->Stored(column);
    switch (f.kind) {
    case StoredField::Kind::Integer: return double(f.integer);
    case StoredField::Kind::Real: return f.real;
    case StoredField::Kind::Text: return f.bytes.toByteArray().trimmed().toDouble();
    default: return 0;
    }
}

qint64 DBCursor::Integer(int column) const
{
    if (!direct_) return q_->value(column).toLongLong();
    const StoredField f = direct_->Stored(column);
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
    if (direct_) {
        f = direct_->Stored(column);
        if (f.kind == StoredField::Kind::Text || f.kind == StoredField::Kind::Blob || f.kind == StoredField::Kind::Null)
            return f.bytes;
    }
    // A number read as a text, and every column of the server kinds, is kept for the row.
    if (utf8_.size() <= size_t(column)) utf8_.resize(size_t(column) + 1);
    QByteArray& text = utf8_[size_t(column)];
    if (!direct_) text = q_->value(column).toString().toUtf8();
    else text = f.kind == StoredField::Kind::Integer ? QByteArray::number(f.integer) : QByteArray::number(f.real, 'g', 15);
    return text;
}

QString DBCursor::Text(int column) const { return direct_ ? QString::fromUtf8(Utf8(column)) : q_->value(column).toString(); }
