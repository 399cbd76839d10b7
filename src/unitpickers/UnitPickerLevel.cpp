// The unit picker's level: the units it reads, the tree and the list built from them, moving down,
// up and to a typed code within the tree of units.
#include "unitpickers/UnitPicker.h"

#include "appcore/ErrorTrap.h"
#include "appcore/Globals.h"
#include "appcore/Messages.h"
#include "appui/FormHelpers.h"
#include "db/DBTable.h"
#include "db/Dialect.h"
#include "db/RefCaches.h"
#include "db/SqlText.h"
#include "cellui/CellView.h"
#include "platform/MessageBox.h"
#include "platform/ProgressText.h"
#include "units/UnitGlobals.h"
#include "unitpickers/UnitNodeTree.h"
#include "units/UnitTree.h"

#include <QHash>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSet>

namespace {

// Compared with the type text as stored, without trimming, wherever the list is coloured or hidden
// by kind.
const QString kSummary = QStringLiteral("1");

// Code of the first unit of the level, whose units count from 1. It is empty when nothing is
// loaded, when the level holds no unit and when the first unit has no code; MoveUp takes all three
// as a parent that was not found.
QString HeadCode()
{
    return gSelUnits.Loaded() && gSelUnits.UBound() >= 1 ? gSelUnits[1]->UnitID().toString() : QString();
}

}  // namespace

bool UnitPicker::FillLevel()
{
    return LoggedTrap(QStringLiteral("[InitUnitValue]:"), false, [&] {
        // Where the database walks the tree in the query; elsewhere the picker picks from the level
        // already loaded.
        if (mode_.subtreeInOneQuery && CurrentDialect().subtreeInOneQuery) {
            // Stays empty when the database refuses the query, and the level is then assigned
            // empty too.
            CNewUnitDao::List subtree;
            GetSubtreeInOneQuery(gCurUnit->UnitID().toString(), subtree);
            // The copy has to come before the next statement, which moves the units out of the
            // local list.
            subtreeUnits_ = subtree;
            gSelUnits.Assign(std::move(subtree));
        } else {
            gUnits.UBound();  // never loaded: subscript out of range
            gSelUnits = gUnits;
        }
        return true;
    }, TrapWhen::UnlessDebug, TrapReport::LogAndShow);
}

// Shows gSelUnits in both views, so it is called once the level is final: callers that may still
// reject a new level put the old one back instead of coming here. The tree and the list are both
// filled from the same units, and the two guards turn drawing on again even if a step throws.
void UnitPicker::Rebuild()
{
    // Drawn once at the end, not row by row.
    struct ListRebuild {
        CellBook& book;
        // Read before drawing is switched off below, so that the destructor restores the caller's
        // state rather than switching drawing on regardless.
        const bool redraw = book.Redraw();
        ~ListRebuild() { book.SetRedraw(redraw); }
    } list{*ListBook()};
    list.book.SetRedraw(false);
    const TreeRebuild tree(TreUnit);
    InitUnitTree();
    InitUnitCell();
}

// Works in two passes: the first maps each code to its node key, the second adds the nodes. A
// unit's parent key is therefore found even when the parent stands later in the level. The lock on
// syncing_ keeps OnNodeCheck from answering while nodes are being made.
void UnitPicker::InitUnitTree()
{
    QScopedValueRollback<bool> quiet(syncing_, true);
    TreUnit->RemoveAll();
    // The tree is already cleared here, so a level that was never loaded leaves it empty instead
    // of showing the former units.
    if (!gSelUnits.Loaded()) return;
    // The node's key of each code of the level, found as the database finds a unit's parent
    // (CodeKey), whatever the case or blanks of the link.
    QHash<QString, QString> level;
    for (int i = 1; i <= gSelUnits.UBound(); ++i) {
        const QString code = gSelUnits[i]->UnitID().toString();
        level.insert(CodeKey(code), UnitNodeTree::KeyOf(code));
    }
    {
        const TreeFill fill(TreUnit);
        for (int i = 1; i <= gSelUnits.UBound(); ++i) {
            RepaintWhenDue();
            // The trap sits inside the loop, so a unit that fails is skipped and the rest are
            // still added. The return in the summary test likewise leaves just this unit out.
            IgnoreErrors([&] {
                const CNewUnitDao::Ptr& unit = gSelUnits[i];
                // The type is read as a number here: "1" and " 1 " both pass, while text that is
                // no number gives 0 and is left out.
                if (mode_.summaryOnly && unit->UnitType().toString().trimmed().toInt() != 1) return;
                const QString father = unit->FatherID().toString();
                // A parent outside the level gives the same empty key as no parent at all, so the
                // head of a partial level is added like a top unit.
                const QString parentKey = father.isEmpty() ? QString() : level.value(CodeKey(father));
                TreUnit->Add(parentKey, UnitNodeTree::KeyOf(unit->UnitID().toString()), unit->UnitName().toString());
            });
        }
        TreUnit->SetNodeLook();
    }
    TreUnit->ExpandWhole();
}

