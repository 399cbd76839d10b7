/*
 * Shows a filled list of findings in a dialog, with their count and buttons to export, print and
 * close. AuditResult works out the places and the column and row sizes but knows no font, so the
 * window hands it functions that measure texts in the list's font. Opening measures the texts,
 * sizes the window by them and fits the rows last. After that a resize runs through Relayout,
 * which places the controls and refits the rows if the message column changed its width.
 */
#include "windows/common/AuditResultWindow.h"

#include "appui/FormHelpers.h"
#include "appui/SheetWindowSize.h"
#include "cellui/CellView.h"
#include "platformui/Modal.h"
#include "windows/common/WorkbookDialog.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace {

QPushButton* AddButton(QWidget* parent, const char* name, const QString& caption, const QRect& place)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(PxRect(place));
    return b;
}

}  // namespace

// FitColumns comes before WholeMessagesWidth, which adds up the widths the other columns have by
// then. opened_ is set last: until then Relayout sets the message column without wrapping its
// texts, so the rows need the direct FitRows call here.
AuditResultWindow::AuditResultWindow(CellBook& list, int count, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint),
      result_(list, count)
{
    BuildForm();
    SetFormIcon(this);
    const auto textWidth = [this](const QString& text) { return TextWidth(text); };
    result_.FitColumns(textWidth);
    const int cells = result_.WholeMessagesWidth(textWidth);
    // The view's width less CellsWidth is what it needs beside its cells: for 900 pixels of cells,
    // a view 700 wide with 680 for cells gives a whole width of 920.
    const QSize whole(cells + cellMain_->width() - cellMain_->CellsWidth(), cellMain_->WholeSheetSize().height());
    OpenSheetWindowSized(*this, *cellMain_, whole);
    Relayout();
    FitRows();
    opened_ = true;
}

void AuditResultWindow::BuildForm()
{
    using R = AuditResult;
    setObjectName(QStringLiteral("Chk_审核结果"));
    setWindowTitle(QStringLiteral("审核错误信息"));
    setMinimumSize(Px(R::kMinWidth), Px(R::kMinHeight));
    resize(Px(R::kDesignWidth), Px(R::kDesignHeight));

    cellMain_ = new CellView(&result_.List(), this);
    cellMain_->setObjectName(QStringLiteral("CellMain"));
    cellMain_->setGeometry(PxRect(R::kCellMain));
    // A list to read: no pop-up commands of the sheet.
    connect(&result_.List(), &CellBook::MenuStart, this, [](int, int, int& allow) { allow = 0; });

    label1_ = new QLabel(R::CountText(result_.Count()), this);
    label1_->setObjectName(QStringLiteral("Label1"));
    label1_->setGeometry(PxRect(R::kLabel1));

    frame1_ = new QFrame(this);
    frame1_->setObjectName(QStringLiteral("Frame1"));
    frame1_->setGeometry(PxRect(R::kFrame1));
    cmdSave_ = AddButton(frame1_, "cmdSave", QStringLiteral("导出Excel(&S)"), R::kCmdSave);
    cmdPrint_ = AddButton(frame1_, "cmdPrint", QStringLiteral("打印(&P)"), R::kCmdPrint);
    cmdClose_ = AddButton(frame1_, "cmdClose", QStringLiteral("关闭(&C)"), R::kCmdClose);
    connect(cmdSave_, &QPushButton::clicked, this, [this] { result_.Export([this] { cellMain_->SaveFileDialog(); }); });
    connect(cmdPrint_, &QPushButton::clicked, this, [this] {
        PrintFromWindow(*cellMain_->Book(), 0, false, false, ScreenSheetPrinting(this),
                        windowTitle() + QStringLiteral(".pdf"));
    });
    connect(cmdClose_, &QPushButton::clicked, this, &QDialog::reject);
    Relayout();
}

// The list is held by reference and must outlive the window, which lives on the stack until the
// modal showing ends.
int AuditResultWindow::Show(CellBook& list, int count, QWidget* parent)
{
    AuditResultWindow window(list, count, parent);
    FitInOpeningArea(window);
    return ShowModal(window);
}

void AuditResultWindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    Relayout();
}

void AuditResultWindow::Relayout()
{
    if (isMinimized()) return;
    const AuditResult::Layout l = AuditResult::Arrange(TwipsOf(width()), TwipsOf(height()));
    // The list gets its new geometry before CellsWidth is read below, so that the message column
    // is fitted to the new size.
    cellMain_->setGeometry(PxRect(l.cellMain));
    frame1_->setGeometry(PxRect(l.frame1));
    label1_->setGeometry(PxRect(l.label1));
    // The rows are fitted once the window has its opening size, not at each size it passes through.
    if (result_.FitMessageColumn(cellMain_->CellsWidth()) && opened_) FitRows();
}

int AuditResultWindow::TextWidth(const QString& text)
{
    const auto known = widths_.constFind(text);
    if (known != widths_.constEnd()) return *known;
    // The text alone is the key, so a stored width holds only while the list's font stays the
    // same.
    return widths_[text] = cellMain_->viewport()->fontMetrics().horizontalAdvance(text);
}

void AuditResultWindow::FitRows()
{
    const QFontMetrics fm = cellMain_->viewport()->fontMetrics();
    // Most findings repeat a few messages: each is laid out once in a column's width, not once a unit.
    QHash<std::pair<QString, int>, int> wrapped;
    result_.FitRows([&](const QString& text, int width) {
        // A message that fits on one line skips the wrapping: with 300 pixels to fill, a text of
        // 250 gets the font's height, while one of 700 is laid out in a rectangle 300 wide.
        if (TextWidth(text) <= width) return fm.height();
        auto it = wrapped.constFind({text, width});
        if (it == wrapped.cend())
            it = wrapped.insert(
                {text, width},
                fm.boundingRect(QRect(0, 0, std::max(width, 1), QWIDGETSIZE_MAX), Qt::TextWordWrap, text).height());
        return *it;
    });
}
