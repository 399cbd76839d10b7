#pragma once
#include "audit/UnitFigures.h"

#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

class BatchQueries;
class DeclarationItems;

// One row of a unit's declaration: its item and its nine amounts (SBFixSheet::AmountColumns()).
struct DeclarationRow {
    static constexpr int kAmounts = 9;
    quint32 item;       // place among the items read
    quint16 nulls;      // one bit per amount: NULL or the empty text
    quint16 noFigures;  // one bit per amount: a value that is no figure, counted as 0
    std::array<double, kAmounts> amounts;
};

// The declaration rows (TBLASDE) of a batch of the run's units, read once for every pass and kind:
// one statement for all the kinds asked, its columns read by place, its rows grouped as they
// arrive in unit order and every amount judged once (ReadRowAmount). The rows are read when a
// unit is first asked about and kept as long as the object. Which
// items a condition on the item row (PJPOS) takes is weighed by the database once per item and
// condition, for every set of rows that shares the items (DeclarationItems).
class DeclarationRows {
public:
    using Row = DeclarationRow;
    static constexpr int kAmounts = Row::kAmounts;
    // An amount that is no figure: the item as stored, the amount's place, the value as stored.
    struct NoFigureCell {
        QString item;
        int amount;
        QString shown;
    };

    // The items and their membership are shared with every set of rows given the same items.
    // queries: the run's reads of its batches, or none to read on the gateway. room: the memory
    // of the rows of a batch before (ReleaseRoom), which these rows take over.
    DeclarationRows(const SubUnitArray& units, std::vector<qint16> kinds,
                    std::shared_ptr<DeclarationItems> items = nullptr, BatchQueries* queries = nullptr,
                    std::vector<Row> room = {});
    // Hands the memory of the rows on to the next batch's; the rows are read again when asked.
    std::vector<Row> ReleaseRoom();
    // Where the run reads ahead: the rows are read and judged now on a connection of their own,
    // while the program works on a batch before; Rows then waits for them. Else they are read
    // on the gateway when first asked.
    void AskAhead();

    // The rows of the unit in row `unit` of the list of the kind, in the database's order of the
    // items; false when they could not be read (the gateway has said why).
    bool Rows(size_t unit, qint16 kind, std::span<const Row>& rows);
    // The unit's amounts of the kind that are no figure, in row order; empty until Rows was asked.
    const std::vector<NoFigureCell>& NoFigures(size_t unit, qint16 kind) const;
    const QString& ItemText(quint32 item) const;
    // The item's row on the sheet of the kind (SheetItemOfCode), worked out once per item and kind.
    int SheetItem(quint32 item, qint16 kind);
    size_t ItemCount() const;
    const std::shared_ptr<DeclarationItems>& Items() const { return items_; }
    // The reads of the batch these rows are of, for the other reads of the same units.
    BatchQueries* Queries() const { return queries_; }

    // Registers a condition that names only the item row; the same text gives the same handle.
    int Condition(const QString& condition);
    // The places of the items read so far that the condition takes, ascending; false when the
    // database could not weigh the condition.
    bool Members(int condition, const std::vector<quint32>*& items);

private:
    struct Range {
        size_t begin = 0, count = 0;
    };
    class Reading;
    size_t Slot(size_t unit, qint16 kind) const;  // npos when the kind is not read
    QString Statement() const;
    void Load();

    UnitCodes codes_;
    std::vector<qint16> kinds_;
    std::vector<size_t> canonical_;              // per unit of the list: the first unit of its code
    std::unordered_map<QString, size_t> units_;  // upper-cased code → first unit of the code
    signed char loaded_ = -1;                    // -1 not yet, 0 failed, 1 read
    std::vector<Row> rows_;                      // kept in place once read
    std::vector<Range> ranges_;                  // per unit and kind slot
    std::unordered_map<size_t, std::vector<NoFigureCell>> noFigures_;  // per unit and kind slot
    std::vector<Row> room_;                      // the memory of a batch before, until read
    std::shared_ptr<Reading> reading_;           // the rows being read ahead (AskAhead)
    std::shared_ptr<DeclarationItems> items_;
    BatchQueries* queries_;
};
