// The code-table choice's checks, its filter, the choice OK collects and the locating of a code.
#include "windows/codes/CodeTableChoice.h"

#include "appcore/ErrorTrap.h"
#include "appcore/Messages.h"
#include "appui/FormHelpers.h"
#include "cell/CellBook.h"

namespace {

const QString kLeafOnly = QStringLiteral("只能选择末级项目！");
const QString kNoCode = QStringLiteral("编码不存在");

// The marker is compared without regard to case, so "n" and "N" both mean a code with children. An
// empty marker or another letter counts as a leaf.
bool MarksParent(const QString& leafMarker) { return leafMarker.toUpper() == QLatin1String("N"); }

}  // namespace

// ---- Checks ----

void CodeTableChoice::CheckNode(int index, bool checked)
{
    // An index outside the tree, such as the -1 that stands for no node, leaves both views as they
    // are.
    if (index < 0 || index >= tree_.Count()) return;
    // A check always travels down; up only where the opener asked.
    tree_.Tick(index, checked, {.down = true, .up = options_.parentFollowsChildren});
    SyncTreeAndList();
}

// Copies checks one way, from the tree to the list, so it has to run after the tree has settled. A
// node with key "a101" writes 1 or 0 into each row whose code cell reads "101". Rows whose code
// has no node keep the check they had.
void CodeTableChoice::SyncTreeAndList()
{
    // The rows of each code, looked up once rather than searched per node.
    QHash<QString, QList<int>> rows;
    for (int r = kFirstCodeRow; r <= LastRow(); ++r) rows[list_.GetCellString(kColCode, r, 0)].append(r);
    for (const CodeTree::Node& node : tree_.Nodes()) {
        if (node.key.isEmpty()) continue;
        for (int r : rows.value(CodeTree::Code(node))) list_.SetCellDouble(kColCheck, r, 0, node.checked ? 1 : 0);
    }
}

// Passes each row's present check value to next and stores what comes back, so one loop serves
// setting, clearing and inverting.
void CodeTableChoice::SetListChecks(const std::function<double(double)>& next)
{
    for (int r = kFirstCodeRow; r <= LastRow(); ++r)
        list_.SetCellDouble(kColCheck, r, 0, next(list_.GetCellDouble(kColCheck, r, 0)));
}

void CodeTableChoice::CheckAll()
{
    // The list and the tree are set separately instead of through SyncTreeAndList, so rows without
    // a matching node are checked too.
    SetListChecks([](double) { return 1.0; });
    tree_.SetAll([](bool) { return true; });
}

void CodeTableChoice::ClearAll()
{
    SetListChecks([](double) { return 0.0; });
    tree_.SetAll([](bool) { return false; });
}

void CodeTableChoice::InvertAll()
{
    // A nonzero value counts as checked: 1 becomes 0, and 0 becomes 1. Each view inverts its own
    // state, so the two agree afterwards only if they agreed before.
    SetListChecks([](double v) { return v == 0 ? 1.0 : 0.0; });
    tree_.SetAll([](bool checked) { return !checked; });
}

// Works as a toggle: the first call hides what is unchecked, the next shows everything again. The
// checks themselves are not changed.
bool CodeTableChoice::ValueFilter()
{
    return LoggedTrap(
        QStringLiteral("[ValueFilter]:"), false,
        [&] {
            filterActive_ = !filterActive_;
            const int last = LastRow();
            // Everything is unhidden before the filter is applied, so rows hidden by an earlier
            // call come back if they have been checked since. Switching the filter off needs no
            // more than this.
            list_.SetRowUnhidden(kFirstCodeRow, last);
            if (filterActive_)
                for (int r = kFirstCodeRow; r <= last; ++r)
                    if (list_.GetCellDouble(kColCheck, r, 0) == 0) list_.SetRowHidden(r, r);
            for (int i = 0; i < tree_.Count(); ++i) {
                tree_.At(i).hidden = false;
                tree_.EnsureVisible(i);
            }
            if (filterActive_)
                for (int i = 0; i < tree_.Count(); ++i) tree_.At(i).hidden = !tree_.At(i).checked;
            return true;
        },
        TrapWhen::UnlessDebug, TrapReport::LogOnly);
}

// ---- The choice ----

bool CodeTableChoice::Ok()
{
    // In filter mode OK never closes the dialog. It returns false whichever way the filter was
    // switched, and no result is collected.
    if (options_.filterMode) {
        ValueFilter();
        return false;
    }
    // CheckValue has to come first, because GetReturnValue uses the tree's selected index without
    // testing it.
    if (!CheckValue()) return false;
    return GetReturnValue();
}

void CodeTableChoice::Cancel()
{
    // Only the results are emptied. The last confirmed choice in selectedCodes_ and selectedNames_
    // survives a cancelled showing.
    resultCodes_.clear();
    resultNames_.clear();
}

bool CodeTableChoice::CheckValue()
{
    return LoggedTrap(
        QStringLiteral("[CheckValue]:"), false,
        [&] {
            // A selected node matters only for a single choice in the tree. The list goes by its
            // current row, and a multiple choice goes by the checks.
            if (tab_ != kListTab && !options_.multiSelect && tree_.selected < 0) throw StandardError(kErrNoObject);
            return true;
        },
        TrapWhen::UnlessDebug, TrapReport::LogOnly);
}

