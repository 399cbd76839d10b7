// The code-table choice: its options and what it keeps for the user, the table choice, and filling
// the code list and the code tree. The checks and the choice OK collects are in CodeTableChoiceResult.cpp.
#include "windows/codes/CodeTableChoice.h"

#include "appcore/ErrorTrap.h"
#include "appcore/Globals.h"
#include "appcore/Messages.h"
#include "appui/FormHelpers.h"
#include "db/RefCaches.h"
#include "cell/CellBook.h"
#include "cell/CellRedrawOff.h"
#include "platform/UserSettings.h"

namespace {

// The tables the table choice offers: the fixed-asset classes, then the account tables of the kind.
const QStringList kAssetTables = {
    QStringLiteral("artsptequassets"), QStringLiteral("culequassets"),  QStringLiteral("elecomequassets"),
    QStringLiteral("furnitureassets"), QStringLiteral("instruequassets"), QStringLiteral("realtyassets"),
    QStringLiteral("speequassets"),    QStringLiteral("uniequassets"),    QStringLiteral("vehicleassets"),
    QStringLiteral("wiringassets")};

// Numbers run from 1 to count: the prefix xzkm with 4 gives xzkm1 to xzkm4.
QStringList AccountTables(const QString& prefix, int count)
{
    QStringList ids;
    for (int i = 1; i <= count; ++i) ids << prefix + QString::number(i);
    return ids;
}

// The ten asset tables come first, so one of them is the preselected entry. An empty kind offers
// both account sets, 10 + 4 + 6 = 20 tables; kind "0" offers 14 and another kind 16.
QStringList OfferedTables(const QString& unitType)
{
    QStringList ids = kAssetTables;
    if (unitType.isEmpty() || unitType == QLatin1String("0")) ids << AccountTables(QStringLiteral("xzkm"), 4);
    if (unitType != QLatin1String("0")) ids << AccountTables(QStringLiteral("sykm"), 6);
    return ids;
}

// What the picker keeps for the user: two settings of "name=value" texts, each read and
// written at once.
const QString kOptionsKey = QStringLiteral("CodePickerOptions");
const QString kChoiceKey = QStringLiteral("CodePickerChoice");
struct FlagName {
    const char* name;
    bool CodePickerOptions::*flag;
};
// The constructor and SetInitValue both go through this table, so a flag added to the options is
// kept only if it is listed here. Changing a name makes the value stored under the old one
// unreadable.
const FlagName kFlagNames[] = {
    {"ShowTableChoice", &CodePickerOptions::showTableChoice},
    {"MultiSelect", &CodePickerOptions::multiSelect},
    {"ParentFollowsChildren", &CodePickerOptions::parentFollowsChildren},
    {"ChildrenFollowParent", &CodePickerOptions::childrenFollowParent},
    {"ConfirmOnDoubleClick", &CodePickerOptions::confirmOnDoubleClick},
    {"ShowTree", &CodePickerOptions::showTree},
    {"ShowList", &CodePickerOptions::showList},
    {"FilterMode", &CodePickerOptions::filterMode},
    {"LeafOnly", &CodePickerOptions::leafOnly},
};
const char* const kTableName = "CodeTableID";
const char* const kUnitTypeName = "UnitType";
const char* const kCodesName = "Codes";
const char* const kNamesName = "Names";

// Values are not escaped; this works because ReadPairs splits at the first equals sign and the
// names contain none.
QStringList Pairs(const QList<std::pair<const char*, QString>>& values)
{
    QStringList out;
    for (const auto& [name, value] : values) out << QLatin1String(name) + QLatin1Char('=') + value;
    return out;
}

// A value may itself contain an equals sign: "Codes=a=b" gives the name Codes and the value a=b.
// An entry without the sign, or with nothing before it, is dropped, and of a repeated name the
// last value counts.
QHash<QString, QString> ReadPairs(const QString& key)
{
    QHash<QString, QString> out;
    for (const QString& pair : GetUserSetting(key).toStringList()) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        if (eq > 0) out.insert(pair.left(eq), pair.mid(eq + 1));
    }
    return out;
}

}  // namespace

