#include "cell/CellBook.h"
#include "cell/CellRedrawOff.h"
#include "cellui/CellPrint.h"
#include "cellui/CellView.h"
#include "platformui/Modal.h"
#include "OpenCellEditor.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QPrintPreviewWidget>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QHelpEvent>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QImage>
#include <QLineEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QToolTip>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Key and mouse input without QtTest.
void KeyClick(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = {}, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
}

void Mouse(QWidget* w, QEvent::Type type, const QPoint& pos)
{
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void MouseClick(QWidget* w, const QPoint& pos)
{
    Mouse(w, QEvent::MouseButtonPress, pos);
    Mouse(w, QEvent::MouseButtonRelease, pos);
}

// An empty sheet of cols by rows, shown without sheet tabs and headings.
void BareSheet(CellBook& b, int cols, int rows)
{
    b.ResetContent();
    b.SetCols(cols, 0);
    b.SetRows(rows, 0);
    b.ShowSheetLabel(false);
    b.SetRowHidden(0, 0);
    b.SetColHidden(0, 0);
}

constexpr int kLines = 8;
constexpr int kTotalRow = 12;

// A small detail sheet: title, unit line, captions, two lines with a drop-down and a check box,
// a frozen heading and a coloured total row.
void BuildSmallBook(CellBook& b)
{
    BareSheet(b, 8, 16);
    b.SetCellString(1, 1, 0, QStringLiteral("行政单位申报处理明细表"));
    b.MergeCells(1, 1, 7, 1, 0);
    b.SetCellAlign(1, 1, 0, 36);
    b.SetRowHeight(1, 34, 1, 0);
    b.SetCellString(1, 2, 0, QStringLiteral("&L填报单位：第一测试单位"));
    b.MergeCells(1, 2, 7, 2, 0);
    const QStringList captions{QStringLiteral("项目名称"), QStringLiteral("行次"), QStringLiteral("金额"),
                               QStringLiteral("损益类型"), QStringLiteral("资产类别"), QStringLiteral("处理类型"),
                               QStringLiteral("选择")};
    const int head = b.FindColorIndex(CellRGB(212, 208, 200));
    for (int c = 1; c <= 7; ++c) {
        b.SetCellString(c, 3, 0, captions[c - 1]);
        b.SetCellAlign(c, 3, 0, 36);
        b.SetCellBackColor(c, 3, 0, head);
        b.SetCellInput(c, 3, 0, 5);
    }
    b.SetColWidth(1, 120, 1, 0);
    b.SetColWidth(1, 40, 2, 0);
    b.SetColWidth(1, 90, 3, 0);
    b.SetColWidth(1, 80, 6, 0);
    b.SetColWidth(1, 44, 7, 0);
    const QString pal = QStringLiteral("盘盈\r\n损失\r\n挂账\r\n");
    const QString dpl = QStringLiteral("单位处理\r\n部门处理\r\n财政部处理\r\n");
    const QStringList names{QStringLiteral("办公桌"), QStringLiteral("小汽车"), QStringLiteral("复印机"),
                            QStringLiteral("打印机"), QStringLiteral("档案柜"), QStringLiteral("投影仪"),
                            QStringLiteral("空调"), QStringLiteral("服务器")};
    const double amounts[] = {1200.5, -35000, 860, 2300, -450, 5100, 3999.99, -12000};
    for (int n = 1; n <= kLines; ++n) {
        const int r = 3 + n;
        b.SetCellString(1, r, 0, names[n - 1]);
        b.SetCellDouble(2, r, 0, n);
        b.SetCellAlign(2, r, 0, 36);
        b.SetCellDouble(3, r, 0, amounts[n - 1]);
        b.SetCellNumType(3, r, 0, 1);
        b.SetCellSeparator(3, r, 0, 1);
        b.SetDroplistCell(4, r, 0, pal, 4);
        b.SetCellString(4, r, 0, amounts[n - 1] < 0 ? QStringLiteral("损失") : QStringLiteral("盘盈"));
        b.SetCellString(5, r, 0, QStringLiteral("通用设备"));
        b.SetCellNote(5, r, 0, QStringLiteral("0101"));
        b.SetDroplistCell(6, r, 0, dpl, 4);
        b.SetCellString(6, r, 0, n % 3 == 0 ? QStringLiteral("部门处理") : QStringLiteral("单位处理"));
        b.SetCheckBoxCell(7, r, 0, QString(), 2);
        b.SetCellDouble(7, r, 0, n % 2);
    }
    const int total = b.FindColorIndex(CellRGB(0, 225, 128));
    b.SetCellString(1, kTotalRow, 0, QStringLiteral("合计"));
    for (int c = 1; c <= 7; ++c) {
        b.SetCellBackColor(c, kTotalRow, 0, total);
        b.SetCellInput(c, kTotalRow, 0, 5);
    }
    b.SetCellAlign(1, kTotalRow, 0, 36);
    b.SetFormula(3, kTotalRow, 0, QStringLiteral("SUM(C4:C11)"));
    b.SetCellNumType(3, kTotalRow, 0, 1);
    b.SetCellSeparator(3, kTotalRow, 0, 1);
    b.SetCellAlign(3, kTotalRow, 0, 34);
    const int grid = b.FindColorIndex(CellRGB(120, 120, 120));
    for (int r = 3; r <= kTotalRow; ++r)
        for (int c = 1; c <= 7; ++c)
            for (int side = 0; side < 4; ++side) {
                b.SetCellBorder(c, r, 0, side, 2);
                b.SetCellBorderClr(c, r, 0, side, grid);
            }
    b.FreezePanes(1, 3);
    b.MoveToCell(1, 4);
}

TEST(CellView, RendersSmallBookToPng)
{
    CellBook book;
    BuildSmallBook(book);
    CellView view(&book);
    QFont f(QStringLiteral("WenQuanYi Micro Hei"));
    f.setPixelSize(13);
    view.setFont(f);
    view.resize(600, 260);
    view.show();
    QCoreApplication::processEvents();
    // Scroll down to the total row: the frozen title and caption rows stay, the first lines scroll away.
    const QRect captionBefore = view.CellRect(1, 3);
    book.MoveToCell(3, kTotalRow);
    book.MoveToCell(4, 9);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.CellRect(1, 3), captionBefore);
    EXPECT_LT(view.CellRect(1, 4).top(), captionBefore.bottom());  // line 1 is under the frozen rows
    const QImage image = view.grab().toImage();
    ASSERT_FALSE(image.isNull());
    const QString path = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../cellview.png"));
    ASSERT_TRUE(image.save(path));

    // The total row is painted in its colour.
    const QRect total = view.CellRect(2, kTotalRow);
    ASSERT_FALSE(total.isEmpty());
    const QPoint inView = view.viewport()->mapTo(&view, total.center() + QPoint(10, 0));
    EXPECT_EQ(image.pixelColor(inView).rgb() & 0xFFFFFF, QColor(0, 225, 128).rgb() & 0xFFFFFF);
    EXPECT_EQ(book.GetCellString(3, kTotalRow, 0), QStringLiteral("-33,989.51"));
    // Heading row 0 and column 0 are hidden.
    EXPECT_TRUE(view.CellRect(0, 5).isEmpty());
    EXPECT_TRUE(view.CellRect(3, 0).isEmpty());
}