// Reads the choice from the view in front, by checks or by the current entry as multiSelect says.
// The texts grow in local variables and reach the members at the end, so a refusal halfway leaves
// the earlier result untouched.
bool CodeTableChoice::GetReturnValue()
{
    return LoggedTrap(
        QStringLiteral("[GetReturnValue]:"), false,
        [&] {
            QString codes, names;
            const bool list = tab_ == kListTab;
            if (list && options_.multiSelect) {
                for (int r = kFirstCodeRow; r <= LastRow(); ++r) {
                    const QString code = list_.GetCellString(kColCode, r, 0);
                    if (list_.GetCellDouble(kColCheck, r, 0) != 1 || code.isEmpty()) continue;
                    codes += QLatin1Char('^') + code.trimmed();
                    names += QLatin1Char('^') + list_.GetCellString(kColName, r, 0).trimmed();
                    // A single checked parent code refuses the whole choice, even when leaf codes
                    // were gathered before it.
                    if (options_.leafOnly && MarksParent(list_.GetCellString(kColLeaf, r, 0))) {
                        ShowMsg(kLeafOnly);
                        return false;
                    }
                }
                // Each entry was added with a leading "^", so "^101^102" becomes "101^102". With
                // nothing checked the texts are empty, remove does nothing, and the dialog still
                // closes, with no choice.
                codes.remove(0, 1);
                names.remove(0, 1);
            } else if (list) {
                const int r = list_.GetCurrentRow();
                // The title rows are never a choice: the showing ends with none.
                if (r < kFirstCodeRow) {
                    // Returning here skips the assignments below, so the remembered choice is not
                    // overwritten by an empty one.
                    resultCodes_.clear();
                    resultNames_.clear();
                    return true;
                }
                if (options_.leafOnly && MarksParent(list_.GetCellString(kColLeaf, r, 0))) {
                    ShowMsg(kLeafOnly);
                    return false;
                }
                codes = list_.GetCellString(kColCode, r, 0);
                names = list_.GetCellString(kColName, r, 0);
            } else if (options_.multiSelect) {
                for (const CodeTree::Node& node : tree_.Nodes()) {
                    if (!node.checked) continue;
                    // Dropping the first character removes the "a" of the key: "a101" gives "101".
                    codes += QLatin1Char('^') + node.key.trimmed().mid(1);
                    names += QLatin1Char('^') + node.text.trimmed();
                    // The tree tells a parent by its child nodes, whereas the list relies on the
                    // leaf marker in its row.
                    if (options_.leafOnly && !node.children.empty()) {
                        ShowMsg(kLeafOnly);
                        return false;
                    }
                }
                codes.remove(0, 1);
                names.remove(0, 1);
            } else {
                const CodeTree::Node& node = tree_.At(tree_.selected);
                if (options_.leafOnly && !node.children.empty()) {
                    ShowMsg(kLeafOnly);
                    return false;
                }
                codes = CodeTree::Code(node);
                names = node.text;
            }
            // The confirmed choice becomes both the result for the caller and the preset for later
            // showings. Both are set before Remember runs.
            selectedCodes_ = resultCodes_ = codes;
            selectedNames_ = resultNames_ = names;
            Remember();
            return true;
        },
        TrapWhen::UnlessDebug, TrapReport::LogOnly);
}

bool CodeTableChoice::ListDoubleClick(int row)
{
    if (!options_.confirmOnDoubleClick || row < kFirstCodeRow) return false;
    return Ok();
}

bool CodeTableChoice::ListEnter() { return ListDoubleClick(list_.GetCurrentRow()); }

bool CodeTableChoice::TreeDoubleClick()
{
    // A node with children never confirms, even when leafOnly is off.
    if (!options_.confirmOnDoubleClick || tree_.selected < 0 || !tree_.At(tree_.selected).children.empty()) return false;
    return Ok();
}

// ---- Locating ----

bool CodeTableChoice::FastFind(const QString& code)
{
    // Searches in two passes, so an exact code further down wins over an earlier name that merely
    // starts with the text. The first hit ends the search, and without one both views fall through
    // to the message at the end.
    return LoggedTrap(QStringLiteral("[FastFind]:"), false, [&] {
        if (tab_ != kListTab) {
            int found = -1;
            for (int i = 0; i < tree_.Count() && found < 0; ++i)
                if (CodeTree::Code(tree_.At(i)).trimmed() == code) found = i;
            for (int i = 0; i < tree_.Count() && found < 0; ++i)
                if (StripBracketPart(tree_.At(i).text).startsWith(code)) found = i;
            if (found >= 0) {
                if (!tree_.At(found).children.empty()) tree_.EnsureVisible(tree_.At(found).children.front());
                tree_.selected = found;
                return true;
            }
        } else {
            // The title rows are not searched: their titles would match as codes and names.
            int found = -1;
            for (int r = kFirstCodeRow; r <= LastRow() && found < 0; ++r)
                if (list_.GetCellString(kColCode, r, 0).trimmed() == code) found = r;
            for (int r = kFirstCodeRow; r <= LastRow() && found < 0; ++r)
                if (list_.GetCellString(kColName, r, 0).trimmed().startsWith(code)) found = r;
            if (found >= 0) {
                // Column B holds the code (kColCode is 2), so a hit in row 5 goes to cell "B5".
                list_.GotoCell(QStringLiteral("B") + QString::number(found), 0);
                return true;
            }
        }
        ShowMsg(kNoCode, kMsgKindError);
        return false;
    }, TrapWhen::UnlessDebug, TrapReport::LogAndShow);
}
