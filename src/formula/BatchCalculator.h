#pragma once
#include "appcore/ErrorTrap.h"
#include "platform/ProgressMeter.h"
#include "platform/ProgressText.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

// What a run over units shows while it works, all belonging to the caller's window: the unit
// being calculated, a second text cleared for every formula, and a progress bar (may be null).
struct FormulaRunStatus {
    ProgressText first;
    ProgressText second;
    ProgressMeter* meter = nullptr;
};

// The batch calculator: turns cell formulas into SQL over the report-data tables FixReportData
// and FloatReportData (named with gTablePrefix), and stores each result in the unit's fixed cell
// or floating row. Reads Cell, TempCountFormulaCell, Unit and DataStatus; writes the work table
// TempCountFormulaCell and the two report-data tables, each value in a transaction of its own.
//
// A head procedure computes one formula by the head before its first "(": it sets value (0
// first) and gives true when the value is to be stored. Its errors (a reference without a cell
// definition, a refused query, a failed evaluation, a condition outside the allowed SQL) are
// logged under its name and give false, so the cell keeps its stored value.
//
// The calculator tells the clerk nothing but what the gateway tells itself (a refused query, a
// transaction it could not end): the words of the errors its traps caught wait in its failure
// list, each failure once however many units or cells it met, for the window to tell after the
// run (TakeFailures).
class BatchCalculator {
public:
    // The words of the run-time errors caught since the last call, each once, in the order they
    // first came (CaughtFailures); the list starts again empty. A window tells them (TellFailure).
    QStringList TakeFailures() { return failures_.Take(); }

    // Collects the formula cells of the chosen sheets into the work table, with the cells of other
    // sheets that they read, and calculates them in calculation order. False when the collection
    // failed (nothing is then calculated) or any cell could not be calculated or stored.
    bool CalculateFormula();

    void SetUnitID(const QString& unitId) { unitId_ = unitId; }
    void Setdeptid(const QString& deptId) { deptId_ = deptId; }
    void SetRsid(qint32 rsid) { rsid_ = rsid; }
    // Sheet ids joined with "|"; empty: no list.
    void SetSheetList(const QString& sheets) { sheetList_ = sheets; }
    // "0" the sheets whose use condition holds "R=0", "1" those holding "R=1", else every sheet.
    void SetSheetCond(const QString& cond) { sheetCond_ = cond; }

    // Entries "rsid|sheet|G-or-not|x|label|x|formula": every formula computed and stored for every
    // reporting unit with a data status of the current report set. All entries are checked first:
    // a malformed one stops the run before anything is stored.
    bool ExplainSpecifyFormual(const QStringList& formulas, const FormulaRunStatus& status);
    // The cells of non-blank entries of every summary unit filled with the sum over its direct
    // children, deepest summary units first.
    bool ExplainSpecifyFormualC(const QStringList& formulas, const FormulaRunStatus& status);

    // "<mid>" replaced by the substring function of the database.
    static QString GetSubStr(const QString& text);

    // The head procedures.
    bool ExplainSum(double& value, const QString& formula, qint32 rsid, qint32& sheetid);
    bool ExplainSumIf(double& value, const QString& formula, qint32 rsid, qint32& sheetid);
    bool ExplainSumIfSql(double& value, const QString& formula, qint32 rsid, qint32& sheetid);
    bool ExplainBasicFormula(double& value, const QString& formula, qint32 rsid, qint32& sheetid);
    bool ExplainSumIfSqlSub(double& value, const QString& formula, qint32 rsid, qint32& sheetid);
    bool ExplainSumIfSubC(double& value, const QString& formula, qint32 rsid, qint32& sheetid);
    bool ExplainCountIf(double& value, const QString& formula, qint32 rsid, qint32& sheetid);
    bool ExplainCount(double& value, const QString& formula, qint32 rsid, qint32& sheetid);

    // Between rows, units and sheets a run lets the windows repaint (RepaintDuringWork). A run
    // started meanwhile (from the window during it) is refused, its words in the failure list,
    // instead of running inside the first one.

private:
    using HeadProc = bool (BatchCalculator::*)(double&, const QString&, qint32, qint32&);
    // The head procedure of a formula; null when the batch pass leaves the cell alone.
    static HeadProc HeadFor(const QString& formula, bool skipAggregates);

    bool InitTmpFormulaTable();
    bool InitTmpFormulaSub(qint32 rsid, qint32 sheetid, const QString& condList, const QString& sheetList,
                           const QString& references, QStringList& path);
    bool CalculateCollectedCells();
    bool RunOverUnits(const QString& tag, const FormulaRunStatus& status, bool summaries, const QStringList& formulas);
    // One entry for the current unit: computed by its head and stored.
    bool Compute(qint32 rsid, qint32 sheetid, const QString& label, bool fixedCell, const QString& formula);
    // One entry of the current summary unit: the sum over its direct children, stored.
    bool RollUp(qint32 rsid, qint32 sheetid, const QString& label, bool fixedCell);

    // The value of a referenced cell (sheet and label resolved), by its cell definition.
    double ReferencedCellValue(qint32 rsid, qint32 sheetid, const QString& label) const;
    QString UnitFilter() const;
    // UnitFilter narrowed to one sheet of a report set.
    QString SheetFilter(qint32 rsid, qint32 sheetid) const;
    // Stores a value in a unit's fixed cell (updated, inserted when absent) or floating row.
    void StoreValue(qint32 rsid, qint32 sheetid, const QString& label, bool fixedCell, double value) const;

    QString unitId_;
    QString deptId_;
    qint32 rsid_ = 0;
    QString sheetList_;
    QString sheetCond_;
    CaughtFailures failures_;
};

// The sheets of gSheets whose use condition holds the condition's token ("0": "R=0", "1":
// "R=1"; any other condition takes every sheet), their ids joined with "|".
QString GetSheetListByCond(const QString& cond);
// A reference of a cell's reference list: its label, and its sheet when it has a prefix (else
// the sheet stays). A prefix that is no number raises error 13.
void ParseSheetCellRef(const QString& reference, qint32& sheetid, QString& label);