TEST(CellView, FrozenRowsStayWhileScrolling)
{
    CellBook book;
    BuildSmallBook(book);
    book.InsertRow(book.GetRows(0), 80, 0);
    CellView view(&book);
    view.resize(500, 200);
    view.show();
    QCoreApplication::processEvents();
    const QRect caption = view.CellRect(1, 3);
    book.MoveToCell(1, 60);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.CellRect(1, 3), caption);  // the frozen caption row did not move
    const QRect far = view.CellRect(1, 60);
    EXPECT_GE(far.top(), caption.bottom());
    EXPECT_LE(far.bottom(), view.viewport()->height());
    int l, t, r, b;
    view.GetCellRect(1, 60, l, t, r, b);
    EXPECT_EQ(r - l, 120);
}

TEST(CellView, EditingThroughTheView)
{
    CellBook book;
    BuildSmallBook(book);
    CellView view(&book);
    view.resize(600, 260);
    view.show();
    QCoreApplication::processEvents();
    int changes = 0;
    QString finished;
    QObject::connect(&book, &CellBook::CellChange, [&](int, int, int) { ++changes; });
    QObject::connect(&book, &CellBook::EditFinish, [&](QString& t) { finished = t; });

    book.MoveToCell(1, 5);
    KeyClick(&view, Qt::Key_X, {}, QStringLiteral("x"));
    ASSERT_TRUE(OpenCellEditor(view));
    auto* line = view.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    line->setText(QStringLiteral("打印机"));
    book.EndEdit();
    EXPECT_FALSE(OpenCellEditor(view));
    EXPECT_EQ(finished, QStringLiteral("打印机"));
    EXPECT_EQ(book.GetCellString(1, 5, 0), QStringLiteral("打印机"));
    EXPECT_EQ(changes, 1);

    // A drop-down cell edits with a list.
    book.MoveToCell(4, 4);
    ASSERT_TRUE(view.BeginEdit());
    auto* combo = view.viewport()->findChild<QComboBox*>();
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 3);
    combo->setCurrentIndex(2);
    view.EndEdit();
    EXPECT_EQ(book.GetCellString(4, 4, 0), QStringLiteral("挂账"));

    // A click on a check box toggles it.
    const QRect box = view.CellRect(7, 5);
    MouseClick(view.viewport(), box.center());
    EXPECT_EQ(book.GetCellDouble(7, 5, 0), 1.0);

    // Type-5 cells and formula cells are not edited; a handler may refuse editing.
    book.MoveToCell(3, kTotalRow);
    EXPECT_FALSE(view.BeginEdit());
    QObject::connect(&book, &CellBook::EditStart, [](int, int, int& allow) { allow = 0; });
    book.MoveToCell(1, 6);
    EXPECT_FALSE(view.BeginEdit());

    // Ctrl+V answered with key code 0 does nothing; the double click reaches the window.
    QObject::connect(&book, &CellBook::KeyDown, [](int& key, int shift) { if (key == 86 && (shift & 2)) key = 0; });
    KeyClick(&view, Qt::Key_V, Qt::ControlModifier);
    int dbl = 0;
    QObject::connect(&book, &CellBook::DblClick, [&](int c, int r) { dbl = c * 100 + r; });
    const QPoint at = view.CellRect(2, 3).center();
    MouseClick(view.viewport(), at);
    Mouse(view.viewport(), QEvent::MouseButtonDblClick, at);
    Mouse(view.viewport(), QEvent::MouseButtonRelease, at);
    EXPECT_EQ(dbl, 203);
    // Arrow keys move the input cursor.
    book.MoveToCell(1, 4);
    KeyClick(&view, Qt::Key_Down);
    EXPECT_EQ(book.GetCurrentRow(), 5);
}