// Prepares the sheet for a number of units: row 0, the title row and one row for each unit. With 3
// units that makes 5 rows, 0 to 4, and the units take rows 2 to 4. The callers fill the cells
// afterwards, because the unit area is cleared here.
void UnitPicker::SetUpListSheet(int unitRows)
{
    CellBook& b = *ListBook();
    b.ShowSheetLabel(false);
    b.ShowGridLine(false);
    b.SetSelectMode(0, mode_.multiSelect ? 1 : 2);
    b.SetCols(kLastCol + 1, 0);
    b.SetRowHeight(0, 30, kTitleRow, 0);
    const int fixed = b.FindColorIndex(gCellFixedColor);
    // Indexed by column in the loop below, so the array needs an entry for each column from 0 to
    // kLastCol; a new column needs its title here as well.
    const QString titles[] = {QString(), QString(), QStringLiteral("执行单位代码"), QStringLiteral("执行单位名称"),
                              QStringLiteral("单位类型"), QStringLiteral("上级单位")};
    for (int c = 0; c <= kLastCol; ++c) {
        b.SetCellBackColor(c, kTitleRow, 0, fixed);
        b.SetCellAlign(c, kTitleRow, 0, 36);
        b.SetCellString(c, kTitleRow, 0, titles[c]);
        if (c >= kColCode) b.SetCellInput(c, kTitleRow, 0, kCellInputDisplay);
    }
    b.SetRows(unitRows + 2, 0);
    const int last = LastRow();
    // The rows of the level shown before go, with their checks and hiding.
    b.ClearArea(kColCheck, kFirstUnitRow, kLastCol, last, 0, kCellClearAll);
    b.SetRowUnhidden(kFirstUnitRow, last);
}

// Writes unit i to row i + 1 and builds what OnNodeCheck relies on afterwards: rowOfCode_, to go
// from a node straight to its row, and copyAllChecks_, which says that this short way is not
// enough. All checks start at 0.
bool UnitPicker::InitUnitCell()
{
    return LoggedTrap(
        QStringLiteral("[InitUnitCell]:"), false,
        [&] {
            QScopedValueRollback<bool> quiet(syncing_, true);
            CellBook& b = *ListBook();
            const int units = gSelUnits.UBound();
            // The clamp keeps the row count from falling below the two top rows when the upper
            // bound is negative; the loop then has no turn.
            SetUpListSheet(std::max(units, 0));
            const int summary = b.FindColorIndex(gCellCollectFontColor), other = b.FindColorIndex(gCellDefaultFontColor);
            QHash<QString, QString> typeNames;  // a level holds two or three kinds
            rowOfCode_.clear();
            copyAllChecks_ = false;
            for (int i = 1; i <= units; ++i) {
                RepaintWhenDue();
                const CNewUnitDao::Ptr& unit = gSelUnits[i];
                const int r = i + 1;
                const QString type = unit->UnitType().toString();
                const QString code = unit->UnitID().toString();
                // The map holds one row for each code. If rows 2 and 3 share a code, it ends up
                // with row 3 and a tick copied through it would miss row 2, so the flag sends
                // OnNodeCheck through SyncTreeToGrid, which visits each row. The test must precede
                // the insert, or every code would look like a duplicate.
                if (code.isEmpty() || rowOfCode_.contains(code)) copyAllChecks_ = true;
                rowOfCode_.insert(code, r);
                auto name = typeNames.constFind(type);
                // Each type is translated once and then taken from the map, which spares a TransId
                // call for each row.
                if (name == typeNames.cend()) name = typeNames.insert(type, TransId(QStringLiteral("UnitType"), type));
                b.SetCheckBoxCell(kColCheck, r, 0);
                b.SetCellDouble(kColCheck, r, 0, 0);
                b.SetCellString(kColCode, r, 0, code);
                b.SetCellString(kColName, r, 0, unit->UnitName().toString());
                b.SetCellString(kColType, r, 0, *name);
                b.SetCellString(kColFather, r, 0, unit->FatherID().toString());
                for (int c : {kColCode, kColName}) b.SetCellTextColor(c, r, 0, type == kSummary ? summary : other);
                // Rows are hidden rather than left out, so unit i stays in row i + 1 and
                // rowOfCode_ stays right. With both modes set, the first test hides the summary
                // units and the second the others, which leaves no unit row visible.
                if ((mode_.baseOnlyListOnly && type == kSummary) || (mode_.summaryOnly && type != kSummary)) b.SetRowHidden(r, r);
                b.SetCellAlign(kColCheck, r, 0, 36);
                for (int c = kColCode; c <= kLastCol; ++c) {
                    b.SetCellAlign(c, r, 0, 33);
                    b.SetCellInput(c, r, 0, kCellInputDisplay);
                }
            }
            if (units >= 1) b.MoveToCell(kColCheck, kFirstUnitRow, 0);
            FormatUnitGrid(b);
            b.SetColWidth(1, 20, kColCheck, 0);
            b.SetColWidth(1, 120, kColCode, 0);
            b.SetColWidth(1, 230, kColName, 0);
            b.SetColHidden(0, 0);
            // Hidden but still in use: OnGridCellMoved finds parents and children through the
            // father column.
            b.SetColHidden(kColType, kColFather);
            b.SetRowHidden(0, 0);
            CheckB();
            return true;
        },
        TrapWhen::UnlessDebug, TrapReport::ShowOnly);
}

