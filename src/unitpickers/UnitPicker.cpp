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
#include "platformui/Modal.h"
#include "unitpickers/QuickLocateBox.h"
#include "units/UnitGlobals.h"
#include "unitpickers/UnitNodeTree.h"
#include "units/UnitTree.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSet>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabBar>

namespace {

const QString kDefaultCaption = QStringLiteral("单位管理");
const QString kPickUnit = QStringLiteral("请选择单位");
const QString kSummary = QStringLiteral("1");

// Columns of the list: check box, code, name, type name, parent code.
enum : int { kColCheck = 1, kColCode = 2, kColName = 3, kColType = 4, kColFather = 5, kLastCol = 5 };
constexpr int kTitleRow = 1, kFirstUnitRow = 2;

// Design places (twips) of the two button frames, which the flags move and shrink.
const QRect kFrame4{5880, 120, 1215, 2640};
const QRect kFrame5{5880, 2760, 1215, 1695};

QPushButton* AddButton(QWidget* parent, const char* name, const QString& text, int top)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(Px(120), Px(top), Px(975), Px(375));
    return b;
}

QString HeadCode()
{
    return gSelUnits.Loaded() && gSelUnits.UBound() >= 1 ? gSelUnits[1]->UnitID().toString() : QString();
}

}  // namespace

UnitPicker& UnitPicker::Instance()
{
    static UnitPicker* picker = new UnitPicker;
    return *picker;
}

UnitPicker::UnitPicker(QWidget* parent)
    : QDialog(parent, kFixedDialogFlags)
{
    setObjectName(QStringLiteral("Obj_选择单位"));
    setWindowTitle(kDefaultCaption);
    BuildControls();
}

void UnitPicker::BuildControls()
{
    Frame1 = new QFrame(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setFrameShape(QFrame::StyledPanel);
    Frame1->setGeometry(Px(120), Px(120), Px(5655), Px(5535));

    SSTab1 = new QTabBar(Frame1);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    SSTab1->addTab(QStringLiteral("按列表查看"));
    SSTab1->addTab(QStringLiteral("按树形查看"));
    SSTab1->setGeometry(Px(120), Px(240), Px(5415), Px(375));
    SSTab1->setExpanding(false);
    connect(SSTab1, &QTabBar::currentChanged, this, &UnitPicker::ApplyTab);

    txtComment = new QLineEdit(QStringLiteral("注:双击可进入下级单位列表"), Frame1);
    txtComment->setObjectName(QStringLiteral("txtComment"));
    txtComment->setReadOnly(true);
    txtComment->setFrame(false);
    txtComment->setStyleSheet(QStringLiteral("background: palette(button);"));
    txtComment->setGeometry(Px(2880), Px(240), Px(2655), Px(285));

    CellUnit = new CellView(Frame1);
    CellUnit->setObjectName(QStringLiteral("CellUnit"));
    CellUnit->setGeometry(Px(120), Px(600), Px(5415), Px(4815));
    TreUnit = new UnitNodeTree(Frame1);
    TreUnit->setGeometry(CellUnit->geometry());

    Frame4 = new QFrame(this);
    Frame4->setObjectName(QStringLiteral("Frame4"));
    Frame4->setAutoFillBackground(true);  // covers Label7
    CmdOk = AddButton(Frame4, "CmdOk", QStringLiteral("确认(&O)"), 240);
    cmdQuit = AddButton(Frame4, "cmdQuit", QStringLiteral("取消(&C)"), 720);
    CmdNoSel = AddButton(Frame4, "CmdNoSel", QStringLiteral("全清(&L)"), 1200);
    CmdTurnSel = AddButton(Frame4, "CmdTurnSel", QStringLiteral("反选(&T)"), 1680);
    CmdAllSel = AddButton(Frame4, "CmdAllSel", QStringLiteral("全选(&A)"), 2160);

    Frame5 = new QFrame(this);
    Frame5->setObjectName(QStringLiteral("Frame5"));
    Frame5->setAutoFillBackground(true);
    Cmdlocation = AddButton(Frame5, "Cmdlocation", QStringLiteral("快速定位"), 240);
    cmdfather2 = AddButton(Frame5, "cmdfather2", QStringLiteral("上级单位"), 720);
    cmdboy2 = AddButton(Frame5, "cmdboy2", QStringLiteral("下级单位"), 1200);

    // Lies behind the button frames: it shows only when both are hidden.
    Label7 = new QLabel(QStringLiteral("行政区划代码"), this);
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->setGeometry(Px(5880), Px(1080), Px(1215), Px(255));
    Label7->lower();

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(Px(5880), Px(4560), Px(1215), Px(975));
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setStyleSheet(QStringLiteral("color: #800000;"));

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setGeometry(0, Px(6300) - 20, Px(10305), 20);

    connect(CmdOk, &QPushButton::clicked, this, &UnitPicker::Confirm);
    connect(cmdQuit, &QPushButton::clicked, this, &QDialog::reject);
    connect(CmdAllSel, &QPushButton::clicked, this, &UnitPicker::SelAll);
    connect(CmdNoSel, &QPushButton::clicked, this, &UnitPicker::ClearAll);
    connect(CmdTurnSel, &QPushButton::clicked, this, &UnitPicker::InvertAll);
    connect(cmdboy2, &QPushButton::clicked, this, &UnitPicker::MoveDown);
    connect(cmdfather2, &QPushButton::clicked, this, &UnitPicker::MoveUp);
    connect(Cmdlocation, &QPushButton::clicked, this, [] {
        QuickLocateBox::Instance().Mode = QuickLocateBox::Target::Unit;
        ShowModal(QuickLocateBox::Instance());
    });

    CellBook* book = CellUnit->Book();
    connect(book, &CellBook::CurCellChange, this, &UnitPicker::OnGridCellMoved);
    // A click on a check box that is already the current cell moves nothing: the toggle itself
    // makes the check travel.
    connect(book, &CellBook::CellChange, this, [this](int col, int row, int) {
        if (col == kColCheck) OnGridCellMoved(col, row);
    });
    connect(book, &CellBook::DblClick, this, [this](int, int row) {
        if (row != kTitleRow) OnDoubleClick();
    });
    // The list is never edited in place; only its check boxes take clicks.
    connect(book, &CellBook::EditStart, this, [this](int col, int row, int& allow) {
        if (CellUnit->Book()->GetCellControl(col, row, 0) != kCellControlCheckBox) allow = 0;
    });
    connect(book, &CellBook::MenuStart, this, [](int, int, int& allow) { allow = 0; });
    connect(TreUnit, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* node, int) { OnNodeCheck(node); });
    connect(TreUnit, &QTreeWidget::itemDoubleClicked, this, [this] { OnDoubleClick(); });
}