TEST(CellView, KeysTypedIntoTheEditorReachTheWindow)
{
    // A window that drops a cell's note on any key in its column, or swallows a key (here
    // Ctrl+V), is obeyed while the in-place editor is open as well.
    CellBook book;
    BuildSmallBook(book);
    CellView view(&book);
    view.resize(600, 260);
    view.show();
    QCoreApplication::processEvents();
    std::vector<int> keys;
    QObject::connect(&book, &CellBook::KeyDown, [&](int& key, int shift) {
        keys.push_back(key);
        if (book.GetCurrentCol() == 5) book.SetCellNote(5, book.GetCurrentRow(), 0, QString());
        if (key == 86 && (shift & 2)) key = 0;
    });
    QApplication::clipboard()->setText(QStringLiteral("粘贴的内容"));

    book.MoveToCell(5, 4);
    ASSERT_TRUE(view.BeginEdit());
    auto* line = view.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    KeyClick(line, Qt::Key_A, {}, QStringLiteral("a"));
    EXPECT_EQ(keys, std::vector<int>{'A'});
    EXPECT_EQ(book.GetCellNote(5, 4, 0), QString());
    KeyClick(line, Qt::Key_V, Qt::ControlModifier);
    EXPECT_FALSE(line->text().contains(QStringLiteral("粘贴")));
    // Enter commits the edit and reaches the window once.
    keys.clear();
    KeyClick(line, Qt::Key_Return);
    EXPECT_FALSE(OpenCellEditor(view));
    EXPECT_EQ(keys, std::vector<int>{13});
    EXPECT_FALSE(book.GetCellString(5, 4, 0).contains(QStringLiteral("粘贴")));
}

// The small book in a view on the screen, for its in-place editor.
class CellEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BuildSmallBook(book);
        view.resize(600, 260);
        view.show();
        QCoreApplication::processEvents();
    }
    // The line editor open on a cell; the closed ones wait hidden for their deletion.
    QLineEdit* Editor() const
    {
        for (QLineEdit* line : view.viewport()->findChildren<QLineEdit*>())
            if (line->isVisible()) return line;
        return nullptr;
    }
    CellBook book;
    CellView view{&book};
};

