#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <optional>
#include <vector>

// Rows inserted into a table's columns by one statement that takes them all as one value, where
// the database has such a statement (Dialect::rowSetInsert): the server parses and plans one
// statement for the set, its statement triggers fire once, and no table is made to carry the rows,
// so the server's catalogue, which every session shares, is not written. Each value travels as
// its text (a null one as NULL) and is read as the column reads a literal of its type.
class DBRowSet {
public:
    // Whether the current database takes a set of rows so; where it does not, Insert refuses.
    static bool Taken();
    DBRowSet(QString table, const QStringList& columns);
    // A row, its values in the order of the columns.
    void Add(const QVariantList& row);
    void Add(std::initializer_list<QVariant> row);
    // A row of texts, a null view NULL.
    void Add(const std::vector<QStringView>& row);
    qsizetype Rows() const { return rows_; }
    // The bytes the set holds, to send a long take-in in parts.
    qsizetype Size() const { return json_.size(); }
    // Inserts the rows held in one statement and lets them go; true at once where none are held.
    // False with the database's reason in LastError() (in words for the user in Reason() where
    // its cause lies on this machine); as every refused write, it ends the open transaction's work.
    bool Insert();
    // Stores the rows held over the table's rows of the same `keys` (Dialect::rowSetStore) and
    // lets them go: only rows that differ from the stored ones are written. As Insert otherwise.
    bool Store(const QStringList& keys);
    const QString& LastError() const { return error_; }
    const QString& Reason() const { return problem_.isEmpty() ? error_ : problem_; }
    const QString& Sql() const { return sql_; }

private:
    // Runs `sql` with the set as its one value.
    bool Run(const QString& sql);
    void BeginRow();
    void AppendField(int column, const std::optional<QByteArray>& utf8);

    QString table_, sql_;
    QStringList columns_;
    std::vector<QByteArray> keys_;  // each column's `"name":` as the set names it
    QByteArray json_;
    qsizetype rows_ = 0;
    QString error_, problem_;
};
