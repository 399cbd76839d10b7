/*
 * Collects formula cells into the table TempCountFormulaCell and then works through that table,
 * writing each result back to the report data. CalculateFormula runs the two phases in order:
 * InitTmpFormulaTable fills the table from the chosen sheets and, through the recursive
 * InitTmpFormulaSub, adds the formula cells they read on other sheets; CalculateCollectedCells
 * reads the rows by FormulaOrder, evaluates them and passes the numbers to StoreValue. The phases
 * share nothing but the table and the object's own settings, so collecting has to finish before
 * calculating starts.
 */
#include "formula/BatchCalculator.h"
#include "formula/BatchCalculatorInternal.h"

#include "db/SqlText.h"
#include "formula/CellRefs.h"
#include "framework/FrameworkGlobals.h"
#include "platform/ProgressText.h"

// The batch calculator's work table: the formula cells of the chosen sheets with the cells they
// read, calculated in order, and the storing of a value in a unit's fixed cell or floating row.

using namespace formulanew;

namespace {

const QString kWorkColumns = QStringLiteral("Rsid,sheetid,Cell,CellType,IsFloatRow,Formula,FormulaOrder,CellFormulaConn");

}  // namespace

// Picks the target by fixedCell. A floating cell's label gives both the column name and the row
// key: C12 sets NUM3 on the row with IndexRowPos=12. A fixed cell is found by its label text, and
// its row is created when there is none yet. An infinite or NaN value raises the overflow error in
// NumberText, so no statement carrying it is run.
void BatchCalculator::StoreValue(qint32 rsid, qint32 sheetid, const QString& label, bool fixedCell, double value) const
{
    const qint32 row = GetRowNumber(label), col = GetColNumber(label);
    const QString where = QStringLiteral(" where UnitID=") + SqlQuote(unitId_) + QStringLiteral(" and Deptid=") +
                          SqlQuote(deptId_) + QStringLiteral(" and RSID=") + IdText(rsid) +
                          QStringLiteral(" and SheetID=") + IdText(sheetid);
    // A floating value is only ever an update: when no row has that IndexRowPos, the statement
    // matches nothing and no row is added.
    if (!fixedCell) {
        Execute(QStringLiteral("UPDATE ") + gTablePrefix + QStringLiteral("FloatReportData SET NUM") + IdText(col) +
                QLatin1Char('=') + NumberText(value) + where + QStringLiteral(" and IndexRowPos=") + IdText(row));
        return;
    }
    // The row is updated in place, so its other columns (text value, memo, adjustment) stay.
    const QString cellWhere = where + QStringLiteral(" and Cell=") + SqlQuote(label);
    // The count decides between update and insert, so it shares one transaction with the write
    // that depends on it.
    RunInTransaction([&] {
        if (FirstValue(QStringLiteral("Select count(*) as Val from ") + gTablePrefix + QStringLiteral("FixReportData") + cellWhere) > 0)
            Execute(QStringLiteral("UPDATE ") + gTablePrefix + QStringLiteral("FixReportData SET DataValue=") +
                    NumberText(value) + QStringLiteral(",RowPos=") + IdText(row) + QStringLiteral(",ColPos=") +
                    IdText(col) + QStringLiteral(",BaseCell=") + SqlQuote(label) + QStringLiteral(",BaseRow=") +
                    IdText(row) + cellWhere);
        else
            Execute(
                QStringLiteral("INSERT INTO ") + gTablePrefix +
                QStringLiteral(
                    "FixReportData(UnitID,Deptid,RSID,SheetID,Cell,DataValue,RowPos,ColPos,BaseCell,BaseRow) VALUES(") +
                SqlQuote(unitId_) + QLatin1Char(',') + SqlQuote(deptId_) + QLatin1Char(',') + IdText(rsid) +
                QLatin1Char(',') + IdText(sheetid) + QLatin1Char(',') + SqlQuote(label) + QLatin1Char(',') +
                NumberText(value) + QLatin1Char(',') + IdText(row) + QLatin1Char(',') + IdText(col) + QLatin1Char(',') +
                SqlQuote(label) + QLatin1Char(',') + IdText(row) + QLatin1Char(')'));
        return true;
    });
}