// In an open editor one cell's text is typed in at the cursor, its line end left out; a block of
// cells ends the edit and goes to the book cell by cell from the edited cell, as a paste on the
// sheet does from the current cell, never into one cell. Dropped texts are not taken.
TEST_F(CellEditorTest, APasteInAnEditorTypesOneCellAndSendsABlockCellByCell)
{
    std::vector<CellEdit> offered;
    QObject::connect(&book, &CellBook::PasteCommit,
                     [&](const std::vector<CellEdit>& cells, int, int&) { offered = cells; });
    QStringList committed;
    QObject::connect(&book, &CellBook::EditCommit,
                     [&](int, int, int, const QString& text, int&) { committed << text; });
    const auto cells = [&] {
        QStringList out;
        for (const CellEdit& c : offered) out << QStringLiteral("%1,%2:%3").arg(c.col).arg(c.row).arg(c.text);
        return out;
    };

    book.MoveToCell(1, 5);
    ASSERT_TRUE(view.BeginEdit(QStringLiteral("ab"), true));
    QLineEdit* line = Editor();
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->acceptDrops());
    QApplication::clipboard()->setText(QStringLiteral("12.5\r\n"));
    KeyClick(line, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_TRUE(OpenCellEditor(view));
    EXPECT_EQ(line->text(), QStringLiteral("ab12.5"));
    EXPECT_TRUE(offered.empty());

    QApplication::clipboard()->setText(QStringLiteral("x\ty\r\nz\tw\r\n"));
    KeyClick(line, Qt::Key_V, Qt::ControlModifier);
    EXPECT_FALSE(OpenCellEditor(view));
    EXPECT_EQ(cells(), (QStringList{"1,5:x", "2,5:y", "1,6:z", "2,6:w"}));
    EXPECT_EQ(committed, (QStringList{"x", "y", "z", "w"}));  // the edit the block replaced was never offered
    EXPECT_EQ(book.GetCellString(1, 5, 0), QStringLiteral("x"));
    EXPECT_EQ(book.GetCellString(1, 6, 0), QStringLiteral("z"));

    // On the sheet, from the current cell, with either key.
    offered.clear();
    book.MoveToCell(1, 7);
    KeyClick(&view, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(cells(), (QStringList{"1,7:x", "2,7:y", "1,8:z", "2,8:w"}));
    EXPECT_EQ(book.GetCellString(2, 8, 0), QStringLiteral("w"));
}

// Esc drops the edit: the focus the editor loses as it goes commits nothing.
TEST_F(CellEditorTest, EscDropsTheEdit)
{
    book.MoveToCell(1, 5);
    ASSERT_TRUE(view.BeginEdit(QStringLiteral("书柜"), true));
    QLineEdit* line = Editor();
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(line->hasFocus());
    KeyClick(line, Qt::Key_Escape);
    EXPECT_FALSE(OpenCellEditor(view));
    EXPECT_EQ(book.GetCellString(1, 5, 0), QStringLiteral("小汽车"));
}

// An editor closed as it opened edits nothing: the window hears of no edit to judge, and a
// drop-down cell whose text is none of its items keeps it.
TEST_F(CellEditorTest, AnEditorClosedAsItOpenedEditsNothing)
{
    int commits = 0;
    QObject::connect(&book, &CellBook::EditCommit, [&](int, int, int, const QString&, int&) { ++commits; });
    book.SetCellString(4, 5, 0, QStringLiteral("待定"));

    for (const auto& [col, row] : {std::pair{1, 5}, std::pair{3, 5}, std::pair{4, 5}}) {
        const QString before = book.GetCellString(col, row, 0);
        book.MoveToCell(col, row);
        ASSERT_TRUE(view.BeginEdit());
        view.EndEdit();
        EXPECT_EQ(book.GetCellString(col, row, 0), before);
    }
    // Typing the text the cell holds over it is no edit either.
    book.MoveToCell(1, 5);
    ASSERT_TRUE(view.BeginEdit(book.GetCellString(1, 5, 0), true));
    view.EndEdit();
    EXPECT_EQ(commits, 0);

    book.MoveToCell(1, 5);
    ASSERT_TRUE(view.BeginEdit());
    ASSERT_NE(Editor(), nullptr);
    Editor()->setText(QStringLiteral("书柜"));
    view.EndEdit();
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(book.GetCellString(1, 5, 0), QStringLiteral("书柜"));
}

// An input method's composition on a selected cell: the first preedit opens the editor there and
// shows in it while the keyboard stays with the view (moving it would end the composition), its
// window stands at the cell, and the commit is typed into the editor, which then takes the
// keyboard. Esc, a composition the input method drops, or a click elsewhere before the commit
// leaves the cell as it was.
TEST_F(CellEditorTest, AnInputMethodComposesInTheCellItsWindowStandsOn)
{
    const auto preedit = [&](const QString& text) {
        QInputMethodEvent e(text, {});
        QApplication::sendEvent(QApplication::focusObject(), &e);
    };
    const auto commit = [&](const QString& text) {
        QInputMethodEvent e;
        e.setCommitString(text);
        QApplication::sendEvent(QApplication::focusObject(), &e);
    };
    // As the input method asks the widget that has the keyboard.
    const auto ask = [](Qt::InputMethodQuery query) {
        return QGuiApplication::inputMethod()->queryFocusObject(query, {});
    };
    const auto cursorOn = [&](int col, int row) {
        const QRect cell = view.CellRect(col, row).translated(view.viewport()->pos());
        const QRect cursor = ask(Qt::ImCursorRectangle).toRect();
        return !cell.isEmpty() && cell.contains(cursor);
    };
    view.setFocus();
    ASSERT_TRUE(view.hasFocus());
    EXPECT_TRUE(view.testAttribute(Qt::WA_InputMethodEnabled));

    book.MoveToCell(1, 5);
    EXPECT_TRUE(ask(Qt::ImEnabled).toBool());
    EXPECT_TRUE(cursorOn(1, 5));
    book.MoveToCell(6, 15);  // scrolled into view
    EXPECT_TRUE(cursorOn(6, 15));
    // Where typing does nothing, the keys go past the input method as they are.
    book.MoveToCell(3, kTotalRow);
    EXPECT_FALSE(ask(Qt::ImEnabled).toBool());

    book.MoveToCell(1, 5);
    preedit(QStringLiteral("shuo"));
    ASSERT_TRUE(OpenCellEditor(view));
    ASSERT_NE(Editor(), nullptr);
    EXPECT_TRUE(view.hasFocus());
    EXPECT_TRUE(cursorOn(1, 5));
    preedit(QStringLiteral("shuoming"));
    commit(QStringLiteral("说明"));
    ASSERT_TRUE(OpenCellEditor(view));
    EXPECT_EQ(Editor()->text(), QStringLiteral("说明"));
    EXPECT_TRUE(Editor()->hasFocus());
    KeyClick(Editor(), Qt::Key_Return);
    EXPECT_FALSE(OpenCellEditor(view));
    EXPECT_EQ(book.GetCellString(1, 5, 0), QStringLiteral("说明"));

    const struct {
        const char* name;
        std::function<void()> cancel;
    } cancels[] = {
        {"Esc", [&] { KeyClick(&view, Qt::Key_Escape); }},
        {"the composition dropped", [&] { preedit(QString()); }},
        {"a click on another cell", [&] { MouseClick(view.viewport(), view.CellRect(2, 8).center()); }},
    };
    for (const auto& c : cancels) {
        SCOPED_TRACE(c.name);
        const QString held = book.GetCellString(1, 6, 0);
        book.MoveToCell(1, 6);
        preedit(QStringLiteral("shu"));
        ASSERT_TRUE(OpenCellEditor(view));
        c.cancel();
        EXPECT_FALSE(OpenCellEditor(view));
        EXPECT_TRUE(view.hasFocus());
        EXPECT_EQ(book.GetCellString(1, 6, 0), held);
    }
}

// A key that the editor does not use (a page key, a function key) reaches the window's handlers
// once, as one it types does, and goes on to the sheet as it would from the sheet itself.
TEST_F(CellEditorTest, AKeyTheEditorDoesNotUseReachesTheWindowOnce)
{
    std::vector<int> keys;
    QObject::connect(&book, &CellBook::KeyDown, [&](int& key, int) { keys.push_back(key); });
    const struct {
        Qt::Key key;
        int code;
        bool typed;
    } cases[] = {
        {Qt::Key_PageDown, 34, false}, {Qt::Key_F5, 116, false}, {Qt::Key_F12, 123, false}, {Qt::Key_A, 'A', true}};
    for (const auto& c : cases) {
        book.MoveToCell(1, 5);
        ASSERT_TRUE(view.BeginEdit());
        ASSERT_TRUE(Editor());
        keys.clear();
        KeyClick(Editor(), c.key, {}, c.typed ? QStringLiteral("a") : QString());
        EXPECT_EQ(keys, std::vector<int>{c.code}) << c.code;
        if (Editor()) KeyClick(Editor(), Qt::Key_Escape);
    }
    // PageDown went on to the sheet: the current cell moved down a page.
    book.MoveToCell(1, 5);
    ASSERT_TRUE(view.BeginEdit());
    KeyClick(Editor(), Qt::Key_PageDown);
    EXPECT_GT(book.GetCurrentRow(), 5);
}

// A key's text without a key code (as keyboards deliver most characters beyond ASCII) starts the
// edit with that text, as any typed character does; a cell not for typing stays as it is.
TEST_F(CellEditorTest, AKeysTextWithoutACodeIsTyped)
{
    const auto type = [&](const QString& text) {
        KeyClick(&view, Qt::Key(0), {}, text);
        if (Editor()) KeyClick(Editor(), Qt::Key_Return);
    };
    const struct {
        int col, row;
        QString typed, holds;
    } cases[] = {
        {1, 5, QStringLiteral("说"), QStringLiteral("说")},
        {1, 6, QStringLiteral("é"), QStringLiteral("é")},
        {1, 7, QString::fromUcs4(U"\U00020000"), QString::fromUcs4(U"\U00020000")},  // beyond the basic plane
        {1, 3, QStringLiteral("说"), QStringLiteral("项目名称")},                    // a caption
        {3, kTotalRow, QStringLiteral("说"), book.GetCellString(3, kTotalRow, 0)},   // a total
    };
    for (const auto& c : cases) {
        book.MoveToCell(c.col, c.row);
        type(c.typed);
        EXPECT_FALSE(OpenCellEditor(view));
        EXPECT_EQ(book.GetCellString(c.col, c.row, 0), c.holds) << c.col << "," << c.row;
    }
}

TEST(CellView, AViewWithABookOfItsOwnGoesWithItsWindow)
{
    auto window = std::make_unique<QWidget>();
    auto* view = new CellView(window.get());
    view->Book()->SetCellString(1, 1, 0, QStringLiteral("x"));
    CellBook outside;
    new CellView(&outside, window.get());
    // A view whose book goes takes a book of its own again.
    auto* passing = new CellBook;
    auto* other = new CellView(passing, window.get());
    delete passing;
    ASSERT_NE(other->Book(), nullptr);
    other->Book()->SetCellString(1, 1, 0, QStringLiteral("y"));
    EXPECT_EQ(other->Book()->GetCellString(1, 1, 0), "y");
    window.reset();
    EXPECT_EQ(outside.GetCellString(1, 1, 0), "");
}

// A text its cell cuts shows whole in the cell's tooltip; a text that fits has none.
TEST(CellView, ACutTextShowsWholeInItsTooltip)
{
    CellView view;
    view.resize(400, 200);
    CellBook& b = *view.Book();
    const QString longText = QStringLiteral("资产合计账面数应等于行现金+银行存款+外币存款+有价证券+国债+其他资产");
    b.SetCellString(1, 1, 0, longText);
    b.SetCellString(1, 2, 0, QStringLiteral("现金"));
    b.SetColWidth(1, 80, 1, 0);
    view.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.CutCellText(1, 1), longText);
    EXPECT_EQ(view.CutCellText(1, 2), QString());
    const QRect cell = view.CellRect(1, 1);
    QHelpEvent help(QEvent::ToolTip, cell.center(), view.viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(view.viewport(), &help);
    EXPECT_EQ(QToolTip::text(), longText);
    QToolTip::hideText();
}

// Changes made while a book's drawing is held off reach its view when the outermost hold ends, not
// before: a hold within a hold, as a batch inside a caller's batch, keeps drawing off.
TEST(CellView, AHeldBookLaysOutWhenTheOutermostHoldEnds)
{
    CellView view;
    CellBook& b = *view.Book();
    const int below = view.CellRect(1, 3).top(), height = view.CellRect(1, 2).height();
    {
        const CellRedrawOff outer(b);
        {
            const CellRedrawOff inner(b);
            b.SetRowHeight(1, height + 30, 2, 0);
        }
        EXPECT_FALSE(b.Redraw());
        EXPECT_EQ(view.CellRect(1, 3).top(), below);
    }
    EXPECT_TRUE(b.Redraw());
    EXPECT_EQ(view.CellRect(1, 3).top(), below + 30);
}

// A title merged over the whole sheet and captions merged over column groups, the first one
// reaching into the frozen column, as the declaration sheet's 资产部类 and 负债部类 stand. A title
// wider than the view shows in it; scrolled sideways, a caption's text stays over its own columns
// in sight and never stands over the columns of the next caption.
TEST(CellView, AMergedCaptionsTextStaysOverItsOwnColumnsInSight)
{
    CellBook b;
    BareSheet(b, 16, 6);
    for (int c = 1; c < 16; ++c) b.SetColWidth(1, 80, c, 0);
    const struct {
        int col1, row, col2;
        const char* text;
        QRgb colour;  // tells the text's ink from all else
    } merged[] = {{1, 1, 15, "行政单位资产核实申报表", qRgb(0, 0, 255)},
                  {1, 2, 5, "资产部类资产部类", qRgb(255, 0, 0)},
                  {6, 2, 15, "负债部类", qRgb(0, 0, 0)}};
    for (const auto& m : merged) {
        b.MergeCells(m.col1, m.row, m.col2, m.row, 0);
        b.SetCellString(m.col1, m.row, 0, QString::fromUtf8(m.text));
        b.SetCellAlign(m.col1, m.row, 0, kCellAlignCenter | kCellAlignVCenter);
        b.SetCellTextColor(m.col1, m.row, 0,
                           b.FindColorIndex(CellRGB(qRed(m.colour), qGreen(m.colour), qBlue(m.colour))));
    }
    b.FreezePanes(1, 2, 0);
    b.MoveToCell(3, 4);
    CellView view(&b);
    view.resize(400, 160);
    view.show();
    QCoreApplication::processEvents();
    // Ink of a colour in a row of the view, between two edges.
    const auto ink = [&view](int row, QRgb colour, int from, int to) {
        const QImage picture = view.viewport()->grab().toImage();
        const QRect cells = view.CellRect(6, row);
        int dots = 0;
        for (int y = cells.top(); y <= cells.bottom(); ++y)
            for (int x = std::max(0, from); x < std::min(to, picture.width()); ++x) {
                const QColor c = picture.pixelColor(x, y);
                dots += std::abs(c.red() - qRed(colour)) < 80 && std::abs(c.green() - qGreen(colour)) < 80 &&
                        std::abs(c.blue() - qBlue(colour)) < 80;
            }
        return dots;
    };
    const int width = view.viewport()->width();
    EXPECT_GT(ink(1, qRgb(0, 0, 255), 0, width), 0);  // the title, over 1200 pixels
    for (const int scrolled : {0, 120, 240, 300}) {
        view.horizontalScrollBar()->setValue(scrolled);
        QCoreApplication::processEvents();
        const int next = view.CellRect(6, 2).left();
        EXPECT_GT(ink(2, qRgb(255, 0, 0), 0, next), 0) << "scrolled by " << scrolled;
        EXPECT_EQ(ink(2, qRgb(255, 0, 0), next, width), 0) << "scrolled by " << scrolled;
        EXPECT_GT(ink(1, qRgb(0, 0, 255), 0, width), 0) << "scrolled by " << scrolled;
    }
}

// One amount cell (1, 1) of the given width, shown from the top left corner, over an empty row;
// `text` stands as a text instead of the amount when given.
void AmountBook(CellBook& b, double amount, int width, const QString& text = QString())
{
    BareSheet(b, 2, 3);
    b.SetColWidth(1, width, 1, 0);
    b.MoveToCell(1, 2);  // the current cell's frame elsewhere
    b.SetCellNumType(1, 1, 0, 1);
    b.SetCellDigital(1, 1, 0, 2);
    b.SetCellSeparator(1, 1, 0, 1);
    b.SetCellAlign(1, 1, 0, kCellAlignRight | kCellAlignVCenter);
    if (text.isEmpty()) b.SetCellDouble(1, 1, 0, amount);
    else b.SetCellString(1, 1, 0, text);
}

// The cell as the view shows it and as the first printed page shows it.
QImage ViewPicture(CellBook& b)
{
    CellView view(&b);
    view.resize(300, 100);
    view.show();
    QCoreApplication::processEvents();
    return view.viewport()->grab(view.CellRect(1, 1)).toImage();
}

QImage PrintPicture(const CellBook& b)
{
    // One column narrower than the page: printed at its size from the page's corner.
    const QImage page = CellSheetPagePicture(b, 0, 0, 96);
    return page.copy(0, 0, b.GetColWidth(1, 1, 0), b.GetRowHeight(1, 1, 0));
}

// Whether the cell's left margin of 3 pixel columns holds no ink: a number cut at the
// cell's left edge would have some there.
bool LeftMarginClear(const QImage& cell)
{
    const QRgb background = cell.pixel(0, 0);
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < cell.height() - 1; ++y)
            if (cell.pixel(x, y) != background) return false;
    return true;
}