CodePickerOptions CodePickerOptions::AssetClass(const QString& unitType, bool leafOnly)
{
    CodePickerOptions o;
    // Stands only until the showing: as the table choice is on, Open replaces it with the first
    // offered table when the table information is loaded.
    o.codeTableId = QStringLiteral("0");
    o.showTableChoice = true;
    o.confirmOnDoubleClick = true;
    o.showTree = true;
    o.showList = true;
    o.unitType = unitType;
    o.leafOnly = leafOnly;
    return o;
}

// ---- CodeTableChoice ----

CodeTableChoice::CodeTableChoice(CellBook& list) : list_(list)
{
    const QHash<QString, QString> options = ReadPairs(kOptionsKey), choice = ReadPairs(kChoiceKey);
    // Only the text "1" switches a flag on, so a missing setting reads as off.
    for (const FlagName& f : kFlagNames) options_.*f.flag = options.value(QLatin1String(f.name)) == QLatin1String("1");
    options_.codeTableId = options.value(QLatin1String(kTableName));
    options_.unitType = options.value(QLatin1String(kUnitTypeName));
    // The kept choice only presets the ticks; it is not put into the result, so an earlier choice
    // does not pass for a new one.
    selectedCodes_ = choice.value(QLatin1String(kCodesName));
    selectedNames_ = choice.value(QLatin1String(kNamesName));
}

// Takes the options over and stores them, but refills nothing: the list and the tree follow when
// Open runs. It returns true even if the setting could not be saved, since the options still hold
// for this run.
bool CodeTableChoice::SetInitValue(const CodePickerOptions& options)
{
    options_ = options;
    QList<std::pair<const char*, QString>> values;
    for (const FlagName& f : kFlagNames) values.append({f.name, options_.*f.flag ? QStringLiteral("1") : QStringLiteral("0")});
    values.append({kTableName, options_.codeTableId});
    values.append({kUnitTypeName, options_.unitType});
    TellUnsavedSetting(QStringLiteral("代码选择的设定"), SaveUserSetting(kOptionsKey, Pairs(values)));
    return true;
}

// Several codes are joined with ^, the form IsPreset searches. Open later clears the result half
// but leaves the selected half, which presets the ticks.
void CodeTableChoice::SetCodeID(const QString& codes)
{
    selectedCodes_ = resultCodes_ = codes;
    Remember();
}

void CodeTableChoice::SetCodeName(const QString& names)
{
    selectedNames_ = resultNames_ = names;
    Remember();
}

// Codes and names are written together as one setting, so storing one of them does not drop the
// other.
void CodeTableChoice::Remember()
{
    TellUnsavedSetting(QStringLiteral("选中的代码"),
                       SaveUserSetting(kChoiceKey, Pairs({{kCodesName, selectedCodes_}, {kNamesName, selectedNames_}})));
}

// In filter mode the caption names what the next press does: restore while a filter is on, filter
// otherwise.
QString CodeTableChoice::OkCaption() const
{
    if (!options_.filterMode) return QStringLiteral("确认(&O)");
    return filterActive_ ? QStringLiteral("还原(&O)") : QStringLiteral("过滤(&O)");
}

// Rows count from 0. InitCodeCell makes two rows more than there are codes, so 3 codes give 5 rows
// and a last row of 4.
int CodeTableChoice::LastRow() const { return list_.GetRows(0) - 1; }

