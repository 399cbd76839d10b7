#pragma once
#include "framework/CellRecords.h"
#include "framework/Sheets.h"
#include "formula/UnitDataStore.h"
#include "appcore/ErrorTrap.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// The aggregation engine: holds a unit's report data in memory, evaluates cell formulas over it
// with its functions (sums, counts, conditional values, weighted averages over cells, floating
// row groups and the units of a summary) and serves the reference helpers of the other engines.
//
// A unit's data comes either from InitUnitData or from the owner, who hands in its own lists
// (the engine then shares them) and the cell index. Formulas are infix expressions: numbers,
// 'quoted texts', cell references (B5, sheet3!B5, 3!B5), function calls, + - * /, comparisons
// = <> > < >= <=, AND, OR, parentheses. Truth values are -1 and 0.
//
// The engine tells the clerk nothing (but for RefreshUnitInfo's own message, through the message
// seam): the run-time errors its functions catch are logged, give the function's failure value
// below, and their words wait in the engine's failure list (TakeFailures) for the caller to tell.
class CDept;
class CellBook;

// The text before a call's first "(", trimmed; the whole trimmed text without one.
QString HeadOf(const QString& text);

// The cell definitions of a sheet of the current report set that carry a formula or a unit
// attribute, in calculation order; null when they cannot be read. A run-time error
// ("[GetFormulaCells]:") is logged and its words left in why (cleared at entry) for the caller to
// tell, its box shown here without why.
std::shared_ptr<CCellDAO::List> GetFormulaCells(qint32 sheetId, QString* why = nullptr);

class CCountUtils {
public:
    CCountUtils();

    // The words of the run-time errors caught since the last call, each once, in the order they
    // first came (CaughtFailures); the list starts again empty. A window tells them (TellFailure).
    QStringList TakeFailures() { return failures_.Take(); }

    // Whether a formula starts with an upper-case "U", as written.
    bool IsUFormula(const QString& formula) const;
    // Whether the formula's head is GetCellValue (any case).
    bool IsExpFormula(const QString& formula) const;
    // The value of one function call written by `numberFormat` (a cell's dataLen, may be
    // empty); success becomes true. A blank formula gives 0 with success false; a head that is
    // no served function gives 0 and leaves success as it was.
    double CalFormula(const QString& formula, const QString& numberFormat, bool& success);
    // The value of an infix expression written by `numberFormat`. A malformed expression (an
    // operand or operator missing) gives 0 and leaves success as the caller set it; any other
    // error gives 0 with success false, logged as "[CalExpress]:".
    double CalcExpress(const QString& expression, const QString& numberFormat, bool& success);
    // Whether an expression is free of the evaluator's internal operator codes ^ | ~ ] [.
    bool CheckExp(const QString& expression) const;
    bool IsOperator(const QString& text) const;

    // Loads the unit's fixed records and floating rows of the current report set (one sheet, or
    // every sheet for sheet id 100; every department for an empty department id). The lists are
    // emptied first: a load that fails leaves them empty, its words in the failure list, and gives
    // false.
    bool InitUnitData(const QString& unitId, const QString& deptId, qint32 sheetId);
    // The unit of the last load that succeeded; empty before any and after a failed one.
    const QString& LoadedUnit() const { return loadedUnit_; }
    void AddFloatColl(FloatList& list, std::shared_ptr<CFloatReportData> row) const;

    // Fills a fixed record from a computed value (valueSet) or an entered text (textSet): numeric
    // cells take the number, "D" and "M" cells a date as YYYYMMDD / YYYYMM, text cells the text.
    void SetFixDataValue(CFixReportData& record, const CCell& cell, const QString& unitId, const QString& deptId,
                         bool valueSet, double value, bool textSet, const QString& text) const;
    // Fills a floating row of the cell's group at `rowPos`: the value goes into the number column
    // of the cell's column, a text by the cell's type ("D" and "M" both as YYYYMMDD).
    void SetFloatDataValue(CFloatReportData& row, qint32 rowPos, const CCell& cell, const QString& unitId,
                           const QString& deptId, bool valueSet, double value, bool textSet, const QString& text) const;
    // Gives a new row one empty text column and one empty number column per column of the sheet.
    void InitInsertFloatSD(CFloatReportData& row, const CSheet& sheet) const;
    // The definition of a referenced cell: through the index when it has the cell, else by sheet
    // and label in gCells. Null after a run-time error ("[GetCellCollect]:", in the failure list).
    std::shared_ptr<CCell> GetCellCollect(const CellIndexArray& index, const QString& reference) const;

    // The sheet of a reference: its prefix, or the current sheet `sheetid` without one.
    qint32 GetSheetId(const QString& reference) const;
    QString GetCellLabel(const QString& reference) const;

