#pragma once
#include "db/Dialect.h"
#include "db/Recordset.h"
#include "units/UnitTree.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

// The audit asks the same questions of every unit it covers. Asking them unit by unit costs a
// statement per question and unit; the run cuts its units into batches (kAuditBatchSize) and
// these readers ask the questions of the units of one batch in one statement per table, keeping
// the answers while the units are checked in their order. A reader reads when its first unit is
// asked about, so a pass that stops early reads nothing more.

// The units of a batch of the run: within every database's limit on a list of values.
inline constexpr size_t kAuditBatchSize = 500;
// The first batch where the later ones are read ahead on connections of their own: its statements,
// read on the gateway while nothing runs beside them, only show which to ask of the next.
inline constexpr size_t kFirstAuditBatchReadAhead = 50;

// The codes of a batch's units, for the statements that ask about them.
class UnitCodes {
public:
    explicit UnitCodes(const SubUnitArray& units);
    // "unitid in ('a','b',...)" for the units, every code quoted.
    QString Condition() const;
    const QString& Code(size_t unit) const { return codes_.at(unit); }
    size_t Size() const { return codes_.size(); }

private:
    std::vector<QString> codes_;
};

// The rows a batch statement gave, by unit code as the database compares and groups the codes.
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

class AmountSums;
class BatchQueries;
class DBCursor;
class DeclarationRows;
struct DeclarationRow;

// Sums (or a combination of sums) of each unit's rows of one kind, per side of a rule. A side on
// TBLASDE whose condition names only the item row (PJPOS) and whose sums add up amounts is added
// up here from the declaration rows, read once per batch of the run (DeclarationRows), with its items
// chosen by the database; any other side is a column of one statement per table, grouped by unit.
// Either way a sum adds the figures' digits, as the clerk adds the figures the sheets show.
class UnitFigures {
public:
    // declaration: the declaration rows of the same units, which the figures do not outlive.
    UnitFigures(const SubUnitArray& units, qint16 kind, DeclarationRows& declaration);
    ~UnitFigures();
    UnitFigures(const UnitFigures&) = delete;
    UnitFigures& operator=(const UnitFigures&) = delete;

    // Registers a side "aggregate@condition" on a table: an expression of sums over the unit's rows
    // of the kind that meet the condition, or a plain column of the one row that meets it, with the
    // alias vu. The same side on the same table is asked once. Gives the side's handle.
    int Add(const QString& table, const QString& side);
    // The side's value for the unit in row `unit` of the list: 0 when it is NULL or the unit has no
    // row. False when the database could not give it (the gateway has said why).
    bool Value(int side, size_t unit, double& value);
    // The sides registered on a table, in order.
    QStringList Sides(const QString& table) const;

    // An aggregate as the rules write it, or what one of its sums adds up for a row: sums and plain
    // values of row expressions, amount columns, numbers, negation, +, -, * and coalesce (ifnull,
    // isnull, nvl), with the database's NULLs.
    struct Node {
        enum Kind { Number, Column, Sum, Value, Negate, Add, Subtract, Multiply, Coalesce } kind = Number;
        double number = 0;
        int index = -1;  // Column: the amount's place; Sum and Value: the row expression
        std::vector<Node> operands;
    };

private:
    struct Table {
        QString name;
        QStringList sides, columns;             // as registered, the sides asked by column
        std::vector<std::vector<double>> rows;  // per place in the index, per column
        std::vector<bool> ran;                  // per column
        UnitIndex index;
    };
    struct Side {
        size_t table;
        int column = -1;  // asked by column; else added up here
        int condition = -1;
        Node aggregate;
    };
    void LoadTable(Table& t);
    bool Itemize(const Table& t, const QString& side, Side& s);
    bool Place(size_t unit);
    std::optional<double> Evaluate(const Node& n, const std::vector<quint32>& members) const;

    UnitCodes codes_;
    qint16 kind_;
    DeclarationRows* declaration_;
    std::vector<Table> tables_;
    std::vector<Side> sides_;
    std::unordered_map<QString, int> known_;  // table + "\n" + side → handle
    bool loaded_ = false;                     // every table's columns of the sides registered so far
    std::vector<Node> rowExpressions_;
    QStringList rowTexts_;  // as written, per row expression
    // The unit whose rows are placed by item.
    long placed_ = -1;
    bool placedRan_ = false;
    std::vector<const DeclarationRow*> byItem_;  // per item place: its row of the unit, or none
};

// Runs a statement whose first column is a unit code and hands every row to take with the place
// of its code among the codes seen (codes alike but for letter case share one), new places
// numbered on from places.size(); the code is looked up once per run of rows that repeat it.
// False when the statement could not be run (the gateway has said why).
// queries: the run's reads of its batches, or none to read on the gateway.
bool ForEachUnitRow(const QString& sql, std::unordered_map<QString, size_t>& places,
                    const std::function<void(const DBCursor& row, size_t place)>& take, BatchQueries* queries = nullptr);

// What a statement gives for each unit of a batch, its rows grouped by unit as they arrive
// (ForEachUnitRow) and handed to take with what has been gathered for their unit. The statement
// runs when a unit is first asked about.
template <typename PerUnit>
class UnitBatchReads {
public:
    using Take = std::function<void(const DBCursor& row, PerUnit& gathered)>;
    UnitBatchReads(const SubUnitArray& units, std::function<QString(const QString& unitCondition)> query, Take take,
                   BatchQueries* queries = nullptr)
        : codes_(units), query_(std::move(query)), take_(std::move(take)), queries_(queries)
    {}
    // What was gathered for the unit in row `unit` of the list; false when the statement could not
    // be run (the gateway has said why).
    bool Of(size_t unit, const PerUnit*& gathered)
    {
        static const PerUnit none{};
        if (!loaded_) {
            loaded_ = true;
            ran_ = ForEachUnitRow(query_(codes_.Condition()), places_, [&](const DBCursor& row, size_t place) {
                if (place == units_.size()) units_.emplace_back();
                take_(row, units_[place]);
            }, queries_);
        }
        const auto found = places_.find(CodeKey(codes_.Code(unit)));
        gathered = found == places_.end() ? &none : &units_[found->second];
        return ran_;
    }

private:
    UnitCodes codes_;
    std::function<QString(const QString&)> query_;
    Take take_;
    BatchQueries* queries_;
    bool loaded_ = false;
    bool ran_ = false;
    std::unordered_map<QString, size_t> places_;  // upper-cased code → place
    std::deque<PerUnit> units_;
};

// A sum the database added up, read as a number: NULL is 0, a text (a server's driver hands numbers
// out as texts, "1e+20" among them) counts as Qt reads it, 0 when it is none.
double ResultNumber(const DBCursor& row, int column);

// A rule's condition as the database of the run takes it. Some rules write an item number bare
// ("pjpos=15"), which the local file and SQL Server compare with the item column's text; PostgreSQL
// compares a text with a text only, so there the number is written as the text it is stored as.
QString ConditionOfKind(const QString& condition);

// The grouped column of a side "aggregate@condition": every sum(x) of the aggregate becomes the
// sum of x over the rows that meet the condition, as `sums` adds it (its From gives what the query
// reads); an aggregate without a sum is the value of the one row that meets the condition,
// max(case when (condition) then (aggregate) end). Over a unit's rows it gives what
// "select aggregate from table where <unit and kind> and (condition)" gives.
QString GroupedSideColumn(const QString& side, AmountSums& sums);
