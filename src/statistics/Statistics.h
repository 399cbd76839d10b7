#pragma once
#include "appcore/ErrorTrap.h"
#include "framework/CellRecords.h"
#include "framework/StatisticsTemplates.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// The statistics functions: call texts such as GValue([U],[D],[Y],3,2,B7) evaluated as one SQL
// statement over the report data of a year ("Y" year "FloatReportData" / "FixReportData").
//
// Arguments: unit ("[U]" the current unit, empty none), department ("[D]" the current one, empty
// none), year ("[Y]" or empty the current year, four characters a year, else n for the current
// year + n - 1), report set, sheet, cell label and, for the conditional functions, a condition.
// The cell's definition (table Cell) decides the table, the column and the rows: a floating row
// group ("Y"), a total row ("S") or a fixed cell ("N"). For a floating row whose current unit is
// not a reporting unit, the rows of the reporting units below the current unit count.
//
// A condition is either "label=value", a cell of the same sheet compared with a literal (a number
// or a quoted text), or a condition on the columns of the floating report data (Num3>=100) as the
// formulas' SQL condition check lets it pass; no other names, no statements and no comments.
//
// Every function returns false on failure: a cell without definition or a condition cell that is
// missing quietly; a statement the database refuses as the gateway reports it; anything else
// (bad arguments, a year that is not digits, a malformed condition) logged as "[function]:"
// number "-" description, unless the debug flag passes it on.
//
// The functions tell the clerk nothing but what the gateway and the template reader tell
// themselves (a refused statement, a missing template): the words of the errors their traps
// caught wait in the failure list, each once, for the window to tell after its run (TakeFailures).
class CStatisticsDAO {
public:
    // The words of the run-time errors caught since the last call, each once, in the order they
    // first came (CaughtFailures); the list starts again empty. A window tells them (TellFailure).
    QStringList TakeFailures() { return failures_.Take(); }

    // The statistics cell of the last call whose cell was found; none before.
    std::shared_ptr<CCell> SCell;

    std::optional<StatisticsList> SGetStatisticsInfo(const QString& fileName) const;

    // Whether the text, trimmed and cut at its first "(", is the name of a statistics function,
    // in any letter case.
    bool SIsFunC(const QString& s) const;

    // The value: a sum for a number cell, the last row's text for a text cell, the code's name for
    // a code cell.
    bool SGValue(QString& retValue, const QString& s);
    // The number of values that are not NULL.
    bool SCount(QString& retValue, const QString& s);
    // The number of distinct values, NULL counting as one.
    bool SCountP(QString& retValue, const QString& s);
    // The average, formatted by the cell's number mask; fails when nothing is counted.
    bool SAvg(QString& retValue, const QString& s);
    bool SCountIF(QString& retValue, const QString& s);
    // A sum, or for a text cell the last matching row's text (a NULL as "0"); never a code's name.
    bool SSumIf(QString& retValue, const QString& s);
    bool SAvgIF(QString& retValue, const QString& s);

    // The definition of a cell into RetCell as a new record; false, RetCell kept, when there is none.
    bool SGetCellValue(std::shared_ptr<CCell>& RetCell, qint32 rsid, qint32 sheetid, const QString& cell);
    // The current unit, department and year that "[U]", "[D]" and "[Y]" stand for.
    void SSetInitUDY(const QString& u, const QString& D, const QString& Y);

    const QString& InitUnitID() const { return initUnitID_; }
    const QString& InitDeptID() const { return initDeptID_; }
    const QString& InitYear() const { return initYear_; }

    struct Function;  // what one statistics function adds to the common frame

private:
    bool Evaluate(const Function& f, QString& retValue, const QString& s);

    QString initUnitID_, initDeptID_, initYear_;
    // Kept by the const functions too: their failures are the caller's to tell all the same.
    mutable CaughtFailures failures_;
};