bool BatchCalculator::CalculateFormula()
{
    return Trapped(failures_, QStringLiteral("[CalculateFormula]:"), [&] {
        // The guard lives until the end of this block and so spans both phases. A failed
        // collection short-circuits the &&, and a half-filled table is not calculated.
        RunGuard guard;
        return InitTmpFormulaTable() && CalculateCollectedCells();
    });
}

// Fills the table in one of two ways. Without a sheet list it takes the formula cells of every
// sheet in condList. With one it takes those of the chosen sheets and then follows their
// references into the remaining sheets of condList.
bool BatchCalculator::InitTmpFormulaTable()
{
    return Trapped(failures_, QStringLiteral("[InitTmpFormulaTable]:"), [&] {
        // Rows left from an earlier run would otherwise be calculated again along with the new
        // ones.
        Execute(QStringLiteral("Delete From TempCountFormulaCell"));
        const QString condList = GetSheetListByCond(sheetCond_);
        const QString insert = QStringLiteral(" insert into TempCountFormulaCell(") + kWorkColumns +
                               QStringLiteral(") ") + QStringLiteral(" Select ") + kWorkColumns +
                               QStringLiteral(" from cell where rsid=") + IdText(rsid_);
        const QString formulaCells = QStringLiteral(" and (Formula <>'' or Formula is not null) and IsFloatRow<>'Y' ");
        if (sheetList_.isEmpty()) {
            // With no sheet that meets the condition nothing is calculated.
            if (condList.isEmpty()) return true;
            // No references are followed here: InitTmpFormulaSub adds only cells on sheets in
            // condList, and the formula cells of all those sheets are taken by this statement
            // already.
            Execute(insert + formulaCells + QStringLiteral(" and sheetid in (") + QString(condList).replace(QLatin1Char('|'), QLatin1Char(',')) +
                    QLatin1Char(')'));
            return true;
        }
        // Only ids that are also in condList (numbers from gSheets) reach the statement.
        QStringList chosen;
        // The bars at both ends make the search match whole ids: "|2|" is not found in "|12|5|",
        // while a bare "2" would be. With condList "3|12|5" and sheetList "12|7" only 12 is
        // chosen.
        const QString conds = QLatin1Char('|') + condList + QLatin1Char('|');
        for (const QString& id : sheetList_.split(QLatin1Char('|')))
            if (conds.contains(QLatin1Char('|') + id + QLatin1Char('|'))) chosen << id;
        if (chosen.isEmpty()) return true;
        Execute(insert + QStringLiteral(" and sheetid in (") + chosen.join(QLatin1Char(',')) + QLatin1Char(')') + formulaCells);
        const RecordsetPtr rs = Query(QStringLiteral("Select * from TempCountFormulaCell"));
        for (; !rs->Eof(); rs->MoveNext()) {
            RepaintDuringWork();
            // Each collected cell starts a chain of its own, with itself as the first node,
            // written like "3!B5".
            QStringList path;
            path << IdText(ToNumber(rs->Fields(QStringLiteral("sheetid")).Value())) + QLatin1Char('!') +
                        Text(*rs, "Cell").toUpper();
            if (!InitTmpFormulaSub(rs->Fields(QStringLiteral("Rsid")).Value().toInt(), rs->Fields(QStringLiteral("sheetid")).Value().toInt(),
                                   condList, sheetList_, Text(*rs, "CellFormulaConn"), path))
                return false;
        }
        return true;
    });
}