    // Properties.
    void SetIsCountUnit(bool v) { isCountUnit_ = v; }
    void SetSheetid(qint32 v) { sheetid_ = v; }
    qint32 sheetid() const { return sheetid_; }
    void SetUnitFixData(FixListPtr list) { unitFixData_ = std::move(list); }
    const FixListPtr& UnitFixData() const { return unitFixData_; }
    void SetUnitFixDataS(FixListsPtr lists) { unitFixDataS_ = std::move(lists); }
    const FixListsPtr& UnitFixDataS() const { return unitFixDataS_; }
    void SetUnitFloatData(FloatListPtr list) { unitFloatData_ = std::move(list); }
    const FloatListPtr& UnitFloatData() const { return unitFloatData_; }
    void SetUnitFloatDataS(FloatListsPtr lists) { unitFloatDataS_ = std::move(lists); }
    const FloatListsPtr& UnitFloatDataS() const { return unitFloatDataS_; }
    void SetCellAValue(const CellIndexArray& index) { cellAValue_ = index; }
    CellIndexArray CellAValue() const { return cellAValue_; }

    // Calculates the formula cells and unit-attribute cells of a unit on one sheet (or on every
    // sheet of gSheets, by position, for sheet id 100) against the loaded store, enters the
    // records into the store so later formulas see them and writes them back. `cells`, when
    // given, is the list calculated on each sheet; else each sheet's GetFormulaCells. One
    // transaction for the whole call; false, everything rolled back and logged as
    // "[CalCountData]:", after an error. The store keeps what was entered either way.
    bool CalCountData(const CUnit& unit, const CDept& dept, qint32 sheetId, const CCellDAO::List* cells = nullptr);

    // Translates a stored cell formula into a formula of the sheet book for the formula cell at
    // (curCol, curRow) on book sheet curSheet, whose floating row groups are searched between
    // startRow and endRow; the cells that feed a group aggregate get a ReinFormulaRow note naming
    // the formula cell. True with the translation in returnS (empty for formulas only the
    // database computes); false for a blank formula, a function over other units, or an error
    // ("[ExplainFormual]:", in the failure list). Nothing but notes is written into the book.
    bool TranslateFormula(QString& returnS, const QString& formula, CellBook& book, qint32 startRow, qint32 endRow,
                          qint32 curCol, qint32 curRow, qint32 curSheet);
    // An arithmetic formula with its references translated: other sheets gain the book's sheet
    // name and "!", floating-row cells move to curRow (unless it is -1). Errors are raised.
    QString ExplainBasicFormula(const QString& formula, const CellBook& book, qint32 curSheet, qint32 curRow) const;
    // The current year's stored number of the one cell of a GetValue(sheet!label) formula, for the
    // unit and department of SetTranslationUnit; "" when the argument is no cell. A reference
    // without "!" raises RuntimeError 9.
    QString ExplainGetValue(QString& formula) const;
    // The unit and department whose stored figures a translated GetValue shows; the window that
    // translates hands in its current unit.
    void SetTranslationUnit(const QString& unitId, const QString& deptId)
    {
        translationUnit_ = unitId;
        translationDept_ = deptId;
    }

    // Called by CalCountData after each sheet with the cells handled so far; the calculation
    // yields no events itself.
    std::function<void(qint64 cellsHandled)> CalcProgress;

private:
    using Member = double (CCountUtils::*)(const QString& formula);
    struct FunctionName {
        const char* name;
        Member member;  // null: a known name whose call is worth 0
    };
    static const FunctionName* FindFunction(const QString& token);
    bool IsFunctionName(const QString& token) const;

    // Evaluator.
    int GetTokenType(const QString& token) const;
    QString Calc(const QString& left, const QString& right, const QString& op, const QString& numberFormat);
    QString GetCellValue(const QString& reference, bool& isText);
    QString OperandText(const QString& token, const QString& numberFormat, bool& isText);

    // The text between a call's first "(" and its first ")"; RuntimeError 5 without them.
    static QString ArgumentText(const QString& formula);
    // The argument text split at ",".
    static QStringList Pieces(const QString& formula);
    // Piece n, RuntimeError 9 when the call has fewer.
    static QString Piece(const QStringList& pieces, int n);

    // Ranges walked in lock step: the first sets the number of steps; a shorter one goes on with
    // empty labels, worth 0.
    struct Ranges {
        qint32 sheet = 0;
        std::vector<QString> current;
        std::vector<QString> ends;
    };
    // One thing a step of a walk visits: a floating row of the step's groups, or the fixed
    // records of the step's rows.
    struct Candidate {
        std::shared_ptr<CFloatReportData> row;
        FixListPtr records;
    };
    using Visit = std::function<void(const Candidate& candidate, const std::vector<QString>& labels)>;
    // Range texts "start<sep>end" (or one cell) on the sheet of the first start.
    Ranges RangesOf(const std::vector<QString>& ranges, QChar separator) const;
    void WalkRanges(const FixList& fixed, const FloatList& floating, bool fixedPath, Ranges ranges,
                    const Visit& visit) const;
    double ValueAt(const Candidate& candidate, const QString& label) const;
    bool KeyMatches(const Candidate& candidate, const QString& keyLabel, const QString& keyValue) const;
    // The row kind of a range's first cell: fixed when its IsFloatRow is "N" (upper-cased first
    // when asked); a cell without definition is floating.
    bool IsFixedCell(const QString& reference, bool upperCase) const;
    // The definition of a cell argument; RuntimeError 91 when there is none.
    std::shared_ptr<CCell> DefinitionOf(const QString& reference) const;
    // One candidate's share of the two averages, read from the labels from `first` on: weight and
    // value add weight × value and weight; with three labels (a divisor range) divisor, first and
    // second add first × second and divisor. Absent values are left out.
    void AddWeighted(const Candidate& candidate, const std::vector<QString>& labels, std::size_t first,
                     double& numerator, double& divisor) const;
    // The two averages over one unit's lists: Σ(weight × value) / Σ weight, or with a divisor
    // range Σ(first × second) / Σ divisor.
    void AddAverage(const FixList& fixed, const FloatList& floating, bool fixedPath, const Ranges& ranges,
                    double& numerator, double& divisor) const;
    // SumAvg / SumAvg2 (2 or 3 ranges) on the current unit, and over the units of the collection.
    Ranges AverageRanges(const QString& formula, int rangeCount, bool upperCaseKind, bool& fixedPath) const;
    double AverageOfUnit(const QString& formula, int rangeCount, bool upperCaseKind);
    double AverageOverUnits(const QString& formula, int rangeCount);