CellBook* UnitPicker::ListBook() const { return CellUnit->Book(); }

bool UnitPicker::TreeInFront() const { return SSTab1->currentIndex() != 0; }

void UnitPicker::SelectTab(int tab)
{
    {
        const QSignalBlocker quiet(SSTab1);
        SSTab1->setCurrentIndex(tab);
    }
    ApplyTab(tab);
}

void UnitPicker::ApplyTab(int tab)
{
    CellUnit->setVisible(tab == 0);
    TreUnit->setVisible(tab != 0);
}

int UnitPicker::LastRow() const { return ListBook()->GetRows(0) - 1; }

bool UnitPicker::SetInitValue(const UnitPickerMode& mode)
{
    mode_ = mode;
    return true;
}

void UnitPicker::showEvent(QShowEvent* event)
{
    Load();
    QDialog::showEvent(event);
}

void UnitPicker::done(int result)
{
    QDialog::done(result);
    // Closing ends this showing's window: the next opener finds the design caption again.
    setWindowTitle(kDefaultCaption);
}

void UnitPicker::Load()
{
    SetFormIcon(this);
    // A fresh window: design places, every button enabled, the list control new, the list in front.
    Frame4->setGeometry(PxRect(kFrame4));
    Frame5->setGeometry(PxRect(kFrame5));
    Frame4->show();
    Frame5->show();
    for (QPushButton* b : {CmdOk, cmdQuit, CmdNoSel, CmdTurnSel, CmdAllSel, Cmdlocation, cmdfather2, cmdboy2})
        b->setEnabled(true);
    SSTab1->show();
    SelectTab(0);
    txtComment->show();
    ListBook()->ResetContent();

    if (mode_.hideButtons) {
        Frame4->hide();
        Frame5->hide();
    }
    setFixedSize(Px(mode_.hideButtons ? 10305 : 7300), Px(6300));
    if (mode_.navigationOnly) {
        Frame4->hide();
        Frame5->show();
        Frame5->move(Frame5->x(), Frame4->y());
    }

    BusyPointer busy;
    ListBook()->SetRedraw(false);
    FillLevel();
    Rebuild();
    if (mode_.baseOnlyListOnly) {
        SSTab1->hide();
        TreUnit->hide();
        txtComment->hide();
    } else {
        SelectTab(1);
        txtComment->setVisible(mode_.showComment);
    }
    Label1->setText(QStringLiteral("注:红色字体表示汇总单位"));
    ListBook()->SetRedraw(true);
}