// Fits the controls to single or multiple choice. It runs at the end of each InitUnitCell, which
// also brings the tree's checks back in multi-selection after ShowInventoryTop has switched them
// off.
void UnitPicker::CheckB()
{
    LoggedTrap(
        QStringLiteral("[CheckB]:"), false,
        [&] {
            QScopedValueRollback<bool> quiet(syncing_, true);
            TreUnit->ShowChecks(mode_.multiSelect);
            for (QPushButton* b : {CmdAllSel, CmdNoSel, CmdTurnSel}) b->setEnabled(mode_.multiSelect);
            if (!mode_.multiSelect) {
                ListBook()->SetColHidden(kColCheck, kColCheck);
                Frame4->resize(Frame4->width(), Px(1205));
            }
            return true;
        },
        TrapWhen::UnlessDebug, TrapReport::LogOnly);
}

// Allows moving down according to the type of the first unit: "0" disables the button, any other
// type enables it. Outside withinCurrentUnit, or with an empty level, the button keeps its state.
// OnDoubleClick obeys the same button.
void UnitPicker::SetMoveDownByHead()
{
    if (mode_.withinCurrentUnit && gSelUnits.Loaded() && gSelUnits.UBound() >= 1)
        cmdboy2->setEnabled(gSelUnits[1]->UnitType().toString() != QLatin1String("0"));
}

// The code chosen in the view in front. The parameter acts on the list alone; a code from the tree
// is returned as its node gives it.
QString UnitPicker::ChosenCode(bool trimmedInList) const
{
    if (TreeInFront()) return UnitNodeTree::Code(TreUnit->Selected());
    const QString text = ListBook()->GetCellString(kColCode, ListBook()->GetCurrentRow(), 0);
    return trimmedInList ? text.trimmed() : text;
}

// Replaces the level with the one InitSelUnitInfo loads for the chosen unit, and rebuilds the
// views only if that level has more than one entry.
void UnitPicker::MoveDown()
{
    IgnoreErrors([&] {
        const QString code = ChosenCode(true);
        if (code.isEmpty()) return;
        QString why;
        const CNewUnitDao::Ptr unit = GetUnitInfo(code, true, &why);
        TellFailure(why);
        // Kept before InitSelUnitInfo overwrites the global level, so that the views and gSelUnits
        // still agree when the move is refused.
        const RefArray<CNewUnit> shown = gSelUnits;
        if (!InitSelUnitInfo(code)) return;
        // An upper bound of 1 is a single unit with nothing below it; from 2 upwards there is
        // something to show.
        if (gSelUnits.UBound() <= 1) {
            gSelUnits = shown;
            ShowMessageBox((unit ? unit->UnitName().toString() : QString()) + QStringLiteral("单位暂没有下级单位"), kMsgOk,
                           kProductTitle);
            return;
        }
        Rebuild();
        SetMoveDownByHead();
    });
}