// Starts a fresh showing. The result is emptied first so that nothing is left from the showing
// before, and the table choice is set up before the filling, because it decides the table id that
// WriteListTre reads codes for.
void CodeTableChoice::Open()
{
    resultCodes_.clear();
    resultNames_.clear();
    tableChoiceShown_ = options_.showTableChoice;
    tableEntries_.clear();
    tableIndex_ = -1;
    if (options_.showTableChoice) InitCobCodeType();
    tabEnabled_ = true;
    // The tree tab wins when the tree is shown, and the tabs can be switched only when both are.
    // List alone gives the list tab, locked; tree alone gives the tree tab, locked; both give the
    // tree tab, free.
    tab_ = kListTab;
    if (!options_.showList) tabEnabled_ = false;
    WriteListTre();
    if (options_.showTree) tab_ = kTreeTab;
    else tabEnabled_ = false;
}

// Fills the entries in the form "[id]name", which ChooseTable and TableNames later take apart.
// Without loaded table information it leaves no entries, clears the table id and returns false.
bool CodeTableChoice::InitCobCodeType()
{
    return LoggedTrap(
        QStringLiteral("[InitCobCodeType]:"), false,
        [&] {
            tableEntries_.clear();
            tableIndex_ = -1;
            tableChoiceShown_ = true;
            if (!gCodeInfoTables.Loaded() || gCodeInfoTables.UBound() <= 0) {
                options_.codeTableId.clear();
                return false;
            }
            for (const QString& id : OfferedTables(options_.unitType)) {
                // A table that is not found still gets an entry, so positions stay those of
                // OfferedTables.
                const auto entry = GetCodeInfoTables(id, QStringLiteral("N"));
                tableEntries_ << (entry ? QLatin1Char('[') + entry->CodeTableID().toString() + QLatin1Char(']') +
                                              entry->CodeTableName().toString()
                                        : QStringLiteral("[]"));
            }
            // The first entry becomes the table in use, replacing an id that came with the
            // options.
            tableIndex_ = 0;
            options_.codeTableId = GetBracketPart(tableEntries_.front());
            return true;
        },
        TrapWhen::UnlessDebug, TrapReport::LogOnly);
}

// An index outside the entries, such as -1 for no selection, changes nothing. Otherwise the id
// between the brackets becomes the table in use and both views are filled again.
void CodeTableChoice::ChooseTable(int index)
{
    if (index < 0 || index >= tableEntries_.size()) return;
    tableIndex_ = index;
    if (tableEntries_[index].isEmpty()) return;
    options_.codeTableId = GetBracketPart(tableEntries_[index]);
    WriteListTre();
}

// Same order and length as the entries, so a position in this list can be given to ChooseTable.
QStringList CodeTableChoice::TableNames() const
{
    QStringList names;
    for (const QString& entry : tableEntries_) names << StripBracketPart(entry);
    return names;
}

void CodeTableChoice::SelectTab(int tab) { tab_ = tab; }

// Copies the matching codes out of the shared cache, so that the picker works on objects of its
// own. Only the six properties listed below are carried over; code that needs another one must add
// it there.
bool CodeTableChoice::GetCodeTableValue(std::vector<std::shared_ptr<CCodeTable>>& codes, const QString& codeTableId)
{
    return LoggedTrap(
        QStringLiteral("[GetCodeTableValue]:"), false,
        [&] {
            // Gathered aside and moved over at the end, so an error on the way leaves the caller's
            // vector as it was.
            std::vector<std::shared_ptr<CCodeTable>> copies;
            const QString wanted = codeTableId.toLower();
            for (int i = gCodeTables.LBound(); i <= gCodeTables.UBound(); ++i) {
                const CCodeTable& code = *gCodeTables[i];
                // Table ids are compared without regard to case, and an empty id lets the codes of
                // every table through.
                if (!codeTableId.isEmpty() && code.CodeTableID().toString().toLower() != wanted) continue;
                auto copy = std::make_shared<CCodeTable>();
                for (int prop : {CCodeTable::kCodeTableID, CCodeTable::kCode, CCodeTable::kName, CCodeTable::kGrade,
                                 CCodeTable::kIsLeaf, CCodeTable::kFatherCode})
                    copy->SetValue(prop, code.Value(prop));
                copies.push_back(std::move(copy));
            }
            codes = std::move(copies);
            return true;
        },
        TrapWhen::UnlessDebug, TrapReport::LogOnly);
}

