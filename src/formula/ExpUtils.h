#pragma once
#include "framework/CellRecords.h"
#include "appcore/ErrorTrap.h"
#include "framework/CheckFormulas.h"

#include <QString>
#include <memory>

class CellBook;

// One audit finding: the audit formula, unit and department, row, the two side values and the
// error level. The evaluator writes only the side values; the rest is the audit run's.
class CCheckCol {
public:
    // Null until one is written; writing stores an independent copy.
    const std::shared_ptr<CCheckFormula>& CheckFormula() const { return checkFormula_; }
    void SetCheckFormula(const CCheckFormula& formula) { checkFormula_ = formula.Clone(); }

    QString UnitID, UnitName, deptid, DeptName;
    qint16 RowPos = 0;
    QString LeftValue, RightValue, ErrLevelName;

    // A copy with its own audit formula; RuntimeError 91 for a record without one.
    CCheckCol Clone() const;

private:
    std::shared_ptr<CCheckFormula> checkFormula_;
};

// Evaluates an audit (check) formula such as 3!C8=4!D12+4!D13 for one unit and department:
// the value of the whole (-1 holds, 0 fails), the two operand values of its last operation (for
// a check, its two sides) and the row its finding is reported at. Cell values come from the
// sheets of a book marked with their report sheet id, else from the current year's tables.
// Values are rounded to 4 decimal places, and every arithmetic step is too.
//
// The evaluator tells the clerk nothing: a run-time error its look-ups catch is logged, gives the
// look-up's failure value below, and its words wait in the failure list (TakeFailures).
class ExpUtils {
public:
    // The words of the run-time errors caught since the last call, each once, in the order they
    // first came (CaughtFailures); the list starts again empty. A window tells them (TellFailure).
    QStringList TakeFailures() { return failures_.Take(); }

    // True when evaluated: `ret`, CurrCheekCol's side values and CurrAbsoluteRow are set. False
    // (logged as "[CalcExpress]:", `ret` untouched) on a malformed expression or an error. In
    // test mode every cell reference is worth 1.
    bool CalcExpress(const QString& expression, bool isTest, double& ret);
    // True when the trimmed text holds none of the internal operator codes ^ | ~ ] [.
    bool CheckExp(const QString& expression) const;
    // Value text of one cell from the year tables: a number's general text when isNum, else its
    // text; "0" or "" when the unit has no such record. Sets CurrRow and, while 0,
    // CurrAbsoluteRow. A run-time error ("[GetDBValue]:", in the failure list) gives "".
    QString GetDBValue(qint32 sheetId, const QString& cellLabel, bool isNum, const CCell* cell,
                       QString& andFindOtherYear);

    void InitCellData();
    void InitCurRow() { currRow_ = repeatFirstRow_; }
    bool Repeat() const { return currRow_ <= repeatLastRow_; }
    bool GetSheetFlag() const { return sheetFlag_; }

    // The book whose sheets supply values when IsDB is false; not owned.
    CellBook* CellObj = nullptr;
    qint32 CurrAbsoluteRow() const { return currAbsoluteRow_; }
    qint32 CurrRow() const { return currRow_; }
    void SetCurrRow(qint32 v) { currRow_ = v; }
    bool IsDB() const { return isDB_; }
    void SetIsDB(bool v) { isDB_ = v; }
    qint16 rsid() const { return rsid_; }
    void SetRsid(qint16 v) { rsid_ = v; }
    qint16 sheetid() const { return sheetid_; }
    void SetSheetid(qint16 v) { sheetid_ = v; }
    const QString& CurrUnit() const { return currUnit_; }
    void SetCurrUnit(const QString& v) { currUnit_ = v; }
    const QString& CurrDept() const { return currDept_; }
    void SetCurrDept(const QString& v) { currDept_ = v; }
    CCheckCol& CurrCheekCol() { return currCheekCol_; }
    void SetCurrCheekCol(const CCheckCol& v) { currCheekCol_ = v; }

private:
    QString GetCellValue(const QString& reference, bool isTest);
    QString OperandValue(const QString& token, bool isTest, bool& textual);
    QString Calc(const QString& left, const QString& right, const QString& op, bool isTest, QString& leftValue,
                 QString& rightValue);
    QString ReadDB(qint32 sheetId, const QString& cellLabel, bool isNum, const CCell& cell, const QString& prefix,
                   bool& found);

    qint16 sheetid_ = -1;
    qint16 rsid_ = 0;
    bool isDB_ = false;
    qint32 currRow_ = 0;
    qint32 currAbsoluteRow_ = 0;
    qint32 repeatFirstRow_ = 0;
    qint32 repeatLastRow_ = 0;
    bool sheetFlag_ = false;
    QString currUnit_, currDept_;
    CCheckCol currCheekCol_;
    CaughtFailures failures_;
};

// Whether a sheet is also read from another year's tables: no sheet is.
bool IsOtherYearSheet(qint32 rsid, qint32 sheetId);