// A number wider than its cell is never shown cut, on screen or on paper: it shows whole in a
// smaller font (the picture differs from the number without its first digit), or as "###".
TEST(CellView, ANumberThatDoesNotFitShrinksOrShowsHashesOnScreenAndPaper)
{
    const struct {
        double amount, withoutFirstDigit;
        int width;
        bool hashes;
    } cases[] = {
        {123456789, 23456789, 80, false},
        {1234567890, 234567890, 85, false},
        {999999999999.99, 99999999999.99, 92, false},
        {999999999999.99, 99999999999.99, 118, false},
        {-999999999999.99, -99999999999.99, 118, false},
        {999999999999.99, 99999999999.99, 50, true},
    };
    for (const auto& c : cases) {
        const std::string at = QStringLiteral("%1 in %2 pixels").arg(c.amount, 0, 'f', 2).arg(c.width).toStdString();
        CellBook number, other;
        AmountBook(number, c.amount, c.width);
        AmountBook(other, c.withoutFirstDigit, c.width, c.hashes ? QStringLiteral("###") : QString());
        for (const bool paper : {false, true}) {
            const QImage mine = paper ? PrintPicture(number) : ViewPicture(number);
            const QImage theOther = paper ? PrintPicture(other) : ViewPicture(other);
            ASSERT_FALSE(mine.isNull()) << at;
            EXPECT_TRUE(LeftMarginClear(mine)) << at << (paper ? " on paper" : " on screen");
            if (c.hashes) EXPECT_EQ(mine, theOther) << at << (paper ? " on paper" : " on screen");
            else EXPECT_NE(mine, theOther) << at << (paper ? " on paper" : " on screen");
        }
        // On screen the tooltip shows the whole number that "###" stands for.
        CellView view(&number);
        view.resize(300, 100);
        EXPECT_EQ(view.CutCellText(1, 1), c.hashes ? number.GetCellString(1, 1, 0) : QString()) << at;
    }
}