bool UnitPicker::FillLevel()
{
    return LoggedTrap(QStringLiteral("[InitUnitValue]:"), false, [&] {
        // Where the database walks the tree in the query; elsewhere the picker picks from the level
        // already loaded.
        if (mode_.subtreeInOneQuery && CurrentDialect().subtreeInOneQuery) {
            CNewUnitDao::List subtree;
            GetSubtreeInOneQuery(gCurUnit->UnitID().toString(), subtree);
            subtreeUnits_ = subtree;
            gSelUnits.Assign(std::move(subtree));
        } else {
            gUnits.UBound();  // never loaded: subscript out of range
            gSelUnits = gUnits;
        }
        return true;
    });
}

void UnitPicker::Rebuild()
{
    // Drawn once at the end, not row by row.
    struct ListRebuild {
        CellBook& book;
        const bool redraw = book.Redraw();
        ~ListRebuild() { book.SetRedraw(redraw); }
    } list{*ListBook()};
    list.book.SetRedraw(false);
    const TreeRebuild tree(TreUnit);
    InitUnitTree();
    InitUnitCell();
}

void UnitPicker::InitUnitTree()
{
    QScopedValueRollback<bool> quiet(syncing_, true);
    TreUnit->RemoveAll();
    if (!gSelUnits.Loaded()) return;
    // The codes of the level, as FindSelUnit matches them, looked up once per unit.
    QSet<QString> level;
    for (int i = 1; i <= gSelUnits.UBound(); ++i) level.insert(gSelUnits[i]->UnitID().toString());
    for (int i = 1; i <= gSelUnits.UBound(); ++i) {
        IgnoreErrors([&] {
            const CNewUnitDao::Ptr& unit = gSelUnits[i];
            if (mode_.summaryOnly && unit->UnitType().toString().trimmed().toInt() != 1) return;
            const QString father = unit->FatherID().toString();
            const QString parentKey = !father.isEmpty() && level.contains(father) ? UnitNodeTree::KeyOf(father) : QString();
            TreUnit->Add(parentKey, UnitNodeTree::KeyOf(unit->UnitID().toString()), unit->UnitName().toString());
        });
    }
    // Looks first: expanded nodes would be laid out again for every change.
    TreUnit->SetNodeLook();
    TreUnit->expandAll();
}

