#pragma once
#include "db/Recordset.h"
#include "units/UnitTree.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

// The audit asks the same questions of every unit it covers. Asking them unit by unit costs a
// statement per question and unit; these ask them of a batch of units in one statement per table
// and keep the answers of the batch while the units of it are checked in their order. A batch is
// read when its first unit is asked about, so a pass that stops early reads no further.

// Where the units of a batch are found: every unit of the list once, case-insensitively, as the
// database compares the codes.
class UnitBatches {
public:
    static constexpr size_t kBatchSize = 500;  // within every database's limit on a list of values

    explicit UnitBatches(const SubUnitArray& units, size_t size = kBatchSize);
    size_t BatchOf(size_t unit) const { return unit / size_; }
    // "unitid in ('a','b',...)" for the units of a batch, every code quoted.
    QString Condition(size_t batch) const;
    const QString& Code(size_t unit) const { return codes_.at(unit); }

private:
    std::vector<QString> codes_;
    size_t size_;
};

// The rows a batch statement gave, by unit code without regard to case, as the local database
// compares and groups the codes.
class UnitIndex {
public:
    void Clear() { rows_.clear(); }
    // The place of a row of the code; a code seen before keeps its first place.
    size_t Add(const QString& code);
    // The place of the code's rows; -1 when the statement gave none.
    long Find(const QString& code) const;
    size_t Size() const { return rows_.size(); }

private:
    std::unordered_map<QString, size_t> rows_;
};

// Sums (or a combination of sums) of each unit's rows of one kind, per side of a rule. A side whose
// condition names only the item row (PJPOS) is added up here from the batch's rows, listed once,
// with its items chosen by the database; any other side is a column of one statement per table,
// grouped by unit. The rows are added up in the order the database keeps them, as it adds them.
class UnitFigures {
public:
    UnitFigures(const SubUnitArray& units, qint16 kind, size_t batchSize = UnitBatches::kBatchSize)
        : batches_(units, batchSize), kind_(kind)
    {}

    // Registers a side "aggregate@condition" on a table: an expression of sums over the unit's rows
    // of the kind that meet the condition, or a plain column of the one row that meets it, with the
    // alias vu. The same side on the same table is asked once. Gives the side's handle.
    int Add(const QString& table, const QString& side);
    // The side's value for the unit in row `unit` of the list: 0 when it is NULL or the unit has no
    // row. False when the database could not give it (the gateway has said why).
    bool Value(int side, size_t unit, double& value);
    // The sides registered on a table, in order.
    QStringList Sides(const QString& table) const;

private:
    // A side's aggregate as the rules write it: sums and plain values of row expressions, numbers,
    // negation, +, -, * and coalesce (ifnull, isnull, nvl), with the database's NULLs.
    struct Node {
        enum Kind { Number, Sum, Value, Negate, Add, Subtract, Multiply, Coalesce } kind = Number;
        double number = 0;
        int expression = -1;  // Sum and Value: the row expression
        std::vector<Node> operands;
    };
    struct Row {
        size_t item;  // place among the batch's items
        size_t at;    // where its values, one per row expression, begin in the table's values
    };
    struct Table {
        QString name;
        QStringList sides, columns;             // as registered, grouped expressions of the sides asked by column
        std::vector<std::vector<double>> rows;  // per place in the index, per column
        std::vector<bool> ran;                  // per column
        UnitIndex index;
        // The sides whose condition names only the item row (PJPOS) are summed here from the rows of
        // the batch, listed once: a grouped column weighs its condition against every row.
        QStringList expressions, conditions;  // row expressions, conditions on the item row
        bool itemsRan = false;
        std::vector<bool> expressionRan;
        std::vector<std::vector<size_t>> members;  // per condition, the places of its items, ascending
        std::vector<std::vector<Row>> unitRows;    // per place in unitIndex, in item order
        std::vector<double> values;
        std::vector<unsigned char> nulls;  // 1 where the value is NULL
        UnitIndex unitIndex;
        long placed = -1;                // the unit whose rows are in byItem
        std::vector<const Row*> byItem;  // per item place
    };
    struct Side {
        size_t table;
        int column = -1;  // asked by column; else summed here
        int condition = -1;
        Node aggregate;
        std::vector<int> expressions;  // the row expressions it reads
    };
    void Load(size_t batch);
    void LoadTable(Table& t, size_t batch);
    void LoadItems(Table& t, size_t batch);
    bool Itemize(Table& t, const QString& side, Side& s);
    std::optional<double> Evaluate(const Node& n, const Table& t, int condition) const;

    UnitBatches batches_;
    qint16 kind_;
    std::vector<Table> tables_;
    std::vector<Side> sides_;
    std::unordered_map<QString, int> known_;  // table + "\n" + side → handle
    long loaded_ = -1;
};

// The rows of a query for each unit, in the query's order: one statement per batch of units.
class UnitRows {
public:
    // query gives the statement for a unit condition ("unitid in (...)"); unitColumn names the
    // column that holds each row's unit code.
    UnitRows(const SubUnitArray& units, std::function<QString(const QString& unitCondition)> query, QString unitColumn,
             size_t batchSize = UnitBatches::kBatchSize)
        : batches_(units, batchSize), query_(std::move(query)), unitColumn_(std::move(unitColumn))
    {}
    // The unit's rows as a result set of their own; false when the statement could not be run
    // (the gateway has said why).
    bool Rows(size_t unit, RecordsetPtr& rows);

private:
    void Load(size_t batch);

    UnitBatches batches_;
    std::function<QString(const QString&)> query_;
    QString unitColumn_;
    long loaded_ = -1;
    bool ran_ = false;
    QStringList names_;
    std::vector<std::vector<std::vector<QVariant>>> rows_;  // per place in the index
    UnitIndex index_;
};

// The grouped column of a side "aggregate@condition": every sum(x) of the aggregate becomes
// sum(case when (condition) then x end); an aggregate without a sum is the value of the one row
// that meets the condition, max(case when (condition) then (aggregate) end). Over a unit's rows
// it gives what "select aggregate from table where <unit and kind> and (condition)" gives.
QString GroupedSideColumn(const QString& side);
