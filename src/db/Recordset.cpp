/*
 * Moves over a result held in memory and, once MakeUpdatable has named a table, writes edits of
 * its rows back through gDBTable.WriteRow. Reads and edits need pos_ on a row. SetValue changes
 * memory alone and sets dirty_; Update then writes the current row as an INSERT when adding_ is
 * set, otherwise as an UPDATE. original_ runs parallel to rows_ and supplies the values by which
 * UPDATE and DELETE find the row.
 */
#include "db/Recordset.h"

#include "db/DBTable.h"
#include "db/DbError.h"
#include "platform/RuntimeError.h"

Recordset::Recordset(QStringList names, std::vector<std::vector<QVariant>> rows)
    : names_(std::move(names)), rows_(std::move(rows))
{
}

void Recordset::MoveNext()
{
    // Stepping off the last row is allowed and gives Eof: with 3 rows pos_ may go from 2 to 3, but
    // not on to 4.
    if (Eof()) throw StandardError(kErrNoCurrentRow);
    ++pos_;
}

void Recordset::MovePrevious()
{
    if (pos_ < 0) throw StandardError(kErrNoCurrentRow);
    --pos_;
}

int Recordset::IndexOf(const QString& name) const
{
    for (int i = 0; i < names_.size(); ++i)
        if (names_[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

int FieldColumn(const QStringList& names, const QString& name)
{
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    throw StandardError(kErrItemNotFound);
}

int Recordset::Column(const QString& name) const { return FieldColumn(names_, name); }

void Recordset::CheckRow() const
{
    if (pos_ < 0 || pos_ >= RecordCount()) throw StandardError(kErrNoCurrentRow);
}

QString Recordset::FieldName(int index) const
{
    if (index < 0 || index >= names_.size()) Column(QString());
    return names_[index];
}

Field Recordset::Fields(const QString& name) const
{
    // Looked up before the row is checked, so an unknown name is reported as such even on an empty
    // result.
    const int c = Column(name);
    CheckRow();
    return Field(names_[c], rows_[pos_][c]);
}

Field Recordset::Fields(int index) const
{
    const QString name = FieldName(index);
    CheckRow();
    return Field(name, rows_[pos_][index]);
}

void Recordset::MakeUpdatable(const QString& table)
{
    table_ = table;
    // Must be taken before the first SetValue, or edited values would become the key.
    original_ = rows_;
}

void Recordset::CheckUpdatable() const
{
    if (!Updatable()) throw StandardError(kErrNotUpdatable);
}

void Recordset::SetValue(const QString& name, const QVariant& value)
{
    CheckUpdatable();
    const int c = Column(name);
    CheckRow();
    rows_[pos_][c] = value;
    dirty_ = true;
}

void Recordset::AddNew()
{
    CheckUpdatable();
    if (dirty_) Update();
    rows_.emplace_back(names_.size());
    // Grows with rows_, since both are indexed by pos_.
    original_.emplace_back(names_.size());
    pos_ = RecordCount() - 1;
    adding_ = true;
    dirty_ = true;
}

QString Recordset::KeyCondition(const std::vector<QVariant>& original, QVariantList& binds) const
{
    QStringList parts;
    for (int i = 0; i < names_.size(); ++i) {
        // In SQL "=" matches no NULL, so a null adds no bind: originals (1, null) in A and B give
        // "A=? AND B IS NULL" with one bind.
        if (original[i].isNull()) {
            parts << names_[i] + QStringLiteral(" IS NULL");
        } else {
            parts << names_[i] + QStringLiteral("=?");
            binds << original[i];
        }
    }
    return parts.join(QStringLiteral(" AND "));
}

void Recordset::Update()
{
    CheckUpdatable();
    CheckRow();
    if (!dirty_) return;
    const auto& row = rows_[pos_];
    QVariantList binds;
    QString sql;
    if (adding_) {
        QStringList cols, marks;
        for (int i = 0; i < names_.size(); ++i) {
            // Skipping a null in all three lists keeps them aligned: (1, null, 3) in A, B, C gives
            // "(A,C) VALUES (?,?)".
            if (row[i].isNull()) continue;
            cols << names_[i];
            marks << QStringLiteral("?");
            binds << row[i];
        }
        sql = QStringLiteral("INSERT INTO ") + table_ + QStringLiteral(" (") + cols.join(QLatin1Char(',')) +
              QStringLiteral(") VALUES (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    } else {
        QStringList sets;
        for (int i = 0; i < names_.size(); ++i) {
            sets << names_[i] + QStringLiteral("=?");
            binds << row[i];
        }
        // KeyCondition appends its binds after those of SET, matching the order of the marks.
        sql = QStringLiteral("UPDATE ") + table_ + QStringLiteral(" SET ") + sets.join(QLatin1Char(',')) +
              QStringLiteral(" WHERE ") + KeyCondition(original_[pos_], binds);
    }
    gDBTable.WriteRow(sql, binds);
    // The next Update or Delete must look for the values just written.
    original_[pos_] = row;
    adding_ = false;
    dirty_ = false;
}

void Recordset::Delete()
{
    CheckUpdatable();
    CheckRow();
    // A row still being added was not inserted yet, so it is dropped from memory alone.
    if (!adding_) {
        QVariantList binds;
        const QString sql = QStringLiteral("DELETE FROM ") + table_ + QStringLiteral(" WHERE ") +
                            KeyCondition(original_[pos_], binds);
        gDBTable.WriteRow(sql, binds);
    }
    // pos_ stays, so the following row becomes current, or Eof is reached after the last; a
    // MoveNext after Delete would skip a row.
    rows_.erase(rows_.begin() + pos_);
    original_.erase(original_.begin() + pos_);
    adding_ = false;
    dirty_ = false;
}