// Goes from the chosen unit to its FatherID and loads the level of that parent. The choice is
// checked for the view in front first: the tree needs a selected node, the list a row below the
// title.
void UnitPicker::MoveUp()
{
    IgnoreErrors([&] {
        if (TreeInFront() && !TreUnit->Selected()) {
            ShowMsg(QStringLiteral("请先选择单位"));
            return;
        }
        if (!TreeInFront() && ListBook()->GetCurrentRow() < kFirstUnitRow) return;
        const QString code = ChosenCode(true);
        if (code.isEmpty()) return;
        QString why;
        const CNewUnitDao::Ptr unit = GetUnitInfo(code, true, &why);
        TellFailure(why);
        // A unit that was not found gets an empty parent too, and so takes the same way as a top
        // unit below.
        const QString father = unit ? unit->FatherID().toString() : QString();
        if (mode_.topFromInventory && father.isEmpty()) {
            ShowInventoryTop();
            return;
        }
        const QString noParent = (unit ? unit->UnitName().toString() : QString()) + QStringLiteral("单位暂没有上级单位");
        // A top unit has no parent to look up: the level stays.
        if (father.isEmpty()) {
            ShowMsg(noParent);
            return;
        }
        const RefArray<CNewUnit> shown = gSelUnits;
        if (!InitSelUnitInfo(father)) return;
        if (HeadCode().isEmpty()) {
            // The parent is not in TBLUNIT: the level list keeps agreeing with the views.
            gSelUnits = shown;
            ShowMsg(noParent);
            return;
        }
        Rebuild();
        SetMoveDownByHead();
    });
}

// Fills both views straight from the query, without passing through gSelUnits, which keeps the
// previous level. The nodes are all added without a parent, so the tree is flat. A refused query
// returns before anything is cleared, and the former level stays visible.
void UnitPicker::ShowInventoryTop()
{
    IgnoreErrors([&] {
        RecordsetPtr rs;
        if (!gDBTable.ExecQuery(QStringLiteral("select unitname,unitid,unittype from unit where grade=0"), rs, 3)) return;
        QScopedValueRollback<bool> quiet(syncing_, true);
        // rowOfCode_ is not refilled here and still points to rows of the previous level, so
        // checks must not be copied through it.
        copyAllChecks_ = true;
        TreUnit->RemoveAll();
        TreUnit->ShowChecks(false);
        SetUpListSheet(rs->RecordCount());
        CellBook& b = *ListBook();
        const int summary = b.FindColorIndex(gCellCollectFontColor), other = b.FindColorIndex(gCellDefaultFontColor);
        for (int r = kFirstUnitRow; !rs->Eof(); ++r, rs->MoveNext()) {
            const QString id = rs->Fields(QStringLiteral("unitid")).Text();
            const QString name = rs->Fields(QStringLiteral("unitname")).Text();
            const QString type = rs->Fields(QStringLiteral("unittype")).Text();
            TreUnit->Add(QString(), UnitNodeTree::KeyOf(id), name);
            b.SetCellString(kColCode, r, 0, id);
            b.SetCellString(kColName, r, 0, name);
            b.SetCellString(kColType, r, 0, type);
            for (int c : {kColCode, kColName}) b.SetCellTextColor(c, r, 0, type == kSummary ? summary : other);
        }
        TreUnit->SetNodeLook();
    });
}

// The dialect must provide subtreeInOneQuery, which FillLevel tests before coming here. Ordering
// by grade puts the lowest grade first, and the first unit is the one HeadCode and
// SetMoveDownByHead look at.
QString UnitPicker::SubordinatesSql(const Dialect& dialect, const QString& code)
{
    return QStringLiteral("SELECT a.* FROM Unit a WHERE 1=1") + dialect.subtreeInOneQuery(code) +
           QStringLiteral(" ORDER BY grade,UnitID,fatherid");
}

void UnitPicker::GetSubtreeInOneQuery(const QString& code, CNewUnitDao::List& out)
{
    LoggedTrapVoid(QStringLiteral("[GetSubordinates]:"), [&] {
        RecordsetPtr rs;
        if (!gDBTable.ExecQuery(SubordinatesSql(CurrentDialect(), code), rs, 3)) return;
        // Collected apart and moved to out after the last record, so an error halfway leaves the
        // caller's list as it was.
        CNewUnitDao::List units;
        for (; !rs->Eof(); rs->MoveNext()) {
            auto unit = std::make_shared<CNewUnit>();
            unit->SetUnitID(gDBTable.GetFieldValue(rs->Fields(QStringLiteral("UnitID")), QStringLiteral("N")));
            unit->SetUnitName(gDBTable.GetFieldValue(rs->Fields(QStringLiteral("UnitName")), QStringLiteral("N")));
            unit->SetUnitType(gDBTable.GetFieldValue(rs->Fields(QStringLiteral("UnitType")), QStringLiteral("N")));
            unit->SetGrade(gDBTable.GetFieldValue(rs->Fields(QStringLiteral("Grade")), QStringLiteral("Y")).toInt());
            units.push_back(std::move(unit));
        }
        out = std::move(units);
    }, TrapWhen::UnlessDebug, TrapReport::LogAndShow);
}