void UnitPicker::SetUpListSheet(int unitRows)
{
    CellBook& b = *ListBook();
    b.ShowSheetLabel(false);
    b.ShowGridLine(false);
    b.SetSelectMode(0, mode_.multiSelect ? 1 : 2);
    b.SetCols(kLastCol + 1, 0);
    b.SetRowHeight(0, 30, kTitleRow, 0);
    const int fixed = b.FindColorIndex(gCellFixedColor);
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

bool UnitPicker::InitUnitCell()
{
    return LoggedTrap(
        QStringLiteral("[InitUnitCell]:"), false,
        [&] {
            QScopedValueRollback<bool> quiet(syncing_, true);
            CellBook& b = *ListBook();
            const int units = gSelUnits.UBound();
            SetUpListSheet(std::max(units, 0));
            const int summary = b.FindColorIndex(gCellCollectFontColor), other = b.FindColorIndex(gCellDefaultFontColor);
            QHash<QString, QString> typeNames;  // a level holds two or three kinds
            rowOfCode_.clear();
            copyAllChecks_ = false;
            for (int i = 1; i <= units; ++i) {
                const CNewUnitDao::Ptr& unit = gSelUnits[i];
                const int r = i + 1;
                const QString type = unit->UnitType().toString();
                const QString code = unit->UnitID().toString();
                if (code.isEmpty() || rowOfCode_.contains(code)) copyAllChecks_ = true;
                rowOfCode_.insert(code, r);
                auto name = typeNames.constFind(type);
                if (name == typeNames.cend()) name = typeNames.insert(type, TransId(QStringLiteral("UnitType"), type));
                b.SetCheckBoxCell(kColCheck, r, 0);
                b.SetCellDouble(kColCheck, r, 0, 0);
                b.SetCellString(kColCode, r, 0, code);
                b.SetCellString(kColName, r, 0, unit->UnitName().toString());
                b.SetCellString(kColType, r, 0, *name);
                b.SetCellString(kColFather, r, 0, unit->FatherID().toString());
                for (int c : {kColCode, kColName}) b.SetCellTextColor(c, r, 0, type == kSummary ? summary : other);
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
            b.SetColHidden(kColType, kColFather);
            b.SetRowHidden(0, 0);
            CheckB();
            return true;
        },
        TrapWhen::UnlessDebug, TrapReport::ShowOnly);
}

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

void UnitPicker::SetMoveDownByHead()
{
    if (mode_.withinCurrentUnit && gSelUnits.Loaded() && gSelUnits.UBound() >= 1)
        cmdboy2->setEnabled(gSelUnits[1]->UnitType().toString() != QLatin1String("0"));
}

QString UnitPicker::ChosenCode(bool trimmedInList) const
{
    if (TreeInFront()) return UnitNodeTree::Code(TreUnit->Selected());
    const QString text = ListBook()->GetCellString(kColCode, ListBook()->GetCurrentRow(), 0);
    return trimmedInList ? text.trimmed() : text;
}

void UnitPicker::MoveDown()
{
    IgnoreErrors([&] {
        const QString code = ChosenCode(true);
        if (code.isEmpty()) return;
        const CNewUnitDao::Ptr unit = GetUnitInfo(code, true);
        const RefArray<CNewUnit> shown = gSelUnits;
        if (!InitSelUnitInfo(code)) return;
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
        const CNewUnitDao::Ptr unit = GetUnitInfo(code, true);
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

void UnitPicker::ShowInventoryTop()
{
    IgnoreErrors([&] {
        RecordsetPtr rs;
        if (!gDBTable.ExecQuery(QStringLiteral("select unitname,unitid,unittype from unit where grade=0"), rs, 3)) return;
        QScopedValueRollback<bool> quiet(syncing_, true);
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
    });
}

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
            current = GetUnitInfo(father, true);
            if (!current || !current->IsSet(CNewUnit::kUnitID)) return CNewUnitDao::Ptr();
        }
        return current->Grade() == grade ? current : CNewUnitDao::Ptr();
    });
}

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
        SelectInFront(code);
    });
}

void UnitPicker::SelectInFront(const QString& code)
{
    if (TreeInFront()) {
        for (QTreeWidgetItem* node : TreUnit->Nodes()) {
            if (UnitNodeTree::Code(node).trimmed() != code) continue;
            if (node->childCount() > 0) TreUnit->scrollToItem(node->child(0));
            TreUnit->Select(node);
            return;
        }
        return;
    }
    for (int r = kTitleRow; r <= LastRow(); ++r) {
        if (ListBook()->GetCellString(kColCode, r, 0).trimmed() != code) continue;
        ListBook()->GotoCell(QStringLiteral("B") + QString::number(r), 0);
        return;
    }
}

void UnitPicker::Confirm()
{
    if (!CheckValue()) return;
    GetReturnValue();
    if (mode_.orderByLevel) GetOrderUnitGrade();
    accept();
}

bool UnitPicker::CheckValue()
{
    const bool chosen = LoggedTrap(
        QStringLiteral("[CheckValue]:"), false,
        [&] {
            const CellBook& b = *ListBook();
            if (!mode_.multiSelect) {
                if (TreeInFront()) return !UnitNodeTree::Key(TreUnit->Selected()).isEmpty();
                return b.GetCurrentRow() > kTitleRow;
            }
            if (TreeInFront()) {
                for (const QTreeWidgetItem* node : TreUnit->Nodes())
                    if (UnitNodeTree::IsChecked(node)) return true;
                return false;
            }
            for (int r = kFirstUnitRow; r <= LastRow(); ++r)
                if (b.GetCellDouble(kColCheck, r, 0) == 1 && !b.GetCellString(kColCode, r, 0).isEmpty()) return true;
            return false;
        },
        TrapWhen::UnlessDebug, TrapReport::LogOnly);
    if (!chosen) ShowMsg(kPickUnit, kMsgKindError);
    return chosen;
}

