#include "windows/entry/HandlingLimitsWindow.h"

#include "appcore/Messages.h"
#include "appui/FormHelpers.h"
#include "cell/io/CellTemplate.h"
#include "cellui/CellView.h"
#include "platformui/Modal.h"
#include "platform/AmountReading.h"
#include "cell/CellFormula.h"
#include "platform/ProgramFolder.h"
#include "sheets/DeclarationColumns.h"
#include "sheets/HandlingRules.h"
#include "sheets/SheetLayout.h"
#include "sheets/SheetTransfer.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <cmath>

HandlingLimitsWindow& HandlingLimitsWindow::Instance()
{
    static HandlingLimitsWindow* instance = nullptr;
    if (!instance) {
        instance = new HandlingLimitsWindow;
        // Widgets must go before the application object does.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
            delete instance;
            instance = nullptr;
        });
    }
    return *instance;
}

HandlingLimitsWindow::HandlingLimitsWindow(QWidget* parent)
    : QDialog(parent, kFixedDialogFlags)
{
    setObjectName(QStringLiteral("frm_处理方式"));
    setWindowTitle(QStringLiteral("处理权限设置"));
    setFixedSize(Px(6600), Px(3900));
    cellMain_ = new CellView(this);
    cellMain_->setObjectName(QStringLiteral("CellMain"));
    cellMain_->setGeometry(Px(120), Px(120), Px(6360), Px(2940));
    label1_ = new QLabel(QStringLiteral("金额单位：元"), this);
    label1_->setObjectName(QStringLiteral("Label1"));
    label1_->setGeometry(Px(120), Px(3240), Px(2400), Px(360));
    cmdOk_ = new QPushButton(QStringLiteral("确定"), this);
    cmdOk_->setObjectName(QStringLiteral("cmdOk"));
    cmdOk_->setGeometry(Px(5160), Px(3180), Px(1320), Px(450));
    connect(cmdOk_, &QPushButton::clicked, this, &HandlingLimitsWindow::OnOk);
    CellBook* book = cellMain_->Book();
    connect(book, &CellBook::EditFinish, this, &HandlingLimitsWindow::OnEditFinish);
    connect(book, &CellBook::EditCommit, this, [this](int, int row, int sheet, const QString& text, int& allow) {
        allow = TakesLimit(row, sheet, text) ? 1 : 0;
    });
    connect(book, &CellBook::PasteCommit, this,
            [this](const std::vector<CellEdit>& cells, int sheet, int& allow) { allow = TakesPaste(cells, sheet) ? 1 : 0; });
    connect(book, &CellBook::SheetChange, this, [this] {
        SetUpDisplay();
        Book().MoveToCell(kLimitCol, kFirstLimitRow);
    });
    connect(book, &CellBook::SheetMenuStart, this, [](int, int& allow) { allow = 0; });
}

CellBook& HandlingLimitsWindow::Book() const { return *cellMain_->Book(); }

int HandlingLimitsWindow::Open()
{
    Load();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    return ShowModal(*this);
}

void HandlingLimitsWindow::Load()
{
    SetFormIcon(this);
    const QString path = ProgramPath(kLimitsWorkbook);
    CellBook& b = Book();
    QString why;
    if (!LoadCellTemplate(b, path, &why)) {
        LayOutLimitsWorkbook(b);
        ShowMsg(QStringLiteral("处理权限设置文件不能读取，各项限额为空。\r\n") + why, kMsgKindError);
    }
    SetUpDisplay();
    b.SetCurSheet(LimitSheet(rptType_));
    b.MoveToCell(kLimitCol, kFirstLimitRow);
}

void HandlingLimitsWindow::SetUpDisplay()
{
    CellBook& b = Book();
    // The window shows the sheet of one kind: no sheet tabs, no headings.
    b.ShowSheetLabel(false);
    b.SetRowHidden(0, 0);
    b.SetColHidden(0, 0);
    cellMain_->update();
}

void HandlingLimitsWindow::OnEditFinish(QString& text)
{
    // Made positive on its digits: a double would round "-1234567890123.445" to another limit.
    if (const AmountReading limit = ReadAmountText(text); limit.Number() < 0) text = limit.Decimal().mid(1);
    Book().EndEdit();
}

namespace {

// A limit is weighed against declared amounts: it is read as they are.
const ColumnRule& LimitRule()
{
    const TableRules& rules = DeclarationTableRules();
    return rules.columns[size_t(rules.Column(SBFixSheet::AmountColumns()[0]))];
}

}  // namespace