// Whether a picture holds one colour only.
bool Blank(const QImage& picture)
{
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) != picture.pixel(0, 0)) return false;
    return true;
}

// A check box on paper shows its tick, and nothing where it is not ticked; the screen shows the
// empty box's frame.
TEST(CellPrint, PaperShowsATickButNoEmptyCheckBox)
{
    CellBook b;
    BuildSmallBook(b);
    constexpr int kBox = 7, kTicked = 4, kEmpty = 5;  // lines 1 and 2
    ASSERT_NE(b.GetCellDouble(kBox, kTicked, 0), 0);
    ASSERT_EQ(b.GetCellDouble(kBox, kEmpty, 0), 0);
    const QImage page = CellSheetPagePicture(b, 0, 0, 96);
    const auto printed = [&](int row) {
        int x = 0, y = 0;
        for (int c = 1; c < kBox; ++c) x += b.GetColWidth(1, c, 0);
        for (int r = 1; r < row; ++r) y += b.GetRowHeight(1, r, 0);
        // Inside the cell's borders.
        return page.copy(x + 3, y + 3, b.GetColWidth(1, kBox, 0) - 6, b.GetRowHeight(1, row, 0) - 6);
    };
    EXPECT_FALSE(Blank(printed(kTicked)));
    EXPECT_TRUE(Blank(printed(kEmpty)));

    CellView view(&b);
    view.resize(600, 300);
    view.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(Blank(view.viewport()->grab(view.CellRect(kBox, kEmpty).adjusted(3, 3, -3, -3)).toImage()));
}