void UnitPicker::GetReturnValue()
{
    LoggedTrapVoid(
        QStringLiteral("[GetReturnValue]:"),
        [&] {
            const CellBook& b = *ListBook();
            if (!mode_.multiSelect) {
                if (TreeInFront()) {
                    const QTreeWidgetItem* node = TreUnit->Selected();
                    pickedIds_ = UnitNodeTree::Code(node);
                    pickedNames_ = node->text(0);
                } else {
                    const int r = b.GetCurrentRow();
                    pickedIds_ = b.GetCellString(kColCode, r, 0);
                    pickedNames_ = b.GetCellString(kColName, r, 0);
                }
                return;
            }
            QStringList ids, names;
            if (TreeInFront()) {
                for (const QTreeWidgetItem* node : TreUnit->Nodes()) {
                    if (!UnitNodeTree::IsChecked(node)) continue;
                    ids << UnitNodeTree::Key(node).trimmed().mid(1);
                    names << node->text(0).trimmed();
                }
            } else {
                for (int r = kFirstUnitRow; r <= LastRow(); ++r) {
                    const QString code = b.GetCellString(kColCode, r, 0);
                    if (b.GetCellDouble(kColCheck, r, 0) != 1 || code.isEmpty()) continue;
                    ids << code.trimmed();
                    names << b.GetCellString(kColName, r, 0).trimmed();
                }
            }
            pickedIds_ = ids.join(QLatin1Char('|'));
            pickedNames_ = names.join(QLatin1Char('|'));
        },
        TrapWhen::UnlessDebug, TrapReport::LogOnly);
}

void UnitPicker::GetOrderUnitGrade()
{
    LoggedTrapVoid(QStringLiteral("[GetOrderUnitGrade]:"), [&] {
        const QStringList parts = pickedIds_.split(QLatin1Char('|'));
        QStringList ids, names;
        for (int i = gSelUnits.UBound(); i >= 1; --i) {
            const QString id = gSelUnits[i]->UnitID().toString();
            for (const QString& part : parts) {
                if (part != id) continue;
                ids << id;
                names << gSelUnits[i]->UnitName().toString();
            }
            if (ids.size() == parts.size()) break;
        }
        if (ids.isEmpty()) return;
        pickedIds_ = ids.join(QLatin1Char('|'));
        pickedNames_ = names.join(QLatin1Char('|'));
    });
}

void UnitPicker::OnDoubleClick()
{
    if (cmdboy2->isEnabled() && !IsShowAllUnit()) MoveDown();
}

void UnitPicker::OnGridCellMoved(int col, int row)
{
    if (!mode_.multiSelect || syncing_) return;
    QScopedValueRollback<bool> quiet(syncing_, true);
    CellBook& b = *ListBook();
    if (col == kColCheck) {
        if (row == kTitleRow) return;
        const double value = b.GetCellDouble(kColCheck, row, 0);
        if (mode_.checkCascades) {
            const QString code = b.GetCellString(kColCode, row, 0);
            for (int i = kTitleRow; i <= LastRow(); ++i)
                if (b.GetCellString(kColFather, i, 0) == code) b.SetCellDouble(kColCheck, i, 0, value);
        }
        if (mode_.childChecksParent) {
            const QString father = b.GetCellString(kColFather, row, 0);
            for (int p = kTitleRow; p <= LastRow(); ++p) {
                if (b.GetCellString(kColCode, p, 0) != father) continue;
                bool any = false;
                for (int j = kTitleRow; j <= LastRow() && !any; ++j)
                    any = b.GetCellString(kColFather, j, 0) == father && b.GetCellDouble(kColCheck, j, 0) == 1;
                b.SetCellDouble(kColCheck, p, 0, any ? 1 : 0);
                break;
            }
        }
    }
    // Every row, so that a check set without a notification reaches the tree too; a node whose
    // check stays as it is costs no more than the look-up.
    SyncGridToTree();
}