bool CodeTableChoice::WriteListTre()
{
    return LoggedTrap(
        QStringLiteral("[WriteListTre]:"), false,
        [&] {
            // After a failed read the codes are dropped, so neither view goes on showing those of
            // the table before.
            if (!GetCodeTableValue(codes_, options_.codeTableId)) codes_.clear();
            if (options_.showTree) FillCodeTree();
            if (options_.showList) InitCodeCell();
            // A refilled list shows all its rows, so no filter is in force and OkCaption offers to
            // filter again.
            filterActive_ = false;
            list_.SetReadOnly(options_.filterMode);
            return true;
        },
        TrapWhen::UnlessDebug, TrapReport::LogOnly);
}

// The ^ around both sides makes whole codes match: with 101^1012 kept, 101 is found but 10 is not,
// because ^10^ does not occur in ^101^1012^.
bool CodeTableChoice::IsPreset(const QString& code) const
{
    return (QLatin1Char('^') + selectedCodes_ + QLatin1Char('^')).contains(QLatin1Char('^') + code + QLatin1Char('^'));
}

// Writes one row per code in the order of codes_, so row r holds codes_[r - kFirstCodeRow]. Cells,
// widths and hidden columns are all set anew, as the same book is used again for the next table.
bool CodeTableChoice::InitCodeCell()
{
    return LoggedTrap(
        QStringLiteral("[InitCodeCell]:"), false,
        [&] {
            CellBook& b = list_;
            const CellRedrawOff redraw(b);
            b.ShowSheetLabel(false);
            b.ShowGridLine(false);
            b.SetCurSheet(0);
            b.SetCols(kLastCol + 1, 0);
            b.SetRowHeight(1, 30, kTitleRow, 0);
            // Indexed by column. Column 0 is hidden below and the check column has no title, hence
            // the two empty texts.
            const QString titles[] = {QString(),
                                      QString(),
                                      QStringLiteral("代码"),
                                      QStringLiteral("名称"),
                                      QStringLiteral("父级编码"),
                                      QStringLiteral("是否叶节点"),
                                      QStringLiteral("级次"),
                                      QStringLiteral("编码标识")};
            for (int c = 1; c <= kLastCol; ++c) {
                b.SetCellString(c, kTitleRow, 0, titles[c]);
                b.SetCellInput(c, kTitleRow, 0, kCellInputDisplay);
            }
            b.SetCellAlign(-1, kTitleRow, 0, 36);
            const int count = int(codes_.size());
            b.SetRows(count + 2, 0);
            const int last = LastRow();
            // Clears what an earlier table left in these rows before the new codes are written.
            b.ClearArea(kColCheck, kFirstCodeRow, kLastCol, last, 0, kCellClearAll);
            // Rows a filter hid in an earlier showing are shown again.
            b.SetRowUnhidden(kFirstCodeRow, last);
            for (int i = 0; i < count; ++i) {
                const CCodeTable& code = *codes_[size_t(i)];
                const int r = i + kFirstCodeRow;
                const QString text = code.Code().toString();
                b.SetCheckBoxCell(kColCheck, r, 0);
                b.SetCellDouble(kColCheck, r, 0, IsPreset(text) ? 1 : 0);
                b.SetCellString(kColCode, r, 0, text);
                b.SetCellString(kColName, r, 0, code.Name().toString());
                b.SetCellString(kColFather, r, 0, code.FatherCode().toString());
                b.SetCellString(kColLeaf, r, 0, code.IsLeaf().toString());
                // A grade that is not set stays blank instead of appearing as a number.
                b.SetCellString(kColGrade, r, 0, code.IsSet(CCodeTable::kGrade) ? QString::number(code.Grade()) : QString());
                b.SetCellString(kColTable, r, 0, code.CodeTableID().toString());
                b.SetCellAlign(kColCheck, r, 0, 36);
                for (int c = kColCode; c <= kLastCol; ++c) {
                    b.SetCellAlign(c, r, 0, 33);
                    b.SetCellInput(c, r, 0, kCellInputDisplay);
                }
            }
            FormatUnitGrid(b);
            // Indexed by column like the titles; the first entry is not used, since the loop
            // starts at the check column.
            const int widths[] = {0, 20, 80, 150, 50, 50, 0, 50};
            for (int c = kColCheck; c <= kLastCol; ++c) b.SetColWidth(1, widths[c], c, 0);
            b.SetSelectMode(0, options_.multiSelect ? 1 : 2);
            // Everything is shown first and then hidden by choice, so the outcome does not depend
            // on an earlier filling. The columns from parent code to table id keep their values in
            // the sheet although the user does not see them.
            b.SetColUnhidden(0, kLastCol);
            b.SetColHidden(0, 0);
            b.SetRowHidden(0, 0);
            b.SetColHidden(kColFather, kColTable);
            // The first code is current, as the first node is selected in the tree.
            b.MoveToCell(kColCode, count > 0 ? kFirstCodeRow : kTitleRow, 0);
            // Must follow the unhiding above, which also shows the check column; in single choice
            // this hides it again.
            CheckB(options_.multiSelect);
            return true;
        },
        TrapWhen::UnlessDebug, TrapReport::ShowOnly);
}