// The printout of a sheet with nothing shown says so.
TEST(CellPrint, ASheetWithNothingToPrintSaysSo)
{
    QTemporaryDir dir;
    CellBook b;
    b.SetCellString(1, 1, 0, QStringLiteral("现金"));
    b.SetColHidden(1, b.GetCols(0) - 1);
    QString why;
    EXPECT_EQ(PrintCellSheetToPdf(b, 0, dir.filePath(QStringLiteral("空.pdf")), &why), 0);
    EXPECT_EQ(why, QStringLiteral("表中没有可打印的内容"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("空.pdf"))));
}

// The preview's 打印 runs the print it is given, with its dialogs over the preview, and closes the
// preview only once the printout is made; without a print there is no 打印.
TEST(CellPrint, ThePreviewsPrintRunsTheGivenPrintAndClosesOnceMade)
{
    CellBook b;
    BuildSmallBook(b);
    QWidget parent;
    std::vector<bool> made = {false, true};  // a cancelled dialog, then a printout
    QStringList pages, over;
    std::vector<int> results;  // after each 打印
    ScopedModalRunner runner([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("打印预览"));
        d.show();  // painted only when shown
        QCoreApplication::processEvents();
        pages << d.findChild<QLabel*>(QStringLiteral("pageText"))->text();
        d.hide();
        auto* print = d.findChild<QAction*>(QStringLiteral("print"));
        if (!print->isEnabled()) return int(QDialog::Rejected);
        for (int i = 0; i < 2; ++i) {
            print->trigger();
            results.push_back(d.result());
        }
        return d.result();
    });
    const auto print = [&](QWidget* preview) {
        over << preview->objectName() + (preview->parentWidget() == &parent ? " over the window" : "");
        const bool ok = made.front();
        made.erase(made.begin());
        return ok;
    };
    PreviewCellSheet(b, 0, &parent, print);
    EXPECT_EQ(over, QStringList(2, QStringLiteral("PrintPreview over the window")));
    EXPECT_EQ(results, (std::vector<int>{QDialog::Rejected, QDialog::Accepted}));
    EXPECT_EQ(pages, QStringList{QStringLiteral("第1页，共1页")});

    results.clear();
    PreviewCellSheet(b, 0, &parent, {});
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(pages.size(), 2);
}

