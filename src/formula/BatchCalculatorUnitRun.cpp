/*
 * Applies one list of formula entries to many units, storing a value per unit and entry. Both
 * public runs go through RunOverUnits, which takes the run guard, reads the entries, selects the
 * units and then hands each entry to Compute or RollUp. These find the current unit in the
 * calculator's members, which the loop sets before each call. A failed entry makes the result
 * false but does not stop the others.
 */
#include "formula/BatchCalculator.h"
#include "formula/BatchCalculatorInternal.h"

#include "appcore/Settings.h"
#include "db/SqlText.h"
#include "formula/CellRefs.h"
#include "framework/CellRecords.h"
#include "framework/FrameworkGlobals.h"
#include "platform/ProgressText.h"

#include <vector>

// The batch calculator's runs over units: given formulas calculated for every reporting unit, and
// summary units' cells rolled up from the units below them.

using namespace formulanew;

namespace {

// A panel left empty is skipped, so a caller need not supply both texts.
void Show(const ProgressText& panel, const QString& text)
{
    if (panel) panel(text);
}

// One entry of a run over units: "rsid|sheet|G|x|label|x|formula".
struct RunEntry {
    qint32 rsid = 0, sheetid = 0;
    bool fixedCell = false;
    QString label, formula;
};

// Every entry read before anything is stored, so a malformed one stops the run untouched.
std::vector<RunEntry> ReadEntries(const QStringList& formulas)
{
    std::vector<RunEntry> entries;
    for (const QString& element : formulas) {
        const QStringList fields = element.trimmed().split(QLatin1Char('|'));
        // "2|5|G|x|B4|x|SUM(A1:A3)" gives report set 2, sheet 5, a fixed cell, label B4 and the
        // formula. Fields after the seventh are ignored, so a formula must hold no "|".
        if (fields.size() < 7)
            throw RuntimeError(kErrSubscript, QStringLiteral("公式项“%1”不足七项").arg(element.trimmed()));
        RunEntry e;
        e.rsid = ToWholeNumber(fields[0]);
        e.sheetid = ToWholeNumber(fields[1]);
        // Only an exact "G" means a fixed cell; any other text makes the entry a floating one.
        e.fixedCell = fields[2] == QLatin1String("G");
        e.label = fields[4];
        e.formula = fields[6];
        // The label's row and column later go into filters and field names such as Num3, so both
        // must be positive.
        if (GetRowNumber(e.label) <= 0 || GetColNumber(e.label) <= 0)
            throw RuntimeError(kErrInvalidCall, QStringLiteral("公式项“%1”的单元格“%2”无效").arg(element.trimmed(), e.label));
        entries.push_back(e);
    }
    return entries;
}

// The units of a run: reporting (0) or summary (1) units with a data status of the current
// report set, department "00".
RecordsetPtr RunUnits(int unitType, const QString& order)
{
    // The status rows are looked up under 1 for report sets 1 and 3 and under 2 for the others.
    // The report sets named in the entries play no part in this choice.
    const qint32 current = gCurReportSet->rsid();
    const QString rsid = current == 1 || current == 3 ? QStringLiteral("1") : QStringLiteral("2");
    return Query(QStringLiteral("SELECT a.UnitID, a.UnitName FROM Unit a,") + gTablePrefix +
                 QStringLiteral("DataStatus b") + QStringLiteral(" where a.unittype=") + IdText(unitType) +
                 QStringLiteral(" and a.unitid=b.unitid and b.rsid=") + rsid + QStringLiteral(" and b.deptid='00'") +
                 order);
}

}  // namespace