// Switches the ticks of tree and list together with the check buttons. Hiding the column leaves
// its values alone, so preset ticks stay in the cells.
bool CodeTableChoice::CheckB(bool on)
{
    return LoggedTrap(
        QStringLiteral("[CheckB]:"), false,
        [&] {
            treeChecks_ = on;
            checkButtonsEnabled_ = on;
            if (on) list_.SetColUnhidden(kColCheck, kColCheck);
            else list_.SetColHidden(kColCheck, kColCheck);
            return true;
        },
        TrapWhen::UnlessDebug, TrapReport::LogOnly);
}

bool CodeTableChoice::FillCodeTree()
{
    tree_.Clear();
    // A code whose parent has no node (yet), or whose key is taken, gets none.
    for (const auto& code : codes_) {
        const QString text = code->Code().toString();
        const QString father = code->FatherCode().toString();
        // Keys are the code with an a in front: code 101 under parent 1 is added as a101 beneath
        // a1. A code without a parent goes to the top level.
        const int node = tree_.Add(father.isEmpty() ? QString() : QLatin1Char('a') + father, QLatin1Char('a') + text,
                                   code->Name().toString());
        if (node >= 0) tree_.At(node).checked = IsPreset(text);
    }
    // Codes of two characters or fewer, and codes that are not numbers, open onto their children;
    // longer numeric codes stay closed until the user opens them.
    for (int i = 0; i < tree_.Count(); ++i) {
        const int parent = tree_.At(i).parent;
        if (parent < 0) continue;
        // The code tested is the parent's: children of 10 are brought into view, while those of
        // 101, three digits long, are not.
        const QString code = CodeTree::Code(tree_.At(parent));
        if (!IsNumericText(code) || code.size() <= 2) tree_.EnsureVisible(i);
    }
    // Waits until all nodes are in, as only then is it known which have children. The nodes in the
    // tree decide, not the leaf property of the code.
    for (int i = 0; i < tree_.Count(); ++i) tree_.At(i).image = tree_.At(i).children.empty() ? 2 : 1;
    tree_.selected = tree_.Count() > 0 ? 0 : -1;
    // Set here as well as in CheckB, because WriteListTre does not reach CheckB when the list is
    // not shown.
    treeChecks_ = options_.multiSelect;
    return true;
}
