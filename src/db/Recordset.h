#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

// One field of the current row of a result set.
class Field {
public:
    Field(QString name, QVariant value) : name_(std::move(name)), value_(std::move(value)) {}
    const QString& Name() const { return name_; }
    const QVariant& Value() const { return value_; }
    bool IsNull() const { return value_.isNull(); }
    QString Text() const { return value_.isNull() ? QString() : value_.toString(); }

private:
    QString name_;
    QVariant value_;
};

// The index of a field name among the names of a result, without regard to case; RuntimeError 3265
// when there is none.
int FieldColumn(const QStringList& names, const QString& name);

// A result set read whole into memory when its query returns, so the caller may write to the
// table it reads. Fields are found by name without regard to case. An updatable result set
// writes each changed, added or deleted row back to its table at once, through the gateway as
// every write goes (DBTable): a failure is raised with its cause in words.
class Recordset {
public:
    Recordset(QStringList names, std::vector<std::vector<QVariant>> rows);

    int RecordCount() const { return static_cast<int>(rows_.size()); }
    bool Eof() const { return pos_ >= RecordCount(); }
    bool Bof() const { return pos_ < 0 || RecordCount() == 0; }
    int AbsolutePosition() const { return pos_ + 1; }
    void MoveFirst() { pos_ = 0; }
    void MoveLast() { pos_ = RecordCount() - 1; }
    void MoveNext();
    void MovePrevious();

    int FieldCount() const { return static_cast<int>(names_.size()); }
    QString FieldName(int index) const;
    // RuntimeError 3265 for an unknown name, 3021 when there is no current row.
    Field Fields(const QString& name) const;
    Field Fields(int index) const;
    bool HasField(const QString& name) const { return IndexOf(name) >= 0; }

    // Writing back (only for a result set of ExecQueryForUpdate).
    bool Updatable() const { return !table_.isEmpty(); }
    void SetValue(const QString& name, const QVariant& value);
    void AddNew();
    void Update();
    void Delete();

    void MakeUpdatable(const QString& table);

private:
    int IndexOf(const QString& name) const;
    int Column(const QString& name) const;
    void CheckRow() const;
    void CheckUpdatable() const;
    QString KeyCondition(const std::vector<QVariant>& original, QVariantList& binds) const;

    QStringList names_;
    std::vector<std::vector<QVariant>> rows_;
    std::vector<std::vector<QVariant>> original_;  // rows as read, the optimistic key of each row
    int pos_ = 0;
    QString table_;
    bool adding_ = false;
    bool dirty_ = false;
};

using RecordsetPtr = std::shared_ptr<Recordset>;