void UnitPicker::OnNodeCheck(QTreeWidgetItem* node)
{
    if (!mode_.multiSelect || syncing_ || !node) return;
    QScopedValueRollback<bool> quiet(syncing_, true);
    const bool checked = UnitNodeTree::IsChecked(node);
    std::vector<QTreeWidgetItem*> changed{node};
    if (mode_.checkCascades) {
        std::vector<std::pair<QTreeWidgetItem*, bool>> below;
        for (size_t i = 0; i < changed.size(); ++i) {
            QTreeWidgetItem* n = changed[i];
            for (int c = 0; c < n->childCount(); ++c) {
                changed.push_back(n->child(c));
                below.emplace_back(n->child(c), checked);
            }
        }
        TreUnit->SetChecks(below);
    }
    QTreeWidgetItem* parent = node->parent();
    if (mode_.childChecksParent && node != TreUnit->Nodes().front() && parent) {
        bool any = false;
        for (int i = 0; i < parent->childCount() && !any; ++i) any = UnitNodeTree::IsChecked(parent->child(i));
        UnitNodeTree::SetChecked(parent, any);
        changed.push_back(parent);
    }
    if (copyAllChecks_) SyncTreeToGrid();
    else SyncNodesToGrid(changed);
}

void UnitPicker::SyncGridToTree()
{
    const CellBook& b = *ListBook();
    std::vector<std::pair<QTreeWidgetItem*, bool>> checks;
    for (int r = kFirstUnitRow; r <= LastRow(); ++r) {
        const QString code = b.GetCellString(kColCode, r, 0);
        if (code.isEmpty()) break;
        if (QTreeWidgetItem* node = TreUnit->Find(UnitNodeTree::KeyOf(code)))
            checks.emplace_back(node, b.GetCellDouble(kColCheck, r, 0) == 1);
    }
    TreUnit->SetChecks(checks);
}

void UnitPicker::SyncTreeToGrid()
{
    // Every row of a code takes the check of the last node of that code, in one pass over the rows.
    QHash<QString, bool> checks;
    for (const QTreeWidgetItem* node : TreUnit->Nodes())
        if (!UnitNodeTree::Key(node).isEmpty()) checks.insert(UnitNodeTree::Code(node), UnitNodeTree::IsChecked(node));
    CellBook& b = *ListBook();
    for (int r = kFirstUnitRow; r <= LastRow(); ++r) {
        const auto check = checks.constFind(b.GetCellString(kColCode, r, 0));
        if (check != checks.cend()) b.SetCellDouble(kColCheck, r, 0, *check ? 1 : 0);
    }
}

void UnitPicker::SyncNodesToGrid(const std::vector<QTreeWidgetItem*>& nodes)
{
    for (const QTreeWidgetItem* node : nodes) {
        const auto row = rowOfCode_.constFind(UnitNodeTree::Code(node));
        if (row != rowOfCode_.cend()) ListBook()->SetCellDouble(kColCheck, *row, 0, UnitNodeTree::IsChecked(node) ? 1 : 0);
    }
}

void UnitPicker::SetAllNodes(const std::function<bool(bool checked)>& check)
{
    std::vector<std::pair<QTreeWidgetItem*, bool>> checks;
    checks.reserve(TreUnit->Nodes().size());
    for (QTreeWidgetItem* node : TreUnit->Nodes()) checks.emplace_back(node, check(UnitNodeTree::IsChecked(node)));
    TreUnit->SetChecks(checks);
}

void UnitPicker::SelAll()
{
    QScopedValueRollback<bool> quiet(syncing_, true);
    if (TreUnit->ChecksShown()) SetAllNodes([](bool) { return true; });
    for (int r = kFirstUnitRow; r <= LastRow(); ++r) ListBook()->SetCellDouble(kColCheck, r, 0, 1);
}

void UnitPicker::ClearAll()
{
    QScopedValueRollback<bool> quiet(syncing_, true);
    for (int r = kFirstUnitRow; r <= LastRow(); ++r) ListBook()->SetCellDouble(kColCheck, r, 0, 0);
    if (TreUnit->ChecksShown()) SetAllNodes([](bool) { return false; });
}

void UnitPicker::InvertAll()
{
    QScopedValueRollback<bool> quiet(syncing_, true);
    CellBook& b = *ListBook();
    for (int r = kFirstUnitRow; r <= LastRow(); ++r)
        b.SetCellDouble(kColCheck, r, 0, b.GetCellDouble(kColCheck, r, 0) == 0 ? 1 : 0);
    if (TreUnit->ChecksShown()) SetAllNodes([](bool checked) { return !checked; });
}