// Walks the "|"-separated references of one cell depth first. Each formula cell found on a sheet
// outside the selection is inserted, and its own CellFormulaConn is followed in the same way. The
// path holds just the cells between the starting cell and the current one, and it is handed back
// as it was received.
bool BatchCalculator::InitTmpFormulaSub(qint32 rsid, qint32 sheetid, const QString& condList, const QString& sheetList,
                                    const QString& references, QStringList& path)
{
    return Trapped(failures_, QStringLiteral("[InitTmpFormulaSub]:"), [&] {
        const QString list = references.trimmed();
        if (list.isEmpty()) return true;
        qint32 sheet = sheetid;
        for (const QString& reference : list.split(QLatin1Char('|'))) {
            RepaintDuringWork();
            QString label;
            ParseSheetCellRef(reference, sheet, label);
            const QString id = IdText(sheet);
            // Sheets in sheetList are passed over because their formula cells were inserted before
            // the walk began; sheets outside condList take no part in the calculation.
            if ((QLatin1Char('|') + sheetList + QLatin1Char('|')).contains(QLatin1Char('|') + id + QLatin1Char('|')) ||
                !(QLatin1Char('|') + condList + QLatin1Char('|')).contains(QLatin1Char('|') + id + QLatin1Char('|')))
                continue;
            const QString cellWhere = QStringLiteral(" from cell where rsid=") + IdText(rsid) +
                                      QStringLiteral(" and sheetid =") + id + QStringLiteral(" and cell=") +
                                      SqlQuote(label);
            const RecordsetPtr rs = Query(QStringLiteral(" Select ") + kWorkColumns + cellWhere);
            if (rs->Eof()) continue;
            const QString formula = Text(*rs, "Formula").trimmed();
            // A floating cell or one without a formula has nothing to calculate here, so the chain
            // ends at it.
            if (Text(*rs, "IsFloatRow").trimmed() == QLatin1String("Y") || formula.isEmpty()) continue;
            const QString node = id + QLatin1Char('!') + label.toUpper();
            // Only a cell on the current chain makes a loop; one reached twice by separate
            // branches is allowed. For 3!A1 → 4!B2 → 4!C2 → 4!B2 the second 4!B2 is found in the
            // path and the message shows the whole chain. Without this test the recursion would
            // not end.
            if (path.contains(node))
                throw RuntimeError(kErrInvalidCall,
                                   QStringLiteral("单元格的引用成环：%1").arg((path + QStringList{node}).join(QStringLiteral(" → "))));
            Execute(QStringLiteral("insert into TempCountFormulaCell(") + kWorkColumns + QStringLiteral(") Select ") + kWorkColumns +
                    cellWhere);
            path << node;
            const bool followed = InitTmpFormulaSub(rsid, sheet, condList, sheetList, Text(*rs, "CellFormulaConn").trimmed(), path);
            // Taken off before the result is looked at, so the next reference starts from the same
            // path whether or not this one succeeded.
            path.removeLast();
            if (!followed) return false;
        }
        return true;
    });
}

// Keeps going after a cell fails: the failure only turns the result to false, and the remaining
// cells are still evaluated and stored.
bool BatchCalculator::CalculateCollectedCells()
{
    return Trapped(failures_, QStringLiteral("[ExplainFormual]:"), [&] {
        // A cell read by several others is inserted once for each of them; distinct folds these
        // copies so that it is calculated once.
        const RecordsetPtr rs = Query(QStringLiteral("Select distinct *  from TempCountFormulaCell order by Rsid,FormulaOrder,sheetid,Cell"));
        bool allDone = true;
        for (; !rs->Eof(); rs->MoveNext()) {
            RepaintDuringWork();
            const qint32 rsid = rs->Fields(QStringLiteral("Rsid")).Value().toInt();
            const qint32 sheetid = rs->Fields(QStringLiteral("Sheetid")).Value().toInt();
            const QString label = Text(*rs, "Cell");
            const QString formula = Text(*rs, "Formula");
            if (formula.trimmed().isEmpty()) continue;
            const HeadProc proc = HeadFor(formula, true);
            if (!proc) continue;
            double value = 0;
            // The head works with a copy, so the result is stored under the sheetid the record
            // named.
            qint32 sheet = sheetid;
            if (!(this->*proc)(value, formula, rsid, sheet)) {
                allDone = false;
                continue;
            }
            const bool fixedCell = Text(*rs, "IsFloatRow") == QLatin1String("N");
            // The &= evaluates its right side even when allDone is already false, so an earlier
            // failure doesn't keep this value from being stored. The inner trap limits a storing
            // error to this one cell.
            allDone &= failures_.Trap(QStringLiteral("[ExplainFormual]:"), false, [&] {
                StoreValue(rsid, sheetid, label, fixedCell, value);
                return true;
            });
        }
        return allDone;
    });
}