// A limit that is no figure, typed or pasted, named by its category and the column's caption as
// the sheet shows them: "流动资产的“单位处理限额”“0,5”不是数值…".
QString HandlingLimitsWindow::LimitRefusal(int row, int sheet, const QString& text) const
{
    const CellBook& b = Book();
    ColumnRule rule = LimitRule();
    rule.caption = b.GetCellString(kLimitCol, kLimitCaptionRow, sheet);
    return CellRefusal(b.GetCellString(kLimitNameCol, row, sheet) + QStringLiteral("的"), rule,
                       FigureFault(rule, text));
}

// A text that is no figure is refused and the cell keeps its limit, so nothing is read later as
// the number its start happens to be ("12,5" as 12).
bool HandlingLimitsWindow::TakesLimit(int row, int sheet, const QString& text)
{
    if (!ReadAmountText(text).IsNoFigure()) return true;
    ShowMsg(LimitRefusal(row, sheet, text) + QStringLiteral("。"), kMsgKindError);
    return false;
}

// What keeps a pasted block from the limits: texts that would fall beside or below them, which
// the paste would drop; the empty text when it all falls on limits.
QString HandlingLimitsWindow::PasteOutside(const std::vector<CellEdit>& cells, int sheet) const
{
    if (cells.empty()) return QString();
    bool beside = false, aboveOrBelow = false;
    for (const CellEdit& c : cells)
        if (!c.editable && !c.text.trimmed().isEmpty()) (c.col == kLimitCol ? aboveOrBelow : beside) = true;
    const auto count = [&](auto inLine) { return std::count_if(cells.begin(), cells.end(), inLine); };
    if (beside)
        return QStringLiteral("粘贴的内容有%1列，限额只有“%2”一列，未粘贴")
            .arg(count([&](const CellEdit& c) { return c.row == cells.front().row; }))
            .arg(Book().GetCellString(kLimitCol, kLimitCaptionRow, sheet));
    if (aboveOrBelow)
        return QStringLiteral("粘贴的内容有%1行，超出了各项限额所在的行，未粘贴")
            .arg(count([&](const CellEdit& c) { return c.col == cells.front().col; }));
    return QString();
}

// A pasted block is taken whole or not at all: a block that reaches beyond the limits is refused
// saying so, and texts that are no figures are named by their category and the column's caption,
// as the sheet shows them, all in one message.
bool HandlingLimitsWindow::TakesPaste(const std::vector<CellEdit>& cells, int sheet)
{
    if (const QString outside = PasteOutside(cells, sheet); !outside.isEmpty()) {
        ShowMsg(outside, kMsgKindError);
        return false;
    }
    QStringList refusals;
    for (const CellEdit& c : cells)
        if (c.editable && ReadAmountText(c.text).IsNoFigure()) refusals << LimitRefusal(c.row, sheet, c.text);
    if (refusals.isEmpty()) return true;
    ShowMsg(ListDifferences(QStringLiteral("粘贴的内容中有不是数值的限额，未粘贴：\r\n"), refusals), kMsgKindError);
    return false;
}

bool HandlingLimitsWindow::chkClfs(int kind)
{
    const CellBook& b = Book();
    const int s = LimitSheet(kind);
    for (const LimitRow& r : LimitRows(kind)) {
        if (b.GetCellDouble(kLimitCol, r.row, s) < r.ceiling) continue;
        ShowMsg(r.message, kMsgKindError);
        return false;
    }
    return true;
}

void HandlingLimitsWindow::OnOk()
{
    cellMain_->EndEdit();
    const bool administrative = chkClfs(0);
    const bool institution = chkClfs(1);
    if (!administrative || !institution) return;
    const QString path = ProgramPath(kLimitsWorkbook);
    if (!SaveCellTemplate(Book(), path)) {
        ShowMsg(QStringLiteral("处理权限设置不能保存：") + QDir::toNativeSeparators(path), kMsgKindError);
        return;
    }
    ReadClfsTable();
    accept();
}

void HandlingLimitsWindow::ReadClfsTable()
{
    const CellBook& b = Book();
    clfsTable_ = ClfsTable();
    for (int kind = 0; kind <= 1; ++kind) {
        ClfsEntries& entries = kind == 0 ? clfsTable_.administrative : clfsTable_.institution;
        const int s = LimitSheet(kind);
        for (const LimitRow& r : LimitRows(kind)) {
            const bool empty = b.GetCellString(kLimitCol, r.row, s).isEmpty();
            const QString limit = r.emptyMeansNoLimit && empty ? QStringLiteral("-1")
                                                               : PlainNumberText(b.GetCellDouble(kLimitCol, r.row, s));
            entries.push_back({r.category, limit});
        }
    }
}

ClfsEntries HandlingLimitsWindow::getClfs(int kind) const
{
    return kind == 0 ? clfsTable_.administrative : clfsTable_.institution;
}

void HandlingLimitsWindow::ResetRun()
{
    rptType_ = 0;
    clfsTable_ = ClfsTable();
}