// The preview's page counter and its 上一页 / 下一页 follow the page shown, however it was reached:
// by the buttons, forward and back, as by scrolling.
TEST(CellPrint, ThePreviewsPageCounterFollowsThePageShown)
{
    CellBook b;
    BuildSmallBook(b);
    for (int r = 4; r <= kTotalRow; ++r) b.SetRowHeight(1, 120, r, 0);  // the lines take two pages
    QStringList seen;
    int pages = 0;
    ScopedModalRunner runner([&](QDialog& d) {
        d.show();
        QCoreApplication::processEvents();
        auto* preview = d.findChild<QPrintPreviewWidget*>();
        auto* view = preview ? preview->findChild<QGraphicsView*>() : nullptr;
        auto* previous = d.findChild<QAction*>(QStringLiteral("previousPage"));
        auto* next = d.findChild<QAction*>(QStringLiteral("nextPage"));
        if (!view || !previous || !next) return int(QDialog::Rejected);
        pages = preview->pageCount();
        const auto note = [&](const char* after) {
            QCoreApplication::processEvents();
            seen << QStringLiteral("%1: %2 %3 %4")
                        .arg(QString::fromUtf8(after), d.findChild<QLabel*>(QStringLiteral("pageText"))->text(),
                             previous->isEnabled() ? "上一页" : "-", next->isEnabled() ? "下一页" : "-");
        };
        note("shown");
        next->trigger();
        note("下一页");
        previous->trigger();
        note("上一页");
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        note("scrolled to the end");
        previous->trigger();
        note("上一页");
        return int(QDialog::Rejected);
    });
    PreviewCellSheet(b, 0, nullptr, {});
    ASSERT_EQ(pages, 2);
    EXPECT_EQ(seen, (QStringList{"shown: 第1页，共2页 - 下一页", "下一页: 第2页，共2页 上一页 -",
                                 "上一页: 第1页，共2页 - 下一页", "scrolled to the end: 第2页，共2页 上一页 -",
                                 "上一页: 第1页，共2页 - 下一页"}))
        << seen.join(QStringLiteral(" | ")).toStdString();
}

// Several sheets in one preview, each on its own paper: the pages are counted across them, and
// 下一页 and 上一页 cross from the last page of one sheet to the first of the next and back.
TEST(CellPrint, APreviewOfSeveralSheetsTurnsItsPagesAcrossThem)
{
    CellBook tall, wide;
    BuildSmallBook(tall);
    for (int r = 4; r <= kTotalRow; ++r) tall.SetRowHeight(1, 120, r, 0);  // two pages
    BuildSmallBook(wide);
    for (int c = 1; c <= 7; ++c) wide.SetColWidth(1, 200, c, 0);
    ASSERT_EQ(CellSheetOrientation(tall, 0), QPageLayout::Portrait);
    ASSERT_EQ(CellSheetOrientation(wide, 0), QPageLayout::Landscape);
    QStringList seen;
    ScopedModalRunner runner([&](QDialog& d) {
        d.show();
        QCoreApplication::processEvents();
        auto* next = d.findChild<QAction*>(QStringLiteral("nextPage"));
        auto* previous = d.findChild<QAction*>(QStringLiteral("previousPage"));
        const auto note = [&](const char* after) {
            QCoreApplication::processEvents();
            QPrintPreviewWidget* shown = nullptr;
            for (auto* w : d.findChildren<QPrintPreviewWidget*>())
                if (w->isVisible()) shown = w;
            seen << QStringLiteral("%1: %2 %3%4").arg(QString::fromUtf8(after), d.findChild<QLabel*>(QStringLiteral("pageText"))->text(),
                                                      shown && shown->orientation() == QPageLayout::Landscape ? "横" : "竖",
                                                      next->isEnabled() ? "" : " 末页");
        };
        note("shown");
        next->trigger();
        note("下一页");
        next->trigger();
        note("下一页");
        previous->trigger();
        note("上一页");
        return int(QDialog::Rejected);
    });
    PreviewCellSheets({{&tall, 0}, {&wide, 0}}, nullptr, {});
    EXPECT_EQ(seen, (QStringList{"shown: 第1页，共3页 竖", "下一页: 第2页，共3页 竖", "下一页: 第3页，共3页 横 末页",
                                 "上一页: 第2页，共3页 竖"}))
        << seen.join(QStringLiteral(" | ")).toStdString();
}

}  // namespace