bool BatchCalculator::RunOverUnits(const QString& tag, const FormulaRunStatus& status, bool summaries, const QStringList& formulas)
{
    bool allDone = true;
    const bool ran = Trapped(failures_, tag, [&] {
        // Taken inside the trap, so that a refusal is kept in the failure list like other errors.
        RunGuard guard;
        const std::vector<RunEntry> entries = ReadEntries(formulas);
        RecordsetPtr units;
        // Caught here and not by the outer trap, so that the panels and the bar are still reset at
        // the end.
        try {
            // Higher cgrade first: a summary unit adds up values stored for its children, so those
            // must be finished before it.
            units = summaries ? RunUnits(1, QStringLiteral(" order by a.cgrade desc ")) : RunUnits(0, QString());
        } catch (const QueryRefused&) {
            allDone = false;
        }
        if (units && !units->Eof()) {
            if (status.meter) status.meter->SetRange(0, units->RecordCount());
            int n = 0;
            for (; !units->Eof(); units->MoveNext()) {
                RepaintDuringWork();
                ++n;
                const QString unit = Text(*units, "UnitID");
                if (status.meter && status.meter->Maximum() > status.meter->Value()) status.meter->SetValue(n);
                Show(status.first, (summaries ? QStringLiteral("正在计算汇总单位: ") : QStringLiteral("正在计算单位: ")) +
                                       Text(*units, "UnitName"));
                for (const RunEntry& e : entries) {
                    RepaintDuringWork();
                    Show(status.second, QString());
                    // Set after the repaint, which can let window code run, and left at the last
                    // entry's values when the run ends.
                    unitId_ = unit;
                    deptId_ = QStringLiteral("00");
                    rsid_ = e.rsid;
                    // In a summary run the formula is not evaluated; its text only marks the cell
                    // as one to roll up.
                    if (e.formula.trimmed().isEmpty()) continue;
                    // The right side of &= is evaluated even when allDone is already false, so
                    // later entries are still calculated.
                    allDone &= summaries ? RollUp(e.rsid, e.sheetid, e.label, e.fixedCell) : Compute(e.rsid, e.sheetid, e.label, e.fixedCell, e.formula);
                }
            }
        }
        Show(status.first, summaries ? QStringLiteral("计算完成!") : QString());
        Show(status.second, QString());
        if (status.meter) status.meter->SetValue(status.meter->Minimum());
        return true;
    });
    // Without units the result is true; false needs a trapped error, a refused query or a failed
    // entry.
    return ran && allDone;
}

bool BatchCalculator::Compute(qint32 rsid, qint32 sheetid, const QString& label, bool fixedCell, const QString& formula)
{
    double value = 0;
    // The head may move its sheet id to a sheet it reads from; the copy keeps sheetid as the place
    // where the result is stored.
    qint32 sheet = sheetid;
    if (!(this->*HeadFor(formula, false))(value, formula, rsid, sheet)) return false;
    // The head's own trap has ended by now, so storing needs another one.
    return Trapped(failures_, QStringLiteral("[ExplainSpecifyFormual]:"), [&] {
        StoreValue(rsid, sheetid, label, fixedCell, value);
        return true;
    });
}

// Children holding 10 and 15 give 25. Without children or stored rows the sum is NULL, read as 0,
// and that 0 is stored.
bool BatchCalculator::RollUp(qint32 rsid, qint32 sheetid, const QString& label, bool fixedCell)
{
    return Trapped(failures_, QStringLiteral("[ExplainSpecifyFormualC]:"), [&] {
        const QString children = QStringLiteral(" and a.unitid=b.unitid and b.FatherID=") + SqlQuote(unitId_) +
                                 QStringLiteral(" and Deptid='00'");
        const QString where =
            QStringLiteral(" where a.rsid=") + IdText(rsid) + QStringLiteral(" and a.sheetid=") + IdText(sheetid);
        // A fixed cell is matched by its label, a floating one by IndexRowPos, so a single
        // floating row position is added up across the children.
        const double value =
            fixedCell ? FirstValue(QStringLiteral("select sum(a.DataValue) as val from ") + gTablePrefix +
                                   QStringLiteral("FixReportData a,unit b") + where + QStringLiteral(" and a.cell=") +
                                   SqlQuote(label) + children)
                      : FirstValue(QStringLiteral("select sum(a.NUM") + IdText(GetColNumber(label)) +
                                   QStringLiteral(") as val from ") + gTablePrefix +
                                   QStringLiteral("FloatReportData a,unit b") + where +
                                   QStringLiteral(" and a.IndexRowPos=") + IdText(GetRowNumber(label)) + children);
        StoreValue(rsid, sheetid, label, fixedCell, value);
        return true;
    });
}

bool BatchCalculator::ExplainSpecifyFormual(const QStringList& formulas, const FormulaRunStatus& status)
{
    // The tag given here marks errors of the run as a whole; a head logs under its own name.
    return RunOverUnits(QStringLiteral("[ExplainSpecifyFormual]:"), status, false, formulas);
}

bool BatchCalculator::ExplainSpecifyFormualC(const QStringList& formulas, const FormulaRunStatus& status)
{
    return RunOverUnits(QStringLiteral("[ExplainSpecifyFormualC]:"), status, true, formulas);
}