// Climbs from parent to parent while the grade is greater than the one asked for. From grade 4 to
// grade 2 that is two steps if each parent is one grade higher up; a unit already at the grade is
// returned itself. The unit passed in must not be null.
CNewUnitDao::Ptr UnitPicker::AncestorAtGrade(const CNewUnitDao::Ptr& unit, int grade)
{
    return LoggedTrap(QStringLiteral("[Compare2Gunit]:"), CNewUnitDao::Ptr(), [&] {
        // A broken or circular chain of parents never reaches the grade: no unit.
        QSet<QString> seen;
        CNewUnitDao::Ptr current = unit;
        while (current->Grade() > grade) {
            const QString father = current->FatherID().toString();
            if (father.isEmpty() || seen.contains(CodeKey(father))) return CNewUnitDao::Ptr();
            seen.insert(CodeKey(father));
            QString why;
            current = GetUnitInfo(father, true, &why);
            TellFailure(why);
            // An answer without a unit code counts as not found, like a null one.
            if (!current || !current->IsSet(CNewUnit::kUnitID)) return CNewUnitDao::Ptr();
        }
        // Grades may be skipped: a climb from 4 that lands on 1 when 2 was asked for ends the
        // loop, but yields no unit.
        return current->Grade() == grade ? current : CNewUnitDao::Ptr();
    }, TrapWhen::UnlessDebug, TrapReport::LogAndShow);
}

// True for the current unit and for units beneath it. With the current unit at grade 2, a unit at
// grade 4 is traced up to its ancestor at grade 2 and the codes are compared; another unit at
// grade 2 fails on its code, and one at grade 1 fails on its grade.
bool UnitPicker::WithinCurrent(const CNewUnitDao::Ptr& unit)
{
    const int g = unit->Grade(), c = gCurUnit->Grade();
    const QString current = gCurUnit->UnitID().toString();
    if (g > c) {
        const CNewUnitDao::Ptr ancestor = AncestorAtGrade(unit, c);
        return ancestor && ancestor->UnitID().toString() == current;
    }
    return g == c && unit->UnitID().toString() == current;
}

// Loads the level of a typed code, and accepts it if it has several units or a first unit with a
// code. In withinCurrentUnit mode the first unit must also pass WithinCurrent. A rejected level is
// replaced by the one shown before, without a rebuild.
void UnitPicker::FastFind(const QString& code)
{
    LoggedTrapVoid(QStringLiteral("[FastFind]:"), [&] {
        const RefArray<CNewUnit> shown = gSelUnits;
        // An empty code names no unit; the look-up would only fail.
        const bool known = !code.isEmpty() && InitSelUnitInfo(code) &&
                           (gSelUnits.UBound() > 1 || !HeadCode().isEmpty());
        bool accepted = known;
        if (known && mode_.withinCurrentUnit && !WithinCurrent(gSelUnits[1])) {
            accepted = false;
            ShowMsg(QStringLiteral("定位编码越界"));
        }
        if (accepted) Rebuild();
        else gSelUnits = shown;
        // Runs after a rejection too, since the code may still be found in the level that stayed
        // on show.
        SelectInFront(code);
    }, TrapWhen::UnlessDebug, TrapReport::LogAndShow);
}

// Selects the first match in the view in front, and does nothing when there is none. Only the
// stored code is trimmed, so a code passed with blanks around it matches nothing.
void UnitPicker::SelectInFront(const QString& code)
{
    if (TreeInFront()) {
        for (QTreeWidgetItem* node : TreUnit->Nodes()) {
            if (UnitNodeTree::Code(node).trimmed() != code) continue;
            // Scrolling to the first child brings the start of the unit's subordinates into view
            // as well.
            if (node->childCount() > 0) TreUnit->scrollToItem(node->child(0));
            TreUnit->Select(node);
            return;
        }
        return;
    }
    for (int r = kTitleRow; r <= LastRow(); ++r) {
        if (ListBook()->GetCellString(kColCode, r, 0).trimmed() != code) continue;
        // The cell is addressed by column letter and row number, so row 5 becomes "B5".
        ListBook()->GotoCell(QStringLiteral("B") + QString::number(r), 0);
        return;
    }
}