    // Row aggregates.
    double CountIF(const QString& formula);
    double UIF(const QString& formula);
    double Sum(const QString& formula);
    // A range text "start:end" split at its first ":"; one cell gives an empty end.
    static std::pair<QString, QString> RangeEnds(const QString& range);
    // Adds to total the values of the labels from start to last on `sheet` in one unit's lists
    // (only the list of the path is needed); unset values are left out when skipAbsent.
    void SumRange(const FixListPtr& fixed, const FloatListPtr& floating, bool fixedPath, qint32 sheet,
                  const QString& start, const QString& last, bool skipAbsent, double& total) const;
    double SumIF(const QString& formula);
    double GetCellValueFormCollect(const QString& formula);
    double SumAvg(const QString& formula);
    double SumAvgIF(const QString& formula);
    double SumAvg2(const QString& formula);
    double SumAvg2IF(const QString& formula);
    bool CheckCondition(const QString& condition);
    bool HasCellValue(const FixList& list, const QString& reference, const QString& compareValue) const;
    bool HasCellValue(const FloatList& list, const QString& reference, const QString& compareValue) const;
    double GetListCellValue(const FixList& list, const QString& label) const;
    double GetListCellValue(const FloatList& list, const QString& label) const;
    double GetRowCellValue(const CFloatReportData& row, const QString& label) const;

    // Group aggregates.
    struct GroupArgs {
        QString keyValue;
        Ranges ranges;  // the key range first
        bool fixedPath = false;
    };
    // The arguments of a group function with a key range, a key value and `valueRanges` ranges;
    // none when its condition does not hold.
    std::optional<GroupArgs> GroupCall(const QString& formula, int valueRanges, bool upperCaseKind);
    double SumGroupIF(const QString& formula);
    double CountGroupIF(const QString& formula);
    // SumGroupAvgIF / SumGroupAvg2IF (2 or 3 value ranges): the average over the key's rows.
    double GroupAverage(const QString& formula, int valueRanges, bool upperCaseKind);
    double SumGroupAvgIF(const QString& formula);
    double SumGroupAvg2IF(const QString& formula);
    double SumGroupScaleIF(const QString& formula);

    // One sheet of CalCountData; cellsHandled and value run over the whole call.
    void CalcSheet(const CUnit& unit, const CDept& dept, qint32 sheetId, const CCellDAO::List& cells,
                   qint64& cellsHandled, double& value);

    // Translation heads.
    struct Place {
        CellBook& book;
        qint32 startRow, endRow, curCol, curRow, curSheet;
    };
    QString ExplainSum(const QString& formula, const Place& at, const QString& isFloat) const;
    QString ExplainSumAvg(const QString& formula, const Place& at) const;
    QString ExplainSumAvg2(const QString& formula, const Place& at) const;
    QString ExplainSumIf(const QString& formula, const Place& at) const;
    // The sheet rows of a floating row group (a label's column and template row) that are not
    // deleted.
    std::vector<qint32> GroupRows(const QString& label, const Place& at) const;
    // The weighted sum over X's group: numerator (Xi*Yi+...) and divisor (Xi+...), feeders noted.
    void GroupProducts(const QString& x, const QString& y, const Place& at, QString& numerator, QString& divisor) const;

    // Collection aggregates.
    double CSum(const QString& formula);
    double CSumAvg(const QString& formula);
    double CSumAvg2(const QString& formula);
    double CSumScal(const QString& formula);

    bool isCountUnit_ = false;
    QString translationUnit_, translationDept_;
    qint32 sheetid_ = 0;
    FixListPtr unitFixData_;
    FixListsPtr unitFixDataS_;
    FloatListPtr unitFloatData_;
    FloatListsPtr unitFloatDataS_;
    CellIndexArray cellAValue_;
    QString loadedUnit_;
    // Kept by const functions too: a look-up that fails is still this run's failure.
    mutable CaughtFailures failures_;
};
